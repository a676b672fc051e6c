#!/usr/bin/env bash
# Runs the button driver's test program (console_buttons_test.c) on the emulated console:
#   console-buttons-check.sh <qemu-arm> <console_buttons_test> none|wiz|caanoo
# none: no button device at all; wiz: a stand-in /dev/GPIO; caanoo: a stand-in for the Caanoo's
# stick event device. The stand-ins need a private mount namespace, so root (else: skipped,
# status 77).
set -euo pipefail
emulator=$1 program=$2 console=$3
buttons=$(dirname "$0")/console-buttons.sh
run=("$emulator" -r 2.6.24 -cpu arm926 "$program" "$console")
export SDL_VIDEODRIVER=dummy # SDL 1.2 queues events only once video is up
case $console in
none) exec "${run[@]}" ;;
wiz | caanoo)
  [[ $(id -u) -eq 0 ]] || { echo "the stand-in device needs root (a mount namespace)"; exit 77; }
  state=$(mktemp)
  trap 'rm -f "$state"' EXIT
  if [[ $console == wiz ]]; then
    bash "$buttons" new "$state"
    bash "$buttons" run "$state" "${run[@]}" "$state"
  else
    bash "$buttons" run_caanoo "$state" "${run[@]}" "$state"
  fi
  ;;
*) echo "usage: $0 <qemu-arm> <console_buttons_test> none|wiz|caanoo" >&2; exit 2 ;;
esac
