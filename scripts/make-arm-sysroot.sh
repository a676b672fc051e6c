#!/usr/bin/env bash
# Makes a project-local ARM sysroot from Debian's armel packages, for cross-building and for
# running the ARM programs under qemu-arm-static:
#   scripts/make-arm-sysroot.sh [dir]      (default: build-arm-sysroot/ at the top of the checkout)
# The host's installed packages are not touched: apt runs with a configuration of its own (its own
# sources list restricted to armel, its own lists, an empty dpkg status, its own cache), resolves
# the closure of the packages below, downloads them and unpacks each into a merged-/usr tree.
# A finished sysroot is kept: run again, the script only checks that it is complete.
# The mirror and suite are the host's own (its /etc/apt sources); THUMPA_DEBIAN_MIRROR and
# THUMPA_DEBIAN_SUITE override them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/own-folder.sh

root=$(realpath -m "${1:-build-arm-sysroot}")
arch=armel
packages=(
  libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev
  libfreetype-dev libgtest-dev libgmock-dev
  # The static SDL family's decoders and outputs, linked by name (cmake/SdlFamily.cmake).
  libpng-dev libjpeg-dev libtiff-dev libwebp-dev zlib1g-dev libmikmod-dev libvorbis-dev
  libflac-dev libmad0-dev libasound2-dev libpulse-dev libx11-dev libxext-dev libcaca-dev
)
# Large packages no program or test of ours loads: compilers' and tools' runtimes, the GL
# drivers, the General MIDI sound font and system tools.
leave_out='^(libllvm[0-9]+|libz3-[0-9]+|libicu[0-9]+|libgl1-mesa-dri|timgm6mb-soundfont|python3.*|libpython3.*|perl.*|dpkg|tar|sysvinit-utils|xkb-data|libglib2\.0-(bin|data|dev-bin))$'

stamp=$root/.thumpa-sysroot
wanted="arch=$arch packages=${packages[*]} leave-out=$leave_out"
if [[ -f $stamp && "$(cat "$stamp")" == "$wanted" ]]; then
  echo "ARM sysroot $root is complete"
  exit 0
fi

# The host's Debian mirror and release, from its apt sources (one-line and deb822 formats).
suite=${THUMPA_DEBIAN_SUITE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
[[ -n $suite ]] || { echo "cannot tell the Debian release: set THUMPA_DEBIAN_SUITE" >&2; exit 1; }
host_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    # deb [options] URI suite components...: print "URI suite signed-by"
    sed -e 's/#.*//' "$file" | awk '$1 == "deb" {
      signed = ""; i = 2
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) {
          if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
          if ($i ~ /\]$/) { i++; break }
        }
      }
      print $i, $(i + 1), signed }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    # (comment lines go whole: emptied, they would end a stanza)
    sed -e '/^[[:space:]]*#/d' -e 's/#.*//' "$file" | awk '
      function flush(   u, s, nu, ns, a, b) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          nu = split(uris, a, " "); ns = split(suites, b, " ")
          for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print a[u], b[s], signed
        }
        types = uris = suites = signed = enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "types" { types = $0 } key == "uris" { uris = $0 } key == "suites" { suites = $0 }
      key == "signed-by" { signed = $0 } key == "enabled" { enabled = tolower($0) }
      END { flush() }'
  done
}
if [[ -n ${THUMPA_DEBIAN_MIRROR:-} ]]; then
  main_source="$THUMPA_DEBIAN_MIRROR $suite"
else
  main_source=$(host_sources | awk -v s="$suite" '$2 == s { print; exit }')
fi
[[ -n $main_source ]] || {
  echo "no apt source for $suite in /etc/apt: set THUMPA_DEBIAN_MIRROR" >&2
  exit 1
}
read -r mirror _ keyring <<<"$main_source"

state=$root/.apt
start_own_folder "$root" "$stamp"
mkdir -p "$state"/{lists/partial,cache/archives/partial,parts,debs}
touch "$state/status"
options="arch=$arch"
[[ -n ${keyring:-} && -f $keyring ]] && options+=" signed-by=$keyring"
{
  echo "deb [$options] $mirror $suite main"
  # The release's updates, where the host takes them from the same mirror. (The security
  # suite has no armel packages.)
  host_sources | awk -v s="$suite-updates" -v m="$mirror" '$1 == m && $2 == s { found = 1 }
    END { exit !found }' && echo "deb [$options] $mirror $suite-updates main"
} >"$state/sources.list"

apt_options=(
  -o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/parts"
  -o "Dir::Etc::Preferences=$state/preferences" -o "Dir::Etc::PreferencesParts=$state/parts"
  -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
  -o "Dir::Cache=$state/cache" -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
  -o APT::Install-Recommends=false -o Acquire::Languages=none -o Debug::NoLocking=true
  -o APT::Sandbox::User=root
)
echo "Resolving ${#packages[@]} armel packages against $mirror $suite"
apt-get "${apt_options[@]}" -qq update
apt-get "${apt_options[@]}" -s install "${packages[@]}" >"$state/plan"
mapfile -t chosen < <(awk -v re="$leave_out" '$1 == "Inst" && $2 !~ re {
  gsub(/[()]/, "", $3); print $2 "=" $3 }' "$state/plan")
echo "Downloading ${#chosen[@]} packages"
(cd "$state/debs" && apt-get "${apt_options[@]}" -qq download "${chosen[@]}")

# A merged-/usr tree, as Debian 12 lays itself out.
mkdir -p "$root"/usr/{lib,bin,sbin}
for top in lib bin sbin; do ln -s "usr/$top" "$root/$top"; done
for deb in "$state"/debs/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$root"
done
# Absolute links would lead out of the sysroot into the host's own files.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  [[ $target == /* ]] || continue
  ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$root$target")" "$link"
done < <(find "$root" -type l -print0)

downloaded=$(du -sh "$state/debs" | cut -f1)
rm -rf "$state"
finish_own_folder "$root" "$stamp" "$wanted"
echo "ARM sysroot ready: $root (${#chosen[@]} packages, $downloaded downloaded, $(du -sh "$root" | cut -f1) unpacked)"
