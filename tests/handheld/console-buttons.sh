#!/usr/bin/env bash
# Plays the GP2X Wiz's buttons for a program under test, through a stand-in for /dev/GPIO.
#
# Our SDL joystick driver reads the Wiz's buttons from /dev/GPIO, a 4-byte word with one bit a
# button, read afresh on every poll. The stand-in is a regular file (the "state file") that
# these functions rewrite in place; the command under test runs in a private mount namespace
# (needs root) where /dev is an overlay whose only addition is /dev/GPIO, a symbolic link to
# the state file. Nothing on the machine's own /dev changes, and the namespace ends with the
# command. The GP2X F100/F200 has no button device: programs map its I/O registers from
# /dev/mem, and run_f100 puts a stand-in there the same way.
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
#   console_buttons_run_f100 REGISTERS_FILE CMD...
#                                             run CMD with REGISTERS_FILE at /dev/mem, a
#                                             stand-in for the F100/F200's I/O registers,
#                                             first made (sparse) long enough to hold them, up
#                                             to 0xC0010000; the test writes the registers'
#                                             16-bit pin levels into it itself, at their
#                                             physical addresses
#   console_buttons_press STATE_FILE N...     hold down buttons N... (others stay as they are)
#   console_buttons_release STATE_FILE N...   let go of buttons N...
#   console_buttons_set STATE_FILE [N...]     exactly buttons N... down, all others up
#   console_buttons_word [N...]               print the Wiz word for buttons N... (decimal)
#   console_buttons_new_f100 REGISTERS_FILE   make a stand-in /dev/mem, all buttons up
#   console_buttons_set_f100 REGISTERS_FILE [N...]
#                                             exactly buttons N... down on the F100/F200
# As a tool:  console-buttons.sh new|new_f100|run|run_caanoo|run_f100|press|release|set|set_f100|
#             word ARGS...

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

# Writes VALUE as SIZE little-endian bytes at OFFSET (a multiple of SIZE) of FILE, in one write
# and without truncating it, so a poll never finds the file empty or half written.
console_buttons_write_le() {
  local file=$1 offset=$2 size=$3 value=$4 escaped='' byte
  for ((byte = 0; byte < size; byte++)); do
    escaped+=$(printf '\\x%02x' $(((value >> (8 * byte)) & 255)))
  done
  # shellcheck disable=SC2059  # the format is the escaped bytes themselves
  printf "$escaped" | dd of="$file" bs="$size" seek=$((offset / size)) count=1 conv=notrunc \
    status=none
}

console_buttons_write_word() {
  console_buttons_write_le "$1" 0 4 "$2"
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

# The F100/F200: three 16-bit GPIO pin-level registers in /dev/mem, a pin low while its button
# is held. Port C (0xC0001184) holds START, SELECT, L, R, A, B, X, Y on bits 8-15, in the Wiz
# word's order; port D (0xC0001186) VOLUME DOWN on bit 6, VOLUME UP on 7 and the stick click on
# 11; port M (0xC0001198) the eight directions on bits 0-7.
console_buttons_f100_registers() {
  local c=0 d=0 m=0 button bit
  for button in "$@"; do
    bit=$(console_buttons_bit "$button") || return 1
    case $button in
    [0-7]) m=$((m | (1 << bit))) ;;
    16) d=$((d | (1 << 7))) ;;
    17) d=$((d | (1 << 6))) ;;
    18) d=$((d | (1 << 11))) ;;
    *) c=$((c | (1 << bit))) ;;
    esac
  done
  echo $((~c & 0xffff)) $((~d & 0xffff)) $((~m & 0xffff))
}

console_buttons_set_f100() {
  local file=$1 registers
  shift
  registers=$(console_buttons_f100_registers "$@") || return 1
  read -r c d m <<<"$registers"
  # (16-bit registers, written in place at their physical addresses)
  console_buttons_write_le "$file" $((0xC0001184)) 2 "$c"
  console_buttons_write_le "$file" $((0xC0001186)) 2 "$d"
  console_buttons_write_le "$file" $((0xC0001198)) 2 "$m"
}

console_buttons_new_f100() {
  : >"$1"
  truncate -s $((0xC0010000)) "$1"
  console_buttons_set_f100 "$1"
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

# The driver maps the page at 0xC0001000: a stand-in shorter than that page would pass the
# mapping and then kill the program on its first read. Extending never shortens (">") and never
# makes a file that is missing (-c), which console_buttons_run_as reports.
console_buttons_run_f100() {
  truncate -c -s ">$((0xC0010000))" "$1" || return 1
  console_buttons_run_as mem "$@"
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
  new | new_f100 | run | run_caanoo | run_f100 | press | release | set | set_f100 | word)
    "console_buttons_$command" "$@"
    ;;
  *)
    sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
  esac
fi
