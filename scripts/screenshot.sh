#!/usr/bin/env bash
# Saves a 320 x 240 PNG of the desktop program's window just after a kick ('s'), taken on a
# virtual X server of its own. Run after a build; needs xvfb, xdotool and imagemagick.
#   scripts/screenshot.sh docs/screenshot.png
# THUMPA_DIST names the program folder if it is not build/dist.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <outfile.png>" >&2
  exit 2
fi
out=$(realpath -m "$1")
dist=${THUMPA_DIST:-"$(cd "$(dirname "$0")/.." && pwd)/build/dist"}
if [[ ! -x "$dist/thumpa-desktop" ]]; then
  echo "no $dist/thumpa-desktop: build first" >&2
  exit 1
fi

# A display number nobody uses: neither its socket nor its lock file exists.
number=99
while [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]]; do
  number=$((number + 1))
done

xvfb=
program=
cleanup() {
  [[ -n "$program" ]] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  return 0
}
trap cleanup EXIT

Xvfb ":$number" -screen 0 640x480x24 -nolisten tcp 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do
  [[ -S /tmp/.X11-unix/X$number ]] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb :$number did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -S /tmp/.X11-unix/X$number ]] || { echo "Xvfb :$number did not come up" >&2; exit 1; }
export DISPLAY=":$number"

(cd "$dist" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec ./thumpa-desktop >/dev/null) &
program=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessaly$' | head -n 1)
[[ -n "$window" ]] || { echo "the program's window did not appear" >&2; exit 1; }
# Without a window manager the window gets the keyboard only when asked.
timeout 10 xdotool windowfocus --sync "$window"
timeout 10 xdotool key s
sleep 1 # the program redraws continuously: many frames show the label by now
# -strip leaves out the time stamps, so the same picture gives the same file.
timeout 30 import -window "$window" -strip "png:$out"

size=$(identify -format '%wx%h' "$out")
if [[ "$size" != 320x240 ]]; then
  echo "$out is $size, not 320x240" >&2
  exit 1
fi

timeout 10 xdotool key x
timeout 10 tail --pid="$program" -f /dev/null
program=
echo "wrote $out"
