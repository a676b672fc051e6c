#!/usr/bin/env bash
# Plays one scenario on an emulated console with a real Linux kernel: qemu-system-arm's
# versatilepb board (the Wiz's ARM926EJ-S core), our kernel with a 320 × 240 panel on the PL110
# display controller, the PL041 sound controller with OSS emulation (/dev/dsp) and a PS/2
# keyboard, booted from an initramfs that holds the SD card as the zip lays it out, unzipped at
# the card's root: game/thumpa/ and game/thumpa.ini (tests/fullsystem/init plays the guest's
# side). Everything waits on lines from the guest's serial console; the deadlines only keep a
# broken run from hanging the suite.
#   scenario-check.sh <qemu-system-arm> <kernel dir> <initramfs> <display> <scenario>
#                     <fullsystem_probe> <kick.wav> [<reference frame.ppm>]
# Displays: clcd (the classic frame buffer driver), drm (the DRM driver), drm-2pages (the DRM
# driver with a frame buffer of two screens). Scenarios:
#   keys           the drum pad on the console's screen, double buffered where the frame buffer
#                  has room for two pages: `s` on the keyboard shows the frame the desktop program
#                  shows after `s` (the reference), sounds the kick; `x` (START) reaches the
#                  launcher
#   buttons        thumpa.gpe started as the Wiz's Games menu starts it, by the path= of the
#                  card's game/thumpa.ini (no terminal, no virtual terminal, no keyboard): X on a
#                  stand-in /dev/GPIO sounds the kick, START (once the test has heard the kick
#                  and pressed a key) reaches the launcher
#   selftest-keys  every self-test screen reaches its end on key presses, then the launcher
#   sigterm        SIGTERM hands the console to the launcher, with /dev/dsp free for it
#   missing        thumpa.gpe, started so, reaches the launcher with the program missing
#   crashing       ... and with a program that dies
# The serial log, the screen dumps and the sound capture stay in the run's folder on failure.
set -euo pipefail
qemu=$1 kernel=$2 initramfs=$3 display=$4 scenario=$5 probe=$6 kick=$7 reference=${8:-}

# The display drivers are both built in; the other one is kept from starting.
# The display drivers are both built in; the other one is kept from starting. The DRM driver's
# frame buffer holds one screen, unless told to hold two: then the program gets double buffering.
case $display in
clcd) display_options=initcall_blacklist=pl111_amba_driver_init ;;
drm) display_options=initcall_blacklist=amba_clcdfb_init ;;
drm-2pages)
  display_options="initcall_blacklist=amba_clcdfb_init drm_kms_helper.drm_fbdev_overalloc=200"
  ;;
*) echo "no display driver $display (clcd, drm or drm-2pages)" >&2 && exit 2 ;;
esac

run=$(mktemp -d "${TMPDIR:-/tmp}/thumpa-fullsystem.XXXXXX")
serial=$run/serial.log
qemu_pid=
monitor_reader=
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
finish() {
  local status=$?
  local pid
  for pid in $qemu_pid $monitor_reader; do
    kill "$pid" 2>/dev/null || true
  done
  exec 3>&-
  if [[ $status -eq 0 && $failures -eq 0 && -z ${THUMPA_KEEP_RUN:-} ]]; then
    rm -rf "$run"
  else
    echo "--- the guest's serial console:"
    cat "$serial" 2>/dev/null || true
    echo "--- kept in $run"
  fi
}
trap finish EXIT

boot() {
  mkfifo "$run/monitor.in" "$run/monitor.out"
  "$qemu" -M versatilepb -m 128M -no-reboot -display none \
    -kernel "$kernel/zImage" -dtb "$kernel/versatile-pb-thumpa.dtb" -initrd "$initramfs" \
    -append "console=ttyAMA0 loglevel=3 rdinit=/init $display_options thumpa.scenario=$scenario" \
    -serial "file:$serial" -monitor "pipe:$run/monitor" \
    -audiodev "wav,id=sound,path=$run/sound.wav" \
    >"$run/qemu.log" 2>&1 &
  qemu_pid=$!
  exec 3<>"$run/monitor.in"
  cat "$run/monitor.out" >"$run/monitor.log" &
  monitor_reader=$!
}

monitor() { echo "$*" >&3; }

# Waits for a line holding `text` on the serial console; false if the guest ended first or the
# deadline passed.
serial_line() {
  local text=$1 deadline=$((SECONDS + ${2:-120}))
  while ((SECONDS < deadline)); do
    grep -qF -- "$text" "$serial" 2>/dev/null && return 0
    kill -0 "$qemu_pid" 2>/dev/null || { grep -qF -- "$text" "$serial"; return; }
    sleep 0.1
  done
  return 1
}

