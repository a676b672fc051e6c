# shellcheck shell=bash
# Sourced by the check scripts: each fault they find is one FAIL line, and they end with one
# verdict.
#   fail MESSAGE...           prints MESSAGE as a FAIL line and counts it in `failures`
#   end_checks PASSED [WHAT]  after any failure prints how many and WHAT ("check(s) failed"
#                             unless given) and exits 1; else prints PASSED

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
