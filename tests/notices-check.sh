#!/usr/bin/env bash
# Checks the licence notices of the desktop program folder:
#   tests/notices-check.sh <dist> <Thumpa's LICENSE>
# LICENSES.txt must name every file and folder at the top of <dist>, and every shared library
# the programs there load (ldd, in this environment: under sdl12-compat too) by its Debian
# package (dpkg -S), or by its file name where no package holds it; every LICENSES/ path and
# /usr/share/doc/ copyright file it names must exist; LICENSES/thumpa/LICENSE must be Thumpa's
# LICENSE; the drum kit's paragraph (LICENSES/drum-kit/NOTICE.txt) must be in it, and a GPL kit
# must be called GPL there with the GPL's text in LICENSES/common-licenses/. Prints one FAIL line
# for each fault and exits 1 if there was any, else prints PASS and exits 0.
set -euo pipefail

source "$(dirname "$0")/support/checks.sh"
source "$(dirname "$0")/drum-kit-notice.sh"

# An extended regular expression for `word` on its own: not as part of a longer name (thumpa in
# thumpa-desktop or thumpa.png) nor inside a path (LICENSES/thumpa/). A folder is named with its
# slash.
word_pattern() {
  local escaped
  escaped=$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
  printf '%s' "(^|[[:space:](\"'])${escaped}([[:space:],;:)\"']|\\.([[:space:]]|\$)|\$)"
}

# The notice names `word` on its own.
names_word() {
  grep -qE "$(word_pattern "$1")" "$index"
}

# The same, in the notice's prose: not as a file of some Debian package's entry (the lines
# indented by six spaces), which a library no package holds is not.
names_word_in_prose() {
  grep -v '^      ' "$index" | grep -qE "$(word_pattern "$1")"
}

check_top_level() {
  local entry name
  for entry in "$dist"/*; do
    name=${entry##*/}
    [[ $name == LICENSES.txt || $name == LICENSES ]] && continue
    if [[ -d $entry ]]; then
      names_word "$name/" || fail "LICENSES.txt does not name the folder $name/"
    else
      names_word "$name" || fail "LICENSES.txt does not name $name"
    fi
  done
}

# The programs at the top of the folder: the ELF files.
programs() {
  local entry
  for entry in "$dist"/*; do
    [[ -f $entry && -x $entry && $(head -c 4 "$entry" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] &&
      echo "$entry"
  done
  return 0
}

# Every library each program loads, named by package (or by file name without one). dpkg is
# asked once about every file, by each path it may know it by: Debian 12 merged /lib into
# /usr/lib, but dpkg keeps the path each package installed at.
check_libraries() {
  local program soname path line owners owner candidate
  local -a rows=() paths=() real=() candidates=()
  local -A owner_of=() package_of=() seen=()
  while read -r program; do
    while read -r soname path; do
      if [[ $path != /* ]]; then
        fail "${program##*/} needs $soname, which is not found"
        continue
      fi
      # One row a library: which program loads it matters only to the message.
      [[ -n ${seen[$path]:-} ]] && continue
      seen[$path]=1
      rows+=("${program##*/} $soname $path")
      paths+=("$path")
    done < <(ldd "$program" | awk '$2 == "=>" { print $1, $3 } $1 ~ /^\// { print $1, $1 }')
  done < <(programs)
  [[ ${#rows[@]} -gt 0 ]] || {
    fail "no program in $dist loads any library"
    return 0
  }
  mapfile -t real < <(realpath -- "${paths[@]}")
  for i in "${!paths[@]}"; do
    candidates+=("${paths[i]}" "${real[i]}" "/usr${paths[i]}" "${paths[i]#/usr}")
  done
  while IFS= read -r line; do
    [[ $line == diversion* || $line != *": /"* ]] && continue
    owners=${line%%: /*}
    owners=${owners%%,*}
    owner_of[/${line#*: /}]=${owners%%:*}
  done < <(dpkg-query -S "${candidates[@]}" 2>/dev/null || true)
  for i in "${!paths[@]}"; do
    for candidate in "${paths[i]}" "${real[i]}" "/usr${paths[i]}" "${paths[i]#/usr}"; do
      package_of[${paths[i]}]=${owner_of[$candidate]:-}
      [[ -n ${package_of[${paths[i]}]} ]] && break
    done
  done
  for row in "${rows[@]}"; do
    read -r program soname path <<<"$row"
    owner=${package_of[$path]}
    if [[ -n $owner ]]; then
      [[ $index_text == *"[$owner]"* ]] ||
        fail "LICENSES.txt does not name $owner ($program loads ${soname##*/} from it)"
    else
      names_word_in_prose "${soname##*/}" ||
        fail "LICENSES.txt does not name ${soname##*/} ($program loads it from $path, no Debian package)"
    fi
  done
}

# Every LICENSES/ path and every Debian copyright file the notice refers to is there.
check_references() {
  local ref
  while read -r ref; do
    ref=${ref%.}
    [[ -e $dist/$ref ]] || fail "LICENSES.txt refers to $ref, which is missing"
  done < <(grep -oE 'LICENSES/[A-Za-z0-9._+/-]*' "$index" | LC_ALL=C sort -u)
  while read -r ref; do
    [[ -f $ref ]] || fail "LICENSES.txt refers to $ref, which is missing"
  done < <(grep -oE '/usr/share/doc/[A-Za-z0-9.+-]+/copyright' "$index" | LC_ALL=C sort -u)
}

check_own_licence() {
  local licence=$1
  grep -qF LICENSES/thumpa/LICENSE "$index" || fail "LICENSES.txt does not name LICENSES/thumpa/LICENSE"
  grep -q "MIT licence" "$index" || fail "LICENSES.txt does not say Thumpa's files are under the MIT licence"
  cmp -s "$licence" "$dist/LICENSES/thumpa/LICENSE" ||
    fail "LICENSES/thumpa/LICENSE is not Thumpa's LICENSE"
  grep -q DejaVu "$index" || fail "LICENSES.txt does not name the font, DejaVu"
}

main() {
  [[ $# -eq 2 ]] || {
    echo "usage: $0 <dist> <Thumpa's LICENSE>" >&2
    exit 2
  }
  dist=$1
  index=$dist/LICENSES.txt
  if [[ ! -s $index ]]; then
    echo "FAIL: $index is missing or empty"
    exit 1
  fi
  index_text=$(<"$index")
  check_top_level
  check_libraries
  check_references
  check_own_licence "$2"
  check_drum_kit "$index" "$dist"
  end_checks "PASS: $index names every file and library of $dist" "fault(s) in $index"
}

main "$@"
