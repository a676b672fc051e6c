#!/usr/bin/env bash
# Makes the libraries the Windows desktop programs are linked with: the SDL 1.2 family,
# libsndfile and speexdsp and the decoders under them, one DLL each, for 64-bit Windows, built
# from Debian's source packages with Debian's MinGW-w64 cross compiler (the posix thread model)
# by the same recipes as the consoles' sysroot (scripts/packages/, their windows flavour).
#   scripts/make-windows-libs.sh [dir]   (default: build-windows-libs/ at the top of the checkout)
# Leaves dir/bin/*.dll (and sdl-config), dir/lib/*.dll.a and lib/pkgconfig/, dir/include/ and
# each package's licence files in dir/share/licenses/<package>/. Finished folders are kept as
# the sysroot's are (scripts/lib/build-prefix.sh), in
# ${THUMPA_CACHE:-${XDG_CACHE_HOME:-~/.cache}/thumpa}/windows-libs/KEY. THUMPA_JOBS sets the
# number of parallel compile jobs (default: the number of cores).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/lib/own-folder.sh
source scripts/lib/debian-sources.sh
source scripts/lib/packages.sh
source scripts/lib/recipe.sh

root=$(realpath -m "${1:-build-windows-libs}")
stamp=$root/.thumpa-windows-libs
cache=${THUMPA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/thumpa}/windows-libs
apt_state=$cache/apt
what="windows libraries"
source scripts/lib/build-prefix.sh
host=x86_64-w64-mingw32
cross_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev)

export_recipe_environment() {
  export JOBS=${THUMPA_JOBS:-$(nproc)}
  export RECIPE_SYSROOT=$root RECIPE_PREFIX=$root RECIPE_HOST=$host
  export RECIPE_FLAVOUR=windows RECIPE_LINKAGE=shared
  export RECIPE_CMAKE_SYSTEM=Windows RECIPE_CMAKE_PROCESSOR=x86_64
  export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
  export STRIP=$host-strip NM=$host-nm RC=$host-windres WINDRES=$host-windres
  export DLLTOOL=$host-dlltool OBJDUMP=$host-objdump
  export CFLAGS=-O2 CXXFLAGS=-O2 CPPFLAGS='' LDFLAGS=''
  export PKG_CONFIG_LIBDIR=$root/lib/pkgconfig PKG_CONFIG_PATH=''
  unset PKG_CONFIG_SYSROOT_DIR
  # (the folder's own *-config scripts first, never the host's)
  export PATH=$root/bin:$PATH
}

# Every library a program links is there as a DLL with its import library, and every package's
# licence files.
check_folder() {
  local name missing=0
  for name in $(package_link_order); do
    [[ -f $root/lib/lib$name.dll.a ]] ||
      { echo "missing: $root/lib/lib$name.dll.a" >&2; missing=1; }
  done
  for name in $(package_names); do
    [[ -n $(ls -A "$root/share/licenses/$name" 2>/dev/null) ]] ||
      { echo "missing: $root/share/licenses/$name" >&2; missing=1; }
  done
  [[ -x $root/bin/sdl-config ]] || { echo "missing: $root/bin/sdl-config" >&2; missing=1; }
  [[ $missing == 0 ]] || { echo "remove $root and run again" >&2; exit 1; }
}

build_libraries() {
  local name
  for name in $(package_names); do
    step "$name" build_package "$name"
  done
}

export RECIPE_FLAVOUR=windows
command -v "$host-gcc-posix" >/dev/null ||
  { echo "$host-gcc-posix is missing (scripts/install-deps.sh --tests installs it)" >&2; exit 1; }
mkdir -p "$cache"
debian_refresh_lists "$apt_state" amd64
export_recipe_environment
make_folder "$(folder_key "$(dpkg-query -W "${cross_packages[@]}")")" build_libraries
