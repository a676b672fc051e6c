#!/usr/bin/env bash
# scripts/check-library-symbols.sh over the sysroot, and against its negative controls:
#   symbol-check.sh <nm> <ar> <cc> <sysroot>
# - every library the recipes link passes, and that list holds the decoders, not the SDL
#   family alone;
# - a made-up archive that defines, strongly, a name of zlib's (deflate) beside them fails the
#   check, which names that name and both libraries;
# - the same archive with the name weak passes (weak names are meant to be shared).
set -euo pipefail
source "$(dirname "$0")/../support/checks.sh"
nm=$1 ar=$2 cc=$3 lib=$(realpath "$4")/usr/lib
check=$(dirname "$0")/../../scripts/check-library-symbols.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

read -r -a links <<<"$(bash "$(dirname "$0")/../../scripts/lib/packages.sh" links)"
for name in SDL SDL_image SDL_mixer SDL_ttf SDL_gfx z png16 freetype vorbisidec vorbis sndfile; do
  [[ " ${links[*]} " == *" $name "* ]] || fail "the recipes' link list has no $name: ${links[*]}"
done
output=$(bash "$check" "$nm" "$lib" 2>&1) || fail "the sysroot's libraries fail the check: $output"

# (the control's archives sit beside copies of the real ones, so that the check reads both)
for name in "${links[@]}"; do
  ln -s "$lib/lib$name.a" "$scratch/lib$name.a"
done
make_control() {
  local attribute=$1
  printf '%s int deflate(void *stream, int flush) { return stream ? flush : 0; }\n' \
    "$attribute" >"$scratch/control.c"
  "$cc" -c "$scratch/control.c" -o "$scratch/control.o"
  rm -f "$scratch/libcontrol.a"
  "$ar" rcs "$scratch/libcontrol.a" "$scratch/control.o"
}
make_control ""
if output=$(bash "$check" "$nm" "$scratch" "${links[@]}" control 2>&1); then
  fail "a second strong deflate passed the check: $output"
elif ! grep -qE '^  deflate: (z control|control z)$' <<<"$output"; then
  fail "the check failed without naming deflate in z and control: $output"
fi
make_control "__attribute__((weak))"
output=$(bash "$check" "$nm" "$scratch" "${links[@]}" control 2>&1) ||
  fail "a weak deflate failed the check: $output"
end_checks "PASS: no name defined twice in ${#links[@]} libraries; a second strong deflate is found" \
  "fault(s) in the symbol check"
