# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# FreeType: the font rasteriser under SDL_ttf.
library="FreeType"
licence="FreeType Licence (FTL) or GNU GPL version 2 or later: here the GPL"
depends=(zlib libpng1.6)
links=(freetype)

build() {
  local src=$1
  # PNG (colour emoji bitmaps) and zlib (compressed fonts) are already here; HarfBuzz, Brotli
  # (WOFF2) and bzip2 are not wanted. apinames is a tool run during the build: the host's gcc.
  # freetype-config is how SDL_ttf's configure finds it.
  recipe_autotools "$src" --with-zlib=yes --with-png=yes --without-harfbuzz --without-brotli \
    --without-bzip2 --without-librsvg --enable-freetype-config CC_BUILD=gcc
}
