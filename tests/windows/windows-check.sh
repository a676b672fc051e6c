#!/usr/bin/env bash
# Plays the Windows package under Wine as a user plays it: unzipped into a folder of the run's,
# its programs started there on an X server of the run's own (Xvfb) and played with real key
# presses (xdotool), their sound written by SDL's disk audio driver. Everything waits on what the
# programs show (screenshots of their window), write (stdout.txt, stderr.txt, the sound) or on
# their end; the deadlines only keep a broken run from hanging the suite.
#   tests/windows/windows-check.sh prefix <wine prefix>
#       makes the Wine prefix the scenarios run in, afresh: its windows unmanaged (no window
#       manager would ever take them away: a managed window's program waits for that on its way
#       out)
#   tests/windows/windows-check.sh <scenario> <zip> <wine prefix> <sound probe> <frame probe> \
#       <host program folder>
# The probes are tests/windows/sound_probe.cpp and tests/fullsystem/fullsystem_probe.cpp built for
# this machine; the host program folder is a host build's build/dist/, whose thumpa-desktop is
# the Linux program the Windows one is measured against. Scenarios:
#   window    thumpa-desktop.exe's window is called Tessaly; after `s` it shows the frame the
#             Linux program shows after `s` under the same steps (at the screen's 5-6-5 bits)
#             and the kick's samples are in its sound; `x` ends it with status 0; stdout.txt
#             holds the serial-cable line once
#   selftest  thumpa-selftest.exe: every self-test screen reaches its end on key presses, then
#             the program ends with status 0
#   damaged   with a damaged title picture and a damaged kick, the drum pad names both in
#             stderr.txt, goes on (the snare still sounds whole) and ends with status 0
#   silent    with no sound device (no SDL_AUDIODRIVER, Wine's sound drivers and DirectSound
#             taken away) the drum pad shows its presses, says nothing of the damaged kick it
#             has no mixer to load for, and ends with status 0
#   drum-48k  a 48 kHz 24-bit drum dropped in for the kick while the drum pad runs sounds at its
#             own pitch at the next press, though it replaced a refused file of the same size
#             within the same second
# The run's folder (the unpacked package, screenshots, sound, logs) stays on failure.
set -euo pipefail
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

readonly kSerialLine="If you can read this then your Serial Cable is working!"
readonly kWidth=320 kHeight=240
# Where the pad draws the name of the last control pressed: 130 x 18 from (140, 154).
readonly kLabelArea=130x18+140+154

# Wine quiet, asking for neither its .NET nor its HTML engine, and writing no menu entries or
# file associations into the user's desktop settings.
wine_environment() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset WINEARCH WINESERVER WINELOADER
}

make_prefix() {
  local prefix=$1 managed
  wine_environment "$prefix"
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  env -u DISPLAY wineboot -i >"$prefix.log" 2>&1 || fail "wineboot -i failed: $(cat "$prefix.log")"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$prefix.log" 2>&1 ||
    fail "the X11 driver's Managed setting was not taken"
  managed=$(wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed 2>>"$prefix.log" | tr -d '\r')
  grep -qE '^ *Managed +REG_SZ +N$' <<<"$managed" ||
    fail "the X11 driver's Managed setting reads '$managed'"
  wineserver -w
  end_checks "PASS: Wine prefix $prefix made"
}

# ---------------------------------------------------------------------------------------------
# The run: its folder, X server and programs

xvfb=
program=
finish() {
  local status=$?
  [[ -n $program ]] && kill "$program" 2>/dev/null
  # Whatever of Wine's own the run left running in the prefix (the scenarios take turns).
  wineserver -k 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  if [[ $status -eq 0 && $failures -eq 0 && -z ${THUMPA_KEEP_RUN:-} ]]; then
    rm -rf "$run"
  else
    echo "--- kept in $run"
  fi
}

# An Xvfb display of the run's own: the server picks a free number and says it once it is ready.
start_display() {
  local deadline=$((SECONDS + 30))
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
  xvfb=$!
  until [[ -s $run/display ]]; do
    kill -0 "$xvfb" 2>/dev/null || { fail "Xvfb did not start: $(cat "$run/xvfb.log")"; exit 1; }
    ((SECONDS < deadline)) || { fail "Xvfb did not come up"; exit 1; }
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$run/display")"
  export DISPLAY
}

