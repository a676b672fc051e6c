#!/usr/bin/env bash
# Checks that a media tool writes the same bytes on every run:
#   tests/remake-media.sh <folder the build's run wrote> <tool> [arguments before the folder]
# Runs the tool again into an empty folder and compares every file it writes with the file of
# that name the build wrote. Exits 0 when all are the same, 1 otherwise.
set -euo pipefail

built=$1
shift
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT

"$@" "$again" >/dev/null
shopt -s nullglob
made=("$again"/*)
[[ ${#made[@]} -gt 0 ]] || {
  echo "FAIL: $* wrote nothing"
  exit 1
}
status=0
for file in "${made[@]}"; do
  name=$(basename "$file")
  if ! cmp -s "$file" "$built/$name"; then
    echo "FAIL: $name differs from the build's $built/$name"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "PASS: ${#made[@]} files, the same bytes as the build's"
exit $status
