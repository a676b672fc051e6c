# The licence notices both program folders carry, sourced by scripts/write-notices.sh (the
# desktop folder, build/dist/) and scripts/package-handheld.sh (the SD card folder):
#   source scripts/lib/notices.sh      (with $top set to the checkout's top and a fail function)
# It copies the texts both folders hold into LICENSES/ (Thumpa's own licence, the font's Debian
# copyright file, the GNU licences the copyright files refer to) and prints the paragraphs both
# LICENSES.txt files share: Thumpa's own files, the font, the drum samples and the credits.
# LICENSES/drum-kit/ is the media step's: it is written with the samples and kept here.

notices_font_package=fonts-dejavu-core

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

# The kit's notice names the GNU GPL (the recorded kit) rather than Thumpa's MIT licence.
notices_kit_is_gpl() {
  local notice
  notice=$(notices_kit_notice "$1")
  [[ -f $notice ]] && tr '\n' ' ' <"$notice" | grep -qE 'GPL|General Public License'
}

# The kit's notice says version 2 or later of the GPL, as hydrogen-data's samples are.
notices_kit_is_gpl2_or_later() {
  notices_kit_is_gpl "$1" && tr '\n' ' ' <"$(notices_kit_notice "$1")" |
    grep -qiE '(version 2|GPL-?2)(\.0)?(,? or (any )?later|\+|-or-later)'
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

# The GPL texts the notice below refers to for a GPL kit.
notices_copy_kit_licences() {
  local dist=$1
  notices_require_kit_notice "$dist"
  if notices_kit_is_gpl2_or_later "$dist"; then
    notices_copy_common_licences "$dist" GPL-2
  elif notices_kit_is_gpl "$dist"; then
    notices_copy_common_licences "$dist" GPL-2 GPL-3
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
  if notices_kit_is_gpl2_or_later "$dist"; then
    echo "In short: the drum samples are under the GNU GPL version 2 or later."
    texts=(LICENSES/common-licenses/GPL-2)
  elif notices_kit_is_gpl "$dist"; then
    echo "In short: the drum samples are under the GNU GPL, in the version named above."
    texts=(LICENSES/common-licenses/GPL-2 LICENSES/common-licenses/GPL-3)
  fi
  [[ -f $dist/LICENSES/drum-kit/copyright ]] && texts+=(LICENSES/drum-kit/copyright)
  if ! notices_kit_is_gpl "$dist" && grep -q MIT "$notice"; then
    texts+=(LICENSES/thumpa/LICENSE)
  fi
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
