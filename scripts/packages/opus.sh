# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# Opus: libsndfile's Ogg Opus drums.
library="Opus (fixed-point)"
licence="BSD-3-Clause, parts BSD-2-Clause"
depends=()
links=(opus)

# Opus in fixed point, plain C (no ARM assembly, no run-time CPU detection), no extra
# programs or documentation. Its floating-point API stays: libsndfile decodes Opus with it.
# (_FORTIFY_SOURCE off, as in every library here: on MinGW it would need libssp's __memcpy_chk)
build() {
  local src=$1
  recipe_autotools "$src" --enable-fixed-point --disable-asm --disable-rtcd --disable-intrinsics \
    --disable-doc --disable-extra-programs --disable-stack-protector \
    CFLAGS="$CFLAGS -D_FORTIFY_SOURCE=0"
}
