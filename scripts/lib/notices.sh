# The licence notices both program folders carry, sourced by scripts/write-notices.sh (the
# desktop folder, build/dist/) and scripts/package-handheld.sh (the SD card folder):
#   source scripts/lib/notices.sh      (with $top set to the checkout's top and a fail function)
# It reads what each library is under from scripts/licences.txt, copies the texts both folders
# hold into LICENSES/ (Thumpa's own licence, the font's Debian copyright file, the GNU licences
# the copyright files refer to), prints the paragraphs both LICENSES.txt files share (Thumpa's
# own files, the font, the drum samples, the credits) and writes LICENSES.txt.
# LICENSES/drum-kit/ is the media step's: it is written with the samples and kept here. The
# kit's licence is the build's, chosen with the kit: the caller sets notices_kit_licence to
# MIT or GPL-2.0-or-later.

notices_font_package=fonts-dejavu-core
notices_kit_licence=

# Each package's library and licence, from scripts/licences.txt, and the packages in its order.
declare -A library_name library_licence
library_order=()

notices_load_licences() {
  local package name licence
  while IFS='|' read -r package name licence; do
    [[ -n ${library_name[$package]:-} ]] && continue
    library_name[$package]=$name
    library_licence[$package]=$licence
    library_order+=("$package")
  done < <(awk -F'|' '!/^#/ && NF {
      for (i = 1; i <= NF; i++) gsub(/^ +| +$/, "", $i)
      print $1 "|" $2 "|" $3
    }' "$top/scripts/licences.txt")
}

notices_check_kit_licence() {
  case $notices_kit_licence in
  MIT | GPL-2.0-or-later) ;;
  *) fail "the drum kit's licence is '$notices_kit_licence': say MIT or GPL-2.0-or-later" ;;
  esac
}

# Empties LICENSES/ of everything but drum-kit/, so a rerun leaves no stale text behind while
# the kit's notice, written by the media step, stays.
notices_reset_folder() {
  local dist=$1
  mkdir -p "$dist/LICENSES"
  find "$dist/LICENSES" -mindepth 1 -maxdepth 1 ! -name drum-kit -exec rm -rf {} +
}

# Thumpa's own licence, as LICENSES/thumpa/LICENSE.
notices_copy_own_licence() {
  local dist=$1
  [[ -f $top/LICENSE ]] || fail "$top/LICENSE is missing"
  mkdir -p "$dist/LICENSES/thumpa"
  cp "$top/LICENSE" "$dist/LICENSES/thumpa/LICENSE"
}

notices_copy_font_copyright() {
  local dist=$1 copyright=/usr/share/doc/$notices_font_package/copyright
  [[ -f $copyright ]] ||
    fail "$copyright is missing (scripts/install-deps.sh installs $notices_font_package)"
  mkdir -p "$dist/LICENSES/$notices_font_package"
  cp "$copyright" "$dist/LICENSES/$notices_font_package/copyright"
}

# Copies the named texts of /usr/share/common-licenses into LICENSES/common-licenses/.
notices_copy_common_licences() {
  local dist=$1 name
  shift
  mkdir -p "$dist/LICENSES/common-licenses"
  for name in "$@"; do
    [[ -f /usr/share/common-licenses/$name ]] ||
      fail "/usr/share/common-licenses/$name is missing"
    cp -L "/usr/share/common-licenses/$name" "$dist/LICENSES/common-licenses/$name"
  done
}

# Debian's copyright files name their GNU licences by path (/usr/share/common-licenses/LGPL-2.1);
# every one that the texts under LICENSES/ name is copied, so each reference is kept.
notices_copy_referenced_licences() {
  local dist=$1 names
  mapfile -t names < <(grep -rhoE 'common-licenses/[A-Za-z0-9.+-]+' "$dist/LICENSES" \
    --exclude-dir=common-licenses | sed -e 's|^common-licenses/||' -e 's/\.*$//' |
    while read -r name; do
      [[ -f /usr/share/common-licenses/$name ]] && echo "$name"
    done | LC_ALL=C sort -u)
  notices_copy_common_licences "$dist" "${names[@]}"
}

