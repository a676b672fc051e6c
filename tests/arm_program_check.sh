#!/usr/bin/env bash
# Checks a handheld program of the cross build as it goes onto the SD card:
#  - it is a 32-bit ARM executable (readelf -h);
#  - no SDL library is among the shared libraries it NEEDs: the SDL family is linked in;
#  - run under the emulator in its program folder with SDL's dummy drivers, it comes up: it
#    writes the serial-cable line StartUp writes once every library is up, and is still running
#    afterwards (waiting for START), so it is ended with SIGTERM.
#   arm_program_check.sh <readelf> <program> <program folder> <emulator> [emulator options...]
set -euo pipefail
readelf=$1 program=$(realpath "$2") dist=$3
shift 3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

header=$("$readelf" -h "$program")
grep -Eq '^ *Class: +ELF32$' <<<"$header" || fail "$program is not a 32-bit ELF file:"$'\n'"$header"
grep -Eq '^ *Machine: +ARM$' <<<"$header" || fail "$program is not an ARM program:"$'\n'"$header"
grep -Eq '^ *Type: +(EXEC|DYN) ' <<<"$header" || fail "$program is not an executable:"$'\n'"$header"
echo "$program: $(sed -n 's/^ *Flags: *//p' <<<"$header")"

needed=$("$readelf" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[[ -n $needed ]] || fail "$program has no dynamic section listing its shared libraries"
echo "NEEDED:" $needed
sdl=$(grep -i '^libSDL' <<<"$needed" || true)
[[ -z $sdl ]] || fail "$program needs SDL as a shared library: $sdl"

line="If you can read this then your Serial Cable is working!"
out=$(mktemp)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -f "$out"
  return 0
}
trap cleanup EXIT
cd "$dist"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$@" "$program" >"$out" &
pid=$!
# Until the line shows or the program ends; the bound only keeps a hung emulator from
# hanging the test.
for ((i = 0; i < 900; i++)); do
  grep -qxF "$line" "$out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -qxF "$line" "$out" || {
  status=running
  kill -0 "$pid" 2>/dev/null || { wait "$pid" && status="exit 0" || status="exit $?"; pid=; }
  fail "$program did not write \"$line\" ($status); its output:"$'\n'"$(cat "$out")"
}
kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; pid=; fail "$program ended after starting up"; }
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "$program started under the emulator and wrote \"$line\""
