# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libpng: the PNG reader under SDL_image, and FreeType's colour bitmaps.
library="libpng"
licence="libpng licence"
depends=(zlib)
links=(png16)

build() {
  local src=$1
  # No NEON on ARMv5TE; the command-line tools are of no use on the console.
  recipe_autotools "$src" --disable-arm-neon --disable-hardware-optimizations --disable-tools || return 1
  rm -f "$RECIPE_PREFIX"/bin/{libpng-config,pngfix,png-fix-itxt}{,.exe}
}