expect_line() {
  serial_line "$@" || fail "no \"$1\" on the serial console"
}

# Dumps the screen until it matches the reference frame. The monitor takes its commands in
# turn: once it has answered the one after a dump, the dump is written whole.
expect_frame() {
  local deadline=$((SECONDS + 60)) n=0 dump
  while ((SECONDS < deadline)); do
    n=$((n + 1))
    dump=$run/screen-$n.ppm
    monitor "screendump $dump"
    monitor "info status"
    while (($(grep -c 'VM status' "$run/monitor.log") < n)); do
      kill -0 "$qemu_pid" 2>/dev/null || { fail "the guest ended before its screen showed"; return; }
      sleep 0.05
    done
    if "$probe" frame "$dump" "$reference" >"$run/frame.txt"; then
      echo "screen dump $n matches the desktop's frame"
      return 0
    fi
  done
  fail "the screen never matched the desktop's frame: $(cat "$run/frame.txt") in $dump"
}

# Presses `key` until the serial console shows `reaction`: a key typed before a screen reads its
# events may be let go unseen.
press_until() {
  local key=$1 reaction=$2 tries
  for ((tries = 0; tries < 20; tries++)); do
    monitor "sendkey $key"
    serial_line "$reaction" 3 && return 0
    kill -0 "$qemu_pid" 2>/dev/null || break
  done
  fail "no \"$reaction\" after pressing $key"
}

wait_for_guest() {
  local deadline=$((SECONDS + 60))
  while kill -0 "$qemu_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  if kill -0 "$qemu_pid" 2>/dev/null; then
    fail "the guest did not end"
  else
    wait "$qemu_pid" || fail "qemu ended with status $?: $(cat "$run/qemu.log")"
  fi
  qemu_pid=
}

# Reads the sound captured so far until the whole kick is in it, closely enough: the kick is
# let ring out before the program is ended.
expect_kick_in_capture() {
  local deadline=$((SECONDS + 60))
  until "$probe" sample "$run/sound.wav" "$kick" 0.9 >"$run/kick.txt" 2>&1; do
    if ((SECONDS >= deadline)) || ! kill -0 "$qemu_pid" 2>/dev/null; then
      fail "the kick is not in the console's sound: $(cat "$run/kick.txt")"
      return
    fi
    sleep 0.2
  done
  echo "kick: $(cat "$run/kick.txt")"
}

boot
expect_line "guest: booted: scenario $scenario" 60
case $scenario in
keys)
  expect_line "If you can read this then your Serial Cable is working!"
  # Double buffering where the frame buffer has room for two pages, one page where it has not.
  case $display in
  drm-2pages) expect_line "guest: screen: virtual size 320,480, shown from 0,0 0,240" ;;
  *) expect_line "guest: screen: virtual size 320,240, shown from 0,0 " ;;
  esac
  monitor "sendkey s"
  expect_frame
  expect_kick_in_capture
  monitor "sendkey x"
  ;;
buttons)
  expect_line "guest: starting /mnt/sd/game/thumpa/thumpa.gpe, as game/thumpa.ini names it"
  expect_line "guest: pressed X"
  expect_kick_in_capture
  monitor "sendkey ret" # the guest then holds START
  ;;
selftest-keys)
  # The screens in the order thumpa-selftest runs them, and the key that ends each (the
  # desktop keys of A, Y, START and X; X with the stick held up ends the input screen).
  while read -r screen key; do
    expect_line "$screen function started."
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
TestNewJoystick up-s
EOF
  ;;
missing | crashing)
  expect_line "guest: starting /mnt/sd/game/thumpa/thumpa.gpe, as game/thumpa.ini names it"
  ;;
sigterm) ;;
*) echo "no scenario $scenario" >&2 && exit 2 ;;
esac
expect_line "guest: launcher started in /usr/gp2x"
expect_line "guest: launcher opened /dev/dsp"
wait_for_guest
! grep -qF "the scenario ended without the launcher" "$serial" ||
  fail "the scenario ended without the launcher"
# A sound driver's write error once in a while is the emulator's; the program must go on after it.
grep -F "Audio write:" "$serial" || true
echo "sound write errors reported: $(grep -F "Audio write:" "$serial" | grep -cv "working again" || true)"
end_checks "PASS: $scenario on $display"
