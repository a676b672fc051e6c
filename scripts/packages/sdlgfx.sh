# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# SDL_gfx: the self-test's shapes and zoom, in plain C (its MMX code is for x86).
library="SDL_gfx"
licence="zlib licence"
depends=(libsdl1.2)
links=(SDL_gfx)

build() {
  local src=$1 prefix=$RECIPE_PREFIX
  recipe_autotools "$src" SDL_CONFIG="$prefix/bin/sdl-config" --with-sdl-prefix="$prefix" \
    --disable-sdltest --disable-mmx || return 1
  recipe_pc_private_libs "$prefix/lib/pkgconfig/SDL_gfx.pc" "-lm"
}
