# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libFLAC: libsndfile's FLAC drums.
library="libFLAC"
licence="BSD-3-Clause (its MD5 code: public domain)"
depends=()
links=(FLAC)

# libFLAC alone: no C++ library, programs, examples or documentation, and no Ogg FLAC
# (libsndfile reads native FLAC streams only). Stack protection and _FORTIFY_SOURCE are left
# out, as in every other library here.
build() {
  local src=$1
  recipe_configure "$src" --disable-cpplibs --disable-programs --disable-examples \
    --disable-doxygen-docs --disable-ogg --disable-asm-optimizations \
    --disable-stack-smash-protection --disable-fortify-source --disable-version-from-git ||
    return 1
  # (src/libFLAC installs flac.pc too)
  recipe_make_in "$src" include src/libFLAC
}
