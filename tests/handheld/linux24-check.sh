#!/usr/bin/env bash
# Checks that our patched emulator (scripts/make-emulator.sh) behaves like the original GP2X's
# kernel, Linux 2.4.26 on ARM, when asked for that release, and like today's kernel otherwise:
#   tests/handheld/linux24-check.sh <qemu-arm> <probe>
# <probe> is tests/handheld/linux24_probe.c, built freestanding for ARMv4T; it makes old-ABI
# calls only. Under `-r 2.4.26 -cpu ti925t` (and QEMU_UNAME=2.4.26) the calls 2.4 had must work,
# those that came later must fail with ENOSYS, and an EABI or Thumb call and the kernel helpers
# must end the probe with SIGILL and SIGSEGV. With no release, or 2.6.24, all of it must work:
# qemu takes old-ABI calls whatever the release. Either way a call made through sys_syscall
# must get its sixth argument (mmap2_offset).
# Prints what it ran and saw; exits non-zero if anything differed.
set -euo pipefail

qemu=${1:?usage: $0 <qemu-arm> <probe>}
probe=${2:?usage: $0 <qemu-arm> <probe>}

# Checks that must succeed on every release (linux24_probe.c's names).
had=(write getpid gettid tkill stat64_layout pread64_offset mmap2_offset)
# Calls that came after 2.4. (The gaps in 2.4's table are calls today's ARM table dropped too,
# or extended attributes, which our qemu is built without: no release tells them apart.)
lacked=(sendfile64 futex futex_indirect set_tid_address clock_gettime openat set_tls get_tls)

# shellcheck source=tests/handheld/probe-checks.sh
source "$(dirname "$0")/probe-checks.sh"

check_had() {
  local label=$1 output=$2 check answer
  for check in "${had[@]}"; do
    answer=$(answer_of "$output" "$check")
    [[ $answer == ok ]] || fail "$label: $check gave '$answer', not ok"
  done
}

check_calls_under_2_4() {
  local label=$1 output=$2 check answer
  check_had "$label" "$output"
  for check in "${lacked[@]}"; do
    answer=$(answer_of "$output" "$check")
    [[ $answer == ENOSYS ]] || fail "$label: $check, which 2.4 lacked, gave '$answer'"
  done
}

# `skip` names a call the release lacks (get_tls under 2.6.24), checked elsewhere.
check_calls_today() {
  local label=$1 output=$2 skip=${3:-} check answer
  check_had "$label" "$output"
  for check in "${lacked[@]}"; do
    answer=$(answer_of "$output" "$check")
    [[ -n $answer ]] || { fail "$label: the probe printed nothing for $check"; continue; }
    [[ $check == "$skip" ]] && continue
    [[ $answer != ENOSYS ]] || fail "$label: $check gave ENOSYS"
  done
}

run_calls() {
  local label=$1 expect=$2 skip=$3 output status=0
  shift 3
  echo "== probe, $label"
  output=$(emulate "$@" "$probe" 2>&1) || status=$?
  echo "$output"
  [[ $status -eq 0 ]] || { fail "$label: the probe exited with status $status"; return; }
  case $expect in
  2.4) check_calls_under_2_4 "$label" "$output" ;;
  *) check_calls_today "$label" "$output" "$skip" ;;
  esac
}

# Runs one of the probe's single-action modes; `expect` is the signal that must end it
# (ILL, SEGV) or "works", in which case it must print `line` and exit 0.
run_mode() {
  local label=$1 mode=$2 expect=$3 line=$4 output status=0 signal
  shift 4
  echo "== probe $mode, $label"
  output=$(emulate "$@" "$probe" "$mode" 2>&1) || status=$?
  echo "$output"
  echo "(exit status $status)"
  if [[ $expect == works ]]; then
    [[ $status -eq 0 && $output == *"$line"* ]] || fail "$label: $mode did not work"
    return
  fi
  signal=$(kill -l "$expect")
  [[ $status -eq $((128 + signal)) ]] || fail "$label: $mode did not end with SIG$expect"
  [[ $output != *"$line"* ]] || fail "$label: $mode worked"
}

run_calls "with -r 2.4.26" 2.4 "" -r 2.4.26 -cpu ti925t
QEMU_UNAME=2.4.26 run_calls "with QEMU_UNAME=2.4.26" 2.4 "" -cpu ti925t
run_calls "with no release" today "" -cpu ti925t
run_calls "with -r 2.6.24" today get_tls -r 2.6.24 -cpu ti925t

modes=("eabi ILL eabi_getpid ok" "thumb ILL thumb_getpid ok" "helper-call SEGV helper_cmpxchg ok"
  "helper-read SEGV helper_version")
for entry in "${modes[@]}"; do
  read -r mode signal line <<<"$entry"
  run_mode "with -r 2.4.26" "$mode" "$signal" "$line" -r 2.4.26 -cpu ti925t
  run_mode "with no release" "$mode" works "$line" -cpu ti925t
  run_mode "with -r 2.6.24" "$mode" works "$line" -r 2.6.24 -cpu ti925t
done

end_checks "The emulated kernel behaves like Linux 2.4.26 under -r 2.4.26 and like today's otherwise"
