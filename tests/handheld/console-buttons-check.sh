#!/usr/bin/env bash
# Runs the button driver's test program (console_buttons_test.c) on the emulated console:
#   console-buttons-check.sh <qemu-arm> <console_buttons_test> none|wiz|caanoo|f100
# none: no button device at all; wiz: a stand-in /dev/GPIO; caanoo: a stand-in for the Caanoo's
# stick event device; f100: a stand-in /dev/mem holding the GP2X F100/F200's I/O registers,
# under the F100/F200's Linux 2.4 release (the Wiz and Caanoo run 2.6). The stand-ins need a
# private mount namespace, so root (else: skipped, status 77).
set -euo pipefail
emulator=$1 program=$2 console=$3
buttons=$(dirname "$0")/console-buttons.sh
# The Wiz's and Caanoo's kernel and core, or the F100/F200's (give the test program linked for
# it): Linux 2.4 on an ARM920T, an ARMv4T as qemu's ti925t.
board=(-r 2.6.24 -cpu arm926)
[[ $console == f100 ]] && board=(-r 2.4.26 -cpu ti925t)
run=("$emulator" "${board[@]}" "$program" "$console")
export SDL_VIDEODRIVER=dummy # SDL 1.2 queues events only once video is up
case $console in
none) exec "${run[@]}" ;;
wiz | caanoo | f100)
  [[ $(id -u) -eq 0 ]] || { echo "the stand-in device needs root (a mount namespace)"; exit 77; }
  state=$(mktemp)
  trap 'rm -f "$state"' EXIT
  case $console in
  wiz)
    bash "$buttons" new "$state"
    bash "$buttons" run "$state" "${run[@]}" "$state"
    ;;
  caanoo) bash "$buttons" run_caanoo "$state" "${run[@]}" "$state" ;;
  f100) bash "$buttons" run_f100 "$state" "${run[@]}" "$state" ;;
  esac
  ;;
*) echo "usage: $0 <qemu-arm> <console_buttons_test> none|wiz|caanoo|f100" >&2; exit 2 ;;
esac
