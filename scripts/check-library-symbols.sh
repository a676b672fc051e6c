#!/usr/bin/env bash
# No two of the static libraries a program links may define the same global name: a static
# link quietly takes the first one it meets, and the other library's callers get a function
# that is not theirs (as Tremor's ov_* got libvorbis's vorbis_*, before its recipe renamed
# Tremor's own). Weak names, which are meant to be shared, are not counted.
#   scripts/check-library-symbols.sh NM LIBDIR NAME...
# NAME is a library as -l names it (LIBDIR/libNAME.a); without NAMEs, every library the recipes
# of scripts/packages/ link (scripts/lib/packages.sh). Prints each name defined twice with the
# libraries that define it, and exits 1 if there is any (or a library is missing).
set -euo pipefail
nm=$1 libdir=$2
shift 2
libs=("$@")
if [[ ${#libs[@]} -eq 0 ]]; then
  read -r -a libs <<<"$(bash "$(dirname "$0")/lib/packages.sh" links)"
fi
for lib in "${libs[@]}"; do
  [[ -f $libdir/lib$lib.a ]] || {
    echo "symbol check: $libdir/lib$lib.a is missing" >&2
    exit 1
  }
done
clashes=$(for lib in "${libs[@]}"; do
  "$nm" --defined-only -g "$libdir/lib$lib.a" |
    awk -v lib="$lib" 'NF == 3 && $2 !~ /^[VvWw]$/ { print $3, lib }' | sort -u
done | awk '{ count[$1]++; where[$1] = where[$1] " " $2 }
    END { for (name in count) if (count[name] > 1) print "  " name ":" where[name] }' | sort)
if [[ -n $clashes ]]; then
  echo "symbol check: names defined by more than one library:" >&2
  echo "$clashes" >&2
  exit 1
fi
echo "symbol check: ${#libs[@]} libraries (${libs[*]}), no global name defined twice"
