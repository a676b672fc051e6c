#!/usr/bin/env bash
# Makes the sysroot the handheld programs are cross-built against, for the whole GP2X family:
# musl, libstdc++, GoogleTest, the SDL 1.2 family, libsndfile and speexdsp, all static and ARMv4T
# soft-float code (the F100/F200's ARM920T; the Wiz's and Caanoo's ARM926 run it too), built
# from Debian's source packages with Debian's arm-linux-gnueabi cross compiler, plus the compiler
# wrappers bin/arm-linux-musleabi-{gcc,g++} that use them. They link for the Wiz and Caanoo
# (Linux 2.6.24, EABI system calls); usr/lib/old-abi/ holds what differs for the F100/F200
# (Linux 2.4, old-ABI calls): musl patched for that kernel, libgcc rebuilt for ARMv4T, and the
# specs file that links them (toolchain.sh and libgcc.sh say how).
#   scripts/make-handheld-sysroot.sh [dir]   (default: build-handheld-sysroot/ at the top of the
#                                            checkout)
# scripts/lib/handheld/packages.txt names the libraries in build order with their recipes, each a
# function in scripts/lib/handheld/ (toolchain.sh: the C and C++ toolchain; libraries.sh: the
# libraries). A finished sysroot is stamped with a hash of the
# recipes: run again, the script only checks it, unless a recipe changed, when it starts over.
# THUMPA_JOBS sets the number of parallel compile jobs (default: the number of cores). The
# mirror and suite are the host's own; THUMPA_DEBIAN_MIRROR and THUMPA_DEBIAN_SUITE override them.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/lib/own-folder.sh
source scripts/lib/debian-sources.sh
source scripts/lib/handheld/packages.sh
source scripts/lib/handheld/toolchain.sh
source scripts/lib/handheld/libgcc.sh
source scripts/lib/handheld/libraries.sh

root=$(realpath -m "${1:-build-handheld-sysroot}")
stamp=$root/.thumpa-handheld-sysroot
source_dir=$root/.src

# Any change to this script or a recipe (patches and driver sources included) makes a new
# sysroot; the SD card's own files (scripts/sd-card/: its launcher, its read-me) do not.
recipe_hash() {
  find scripts/make-handheld-sysroot.sh scripts/lib/debian-sources.sh scripts/lib/handheld \
    scripts/patches/{SDL,SDL_image,musl,libgcc,libsndfile} -type f \
    \( -name '*.sh' -o -name '*.patch' -o -name '*.diff' -o -name '*.[ch]' -o -name '*.in' \
    -o -name '*.cmake' -o -name packages.txt \) -print0 | sort -z | xargs -0 sha256sum |
    sha256sum | cut -c1-16
}

# What a finished sysroot holds at least; a missing one means it was damaged since.
expected_files() {
  echo bin/arm-linux-musleabi-gcc bin/arm-linux-musleabi-g++ usr/lib/libc.a \
    usr/lib/libstdc++.a usr/lib/libsupc++.a usr/lib/libgtest.a \
    usr/lib/cmake/GTest/GTestConfig.cmake usr/share/licenses/musl usr/share/licenses/gcc \
    usr/lib/old-abi/musl.specs usr/lib/old-abi/libc.a usr/lib/old-abi/crt1.o \
    usr/lib/old-abi/libgcc.a usr/lib/old-abi/libgcc_eh.a usr/lib/old-abi/crtbeginT.o \
    usr/lib/libSDL.a usr/lib/libSDL_image.a usr/lib/libSDL_mixer.a usr/lib/libSDL_ttf.a \
    usr/lib/libSDL_gfx.a usr/lib/pkgconfig/sdl.pc usr/bin/sdl-config \
    usr/lib/libsndfile.a usr/lib/pkgconfig/sndfile.pc usr/lib/libspeexdsp.a \
    usr/lib/pkgconfig/speexdsp.pc
}

check_sysroot() {
  local file missing=0
  for file in $(expected_files); do
    [[ -e $root/$file ]] || { echo "missing: $root/$file" >&2; missing=1; }
  done
  [[ $missing == 0 ]] || { echo "remove $root and run again" >&2; exit 1; }
  check_toolchain
  check_libgcc_armv4t "$root/usr/lib/old-abi"
}

