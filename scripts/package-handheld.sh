#!/usr/bin/env bash
# Completes the SD card folder of the GP2X build (F100/F200, Wiz and Caanoo) and packs it:
#   scripts/package-handheld.sh <dist-arm folder> <sysroot> <zip path> <drum kit's licence>
# Into the folder (the cross build's THUMPA_DIST, holding thumpa, thumpa-selftest, their -f100
# twins and the media) it copies the menu entry thumpa.gpe and README.txt from scripts/sd-card/,
# and writes the licence notices: LICENSES.txt, which says what is under which licence (each
# library's licence from its recipe in scripts/packages/), and LICENSES/ with the full texts, taken from
# <sysroot>/usr/share/licenses/<Debian source package>/ (where scripts/make-handheld-sysroot.sh
# puts each library's copyright files), from Thumpa's LICENSE, the font's Debian package and
# /usr/share/common-licenses; LICENSES/drum-kit/, which comes with the drum samples, is kept.
# The paragraphs and texts the desktop folder's notices share are in scripts/lib/notices.sh.
# Then it packs <zip path> to be unzipped at the SD card's root: the folder as game/thumpa/ and,
# beside it, the Wiz's and Caanoo's Games menu entry game/thumpa.ini (scripts/sd-card/thumpa.ini:
# its path= and icon= name game/thumpa/thumpa.gpe and thumpa.png, from game/); the F100 and F200
# reach game/thumpa/thumpa.gpe through their menu's Game browser. Running it again gives the
# same folder and the same zip.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/notices.sh"
source "$top/scripts/lib/zip-folder.sh"

# The Debian source packages of the libraries built into the programs, in the order LICENSES.txt
# lists them (each after those it is built against), with the name and licence their recipes in
# scripts/packages/ give.
source "$top/scripts/lib/packages.sh"
declare -A library_name library_licence
libraries=()
load_libraries() {
  local name
  for name in $(package_names); do
    package_load "$name"
    [[ $tests_only == yes ]] && continue
    libraries+=("$name")
    library_name[$name]=$library
    library_licence[$name]=$licence
  done
}
common_licenses=(GPL-2 GPL-3 LGPL-2 LGPL-2.1)

fail() {
  echo "package-handheld: $*" >&2
  exit 1
}

check_inputs() {
  local dist=$1 sysroot=$2 item
  [[ -d $dist ]] || fail "no SD card folder $dist (build it with scripts/build-arm.sh)"
  for item in thumpa thumpa-selftest thumpa-f100 thumpa-selftest-f100 font.dat drum.bmp \
    thumpa.png data sdltest; do
    [[ -e $dist/$item ]] || fail "$dist has no $item: build the cross build first"
  done
  [[ -d $sysroot/usr/share/licenses ]] ||
    fail "$sysroot/usr/share/licenses is missing" \
      "(make the sysroot with scripts/make-handheld-sysroot.sh)"
  [[ -f $top/scripts/sd-card/thumpa.ini ]] || fail "scripts/sd-card/thumpa.ini is missing"
  command -v zip >/dev/null || fail "zip is missing (scripts/install-deps.sh --tests installs it)"
}

copy_menu_entry() {
  local dist=$1
  install -m 755 "$top/scripts/sd-card/thumpa.gpe" "$dist/thumpa.gpe"
  install -m 644 "$top/scripts/sd-card/README.txt" "$dist/README.txt"
}

# Copies every library's licence folder, Thumpa's licence, the font's copyright and the common
# licence texts the Debian copyright files refer to (/usr/share/common-licenses/...) into
# LICENSES/, emptied first but for the drum kit's notice.
copy_licence_texts() {
  local dist=$1 sysroot=$2 package
  notices_reset_folder "$dist"
  for package in "${libraries[@]}"; do
    [[ -n "$(ls -A "$sysroot/usr/share/licenses/$package" 2>/dev/null)" ]] ||
      fail "no licence files for ${library_name[$package]} in $sysroot/usr/share/licenses/$package"
    cp -R "$sysroot/usr/share/licenses/$package" "$dist/LICENSES/$package"
  done
  notices_copy_own_licence "$dist"
  notices_copy_font_copyright "$dist"
  notices_copy_common_licences "$dist" "${common_licenses[@]}"
  notices_copy_kit_licences "$dist"
  notices_copy_referenced_licences "$dist"
  chmod -R u=rwX,go=rX "$dist/LICENSES"
}

whole_programs_section() {
  notices_heading "The programs as a whole"
  cat <<EOF
thumpa, thumpa-selftest, thumpa-f100 and thumpa-selftest-f100 are each one
static program with the libraries listed below built in. One of them, libmad
(the MP3 decoder), is under the GNU GPL version 2 or later. So each program as a
whole is distributed under the GNU GPL version 2 or later
(LICENSES/common-licenses/GPL-2): you may copy, change and pass it on under
those terms, and whoever passes it on must offer the complete source with it.
Every other library's licence allows this combination; FreeType is used under
its GPL option. The source is Thumpa's own source tree (including
its changes to SDL for the console, in scripts/patches/) and the Debian 12
source packages named below.
EOF
}

own_files_section() {
  notices_own_files_section "Thumpa's own code in the programs, thumpa.gpe, README.txt, the
    menu entry thumpa.ini beside this folder and the media made by Thumpa's own tools
    (drum.bmp, thumpa.png and everything in sdltest/)"
}

libraries_section() {
  local package
  notices_heading "The libraries built into the programs"
  cat <<EOF
Each from its Debian 12 source package (in brackets); the full copyright and
licence files are in LICENSES/<source package>/, and the GNU licences they refer
to (/usr/share/common-licenses/...) in LICENSES/common-licenses/.

EOF
  for package in "${libraries[@]}"; do
    printf '  %s [%s]\n      %s\n' "${library_name[$package]}" "$package" \
      "${library_licence[$package]}"
  done
}

# Packs a copy of the folder as game/thumpa/, with the menu entry game/thumpa.ini beside it,
# reproducibly (scripts/lib/zip-folder.sh).
pack_zip() {
  local dist=$1 zip_path=$2
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  mkdir "$stage/game"
  cp -R "$dist" "$stage/game/thumpa"
  install -m 644 "$top/scripts/sd-card/thumpa.ini" "$stage/game/thumpa.ini"
  zip_folder "$stage" game "$zip_path"
}

main() {
  [[ $# -eq 4 ]] || {
    echo "usage: $0 <dist-arm folder> <sysroot> <zip path> <MIT|GPL-2.0-or-later>" >&2
    exit 2
  }
  local dist sysroot zip_path
  dist=$(cd "$1" 2>/dev/null && pwd) || fail "no SD card folder $1"
  sysroot=$2
  zip_path=$(realpath -m "$3")
  notices_kit_licence=$4
  notices_check_kit_licence
  load_libraries
  check_inputs "$dist" "$sysroot"
  copy_menu_entry "$dist"
  copy_licence_texts "$dist" "$sysroot"
  notices_write_index "$dist" \
    "Thumpa for the GP2X F100, F200, Wiz and Caanoo: licence notices" whole_programs_section \
    own_files_section notices_font_section notices_drum_samples_section libraries_section
  pack_zip "$dist" "$zip_path"
  echo "SD card package: $zip_path"
}

main "$@"
