#!/usr/bin/env bash
# Cross-builds the handheld programs for the GP2X family into build-arm/ (where they stay as
# linked, with their debugging information, for gdb and addr2line) and lays out the SD card
# folder build/dist-arm/ (thumpa and thumpa-selftest for the Wiz and Caanoo, thumpa-f100 and
# thumpa-selftest-f100 for the F100/F200, stripped, their media, the menu entry, icon, README and
# licence notices), packed as build/thumpa-handheld.zip to unzip at the card's root: the folder
# as game/thumpa/ and the Wiz's and Caanoo's Games menu entry game/thumpa.ini beside it.
# Makes on the way, once, and keeps: the static ARM sysroot build-handheld-sysroot/
# (scripts/make-handheld-sysroot.sh), the emulator the tests run the programs in,
# build-emulator/ (scripts/make-emulator.sh), and the kernel and busybox of the emulated console
# the full-system tests boot, build-console-kernel/ (scripts/make-console-kernel.sh, which keeps
# the kernel it builds outside the checkout, for the next checkout on the machine). Needs the
# host program folder build/dist/ for the media (made here by scripts/build.sh if it is missing)
# and the packages of scripts/install-deps.sh --tests. Another toolchain and SDL build: see
# cmake/handheld.cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
[[ -f build/dist/font.dat && -d build/dist/sdltest && -f build/dist/thumpa.png &&
  -f build/dist/LICENSES/drum-kit/NOTICE.txt ]] || scripts/build.sh
scripts/make-handheld-sysroot.sh "$top/build-handheld-sysroot"
scripts/make-emulator.sh "$top/build-emulator"
scripts/make-console-kernel.sh "$top/build-console-kernel" >/dev/null
cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/handheld.cmake" \
  -DTHUMPA_ARM_SYSROOT="$top/build-handheld-sysroot" \
  -DTHUMPA_HOST_MEDIA="$top/build/dist" \
  -DTHUMPA_CONSOLE_SYSTEM="$top/build-console-kernel" \
  -DTHUMPA_DIST="$top/build/dist-arm" \
  -DTHUMPA_HANDHELD_ZIP="$top/build/thumpa-handheld.zip"
cmake --build build-arm -j "$(nproc)"
echo "SD card folder: build/dist-arm/ (also as build/thumpa-handheld.zip)"
