#!/usr/bin/env bash
# The F100/F200's toolchain against its negative controls, under the emulator at that console's
# kernel (-r 2.4.26) on an ARMv4T core (ti925t):
#   old-console-check.sh <qemu-arm> <libgcc probe> <libgcc probe, Debian's libgcc> <Wiz program>
# - tests/handheld/libgcc_probe.c linked for the F100/F200 (our ARMv4T libgcc) says "libgcc ok";
# - the same probe linked with Debian's libgcc (ARMv5TE code) dies of SIGILL;
# - the Wiz's program (EABI system calls) does not start: it ends without its serial-cable line.
# Prints what it ran and saw; exits non-zero if anything differed.
set -euo pipefail
qemu=$1 probe=$2 debian_probe=$3 wiz_program=$4
old_console=(-r 2.4.26 -cpu ti925t)
# shellcheck source=tests/handheld/probe-checks.sh
source "$(dirname "$0")/probe-checks.sh"

echo "== the probe with our libgcc"
result=$(emulate_status "${old_console[@]}" "$probe")
echo "$result"
[[ $result == *"libgcc ok"*"status 0" ]] || fail "the probe with our ARMv4T libgcc did not pass"

echo "== the probe with Debian's libgcc (negative control)"
result=$(emulate_status "${old_console[@]}" "$debian_probe")
echo "$result"
# qemu ends the way the guest would: killed by SIGILL, which the shell reports as 128 + 4
[[ $result == *"status 132" ]] || fail "the probe with Debian's libgcc did not die of SIGILL"

echo "== the Wiz program on the F100/F200 (negative control)"
card=$(mktemp -d)
trap 'rm -rf "$card"' EXIT
cp "$wiz_program" "$card/"
result=$(cd "$card" && emulate_status -r 2.4.26 -cpu arm926 "./$(basename "$wiz_program")")
echo "$result"
[[ $result != *"Serial Cable is working"* ]] || fail "the Wiz program started under Linux 2.4"
[[ $result != *"status 0" ]] || fail "the Wiz program ended well under Linux 2.4"
end_checks "PASS"