notices_kit_notice() {
  echo "$1/LICENSES/drum-kit/NOTICE.txt"
}

# The kit's notice already refers to `path`.
notices_kit_names() {
  grep -qF -- "$2" "$(notices_kit_notice "$1")"
}

# The media step writes the kit's notice with the samples: without it, nothing says what they are.
notices_require_kit_notice() {
  [[ -s $(notices_kit_notice "$1") ]] ||
    fail "$(notices_kit_notice "$1") is missing: the media step writes it with the drum samples"
}

# The GPL's text, which the notice below refers to for a GPL kit.
notices_copy_kit_licences() {
  local dist=$1
  notices_require_kit_notice "$dist"
  notices_check_kit_licence
  if [[ $notices_kit_licence == GPL-2.0-or-later ]]; then
    notices_copy_common_licences "$dist" GPL-2
  fi
}

# Fills the lines it reads into one paragraph of lines up to 80 characters.
notices_wrap() {
  tr '\n' ' ' | sed -e 's/  */ /g' -e 's/ $//' | fold -s -w 80 | sed 's/ *$//'
  echo
}

# `heading Title` prints the title underlined, after a blank line.
notices_heading() {
  printf '\n%s\n%s\n' "$1" "$(printf '%s' "$1" | tr '[:print:]' '-')"
}

# The paragraph on Thumpa's own files: `what` names them, as the sentence's subject.
notices_own_files_section() {
  local what=$1
  notices_heading "Thumpa's own files"
  echo "$what are under the MIT licence: LICENSES/thumpa/LICENSE." | notices_wrap
}

notices_font_section() {
  notices_heading "The font"
  cat <<EOF
font.dat is DejaVu Sans from Debian's $notices_font_package package, unchanged but
for its file name: Bitstream Vera Fonts licence, DejaVu's changes in the public
domain.
Full text: LICENSES/$notices_font_package/copyright.
EOF
}

# The kit's own paragraph (LICENSES/drum-kit/NOTICE.txt), then what it means for the folder.
notices_drum_samples_section() {
  local dist=$1 notice
  notice=$(notices_kit_notice "$dist")
  notices_require_kit_notice "$dist"
  notices_heading "The drum samples"
  sed -e '$a\' "$notice"
  # What the paragraph means for the folder, in the words both notices use; the texts it
  # refers to are named unless the paragraph names them itself.
  local -a texts=()
  notices_check_kit_licence
  if [[ $notices_kit_licence == GPL-2.0-or-later ]]; then
    echo "In short: the drum samples are under the GNU GPL version 2 or later."
    texts=(LICENSES/common-licenses/GPL-2)
  fi
  [[ -f $dist/LICENSES/drum-kit/copyright ]] && texts+=(LICENSES/drum-kit/copyright)
  [[ $notices_kit_licence == MIT ]] && texts+=(LICENSES/thumpa/LICENSE)
  local text
  for text in "${texts[@]}"; do
    notices_kit_names "$dist" "$text" || echo "Full text: $text."
  done
}

notices_credits() {
  cat <<EOF

Credits these licences ask for:
  This software is based in part on the work of the Independent JPEG Group.
  Portions of this software are copyright (C) The FreeType Project
  (www.freetype.org). All rights reserved.
EOF
}

# `notices_write_index dist title section...` writes dist/LICENSES.txt: the title, each
# section (a function given dist) in order and the credits. It replaces the old index only
# once complete.
notices_write_index() {
  local dist=$1 title=$2 section
  shift 2
  {
    printf '%s\n%s\n' "$title" "$(printf '%s' "$title" | tr '[:print:]' '=')"
    for section in "$@"; do
      "$section" "$dist"
    done
    notices_credits
  } >"$dist/LICENSES.txt.partial"
  chmod 644 "$dist/LICENSES.txt.partial"
  mv -f "$dist/LICENSES.txt.partial" "$dist/LICENSES.txt"
}
