#!/usr/bin/env bash
# Cross-builds the handheld programs for ARM into build-arm/ and lays out the SD card folder
# build/dist-arm/ (thumpa, thumpa-selftest and their media), plus build/thumpa-arm.tar.gz of it.
# Needs the host program folder build/dist/ for the media (made here by scripts/build.sh if it is
# missing) and, from Debian, crossbuild-essential-armel and qemu-user-static
# (scripts/install-deps.sh --tests). Another toolchain and SDL build: see cmake/arm-linux-gnueabi.cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
[[ -f build/dist/font.dat && -d build/dist/sdltest ]] || scripts/build.sh
scripts/make-arm-sysroot.sh "$top/build-arm-sysroot"
cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/arm-linux-gnueabi.cmake" \
  -DTHUMPA_ARM_SYSROOT="$top/build-arm-sysroot" \
  -DTHUMPA_HOST_MEDIA="$top/build/dist" \
  -DTHUMPA_DIST="$top/build/dist-arm"
cmake --build build-arm -j "$(nproc)"
tar -C build -czf build/thumpa-arm.tar.gz --transform 's,^dist-arm,thumpa,' dist-arm
echo "SD card folder: build/dist-arm/ (also as build/thumpa-arm.tar.gz)"
