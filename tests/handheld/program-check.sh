#!/usr/bin/env bash
# Checks a handheld program as it goes onto the SD card:
#  - it is a 32-bit ARM EABI executable for the console's core or older, soft float (readelf -h,
#    -A): ARMv5TE for the Wiz and Caanoo, ARMv4T for the F100/F200;
#  - it is one self-contained file: no program interpreter, no dynamic section (readelf -l, -d);
#  - copied alone with the media into a bare folder and run there as the console runs it, under
#    the emulator with the console's kernel release and cores (Wiz: -r 2.6.24 on an ARMv5TE
#    without a floating-point unit, pxa255, and on its own arm926; F100/F200: -r 2.4.26 on an
#    ARMv4T, ti925t), with an environment that names SDL's drivers and nothing else (no sysroot,
#    no -L), it comes up: it writes the serial-cable line StartUp writes once every library is
#    up, and is still running afterwards (waiting for START), so it is ended with SIGTERM.
#   program-check.sh <readelf> <program> <program folder> <qemu-arm> [wiz | f100]
# (The F100/F200's static scan for ARMv5 instructions is armv4t-scan.sh's.)
set -euo pipefail
readelf=$1 program=$(realpath "$2") dist=$(realpath "$3") emulator=$(realpath "$4")
console=${5:-wiz}
case $console in
wiz)
  kernel=2.6.24 cpus=(pxa255 arm926) archs="v4 v4T v5T v5TE v5TEJ"
  core="the console's ARM926EJ-S is ARMv5TE"
  ;;
f100)
  kernel=2.4.26 cpus=(ti925t) archs="v4 v4T" core="the console's ARM920T is ARMv4T"
  ;;
*) echo "program-check.sh: no console $console" >&2; exit 2 ;;
esac
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

header=$("$readelf" -h "$program")
grep -Eq '^ *Class: +ELF32$' <<<"$header" || fail "$program is not a 32-bit ELF file:"$'\n'"$header"
grep -Eq '^ *Machine: +ARM$' <<<"$header" || fail "$program is not an ARM program:"$'\n'"$header"
grep -Eq '^ *Type: +EXEC ' <<<"$header" || fail "$program is not a plain executable:"$'\n'"$header"
grep -Eq '^ *Flags: .*Version5 EABI.*soft-float' <<<"$header" ||
  fail "$program is not an EABI soft-float program:"$'\n'"$header"
echo "$program: $(sed -n 's/^ *Flags: *//p' <<<"$header")"

attributes=$("$readelf" -A "$program")
arch=$(sed -n 's/^ *Tag_CPU_arch: *//p' <<<"$attributes")
[[ " $archs " == *" $arch "* ]] || fail "$program needs an $arch core; $core"
echo "Tag_CPU_arch: $arch"
! grep -Eq '^ *Tag_(FP_arch|VFP_arch|Advanced_SIMD_arch):' <<<"$attributes" ||
  fail "$program uses a floating-point unit or NEON, which the console lacks:"$'\n'"$attributes"

"$readelf" -l "$program" | grep -q 'INTERP' && fail "$program asks for a program interpreter"
"$readelf" -d "$program" | grep -q 'There is no dynamic section' ||
  fail "$program has a dynamic section:"$'\n'"$("$readelf" -d "$program")"
echo "$program: static, no program interpreter, no dynamic section"

line="If you can read this then your Serial Cable is working!"
card=$(mktemp -d)
out=$card/out
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$card"
  return 0
}
trap cleanup EXIT
cp -a "$program" "$dist/font.dat" "$dist/drum.bmp" "$dist/data" "$dist/sdltest" "$card/"
cd "$card"
for cpu in "${cpus[@]}"; do
  : >"$out" # emptied here, not by the child's redirection, which may come after the first look
  env -i SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$emulator" -r "$kernel" -cpu "$cpu" "./$(basename "$program")" >"$out" 2>&1 &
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
    fail "$program on $cpu did not write \"$line\" ($status); its output:"$'\n'"$(cat "$out")"
  }
  kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; pid=; fail "$program on $cpu ended after starting up"; }
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  echo "$program started on an emulated $cpu under Linux $kernel and wrote \"$line\""
done
