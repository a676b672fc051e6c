#!/usr/bin/env bash
# Plays the GP2X Wiz's buttons for a program under test, through a stand-in for /dev/GPIO.
#
# Our SDL joystick driver reads the Wiz's buttons from /dev/GPIO, a 4-byte word with one bit a
# button, read afresh on every poll. The stand-in is a regular file (the "state file") that
# these functions rewrite in place; the command under test runs in a private mount namespace
# (needs root) where /dev is an overlay whose only addition is /dev/GPIO, a symbolic link to
# the state file. Nothing on the machine's own /dev changes, and the namespace ends with the
# command.
#
# Buttons are named by our SDL numbers (0 UP ... 8 START, 9 SELECT, 10 R, 11 L, 12 A, 13 B,
# 14 Y, 15 X, 16 VOLUME UP, 17 VOLUME DOWN, 18 stick click); the word written uses the Wiz's
# own bits, which differ for L/R and X/Y.
#
# As a library:  source tests/handheld/console-buttons.sh, then
#   console_buttons_new STATE_FILE            make the state file, all buttons up
#   console_buttons_run STATE_FILE CMD...     run CMD with the stand-in at /dev/GPIO
#   console_buttons_run_caanoo EVENTS_FILE CMD...
#                                             run CMD with EVENTS_FILE at /dev/input/event0, a
#                                             stand-in for the Caanoo's stick (the test writes
#                                             the kernel's event records into it itself)
#   console_buttons_press STATE_FILE N...     hold down buttons N... (others stay as they are)
#   console_buttons_release STATE_FILE N...   let go of buttons N...
#   console_buttons_set STATE_FILE [N...]     exactly buttons N... down, all others up
#   console_buttons_word [N...]               print the Wiz word for buttons N... (decimal)
# As a tool:  console-buttons.sh new|run|run_caanoo|press|release|set|word ARGS...

# Our button number -> the Wiz's bit: the same but for R/L (10, 11) and Y/X (14, 15).
console_buttons_bit() {
  local button=$1
  if [[ ! $button =~ ^[0-9]+$ ]] || ((button > 18)); then
    echo "console-buttons: no button $button (0-18)" >&2
    return 1
  fi
  case $button in
  10) echo 11 ;;
  11) echo 10 ;;
  14) echo 15 ;;
  15) echo 14 ;;
  *) echo "$button" ;;
  esac
}

console_buttons_word() {
  local word=0 button bit
  for button in "$@"; do
    bit=$(console_buttons_bit "$button") || return 1
    word=$((word | (1 << bit)))
  done
  echo "$word"
}

# Writes WORD as 4 little-endian bytes over the start of the file, in one write and without
# truncating it, so a poll never finds the file empty or half written.
console_buttons_write_word() {
  local file=$1 word=$2 escaped
  escaped=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((word & 255)) $(((word >> 8) & 255)) \
    $(((word >> 16) & 255)) $(((word >> 24) & 255)))
  # shellcheck disable=SC2059  # the format is the escaped bytes themselves
  printf "$escaped" | dd of="$file" bs=4 count=1 conv=notrunc status=none
}

console_buttons_read_word() {
  local word
  word=$(od -An -tu4 -N4 "$1" | tr -d ' ')
  echo "${word:-0}"
}

console_buttons_new() {
  : >"$1"
  console_buttons_write_word "$1" 0
}

console_buttons_set() {
  local file=$1 word
  shift
  word=$(console_buttons_word "$@") || return 1
  console_buttons_write_word "$file" "$word"
}

console_buttons_press() {
  local file=$1 word pressed
  shift
  word=$(console_buttons_read_word "$file")
  pressed=$(console_buttons_word "$@") || return 1
  console_buttons_write_word "$file" $((word | pressed))
}

console_buttons_release() {
  local file=$1 word released
  shift
  word=$(console_buttons_read_word "$file")
  released=$(console_buttons_word "$@") || return 1
  console_buttons_write_word "$file" $((word & ~released))
}

# Inside the namespace: a tmpfs for the overlay's layers (an upper layer cannot sit on every
# file system), the machine's /dev as the lower layer, then the mounts that lived under /dev
# (pts, shm, ...) bound back, since an overlay shows none of them.
# shellcheck disable=SC2016  # expanded by the inner shell
console_buttons_namespace_script='set -eu
state=$1 layers=$2 link=$3
shift 3
mount -t tmpfs console-buttons "$layers"
mkdir -p "$layers/upper/$(dirname "$link")" "$layers/work" "$layers/old"
ln -s "$state" "$layers/upper/$link"
mount --rbind /dev "$layers/old"
mount -t overlay console-buttons -o "lowerdir=/dev,upperdir=$layers/upper,workdir=$layers/work" /dev
for sub in $(findmnt -rn -o TARGET -R "$layers/old" | sed -n "s|^$layers/old/||p"); do
  case $sub in */*) continue ;; esac
  mount --rbind "$layers/old/$sub" "/dev/$sub"
done
umount -l "$layers/old"
exec "$@"'

console_buttons_run() {
  console_buttons_run_as GPIO "$@"
}

console_buttons_run_caanoo() {
  console_buttons_run_as input/event0 "$@"
}

# Runs CMD with the state file linked at /dev/LINK.
console_buttons_run_as() {
  local link=$1 state layers status=0
  state=$(realpath "$2")
  shift 2
  [[ -f $state ]] || {
    echo "console-buttons: no state file $state (make it with console_buttons_new)" >&2
    return 1
  }
  layers=$(mktemp -d "${TMPDIR:-/tmp}/console-buttons.XXXXXX")
  unshare -m --propagation private bash -c "$console_buttons_namespace_script" console-buttons \
    "$state" "$layers" "$link" "$@" || status=$?
  rmdir "$layers"
  return "$status"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  command=${1:-}
  [[ -n $command ]] && shift
  case $command in
  new | run | run_caanoo | press | release | set | word) "console_buttons_$command" "$@" ;;
  *)
    sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
  esac
fi
