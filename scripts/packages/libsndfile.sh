# shellcheck shell=bash disable=SC2034 # (the fields are read by scripts/lib/packages.sh)
# libsndfile: reads every drum that is not a plain WAV.
library="libsndfile"
licence="GNU LGPL version 2.1 or later, parts BSD-3-Clause and the GSM and Sun permissive terms (its ALAC codec, under the Apache License 2.0, is not built in)"
depends=(flac libogg libvorbis opus)
links=(sndfile)
patches=(libsndfile-without-alac)

# libsndfile with FLAC, Ogg Vorbis and Ogg Opus (its CMake build turns them on together:
# it needs libFLAC, libogg, libvorbis, libvorbisenc and libopus all) and no MPEG, Speex,
# ALSA or SQLite; no programs, examples, tests, manual pages or CMake package files. Its ALAC
# codec is left out (scripts/patches/libsndfile/libsndfile-without-alac.patch says why).
build() {
  local src=$1 prefix=$RECIPE_PREFIX package not_wanted=()
  for package in ALSA Sndio SQLite3 Speex mp3lame Mpg123; do
    not_wanted+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
  done
  recipe_cmake "$src" -DBUILD_SHARED_LIBS="$(recipe_cmake_shared)" -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF \
    -DENABLE_EXPERIMENTAL=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF \
    -DINSTALL_PKGCONFIG_MODULE=ON -DINSTALL_MANPAGES=OFF "${not_wanted[@]}" || return 1
  # (a codec configure could not find would otherwise be quietly missing)
  grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1$' "$src/thumpa-build/src/config.h" || {
    echo "libsndfile: configured without FLAC, Vorbis and Opus (see its log)" >&2
    return 1
  }
  rm -rf "$prefix/share/doc/libsndfile"
}
