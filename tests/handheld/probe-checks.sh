# shellcheck shell=bash
# Sourced by the checks that run probes under our emulator and read their answers
# (emulated-kernel-check.sh, linux24-check.sh, old-console-check.sh), which set `qemu` first:
#   fail, end_checks      as tests/support/checks.sh has them
#   emulate ARGS...       runs the emulator with a time limit and no core files
#   emulate_status ARGS...
#                         the same, output and error together, then a line "status N"
#   answer_of OUTPUT NAME the probe's answer for NAME in OUTPUT ("ok", "ENOSYS", ...), or nothing

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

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

