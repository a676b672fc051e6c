# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libvorbis: libsndfile's Ogg Vorbis drums.
library="libvorbis and libvorbisenc"
licence="BSD-3-Clause"
depends=(libogg)
links=(vorbisenc vorbis)
# (on Windows SDL_mixer plays Ogg Vorbis with libvorbisfile: Tremor is the consoles')
[[ ${RECIPE_FLAVOUR:-handheld} == windows ]] && links=(vorbisfile vorbisenc vorbis)

# libvorbis and libvorbisenc (libsndfile's Ogg Vorbis; floating point, done in software on
# the console). libvorbisfile is not wanted: its ov_* functions are Tremor's names too.
build() {
  local src=$1 prefix=$RECIPE_PREFIX
  recipe_configure "$src" --disable-docs --disable-examples --disable-oggtest || return 1
  recipe_make_in "$src" include lib || return 1
  recipe_run "$src" "install .pc" make install-pkgconfigDATA || return 1
  [[ $RECIPE_FLAVOUR == windows ]] && return 0
  rm -f "$prefix/lib/libvorbisfile.a" "$prefix/lib/pkgconfig/vorbisfile.pc" \
    "$prefix/include/vorbis/vorbisfile.h"
}
