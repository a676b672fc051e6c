# shellcheck shell=bash
# Sourced by the checks that run probes under our emulator and read their answers
# (emulated-kernel-check.sh, linux24-check.sh, old-console-check.sh), which set `qemu` first:
#   fail MESSAGE...       prints it as a FAIL line and counts it in `failures`
#   emulate ARGS...       runs the emulator with a time limit and no core files
#   emulate_status ARGS...
#                         the same, output and error together, then a line "status N"
#   answer_of OUTPUT NAME the probe's answer for NAME in OUTPUT ("ok", "ENOSYS", ...), or nothing
#   end_checks MESSAGE    exits 1 after any failure, else prints MESSAGE

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

emulate() {
  # shellcheck disable=SC2154  # qemu: set by the check that sources this
  (ulimit -c 0 && timeout 60 "$qemu" "$@")
}

emulate_status() {
  local status=0
  emulate "$@" 2>&1 || status=$?
  echo "status $status"
}

answer_of() {
  local output=$1 name=$2
  awk -v name="$name" '$1 == name { print $2 }' <<<"$output"
}

end_checks() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1"
}
