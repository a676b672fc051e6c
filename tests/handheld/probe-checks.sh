# shellcheck shell=bash
# Sourced by the checks that run a probe under our emulator and read its answers
# (emulated-kernel-check.sh, linux24-check.sh), which set `qemu` first:
#   fail MESSAGE...       prints it as a FAIL line and counts it in `failures`
#   emulate ARGS...       runs the emulator with a time limit and no core files
#   answer_of OUTPUT NAME the probe's answer for NAME in OUTPUT ("ok", "ENOSYS", ...), or nothing

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

emulate() {
  (ulimit -c 0 && timeout 60 "$qemu" "$@")
}

answer_of() {
  local output=$1 name=$2
  awk -v name="$name" '$1 == name { print $2 }' <<<"$output"
}
