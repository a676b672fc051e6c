#!/usr/bin/env bash
# The static scan of an F100/F200 program (the GP2X's ARM920T is ARMv4T, under an old-ABI
# Linux 2.4): no instruction an ARMv4T lacks, no EABI system call (svc 0).
#   armv4t-scan.sh <objdump> <program> <control object>
# objdump decodes every instruction twice, as an ARMv4T would and as the newest core would;
# where the two readings differ, the instruction is not ARMv4T's. Data inside code is told
# apart by the program's mapping symbols, so the program scanned is the unstripped one. The
# control object (tests/handheld/armv5_control.S, built for ARMv5TE) is scanned first and must
# be refused with each of its ARMv5 instructions and its EABI call named: a scan that finds
# nothing there could find nothing anywhere.
set -euo pipefail
objdump=$1 program=$2 control=$3

instructions() {
  "$objdump" -d --no-show-raw-insn "$@" | grep -P '^\s+[0-9a-f]+:\t'
}

# Prints each instruction of FILE that is not ARMv4T's, and each EABI system call.
foreign_instructions() {
  local file=$1
  paste -d'|' <(instructions -m armv4t "$file") <(instructions "$file") |
    awk -F'|' '$1 != $2 { print $2; next } $2 ~ /\tsvc\t0x00000000/ { print $2 }'
}

found=$(foreign_instructions "$control")
for expected in clz blx ldrd smulbb 'svc	0x00000000'; do
  grep -qF "$expected" <<<"$found" || {
    echo "FAIL: the scan missed $expected in the control $control; it found:" >&2
    echo "$found" >&2
    exit 1
  }
done
if grep -qE 'umull|0x00900001' <<<"$found"; then
  echo "FAIL: the scan refused ARMv4T's own umull or old-ABI swi in the control:" >&2
  echo "$found" >&2
  exit 1
fi

found=$(foreign_instructions "$program")
if [[ -n $found ]]; then
  echo "FAIL: $program has $(wc -l <<<"$found") instruction(s) an ARMv4T under Linux 2.4" \
    "refuses:" >&2
  head -n 20 <<<"$found" >&2
  exit 1
fi
echo "$program: $(instructions "$program" | wc -l) instructions, all ARMv4T, no EABI system call"