# A copy of the package's folder, as unzipped: $run/<name>/thumpa.
unpack() {
  local name=$1
  mkdir "$run/$name"
  unzip -q "$zip" -d "$run/$name"
  folder=$run/$name/thumpa
}

# Starts `command...` in `dir` with the variables given before it (NAME=value, or -u NAME).
start_program() {
  local dir=$1
  shift
  (cd "$dir" && exec env "$@") >"$run/program.log" 2>&1 &
  program=$!
}

running() { kill -0 "$program" 2>/dev/null; }

# Waits for the program's window and gives it the keyboard: without a window manager nothing
# else would.
find_window() {
  local deadline=$((SECONDS + 60))
  window=
  until window=$(xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null | head -n 1) &&
    [[ -n $window ]]; do
    running || { fail "the program ended before its window showed: $(tail -5 "$run/program.log")"; exit 1; }
    ((SECONDS < deadline)) || { fail "no window called Tessaly"; exit 1; }
    sleep 0.2
  done
  [[ $(xdotool getwindowname "$window") == Tessaly ]] ||
    fail "the window's caption is '$(xdotool getwindowname "$window")', not Tessaly"
  xdotool windowfocus --sync "$window"
}

# The window's picture as a PPM, without the frame Wine draws round an unmanaged window: the
# caption above, an equal border on the other three sides.
shot=0
screenshot() {
  local out=$1 width height border top
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  width=$WIDTH height=$HEIGHT
  border=$(((width - kWidth) / 2))
  top=$((height - kHeight - border))
  if ((border < 0 || top < 0 || (width - kWidth) % 2 != 0)); then
    fail "the window is ${width}x$height: no $kWidth x $kHeight picture in a frame"
    exit 1
  fi
  shot=$((shot + 1))
  import -window "$window" "png:$run/shot-$shot.png" 2>>"$run/import.log" || return 1
  convert "$run/shot-$shot.png" -crop "${kWidth}x$kHeight+$border+$top" +repage "ppm:$out"
}

# The label area of a screenshot, as bytes to compare.
label_of() { convert "$1" -crop "$kLabelArea" +repage ppm:-; }

# Screenshots until two in a row agree, showing more than one colour and, with `before`, a label
# other than that one's; leaves the picture in `out`.
wait_for_frame() {
  local out=$1 before=${2:-} deadline=$((SECONDS + 30)) previous=$run/previous.ppm
  rm -f "$previous"
  while ((SECONDS < deadline)); do
    running || { fail "the program ended while its window was watched"; exit 1; }
    if screenshot "$out" && cmp -s "$out" "$previous" &&
      [[ $(identify -format '%k' "$out") -gt 1 ]] &&
      { [[ -z $before ]] || ! cmp -s <(label_of "$out") <(label_of "$before"); }; then
      return 0
    fi
    [[ -f $out ]] && cp "$out" "$previous"
  done
  fail "the window's picture never settled${before:+ on a new label}"
  exit 1
}

# A real key press and release through the XTEST extension, to the focused window.
press() { xdotool key "$1"; }

# Waits for the program to end; its exit status must be 0.
expect_exit_zero() {
  local deadline=$((SECONDS + 30)) status=0
  while running && ((SECONDS < deadline)); do sleep 0.1; done
  if running; then
    fail "still running 30 s after the key that ends it"
    return 0
  fi
  wait "$program" || status=$?
  program=
  [[ $status -eq 0 ]] || fail "ended with status $status: $(tail -5 "$run/program.log")"
}

# The lines of one of the folder's text files (stdout.txt, stderr.txt), without Windows' CRs;
# nothing if it is not there.
lines_of() {
  [[ -f $folder/$1 ]] || return 0
  tr -d '\r' <"$folder/$1"
}

# Waits for a line of the file holding `text`; false if the program ended first or the deadline
# passed.
file_line() {
  local file=$1 text=$2 deadline=$((SECONDS + ${3:-30}))
  while ((SECONDS < deadline)); do
    lines_of "$file" | grep -qF -- "$text" && return 0
    running || { lines_of "$file" | grep -qF -- "$text"; return; }
    sleep 0.1
  done
  return 1
}

