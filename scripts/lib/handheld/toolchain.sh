# shellcheck shell=bash
# Sourced by scripts/make-handheld-sysroot.sh: the handheld's C and C++ toolchain, built into
# the sysroot from Debian sources with Debian's arm-linux-gnueabi cross compiler.
#   build_musl SRC              musl (static only) into $HANDHELD_ROOT/usr, for the Wiz and
#                               Caanoo (Linux 2.6, EABI system calls), and the same source
#                               with scripts/patches/musl/musl-linux-2.4-old-abi.patch into
#                               usr/lib/old-abi/ for the F100/F200 (Linux 2.4, old-ABI calls; same headers)
#   make_wrappers               bin/arm-linux-musleabi-{gcc,g++} and links to the binutils
#   build_libstdcxx PACKAGE     libstdc++ + libsupc++ (static) from the gcc tarball in the
#                               unpacked gcc-12-source package
#   build_googletest SRC        GoogleTest/GoogleMock (static) with CMake find_package support
#
# What the other recipes (libraries.sh) can count on, once make_wrappers has run:
# - The wrappers add the CPU flags themselves (-march=armv4t -mtune=arm920t -mfloat-abi=soft
#   -marm -fno-pie: the F100/F200's ARM920T, whose code the Wiz's and Caanoo's ARM926 runs too,
#   so every library is built once for all three), compile against the sysroot's headers only
#   and always link -static against the sysroot's libraries only; CFLAGS/CXXFLAGS hold just -O2.
#   They link for the Wiz and Caanoo; adding -specs=$HANDHELD_ROOT/usr/lib/old-abi/musl.specs
#   links for the F100/F200 instead (its C library, libgcc and start files).
# - CC, CXX, AR, RANLIB, STRIP, NM point into $HANDHELD_ROOT/bin; configure scripts take
#   --host=$HANDHELD_HOST --prefix=$HANDHELD_ROOT/usr; pkg-config sees the sysroot's .pc files
#   alone; JOBS is the make -j count.
# - install_licenses PKG FILE... copies licence files into usr/share/licenses/PKG/.
# Every function runs in the caller's shell (set -euo pipefail) and leaves the working folder
# where it found it.

handheld_cpu_flags=(-march=armv4t -mtune=arm920t -mfloat-abi=soft -marm)
handheld_musl_patches=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../patches/musl" && pwd)
handheld_gnu_prefix=arm-linux-gnueabi-

install_licenses() {
  local package=$1
  shift
  mkdir -p "$HANDHELD_ROOT/usr/share/licenses/$package"
  cp "$@" "$HANDHELD_ROOT/usr/share/licenses/$package/"
}

# musl's own makefile builds with the bare cross compiler (named, whatever CC says): it brings
# its headers and takes -nostdinc/-ffreestanding itself, so nothing of glibc's can leak in.
# $1: source folder, then what `make` installs and configure options.
make_musl() {
  local src=$1 target=$2
  shift 2
  (
    cd "$src"
    ./configure --target=arm-linux-musleabi CROSS_COMPILE=$handheld_gnu_prefix \
      --prefix="$HANDHELD_ROOT/usr" --disable-shared --disable-wrapper "$@" \
      CC="${handheld_gnu_prefix}gcc" CFLAGS="-O2 -fno-pie ${handheld_cpu_flags[*]}" >configure.out
    make -j"$JOBS" >make.out 2>&1
    make "$target" >install.out
  )
}

build_musl() {
  local src=$1 old_abi=$1-old-abi
  rm -rf "$old_abi"
  cp -a "$src" "$old_abi"
  patch -p1 --quiet -d "$old_abi" <"$handheld_musl_patches/musl-linux-2.4-old-abi.patch"
  make_musl "$src" install
  make_musl "$old_abi" install-libs --libdir="$HANDHELD_ROOT/usr/lib/old-abi"
}

# A gcc specs file that links against the sysroot's musl instead of the cross compiler's glibc
# (its /usr/arm-linux-gnueabi/lib and the linker script's search folders): only the sysroot's
# usr/lib is searched, with gcc's own libgcc and C runtime objects named by their full paths.
write_musl_specs() {
  local specs=$1 gcc_lib usr=$HANDHELD_ROOT/usr
  gcc_lib=$(dirname "$(${handheld_gnu_prefix}gcc -print-libgcc-file-name)")
  cat >"$specs" <<EOF
*link_libgcc:
-L$usr/lib

*libgcc:
$gcc_lib/libgcc.a $gcc_lib/libgcc_eh.a

*startfile:
$usr/lib/crt1.o $usr/lib/crti.o $gcc_lib/crtbeginT.o

*endfile:
$gcc_lib/crtend.o $usr/lib/crtn.o

%rename link gnueabi_link

*link:
%(gnueabi_link) -nostdlib

EOF
}