# Runs one build step, saying how long it took; a failing one is named on the way out (the
# recipes keep their compilers' output in log files in the step's source folder).
current_step=
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  current_step=$name
  "$@"
  current_step=
  echo "   $name done in $((SECONDS - start)) s"
}
say_failed_step() {
  [[ -z $current_step ]] ||
    echo "handheld sysroot: $current_step failed; logs under $source_dir" >&2
}
trap say_failed_step EXIT

# Fetches Debian's source package PACKAGE and runs the recipe FUNCTION on it.
fetch_and_build() {
  local function=$1 package=$2 src
  src=$(debian_source "$source_dir/apt" "$source_dir" "$package")
  "$function" "$src"
}

# gcc's source comes as the binary package gcc-12-source, which holds the upstream tarball:
# libstdc++ for the whole family, and libgcc for the F100/F200.
fetch_gcc_source() {
  local debs=$source_dir/debs package=$source_dir/gcc-12-source
  debian_download "$source_dir/apt" "$debs" gcc-12-source
  rm -rf "$package"
  dpkg-deb -x "$(echo "$debs"/gcc-12-source_*.deb)" "$package"
}

export HANDHELD_ROOT=$root HANDHELD_HOST=arm-linux-musleabi JOBS=${THUMPA_JOBS:-$(nproc)}

# The environment every library recipe builds in, once the toolchain is there (see the header
# of scripts/lib/handheld/toolchain.sh).
export_library_environment() {
  local bin=$root/bin/arm-linux-musleabi
  export CC=$bin-gcc CXX=$bin-g++ AR=$bin-ar RANLIB=$bin-ranlib STRIP=$bin-strip NM=$bin-nm
  export CFLAGS=-O2 CXXFLAGS=-O2 CPPFLAGS='' LDFLAGS=''
  export PKG_CONFIG_LIBDIR=$root/usr/lib/pkgconfig PKG_CONFIG_PATH=''
  unset PKG_CONFIG_SYSROOT_DIR
  export PATH=$root/bin:$PATH
}

build_toolchain() {
  step musl fetch_and_build build_musl musl
  step wrappers make_wrappers
  step gcc-12-source fetch_gcc_source
  step libstdc++ build_libstdcxx "$source_dir/gcc-12-source"
  step "libgcc (ARMv4T)" build_libgcc_armv4t "$source_dir/gcc-12-source" "$root/usr/lib/old-abi"
  step googletest fetch_and_build build_googletest googletest
}

# The table's rows after the toolchain's, in its order; a prebuilt one from Debian's armel
# static archive, made fit for musl (scripts/lib/handheld/libraries.sh says how).
build_libraries() {
  local row rows package recipe
  export_library_environment
  # (read whole first: a recipe's tools must not read the rows as their input)
  mapfile -t rows < <(handheld_packages)
  for row in "${rows[@]}"; do
    IFS='|' read -r package recipe _ <<<"$row"
    case $recipe in
    toolchain) ;;
    prebuilt) step "$package" install_prebuilt_sdl_addon "$source_dir/apt" "$source_dir/prebuilt" \
      "$package" ;;
    *)
      declare -F "$recipe" >/dev/null || { echo "libraries.sh has no $recipe" >&2; exit 1; }
      step "$package" fetch_and_build "$recipe" "$package"
      ;;
    esac
  done
}

wanted="handheld sysroot, recipe $(recipe_hash)"
if [[ -f $stamp && "$(cat "$stamp")" == "$wanted" ]]; then
  check_sysroot
  echo "Handheld sysroot $root is complete"
  exit 0
fi

start_own_folder "$root" "$stamp"
started=$SECONDS
step "package lists" debian_apt_init "$source_dir/apt" armel
build_toolchain
build_libraries
step "symbol check" check_library_symbols
check_sysroot
rm -rf "$source_dir"
finish_own_folder "$root" "$stamp" "$wanted"
echo "Handheld sysroot ready: $root ($(du -sh "$root" | cut -f1), $((SECONDS - started)) s)"
