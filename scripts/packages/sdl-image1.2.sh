# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# SDL_image: the title picture and the self-test's pictures, in the formats the program
# accepts: BMP, GIF, JPEG and PNG, the decoders linked in (nothing loaded at run time).
library="SDL_image 1.2"
licence="zlib licence"
depends=(libsdl1.2 libpng1.6 libjpeg-turbo zlib)
links=(SDL_image)
# Debian's own changes to it do not always download (its .debian.tar.xz has answered 404), so
# it is built from the upstream tarball alone, the same wherever it is built, with our mends to
# what a review and fuzzing of the four readers found (the patch's header lists them).
patches=(sdl-image-readers)
# Also what scripts/fuzz-sdl-image.sh builds its instrumented copy with.
configure_options=(--enable-bmp --enable-gif --enable-jpg --enable-png --disable-jpg-shared
  --disable-png-shared --disable-lbm --disable-pcx --disable-pnm --disable-tga --disable-tif
  --disable-tif-shared --disable-xcf --disable-xpm --disable-xv --disable-webp
  --disable-webp-shared --disable-sdltest)

# SDL_image-1.2.12.tar.gz, the tarball the patch is written for.
fetch() {
  debian_upstream_source "$1" "$2" sdl-image1.2 \
    0b90722984561004de84847744d566809dbb9daf732a9e503b91a1b5a84e5699
}

build() {
  local src=$1 prefix=$RECIPE_PREFIX
  recipe_autotools "$src" SDL_CONFIG="$prefix/bin/sdl-config" --with-sdl-prefix="$prefix" \
    "${configure_options[@]}" || return 1
  recipe_check_defines "$src" "-DLOAD_BMP -DLOAD_GIF -DLOAD_JPG -DLOAD_PNG" \
    "-DLOAD_TIF -DLOAD_WEBP -DLOAD_XCF -DLOAD_XPM -DLOAD_JPG_DYNAMIC -DLOAD_PNG_DYNAMIC" || return 1
  recipe_pc_private_libs "$prefix/lib/pkgconfig/SDL_image.pc" "-lpng16 -ljpeg -lz -lm"
}
