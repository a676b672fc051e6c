# shellcheck shell=bash
# Reads scripts/lib/handheld/packages.txt, the table of what the consoles' programs are built of:
#   handheld_packages   prints its rows, in order, as package|recipe|links with the padding
#                       around each column taken away
handheld_packages_table=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages.txt

handheld_packages() {
  awk -F'|' '!/^#/ && NF {
      for (i = 1; i <= NF; i++) gsub(/^ +| +$/, "", $i)
      print $1 "|" $2 "|" $3
    }' "$handheld_packages_table"
}
