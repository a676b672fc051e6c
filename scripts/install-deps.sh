#!/usr/bin/env bash
# Installs, from Debian 12's packages, whatever this machine lacks to build Thumpa; with --tests,
# to run its test suite and benchmarks too; with --fuzz, to fuzz its loaders. Uses sudo when not
# run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev
  # The handheld program carries the SDL libraries inside it and links their decoders by name.
  libfreetype-dev libpng-dev libjpeg-dev libtiff-dev libwebp-dev zlib1g-dev
  libmikmod-dev libvorbis-dev libflac-dev libmad0-dev
  # The self-test media generators encode MP3 with LAME.
  libmp3lame-dev
  fonts-dejavu-core
  # The drum samples are made from the recorded kit in hydrogen-data (the drum machine it
  # recommends is not needed), read with libsndfile, resampled with libsamplerate, voiced for a
  # small speaker with SoX's effects and measured with libebur128's loudness meter.
  hydrogen-data libsndfile1-dev libsamplerate0-dev libsox-dev libebur128-dev
  # The programs read the drums with libsndfile too, and bring them to the mixer's rate with
  # speexdsp's resampler (built fixed-point on the consoles, which have no FPU).
  libspeexdsp-dev
)
if [[ "${1:-}" == "--fuzz" ]]; then
  # libFuzzer comes with clang's runtime; the instrumented libsndfile (scripts/fuzz-libsndfile.sh)
  # is built against Debian's codec libraries.
  packages+=(clang libclang-rt-14-dev libflac-dev libogg-dev libvorbis-dev libopus-dev)
fi
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev xvfb xdotool imagemagick)
  # A whole session under memcheck (tests/reliability.cmake); the benchmarks count instructions
  # with callgrind.
  packages+=(valgrind)
  # The handheld build: Debian's armel cross compiler (its glibc also builds the emulator
  # tests' negative control).
  packages+=(crossbuild-essential-armel)
  # Our patched qemu-arm with its plugins (scripts/make-emulator.sh): Debian's qemu source
  # carries no meson, so Debian's is used; zlib and pkg-config are in the list above.
  packages+=(meson ninja-build python3 libglib2.0-dev)
  # The SD card package (scripts/package-handheld.sh) and its check.
  packages+=(zip unzip)
  # The console's kernel (scripts/make-console-kernel.sh): the kernel's configuration and
  # device tree compilers need bison and flex, its time constants bc, its source comes as a
  # .tar.xz. The full-system tests boot it in qemu's versatilepb machine from an initramfs
  # written with cpio.
  packages+=(bc bison flex xz-utils cpio qemu-system-arm)
  # The Windows build (scripts/build-windows.sh): Debian's MinGW-w64 cross compiler for 64-bit
  # Windows with the posix thread model, which also builds the SDL family's DLLs
  # (scripts/make-windows-libs.sh).
  packages+=(g++-mingw-w64-x86-64-posix)
  # Its binutils: objdump walks the programs' PE imports, strip and dlltool make the package
  # (scripts/package-windows.sh).
  packages+=(binutils-mingw-w64-x86-64)
  # Its C runtime, whose Debian copyright file the package's notices carry beside GCC's.
  packages+=(mingw-w64-x86-64-dev)
  # Wine, 64-bit, which the Windows tests play the package under (tests/windows/).
  packages+=(wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
