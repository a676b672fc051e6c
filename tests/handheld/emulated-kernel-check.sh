#!/usr/bin/env bash
# Checks that our patched emulator (scripts/make-emulator.sh) behaves like the console's
# kernel when asked for release 2.6.24, and like today's kernel otherwise:
#   tests/handheld/emulated-kernel-check.sh <qemu-arm> <probe> <glibc threads program>
# <probe> is tests/handheld/old_kernel_probe.c built static for ARM; under `-r 2.6.24` (and
# QEMU_UNAME=2.6.24) every call that came after Linux 2.6.24 must fail with ENOSYS and every
# call 2.6.24 had must not; with no release, or another one, none may fail with ENOSYS.
# <glibc threads program> is tests/handheld/threads_probe.c built static against Debian's
# glibc: the negative control. It must work without -r and under -r 3.2.0 (so the release
# string alone does not stop it) and must fail under -r 2.6.24, because glibc waits with
# futex operations the emulated kernel refuses.
# Prints what it ran and saw; exits non-zero on the first difference.
set -euo pipefail

qemu=${1:?usage: $0 <qemu-arm> <probe> <glibc threads program>}
probe=${2:?usage: $0 <qemu-arm> <probe> <glibc threads program>}
glibc_program=${3:?usage: $0 <qemu-arm> <probe> <glibc threads program>}

# Calls Linux 2.6.24 on ARM had, and calls that came later (old_kernel_probe.c's names).
had=(getpid set_tls fallocate futex_wait futex_wait_private futex_wake)
lacked=(timerfd_create timerfd_settime pipe2 getrandom get_tls futex_wait_bitset
  futex_wake_bitset futex_wait_clock_realtime)

# shellcheck source=tests/handheld/probe-checks.sh
source "$(dirname "$0")/probe-checks.sh"

check_probe_under_2_6_24() {
  local label=$1 output=$2 call answer
  for call in "${had[@]}"; do
    answer=$(answer_of "$output" "$call")
    [[ -n $answer ]] || { fail "$label: the probe printed nothing for $call"; continue; }
    [[ $answer != ENOSYS ]] || fail "$label: $call, which 2.6.24 had, gave ENOSYS"
  done
  for call in "${lacked[@]}"; do
    answer=$(answer_of "$output" "$call")
    [[ $answer == ENOSYS ]] || fail "$label: $call, which 2.6.24 lacked, gave '${answer}'"
  done
  answer=$(answer_of "$output" kuser_helper_version)
  [[ $answer == 3 ]] || fail "$label: kernel helper version '$answer', 2.6.24 had 3"
}

check_probe_today() {
  local label=$1 output=$2 call answer
  for call in "${had[@]}" "${lacked[@]}"; do
    answer=$(answer_of "$output" "$call")
    [[ -n $answer ]] || { fail "$label: the probe printed nothing for $call"; continue; }
    [[ $answer != ENOSYS ]] || fail "$label: $call gave ENOSYS"
  done
}

run_probe() {
  local label=$1 output
  shift
  echo "== probe, $label"
  if ! output=$(emulate "$@" "$probe" 2>&1); then
    echo "$output"
    fail "$label: the probe did not finish"
    return
  fi
  echo "$output"
  case $label in
  *2.6.24*) check_probe_under_2_6_24 "$label" "$output" ;;
  *) check_probe_today "$label" "$output" ;;
  esac
}

run_glibc_program() {
  local label=$1 expect=$2 output status=0
  shift 2
  echo "== glibc threads program, $label"
  output=$(emulate "$@" "$glibc_program" 2>&1) || status=$?
  echo "$output"
  echo "(exit status $status)"
  if [[ $expect == works ]]; then
    [[ $status -eq 0 && $output == *"threads ok"* ]] || fail "$label: the glibc program failed"
  else
    [[ $status -ne 0 && $output != *"threads ok"* ]] ||
      fail "$label: the glibc program worked on the emulated 2.6.24 kernel"
  fi
}

run_probe "with -r 2.6.24" -r 2.6.24
QEMU_UNAME=2.6.24 run_probe "with QEMU_UNAME=2.6.24"
run_probe "with no release"
run_probe "with -r 3.2.0" -r 3.2.0

run_glibc_program "with no release" works
run_glibc_program "with -r 3.2.0" works -r 3.2.0
run_glibc_program "with -r 2.6.24" fails -r 2.6.24

end_checks "The emulated kernel behaves like Linux 2.6.24 under -r 2.6.24 and like today's otherwise"
