# The check both program folders' licence notices share, sourced by tests/notices-check.sh and
# tests/handheld/package-check.sh, with tests/support/checks.sh's fail.
#
# check_drum_kit <LICENSES.txt> <folder>: the drum kit's own paragraph (<folder>/LICENSES/
# drum-kit/NOTICE.txt) sits under "The drum samples", compared with line breaks and runs of
# spaces made single spaces; a GPL kit is called so there, with the GPL's text in
# LICENSES/common-licenses/.
check_drum_kit() {
  local index=$1 folder=$2 notice section flat_notice
  notice=$folder/LICENSES/drum-kit/NOTICE.txt
  if [[ ! -s $notice ]]; then
    fail "LICENSES/drum-kit/NOTICE.txt is missing or empty"
    return 0
  fi
  # From the heading to the next one (a line underlined with dashes).
  section=$(awk '{ line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) if (line[i] == "The drum samples" && line[i + 1] ~ /^-+$/) start = i
      if (!start) exit
      for (i = start + 2; i <= NR && line[i + 1] !~ /^-+$/; i++) print line[i]
    }' "$index" | tr -s ' \n' '  ')
  flat_notice=$(tr -s ' \n' '  ' <"$notice")
  flat_notice=${flat_notice% }
  [[ $section == *"$flat_notice"* ]] ||
    fail "LICENSES.txt has no \"The drum samples\" section holding LICENSES/drum-kit/NOTICE.txt"
  if [[ $flat_notice =~ GPL|General\ Public\ License ]]; then
    [[ $section == *"drum samples are under the GNU GPL version 2 or later"* ]] ||
      fail "LICENSES.txt does not say the drum samples are under the GNU GPL version 2 or later"
    cmp -s /usr/share/common-licenses/GPL-2 "$folder/LICENSES/common-licenses/GPL-2" ||
      fail "LICENSES/common-licenses/GPL-2 is not the GPL's text, for the drum samples"
  fi
}