# Read after musl.specs when a link asks for the F100/F200: the old-ABI C library and start
# files, and libgcc rebuilt for ARMv4T without the kernel helper page (build_libgcc_armv4t),
# all from usr/lib/old-abi; every other library from usr/lib as for the Wiz.
write_old_abi_specs() {
  local specs=$1 old=$HANDHELD_ROOT/usr/lib/old-abi
  cat >"$specs" <<EOF
*link_libgcc:
-L$old -L$HANDHELD_ROOT/usr/lib

*libgcc:
$old/libgcc.a $old/libgcc_eh.a

*startfile:
$old/crt1.o $old/crti.o $old/crtbeginT.o

*endfile:
$old/crtend.o $old/crtn.o

EOF
}

# $1: wrapper path, $2: Debian's driver, $3: "c++" to add the sysroot's libstdc++ headers.
# The header folders replace the compiler's own (glibc's and /usr/include) in the order a
# native compiler searches them, after any the caller names. (libstdc++'s own build passes
# -nostdinc++ and brings its headers itself.)
write_wrapper() {
  local wrapper=$1 driver=$2 language=$3 usr=$HANDHELD_ROOT/usr gcc_include
  gcc_include=$(${handheld_gnu_prefix}gcc -print-file-name=include)
  {
    echo '#!/usr/bin/env bash'
    echo "# $driver for the GP2X family: ARMv4T soft-float, musl and (for C++) libstdc++ from"
    echo "# $HANDHELD_ROOT only, always linked static, for the Wiz and Caanoo; with"
    echo "# -specs=$usr/lib/old-abi/musl.specs for the F100/F200. Made by make-handheld-sysroot.sh."
    echo "flags=(-specs=$usr/lib/musl.specs -B$usr/lib/ -static -fno-pie"
    echo "  ${handheld_cpu_flags[*]} -nostdinc)"
    if [[ $language == c++ ]]; then
      echo "cxx_headers=(-idirafter $usr/include/c++/12"
      echo "  -idirafter $usr/include/c++/12/arm-linux-musleabi"
      echo "  -idirafter $usr/include/c++/12/backward)"
      echo 'for arg in "$@"; do [[ $arg == -nostdinc++ ]] && cxx_headers=(); done'
      echo 'flags+=("${cxx_headers[@]}")'
    fi
    echo "flags+=(-idirafter $usr/include -idirafter $gcc_include)"
    echo "exec $driver \"\${flags[@]}\" \"\$@\""
  } >"$wrapper.new"
  chmod +x "$wrapper.new"
  # (renamed into place, so that a compile starting meanwhile never reads half a wrapper)
  mv "$wrapper.new" "$wrapper"
}

make_wrappers() {
  local bin=$HANDHELD_ROOT/bin tool
  mkdir -p "$bin" "$HANDHELD_ROOT/usr/lib"
  write_musl_specs "$HANDHELD_ROOT/usr/lib/musl.specs"
  mkdir -p "$HANDHELD_ROOT/usr/lib/old-abi"
  write_old_abi_specs "$HANDHELD_ROOT/usr/lib/old-abi/musl.specs"
  write_wrapper "$bin/arm-linux-musleabi-gcc" ${handheld_gnu_prefix}gcc c
  write_wrapper "$bin/arm-linux-musleabi-g++" ${handheld_gnu_prefix}g++ c++
  ln -sfn arm-linux-musleabi-gcc "$bin/arm-linux-musleabi-cc"
  ln -sfn arm-linux-musleabi-g++ "$bin/arm-linux-musleabi-c++"
  for tool in ar ranlib strip nm objcopy objdump readelf as ld; do
    ln -sfn "$(command -v ${handheld_gnu_prefix}$tool)" "$bin/arm-linux-musleabi-$tool"
  done
}

# The parts of gcc's source tree that libstdc++'s own configure reads.
gcc_parts_for_libstdcxx=(
  libstdc++-v3 libgcc include config libiberty libbacktrace/filetype.awk
  gcc/BASE-VER gcc/DATESTAMP gcc/DEV-PHASE
  config.guess config.sub install-sh ltmain.sh libtool-ldflags missing mkinstalldirs compile depcomp
  config-ml.in move-if-change COPYING3 COPYING3.LIB COPYING.RUNTIME
)

