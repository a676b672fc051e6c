# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# SDL_ttf: every line of text, drawn from font.dat with FreeType.
library="SDL_ttf 2.0"
licence="zlib licence"
depends=(libsdl1.2 freetype)
links=(SDL_ttf)

# The library, its header and .pc file alone: its demo programs are of no use on the console.
build() {
  local src=$1 prefix=$RECIPE_PREFIX
  recipe_configure "$src" SDL_CONFIG="$prefix/bin/sdl-config" --with-sdl-prefix="$prefix" \
    --disable-sdltest --without-x || return 1
  recipe_run "$src" make make -j"$JOBS" libSDL_ttf.la || return 1
  recipe_run "$src" install make install-libLTLIBRARIES install-libSDL_ttfincludeHEADERS \
    install-pkgconfigDATA || return 1
  recipe_pc_private_libs "$prefix/lib/pkgconfig/SDL_ttf.pc" "-lfreetype -lpng16 -lz -lm"
}
