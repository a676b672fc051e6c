#!/usr/bin/env bash
# Cross-builds the desktop programs for 64-bit Windows into build-windows/ (where they stay as
# linked, with their debugging information, for gdb and addr2line) and lays out the program
# folder build-windows/dist/ (thumpa-desktop.exe and thumpa-selftest.exe, stripped, the DLLs they
# load, their media, README.txt and the licence notices), packed as build/thumpa-windows.zip to
# unzip anywhere: the folder as thumpa/. Makes on the way, once, and keeps the SDL family's DLLs,
# built from Debian's sources, in build-windows-libs/ (scripts/make-windows-libs.sh). Needs the
# host program folder build/dist/ for the media and for the Linux program the Windows tests
# measure the Windows one against (made here by scripts/build.sh if it is missing), and the
# packages of scripts/install-deps.sh --tests. The tests: ctest --test-dir build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
[[ -f build/dist/font.dat && -d build/dist/sdltest && -f build/dist/thumpa.png &&
  -x build/dist/thumpa-desktop && -f build/dist/LICENSES/drum-kit/NOTICE.txt ]] || scripts/build.sh
scripts/make-windows-libs.sh "$top/build-windows-libs"
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/windows.cmake" \
  -DTHUMPA_WINDOWS_LIBS="$top/build-windows-libs" \
  -DTHUMPA_HOST_MEDIA="$top/build/dist" \
  -DTHUMPA_DIST="$top/build-windows/dist" \
  -DTHUMPA_WINDOWS_ZIP="$top/build/thumpa-windows.zip"
cmake --build build-windows -j "$(nproc)"
echo "Windows program folder: build-windows/dist/ (also as build/thumpa-windows.zip)"
