#!/usr/bin/env bash
# The F100/F200's toolchain against its negative controls, under the emulator at that console's
# kernel (-r 2.4.26) on an ARMv4T core (ti925t):
#   old-console-check.sh <qemu-arm> <libgcc probe> <libgcc probe, Debian's libgcc> <Wiz program>
# - tests/handheld/libgcc_probe.c linked for the F100/F200 (our ARMv4T libgcc) says "libgcc ok";
# - the same probe linked with Debian's libgcc (ARMv5TE code) dies of SIGILL;
# - the Wiz's program (EABI system calls) does not start: it ends without its serial-cable line.
# Prints what it ran and saw; exits non-zero on the first difference.
set -euo pipefail
qemu=$1 probe=$2 debian_probe=$3 wiz_program=$4
old_console=(-r 2.4.26 -cpu ti925t)
fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs the emulator with a time limit and no core files; prints the output, then "status N".
emulate() {
  local status=0 output
  output=$( (ulimit -c 0 && timeout 120 "$qemu" "$@") 2>&1) || status=$?
  echo "$output"
  echo "status $status"
}

echo "== the probe with our libgcc"
result=$(emulate "${old_console[@]}" "$probe")
echo "$result"
[[ $result == *"libgcc ok"*"status 0" ]] || fail "the probe with our ARMv4T libgcc did not pass"

echo "== the probe with Debian's libgcc (negative control)"
result=$(emulate "${old_console[@]}" "$debian_probe")
echo "$result"
# qemu ends the way the guest would: killed by SIGILL, which the shell reports as 128 + 4
[[ $result == *"status 132" ]] || fail "the probe with Debian's libgcc did not die of SIGILL"

echo "== the Wiz program on the F100/F200 (negative control)"
card=$(mktemp -d)
trap 'rm -rf "$card"' EXIT
cp "$wiz_program" "$card/"
result=$(cd "$card" && emulate -r 2.4.26 -cpu arm926 "./$(basename "$wiz_program")")
echo "$result"
[[ $result != *"Serial Cable is working"* ]] || fail "the Wiz program started under Linux 2.4"
[[ $result != *"status 0" ]] || fail "the Wiz program ended well under Linux 2.4"
echo "PASS"
