# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libmikmod: SDL_mixer's module (.mod) music.
library="libmikmod"
licence="GNU LGPL version 2 or later"
depends=()
links=(mikmod)

build() {
  local src=$1
  # SDL_mixer only asks MikMod to render into its own buffers (the "nosound" driver): no
  # output driver, no dlopen'ed drivers, no documentation.
  recipe_autotools "$src" --disable-alldrv --disable-alsa --disable-oss --disable-pulseaudio \
    --disable-esd --disable-nas --disable-sdl --disable-sdl2 --disable-openal --disable-dl \
    --disable-simd --disable-doc --enable-threads
}