# Presses `key` until stdout.txt shows `reaction`: a key pressed before a screen reads its
# events may be let go unseen.
press_until() {
  local key=$1 reaction=$2 tries
  for ((tries = 0; tries < 20; tries++)); do
    press "$key"
    file_line stdout.txt "$reaction" 3 && return 0
    running || break
  done
  fail "no \"$reaction\" after pressing $key"
}

# The sound written so far, in whole frames of 4 bytes.
sound_bytes() {
  local size
  size=$(stat -c %s "$run/sound.raw" 2>/dev/null || echo 0)
  echo $((size / 4 * 4))
}

# Waits for the disk driver to have written a mixing buffer (4096 frames), as it does once the
# mixer runs.
wait_for_sound() {
  local deadline=$((SECONDS + 30))
  while (($(sound_bytes) < 4096 * 4)); do
    ((SECONDS < deadline)) || { fail "the disk audio driver wrote nothing"; exit 1; }
    sleep 0.1
  done
}

# Runs `probe...` on the sound until it succeeds, or the deadline.
expect_in_sound() {
  local what=$1 deadline=$((SECONDS + 30))
  shift
  until "$@" >"$run/sound.txt" 2>&1; do
    if ((SECONDS >= deadline)); then
      fail "$what is not in the sound: $(cat "$run/sound.txt")"
      return 0
    fi
    sleep 0.2
  done
  echo "$what: $(cat "$run/sound.txt")"
}

# The drum pad with its sound on disk, written well ahead of real time so that a press is heard
# soon after it.
start_pad_with_disk_audio() {
  start_program "$folder" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$run/sound.raw" \
    SDL_DISKAUDIODELAY=10 wine thumpa-desktop.exe
}

# A file cut short of its header: what the loaders must name and pass by.
damage() { head -c 30 "$1" >"$1.cut" && mv "$1.cut" "$1"; }

# ---------------------------------------------------------------------------------------------
# The scenarios

# The Linux program from the host build's folder, under the same steps: its frame after `s`.
linux_frame() {
  start_program "$host_dist" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ./thumpa-desktop
  find_window
  wait_for_frame "$run/linux-before.ppm"
  press s
  wait_for_frame "$run/linux-after.ppm" "$run/linux-before.ppm"
  press x
  expect_exit_zero
}

scenario_window() {
  local from count
  linux_frame
  unpack window
  start_pad_with_disk_audio
  find_window
  wait_for_frame "$run/before.ppm"
  wait_for_sound
  from=$(sound_bytes)
  press s
  wait_for_frame "$run/after.ppm" "$run/before.ppm"
  if "$frame_probe" frame "$run/after.ppm" "$run/linux-after.ppm" >"$run/frame.txt"; then
    echo "the frame after s is the Linux program's: $(cat "$run/frame.txt")"
  else
    fail "the frame after s is not the Linux program's: $(cat "$run/frame.txt")"
  fi
  expect_in_sound "the kick" "$sound_probe" find "$run/sound.raw" "$folder/data/kck1.wav" "$from"
  press x
  expect_exit_zero
  count=$(lines_of stdout.txt | grep -cxF "$kSerialLine" || true)
  [[ $count -eq 1 ]] || fail "stdout.txt holds the serial-cable line $count times: $(lines_of stdout.txt)"
}

scenario_selftest() {
  local screen key
  unpack selftest
  start_program "$folder" SDL_AUDIODRIVER=dummy wine thumpa-selftest.exe
  find_window
  # The screens in the order thumpa-selftest runs them, and the key that ends each (Up then s:
  # the cursor wraps onto "Quit", which s takes).
  while read -r screen key; do
    file_line stdout.txt "$screen function started." ||
      { fail "no \"$screen function started.\" in stdout.txt"; break; }
    press_until "$key" "$screen function ended."
  done <<'EOF'
TestSDLTTF a
TestSDLImage w
TestInput x
TestSDLMixerWAV a
TestSDLMixerMOD w
TestSDLTimer a
TestSDLMixerOGG x
TestSDLMixerMP3 x
TestNewJoystick Up+s
EOF
  expect_exit_zero
}