# $1: the unpacked gcc-12-source binary package (Debian ships gcc's upstream tarball in it).
# Only libstdc++-v3 is configured, as the musl cross library it would be inside a full gcc
# build; the compiler itself stays Debian's.
build_libstdcxx() {
  local package=$1 tarball top build tools=$HANDHELD_ROOT/bin/arm-linux-musleabi
  tarball=$(echo "$package"/usr/src/gcc-12/gcc-12.*.tar.xz)
  [[ -f $tarball ]] || { echo "no gcc tarball in $package" >&2; return 1; }
  # (gcc-12.2.0-dfsg.tar.xz holds gcc-12.2.0/)
  top=$(basename "$tarball" .tar.xz)
  top=$package/${top%-dfsg}
  tar -xJf "$tarball" -C "$package" "${gcc_parts_for_libstdcxx[@]/#/${top##*/}/}"
  # Laid out as in gcc's own build tree, where libgcc's build has already chosen the POSIX
  # threads header that libstdc++'s std::thread is made of.
  rm -rf "$package/build"
  build=$package/build/libstdc++-v3
  mkdir -p "$build" "$package/build/libgcc"
  cp "$top/libgcc/gthr-posix.h" "$package/build/libgcc/gthr-default.h"
  (
    cd "$build"
    # As inside a full gcc build, the C driver stands for the C++ compiler: g++ would add
    # -lstdc++ to configure's link tests before that library exists, and fail them all.
    export PATH=$HANDHELD_ROOT/bin:$PATH
    "$top/libstdc++-v3/configure" --host="$HANDHELD_HOST" --build="$(gcc -dumpmachine)" \
      --prefix="$HANDHELD_ROOT/usr" --with-gxx-include-dir="$HANDHELD_ROOT/usr/include/c++/12" \
      --disable-shared --enable-static --disable-multilib --disable-libstdcxx-pch --disable-nls \
      CC="$tools-gcc" CXX="$tools-gcc" AR="$tools-ar" RANLIB="$tools-ranlib" \
      CFLAGS=-O2 CXXFLAGS=-O2 >configure.out 2>&1
    make -j"$JOBS" >make.out 2>&1
    make install >install.out
  )
  # No .la files: the libraries are only ever linked static, by name. Nor gdb's pretty
  # printers: nothing debugs on the build machine against this library.
  find "$HANDHELD_ROOT/usr/lib" -maxdepth 1 \( -name 'lib*.la' -o -name '*-gdb.py' \) -delete
  rm -rf "$HANDHELD_ROOT"/usr/share/gcc-*
  install_licenses gcc "$top/COPYING3" "$top/COPYING3.LIB" "$top/COPYING.RUNTIME" \
    "$package/usr/share/doc/gcc-12-source/copyright"
}

# GoogleTest and GoogleMock for the ARM unit tests, with the CMake package files that
# find_package(GTest) reads in a cross build (usr/lib/cmake/GTest).
build_googletest() {
  local src=$1 build=$1/build-handheld
  rm -rf "$build"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=arm \
    -DCMAKE_C_COMPILER="$HANDHELD_ROOT/bin/arm-linux-musleabi-gcc" \
    -DCMAKE_CXX_COMPILER="$HANDHELD_ROOT/bin/arm-linux-musleabi-g++" \
    -DCMAKE_FIND_ROOT_PATH="$HANDHELD_ROOT" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$HANDHELD_ROOT/usr" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_INSTALL_INCLUDEDIR=include >"$build.configure.out"
  cmake --build "$build" -j "$JOBS" >"$build.make.out"
  cmake --install "$build" >"$build.install.out"
}

# A C++ program that needs the whole runtime (iostream, std::string, exceptions thrown through
# frames, a thread), built with the wrappers: it must be one static ARM file, and where
# Debian's qemu-arm-static is installed it must run on an emulated ARM926 and say so.
check_toolchain() {
  local scratch program headers output
  scratch=$(mktemp -d)
  program=$scratch/check
  cat >"$scratch/check.cc" <<'PROGRAM'
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

static int depth(int n) {
  if (n == 0) throw std::runtime_error("unwound");
  return depth(n - 1) + 1;
}

int main() {
  std::string caught;
  std::thread worker([&caught] {
    try {
      depth(5);
    } catch (const std::exception &error) {
      caught = error.what();
    }
  });
  worker.join();
  std::cout << "handheld toolchain: " << caught << std::endl;
  return caught == "unwound" ? 0 : 1;
}
PROGRAM
  "$HANDHELD_ROOT/bin/arm-linux-musleabi-g++" -O2 -Wall -Wextra "$scratch/check.cc" -o "$program"
  headers=$(readelf -l -d -A "$program")
  if [[ $headers == *INTERP* || $headers != *"There is no dynamic section"* ]]; then
    echo "toolchain check: $program is not fully static" >&2
    return 1
  fi
  [[ $headers == *"Tag_CPU_arch: v5TE"* || $headers == *"Tag_CPU_arch: v4T"* ]] ||
    { echo "toolchain check: $program is not ARMv5TE or older code" >&2; return 1; }
  # The same program for the F100/F200: ARMv4T throughout, run on an ARMv4T core.
  "$HANDHELD_ROOT/bin/arm-linux-musleabi-g++" -O2 -Wall -Wextra "$scratch/check.cc" \
    -specs="$HANDHELD_ROOT/usr/lib/old-abi/musl.specs" -o "$program-old-abi"
  [[ $(readelf -A "$program-old-abi") == *"Tag_CPU_arch: v4T"* ]] ||
    { echo "toolchain check: $program-old-abi is not ARMv4T code" >&2; return 1; }
  if command -v qemu-arm-static >/dev/null; then
    output=$(qemu-arm-static -cpu arm926 "$program")
    [[ $output == "handheld toolchain: unwound" ]] ||
      { echo "toolchain check: the program said '$output'" >&2; return 1; }
    output=$(qemu-arm-static -cpu ti925t "$program-old-abi")
    [[ $output == "handheld toolchain: unwound" ]] ||
      { echo "toolchain check: the old-ABI program said '$output'" >&2; return 1; }
  fi
  rm -rf "$scratch"
}
