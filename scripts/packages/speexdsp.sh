# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# speexdsp: its resampler brings the drums to the mixer's rate.
library="SpeexDSP (fixed-point)"
licence="BSD-3-Clause"
depends=()
links=(speexdsp)

# speexdsp in fixed point (the consoles have no FPU), in plain C: its resampler for the drum
# samples; no examples, no manual.
build() {
  local src=$1
  recipe_configure "$src" --enable-fixed-point --disable-examples --disable-neon --disable-sse ||
    return 1
  recipe_make_in "$src" libspeexdsp include || return 1
  recipe_run "$src" "install .pc" make install-pkgconfigDATA || return 1
  if ! grep -q '^#define FIXED_POINT' "$src/config.h" ||
    grep -q '^#define FLOATING_POINT' "$src/config.h"; then
    echo "speexdsp: speexdsp configured without FIXED_POINT (see $src/config.log)" >&2
    return 1
  fi
}
