#!/usr/bin/env bash
# Shows that tests/notices-check.sh finds faults in the desktop folder's licence notices:
#   tests/notices-damage-check.sh <dist> <Thumpa's LICENSE>
# For each damage in the table below it makes a copy of the notices (the rest of <dist> linked
# in), damages it, and expects notices-check.sh to fail with the FAIL line the damage calls for;
# the undamaged copy must pass. Prints one line a case and exits 1 if any case went otherwise.
set -euo pipefail
source "$(dirname "$0")/support/checks.sh"

here=$(cd "$(dirname "$0")" && pwd)

# name | command run in the copy (damaging LICENSES.txt or LICENSES/; no | in it) | what the
# FAIL line says (an extended regular expression)
cases=(
  "undamaged|true|"
  "a loaded library's line gone|sed -i '/\[libmad0\]/d' LICENSES.txt|does not name libmad0"
  "the C library's line gone|sed -i '/\[libc6\]/d' LICENSES.txt|does not name libc6"
  "the font file unnamed|sed -i 's/font\.dat/the font/g' LICENSES.txt|does not name font.dat"
  "a media folder unnamed|sed -i 's#sdltest/#the self-test folder#g' LICENSES.txt|does not name the folder sdltest/"
  "the program thumpa unnamed|perl -pi -e 's{(?<![\w/.-])thumpa(?![\w/.-])}{the pad}g' LICENSES.txt|does not name thumpa$"
  "a copyright file gone|rm LICENSES/fonts-dejavu-core/copyright|refers to LICENSES/fonts-dejavu-core/copyright, which is missing"
  "a Debian copyright path misspelt|sed -i 's#/usr/share/doc/libmad0/#/usr/share/doc/libmad/#' LICENSES.txt|refers to /usr/share/doc/libmad/copyright"
  "Thumpa's licence changed|echo changed >>LICENSES/thumpa/LICENSE|is not Thumpa's LICENSE"
  "the kit's paragraph cut short|sed -i '/^The drum samples\$/,+3d' LICENSES.txt|The drum samples"
)
# Only a GPL kit is said to be under the GPL.
gpl_case="the kit's GPL unsaid|sed -i '/drum samples are under the GNU GPL/d' LICENSES.txt|drum samples are under the GNU GPL"

# A copy of `dist` whose notices may be damaged: LICENSES.txt and LICENSES/ copied, the rest linked.
copy_folder() {
  local dist=$1 copy=$2 entry
  mkdir -p "$copy"
  for entry in "$dist"/*; do
    case ${entry##*/} in
    LICENSES.txt | LICENSES) cp -R "$entry" "$copy/" ;;
    *) ln -s "$entry" "$copy/${entry##*/}" ;;
    esac
  done
}

main() {
  [[ $# -eq 2 ]] || {
    echo "usage: $0 <dist> <Thumpa's LICENSE>" >&2
    exit 2
  }
  local dist licence entry name damage expected copy output status i=0
  dist=$(cd "$1" && pwd)
  licence=$(realpath "$2")
  scratch=$(mktemp -d) # global: the exit trap reads it
  trap 'rm -rf "$scratch"' EXIT
  if grep -qE 'GPL|General Public License' "$dist/LICENSES/drum-kit/NOTICE.txt" 2>/dev/null; then
    cases+=("$gpl_case")
  fi
  for entry in "${cases[@]}"; do
    IFS='|' read -r name damage expected <<<"$entry"
    i=$((i + 1))
    copy=$scratch/$i
    copy_folder "$dist" "$copy"
    (cd "$copy" && eval "$damage")
    status=0
    output=$(bash "$here/notices-check.sh" "$copy" "$licence") || status=$?
    judge_damage "$name" "$expected" "$status" "$output"
  done
  end_damage_cases
  echo "PASS: every damage is found, and the undamaged notices pass"
}

main "$@"
