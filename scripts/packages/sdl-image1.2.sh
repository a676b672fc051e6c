# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# SDL_image: the title picture and the self-test's pictures, in the formats the program
# accepts: BMP, GIF, JPEG and PNG, the decoders linked in (nothing loaded at run time).
library="SDL_image 1.2"
licence="zlib licence"
depends=(libsdl1.2 libpng1.6 libjpeg-turbo zlib)
links=(SDL_image)
# Debian's own changes to it cannot be had (only the upstream tarball downloads): ours mend
# what a review and fuzzing of the four readers found.
patches=()
# Also what scripts/fuzz-sdl-image.sh builds its instrumented copy with.
configure_options=(--enable-bmp --enable-gif --enable-jpg --enable-png --disable-jpg-shared
  --disable-png-shared --disable-lbm --disable-pcx --disable-pnm --disable-tga --disable-tif
  --disable-tif-shared --disable-xcf --disable-xpm --disable-xv --disable-webp
  --disable-webp-shared --disable-sdltest)

build() {
  local src=$1 prefix=$RECIPE_PREFIX
  recipe_autotools "$src" SDL_CONFIG="$prefix/bin/sdl-config" --with-sdl-prefix="$prefix" \
    "${configure_options[@]}" || return 1
  recipe_check_defines "$src" "-DLOAD_BMP -DLOAD_GIF -DLOAD_JPG -DLOAD_PNG" \
    "-DLOAD_TIF -DLOAD_WEBP -DLOAD_XCF -DLOAD_XPM -DLOAD_JPG_DYNAMIC -DLOAD_PNG_DYNAMIC" || return 1
  recipe_pc_private_libs "$prefix/lib/pkgconfig/SDL_image.pc" "-lpng16 -ljpeg -lz -lm"
}
