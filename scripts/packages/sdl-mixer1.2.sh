# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# SDL_mixer: the mixer the drums play through, and the self-test's music.
library="SDL_mixer 1.2"
licence="zlib licence (its MIDI player, under other terms, is not built in)"
depends=(libsdl1.2 libogg libmikmod libmad)
# Ogg Vorbis through Tremor on the consoles (integer arithmetic), libvorbisfile on Windows.
case ${RECIPE_FLAVOUR:-handheld} in
handheld) depends+=(libvorbisidec) ;;
windows) depends+=(libvorbis) ;;
esac
links=(SDL_mixer)

# SDL_mixer: WAV (and AIFF/VOC, built in), Ogg Vorbis, MP3 through libmad, MOD through MikMod;
# no MIDI, no external music command, nothing loaded at run time.
build() {
  local src=$1 prefix=$RECIPE_PREFIX ogg=(--disable-music-ogg-tremor)
  local with='' without=-DOGG_USE_TREMOR
  if [[ $RECIPE_FLAVOUR == handheld ]]; then
    # configure links Tremor as "-lvorbisidec -lvorbis -logg": libvorbis has no place here.
    sed -i -e 's/-lvorbisidec -lvorbis -logg/-lvorbisidec -logg/' "$src/configure"
    # LIBS: with static libraries, configure's test link of -lvorbisidec needs libogg too.
    ogg=(--enable-music-ogg-tremor LIBS=-logg) with=-DOGG_USE_TREMOR without=
  fi
  recipe_autotools "$src" SDL_CONFIG="$prefix/bin/sdl-config" --with-sdl-prefix="$prefix" \
    --disable-sdltest --disable-smpegtest "${ogg[@]}" \
    --enable-music-wave --enable-music-ogg \
    --disable-music-ogg-shared --enable-music-mp3-mad-gpl --disable-music-mp3 \
    --disable-music-mp3-shared --enable-music-mod --disable-music-mod-shared \
    --disable-music-mod-modplug --disable-music-midi --disable-music-timidity-midi \
    --disable-music-native-midi --disable-music-fluidsynth-midi \
    --disable-music-fluidsynth-shared --disable-music-flac --disable-music-flac-shared \
    --disable-music-cmd || return 1
  recipe_check_defines "$src" "-DWAV_MUSIC -DOGG_MUSIC $with -DMP3_MAD_MUSIC -DMOD_MUSIC" \
    "-DMID_MUSIC -DMP3_MUSIC -DFLAC_MUSIC -DCMD_MUSIC -DOGG_DYNAMIC -DMOD_DYNAMIC $without" ||
    return 1
  [[ $RECIPE_LINKAGE == shared ]] ||
    recipe_pc_private_libs "$prefix/lib/pkgconfig/SDL_mixer.pc" "-lmikmod -lvorbisidec -logg -lmad -lm"
}