scenario_damaged() {
  local from name
  unpack damaged
  damage "$folder/drum.bmp"
  damage "$folder/data/kck1.wav"
  start_pad_with_disk_audio
  find_window
  wait_for_frame "$run/before.ppm"
  file_line stderr.txt "drum.bmp: " || fail "stderr.txt does not name drum.bmp"
  press s
  wait_for_frame "$run/after.ppm" "$run/before.ppm"
  file_line stderr.txt "data/kck1.wav: " || fail "stderr.txt does not name data/kck1.wav"
  wait_for_sound
  from=$(sound_bytes)
  press w
  expect_in_sound "the snare" "$sound_probe" find "$run/sound.raw" "$folder/data/snr1.wav" "$from"
  press x
  expect_exit_zero
  for name in drum.bmp data/kck1.wav; do
    [[ $(lines_of stderr.txt | grep -c "^$name: " || true) -eq 1 ]] ||
      fail "stderr.txt does not name $name once: $(lines_of stderr.txt)"
  done
  echo "stderr.txt: $(lines_of stderr.txt | grep -E '^(drum\.bmp|data/kck1\.wav): ' | tr '\n' ' ')"
}

scenario_silent() {
  unpack silent
  damage "$folder/data/kck1.wav"
  start_program "$folder" -u SDL_AUDIODRIVER \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dsound=;winealsa.drv=;winepulse.drv=;wineoss.drv=" \
    wine thumpa-desktop.exe
  find_window
  wait_for_frame "$run/before.ppm"
  press s
  wait_for_frame "$run/after.ppm" "$run/before.ppm"
  press x
  expect_exit_zero
  [[ -z $(lines_of stderr.txt) ]] || fail "stderr.txt is not empty: $(lines_of stderr.txt)"
  lines_of stdout.txt | grep -qxF "$kSerialLine" || fail "no serial-cable line in stdout.txt"
}

# A drum that the pad refused, replaced while the pad runs by one of the same size within the
# same second, plays at the next press: the file's time is read finer than in seconds.
scenario_drum_48k() {
  local from kick good
  unpack drum-48k
  kick=$folder/data/kck1.wav
  good=$run/tone.wav
  "$sound_probe" tone "$good" 48000 24 440
  # The same file with its data chunk misnamed: as long, and refused for want of its audio.
  cp "$good" "$kick"
  printf 'dxta' | dd of="$kick" bs=1 seek=36 conv=notrunc status=none
  touch -d @1700000000.100000000 "$kick"
  start_pad_with_disk_audio
  find_window
  wait_for_frame "$run/before.ppm"
  press s
  wait_for_frame "$run/after.ppm" "$run/before.ppm"
  file_line stderr.txt "data/kck1.wav: " || fail "the damaged drum was not named in stderr.txt"
  cp "$good" "$kick"
  touch -d @1700000000.400000000 "$kick"
  wait_for_sound
  from=$(sound_bytes)
  press s
  expect_in_sound "the 48 kHz drum" "$sound_probe" pitch "$run/sound.raw" 22050 "$from" 440
  press x
  expect_exit_zero
  [[ $(lines_of stderr.txt | grep -c "^data/kck1.wav: " || true) -eq 1 ]] ||
    fail "stderr.txt does not name data/kck1.wav once: $(lines_of stderr.txt)"
}

main() {
  local scenario=${1:-}
  if [[ $scenario == prefix && $# -eq 2 ]]; then
    make_prefix "$(realpath -m "$2")"
    return
  fi
  [[ $# -eq 6 ]] || {
    echo "usage: $0 prefix <wine prefix>" >&2
    echo "       $0 <scenario> <zip> <wine prefix> <sound probe> <frame probe> <host dist>" >&2
    exit 2
  }
  zip=$(realpath "$2")
  sound_probe=$(realpath "$4")
  frame_probe=$(realpath "$5")
  host_dist=$(realpath "$6")
  [[ -f $3/system.reg ]] || { echo "FAIL: no Wine prefix $3 (the prefix step makes it)"; exit 1; }
  wine_environment "$(realpath "$3")"
  run=$(mktemp -d "${TMPDIR:-/tmp}/thumpa-windows.XXXXXX")
  trap finish EXIT
  start_display
  case $scenario in
  window) scenario_window ;;
  selftest) scenario_selftest ;;
  damaged) scenario_damaged ;;
  silent) scenario_silent ;;
  drum-48k) scenario_drum_48k ;;
  *) echo "no scenario $scenario" >&2 && exit 2 ;;
  esac
  end_checks "PASS: $scenario"
}

main "$@"
