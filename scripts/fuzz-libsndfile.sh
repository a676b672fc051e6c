#!/usr/bin/env bash
# Builds, once, the libsndfile the sample fuzzer links (scripts/fuzz.sh): Debian's source,
# compiled by clang with libFuzzer's coverage, AddressSanitizer and UndefinedBehaviorSanitizer,
# as a static library. The fuzzer is then guided by, and checks, the decoder it really tests, not
# only our code around it. FLAC, Ogg, Vorbis and Opus are Debian's own libraries, uninstrumented;
# MPEG is left out.
#   scripts/fuzz-libsndfile.sh PREFIX   installs it in PREFIX (lib/, include/, lib/pkgconfig/)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$1
[[ -f $prefix/built ]] && exit 0

source scripts/lib/debian-sources.sh
work=$prefix-src
debian_apt_init "$work/apt" >&2
src=$(debian_source "$work/apt" "$work" libsndfile)
echo "Building libsndfile for the fuzzer from $(basename "$src") ..." >&2
unwanted=()
for package in ALSA Sndio SQLite3 Speex mp3lame Mpg123; do
  unwanted+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
# No build type, as Debian builds it: its assertions stay on.
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=clang \
  -DCMAKE_C_FLAGS="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_EXPERIMENTAL=OFF -DENABLE_CPACK=OFF \
  -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=ON -DINSTALL_MANPAGES=OFF \
  "${unwanted[@]}" >"$work/configure.log" 2>&1 ||
  { echo "libsndfile did not configure: see $work/configure.log" >&2; exit 1; }
# (a codec configure could not find would otherwise be quietly missing)
grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1$' "$work/build/src/config.h" ||
  { echo "libsndfile configured without FLAC, Vorbis and Opus: see $work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
  { echo "libsndfile did not build: see $work/build.log" >&2; exit 1; }
cmake --install "$work/build" >/dev/null
touch "$prefix/built"
