#!/usr/bin/env bash
# Makes the sysroot the handheld programs are cross-built against, for the whole GP2X family:
# musl, libstdc++, GoogleTest, the SDL 1.2 family, libsndfile and speexdsp, all static and ARMv4T
# soft-float code (the F100/F200's ARM920T; the Wiz's and Caanoo's ARM926 run it too), built
# from Debian's source packages with Debian's arm-linux-gnueabi cross compiler, plus the compiler
# wrappers bin/arm-linux-musleabi-{gcc,g++} that use them. They link for the Wiz and Caanoo
# (Linux 2.6.24, EABI system calls); usr/lib/old-abi/ holds what differs for the F100/F200
# (Linux 2.4, old-ABI calls): musl patched for that kernel, libgcc rebuilt for ARMv4T, and the
# specs file that links them (scripts/lib/handheld/toolchain.sh and libgcc.sh say how).
#   scripts/make-handheld-sysroot.sh [dir]   (default: build-handheld-sysroot/ at the top of the
#                                            checkout)
# What goes in is one recipe file a package, scripts/packages/<Debian source package>.sh, built
# each after those it depends on (scripts/lib/packages.sh reads them), with our patches from
# scripts/patches/<package>/.
# Finished sysroots are kept outside the checkout, in
# ${THUMPA_CACHE:-${XDG_CACHE_HOME:-~/.cache}/thumpa}/handheld-sysroot/KEY, KEY a hash of the
# recipes, patches and these scripts, the version of every source package and of the cross
# compiler: when one is there, it is copied into dir (its paths made dir's) and checked. Run
# again, the script only checks dir, unless something that went into it changed.
# THUMPA_JOBS sets the number of parallel compile jobs (default: the number of cores). The
# mirror and suite are the host's own; THUMPA_DEBIAN_MIRROR and THUMPA_DEBIAN_SUITE override them.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/lib/own-folder.sh
source scripts/lib/debian-sources.sh
source scripts/lib/packages.sh
source scripts/lib/recipe.sh
source scripts/lib/handheld/toolchain.sh
source scripts/lib/handheld/libgcc.sh

root=$(realpath -m "${1:-build-handheld-sysroot}")
stamp=$root/.thumpa-handheld-sysroot
cache=${THUMPA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/thumpa}/handheld-sysroot
apt_state=$cache/apt-armel
what="handheld sysroot"
source scripts/lib/build-prefix.sh
# Debian's cross compiler and the kernel headers SDL's drivers are built with.
cross_packages=(gcc-12-arm-linux-gnueabi binutils-arm-linux-gnueabi linux-libc-dev-armel-cross)

# What a finished sysroot holds at least: the toolchain's files and every library the recipes
# link, with the licence files of every package; a missing one means it was damaged since.
expected_files() {
  local name
  echo bin/arm-linux-musleabi-gcc bin/arm-linux-musleabi-g++ usr/lib/libc.a \
    usr/lib/libstdc++.a usr/lib/libsupc++.a usr/lib/libgtest.a \
    usr/lib/cmake/GTest/GTestConfig.cmake usr/lib/old-abi/musl.specs usr/lib/old-abi/libc.a \
    usr/lib/old-abi/crt1.o usr/lib/old-abi/libgcc.a usr/lib/old-abi/libgcc_eh.a \
    usr/lib/old-abi/crtbeginT.o usr/bin/sdl-config usr/lib/pkgconfig/sdl.pc
  for name in $(package_link_order); do
    echo "usr/lib/lib$name.a"
  done
  for name in $(package_names); do
    echo "usr/share/licenses/$name"
  done
}

check_folder() {
  local file missing=0
  export_recipe_environment
  for file in $(expected_files); do
    [[ -e $root/$file ]] || { echo "missing: $root/$file" >&2; missing=1; }
  done
  [[ $missing == 0 ]] || { echo "remove $root and run again" >&2; exit 1; }
  check_toolchain
  check_libgcc_armv4t "$root/usr/lib/old-abi"
}

# The environment every recipe builds in (see scripts/lib/recipe.sh and the header of
# scripts/lib/handheld/toolchain.sh).
export_recipe_environment() {
  export HANDHELD_ROOT=$root HANDHELD_HOST=arm-linux-musleabi JOBS=${THUMPA_JOBS:-$(nproc)}
  export RECIPE_SYSROOT=$root RECIPE_PREFIX=$root/usr RECIPE_HOST=$HANDHELD_HOST
  export RECIPE_FLAVOUR=handheld RECIPE_LINKAGE=static
  export RECIPE_CMAKE_SYSTEM=Linux RECIPE_CMAKE_PROCESSOR=arm
  # (the sysroot's own *-config scripts first, never the host's)
  export PATH=$root/usr/bin:$root/bin:$PATH
}

# The compilers the toolchain's recipes make (musl's makes the wrappers), for all the others.
before_package() {
  local bin=$root/bin/arm-linux-musleabi
  [[ $toolchain == yes ]] && return 0
  export CC=$bin-gcc CXX=$bin-g++ AR=$bin-ar RANLIB=$bin-ranlib STRIP=$bin-strip NM=$bin-nm
  export CFLAGS=-O2 CXXFLAGS=-O2 CPPFLAGS='' LDFLAGS=''
  export PKG_CONFIG_LIBDIR=$root/usr/lib/pkgconfig PKG_CONFIG_PATH=''
  unset PKG_CONFIG_SYSROOT_DIR
}

build_sysroot() {
  local name
  export_recipe_environment
  for name in $(package_names); do
    step "$name" build_package "$name"
  done
  step "symbol check" scripts/check-library-symbols.sh "$root/bin/arm-linux-musleabi-nm" \
    "$root/usr/lib"
}

export RECIPE_FLAVOUR=handheld
mkdir -p "$cache"
debian_refresh_lists "$apt_state" armel
make_folder "$(folder_key "$(dpkg-query -W "${cross_packages[@]}")")" build_sysroot
