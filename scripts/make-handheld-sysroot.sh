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
source_dir=$root/.src
cache=${THUMPA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/thumpa}/handheld-sysroot
apt_state=$cache/apt-armel
# (a cached sysroot says where it was built, for its paths to be made another folder's)
built_at_file=.thumpa-built-at
# Debian's cross compiler and the kernel headers SDL's drivers are built with.
cross_packages=(gcc-12-arm-linux-gnueabi binutils-arm-linux-gnueabi linux-libc-dev-armel-cross)

# Any change to a recipe, a patch (the emulator's aside) or a script that builds them.
recipe_hash() {
  find scripts/make-handheld-sysroot.sh scripts/lib/debian-sources.sh scripts/lib/packages.sh \
    scripts/lib/recipe.sh scripts/lib/handheld scripts/packages scripts/patches \
    -path scripts/patches/qemu -prune -o -type f ! -name README.txt -print0 |
    sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16
}

# What went into the sysroot: the recipes and the versions of everything they build from.
sysroot_key() {
  local name
  {
    recipe_hash
    for name in $(package_names); do
      if [[ $name == gcc ]]; then
        echo "$name $(debian_version "$apt_state" gcc-12-source)"
      else
        echo "$name $(debian_source_version "$apt_state" "$name")"
      fi
    done
    dpkg-query -W "${cross_packages[@]}"
  } | sha256sum | cut -c1-16
}

# What a finished sysroot holds at least: the toolchain's files and every library the recipes
# link, with its .pc file; a missing one means it was damaged since.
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

# The environment every recipe builds in (see scripts/lib/recipe.sh and the header of
# scripts/lib/handheld/toolchain.sh).
export_recipe_environment() {
  export HANDHELD_ROOT=$root HANDHELD_HOST=arm-linux-musleabi JOBS=${THUMPA_JOBS:-$(nproc)}
  export RECIPE_SYSROOT=$root RECIPE_PREFIX=$root/usr RECIPE_HOST=$HANDHELD_HOST
  export RECIPE_FLAVOUR=handheld RECIPE_CMAKE_SYSTEM=Linux RECIPE_CMAKE_PROCESSOR=arm
  # (the sysroot's own *-config scripts first, never the host's)
  export PATH=$root/usr/bin:$root/bin:$PATH
}

# The compilers the toolchain's recipes make (musl's makes the wrappers), for all the others.
export_compilers() {
  local bin=$root/bin/arm-linux-musleabi
  export CC=$bin-gcc CXX=$bin-g++ AR=$bin-ar RANLIB=$bin-ranlib STRIP=$bin-strip NM=$bin-nm
  export CFLAGS=-O2 CXXFLAGS=-O2 CPPFLAGS='' LDFLAGS=''
  export PKG_CONFIG_LIBDIR=$root/usr/lib/pkgconfig PKG_CONFIG_PATH=''
  unset PKG_CONFIG_SYSROOT_DIR
}

# Fetches a package's source, applies our patches, builds it and puts its licence files in place.
build_package() {
  local name=$1 src installed=$RECIPE_PREFIX/share/licenses/$1
  package_load "$name"
  [[ $toolchain == yes ]] || export_compilers
  if declare -F fetch >/dev/null; then
    src=$(fetch "$apt_state" "$source_dir")
  else
    src=$(debian_source "$apt_state" "$source_dir" "$name")
  fi
  package_patch "$name" "$src"
  package_load "$name"
  build "$src"
  # (gcc's recipe puts its own in place: they sit in the tarball its build unpacks)
  if [[ ${#licence_files[@]} -gt 0 || -z $(ls -A "$installed" 2>/dev/null) ]]; then
    recipe_install_licences "$src" "$name" "${licence_files[@]}"
  fi
}

build_sysroot() {
  local name
  export_recipe_environment
  for name in $(package_names); do
    step "$name" build_package "$name"
  done
  step "symbol check" scripts/check-library-symbols.sh "$root/bin/arm-linux-musleabi-nm" \
    "$root/usr/lib"
  check_sysroot
  rm -rf "$source_dir"
}

# A copy of the cached sysroot ENTRY in the sysroot's folder, every path it holds to the folder
# it was built in made this one's (.pc files, *-config scripts, specs files, the wrappers).
copy_cached() {
  local entry=$1 built_at file
  built_at=$(cat "$entry/$built_at_file")
  cp -a "$entry/." "$root/"
  rm -f "$root/$built_at_file"
  if [[ $built_at != "$root" ]]; then
    grep -rlIF --null -- "$built_at" "$root" | while IFS= read -r -d '' file; do
      sed -i -e "s|$built_at|$root|g" "$file"
    done
  fi
}

# Keeps a copy of the finished sysroot as the cache's entry for KEY, and the newest few others
# (38 MB each): those of the branches a machine builds.
cache_entries_kept=4
store_in_cache() {
  local key=$1 entry=$cache/$1 old
  rm -rf "$entry.partial" && mkdir -p "$entry.partial"
  cp -a "$root/." "$entry.partial/"
  rm -f "$entry.partial/.thumpa-partial"
  echo "$root" >"$entry.partial/$built_at_file"
  rm -rf "$entry" && mv "$entry.partial" "$entry"
  for old in $(ls -td "$cache"/*/"$built_at_file" | tail -n +$((cache_entries_kept + 1))); do
    rm -rf "$(dirname "$old")"
  done
}

mkdir -p "$cache"
debian_refresh_lists "$apt_state" armel
key=$(sysroot_key)
wanted="handheld sysroot, key $key"
if [[ -f $stamp && "$(cat "$stamp")" == "$wanted" ]]; then
  export_recipe_environment
  check_sysroot
  echo "Handheld sysroot $root is complete"
  exit 0
fi

start_own_folder "$root" "$stamp"
started=$SECONDS
if [[ -f $cache/$key/$built_at_file ]]; then
  step "copy of $cache/$key" copy_cached "$cache/$key"
  export_recipe_environment
  check_sysroot
else
  build_sysroot
  store_in_cache "$key"
fi
finish_own_folder "$root" "$stamp" "$wanted"
echo "Handheld sysroot ready: $root ($(du -sh "$root" | cut -f1), key $key," \
  "$((SECONDS - started)) s)"
