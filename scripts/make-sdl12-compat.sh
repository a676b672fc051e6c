#!/usr/bin/env bash
# Fetches Debian's SDL 1.2 compatibility layer over SDL 2 (libsdl1.2-compat, what newer
# distributions ship as their only SDL 1.2) and SDL 2 itself with `apt-get download`, and unpacks
# them into a project-local folder; nothing is installed on the machine:
#   scripts/make-sdl12-compat.sh [dir]     (default: build-sdl12-compat/ at the top of the checkout)
# Its last line of output is the LD_LIBRARY_PATH that makes programs linked against SDL 1.2 load
# the compatibility layer instead, e.g.
#   LD_LIBRARY_PATH=$(scripts/make-sdl12-compat.sh | tail -n 1) ctest --test-dir build
# A finished folder is kept: run again, the script only prints the path.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/own-folder.sh

root=$(realpath -m "${1:-build-sdl12-compat}")
packages=(libsdl1.2-compat libsdl2-2.0-0)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=$root/usr/lib/$multiarch
path=$libdir/sdl12-compat:$libdir
stamp=$root/.thumpa-sdl12-compat

if [[ -f $stamp && "$(cat "$stamp")" == "${packages[*]}" ]]; then
  echo "$path"
  exit 0
fi

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
if ! apt-cache show "${packages[0]}" >/dev/null 2>&1; then
  "${as_root[@]}" apt-get update -qq
fi
apt-cache show "${packages[0]}" >/dev/null 2>&1 || {
  echo "this release of Debian has no ${packages[0]} package" >&2
  exit 1
}

start_own_folder "$root" "$stamp"
mkdir -p "$root/debs"
# As root, apt downloads as its _apt user, which needs to write the folder.
chmod 0777 "$root/debs"
(cd "$root/debs" && apt-get download -qq "${packages[@]}")
for deb in "$root"/debs/*.deb; do
  echo "Unpacking $(basename "$deb")" >&2
  dpkg-deb -x "$deb" "$root"
done
rm -rf "$root/debs"
[[ -e $libdir/sdl12-compat/libSDL-1.2.so.0 ]] || {
  echo "no libSDL-1.2.so.0 in $libdir/sdl12-compat" >&2
  exit 1
}
finish_own_folder "$root" "$stamp" "${packages[*]}"
echo "$path"
