# shellcheck shell=bash
# Sourced by the check scripts: each fault they find is one FAIL line, and they end with one
# verdict.
#   fail MESSAGE...           prints MESSAGE as a FAIL line and counts it in `failures`
#   end_checks PASSED [WHAT]  after any failure prints how many and WHAT ("check(s) failed"
#                             unless given) and exits 1; else prints PASSED
# and, for the scripts that run a check on copies damaged from a table of cases:
#   judge_damage NAME EXPECTED STATUS OUTPUT   one case: the check's exit STATUS and OUTPUT
#                             on the copy damaged as NAME says must be a FAIL line matching
#                             EXPECTED and status 1 (or, with EXPECTED empty, for the copy left
#                             whole, status 0); a case that went otherwise is printed and
#                             counted in `wrong`
#   end_damage_cases          exits 1 if any case went wrong
#   damaged_zip ZIP DAMAGE OUT  unzips ZIP into a scratch folder beside OUT, runs the command
#                             DAMAGE there and zips the result as OUT (its folders dated
#                             2000-01-01, as the packers date everything, so that a file taken
#                             away or added damages nothing else)

failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

end_checks() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures ${2:-check(s) failed}"
    exit 1
  fi
  echo "$1"
}

wrong=0

judge_damage() {
  local name=$1 expected=$2 status=$3 output=$4
  if [[ -z $expected && $status -eq 0 ]]; then
    echo "ok: $name passes"
    return
  elif [[ -n $expected && $status -eq 1 ]] &&
    grep -E '^FAIL: ' <<<"$output" | grep -qE -- "$expected"; then
    echo "ok: $name is found"
    return
  elif [[ -z $expected ]]; then
    echo "WRONG: $name fails:"
  else
    echo "WRONG: $name is not found (status $status, expected a FAIL line matching '$expected'):"
  fi
  echo "$output"
  wrong=$((wrong + 1))
}

end_damage_cases() {
  if [[ $wrong -gt 0 ]]; then
    echo "$wrong case(s) went wrong"
    exit 1
  fi
}

damaged_zip() {
  local zip=$1 damage=$2 out=$3 copy=$3.unpacked
  rm -rf "$copy" && mkdir "$copy"
  unzip -q "$zip" -d "$copy"
  (cd "$copy" && eval "$damage")
  find "$copy" -type d -exec touch -d "2000-01-01 00:00:00 UTC" {} +
  (cd "$copy" && find . -mindepth 1 | sed 's#^\./##' | LC_ALL=C sort |
    TZ=UTC zip -q -X -1 -@ "$out")
  rm -rf "$copy"
}
