#!/usr/bin/env bash
# Tests armv4t_lower: the probe's snapshots from an ARMv5TE core (unlowered) are the reference
# that the lowered probe on an ARMv4T core (qemu's ti925t) must reproduce exactly; the
# unlowered probe must die of SIGILL on that core; and the tool must refuse what it cannot do.
#   run.sh [WORKDIR]        env: ARMV4T_LOWER (prebuilt tool), QEMU_ARM, CROSS_CC
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
root=$(cd "$src/../.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
cc=${CROSS_CC:-arm-linux-gnueabi-gcc}
qemu=${QEMU_ARM:-}
if [[ -z $qemu ]]; then
    for q in /usr/bin/qemu-arm "$root/build-emulator/qemu-arm"; do
        [[ -x $q ]] && qemu=$q && break
    done
fi
[[ -n $qemu ]] || { echo "no qemu-arm (apt-get install qemu-user)" >&2; exit 1; }

fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
pass() { echo "ok: $*"; }

tool=${ARMV4T_LOWER:-$work/armv4t_lower}
if [[ -z ${ARMV4T_LOWER:-} ]]; then
    ${CXX:-g++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$tool" "$src/armv4t_lower.cpp"
fi

link() { # OUT SOURCES... [-- extra flags]
    local out=$1
    shift
    "$cc" -march=armv5te -marm -nostdlib -static -o "$out" "$@"
}

link "$work/probe.elf" "$here/lowering_probe.S" "$src/veneer_area.S"

# Reference on an ARMv5TE core.
set +e
"$qemu" -cpu arm926 "$work/probe.elf" >"$work/ref.bin"
ref_rc=$?
set -e
ref_size=$(stat -c %s "$work/ref.bin")
# Snapshot sites outside the macro definitions: each case ends in one.
snaps=$(awk '/^[ \t]*\.macro/ {m = 1} !m && /^[ \t]+(SNAP|T )/ {n++} /^[ \t]*\.endm/ {m = 0} END {print n + 0}' \
    "$here/lowering_probe.S")
if [[ $ref_rc -ne 0 || $ref_size -ne $((snaps * 128)) ]]; then
    fail "reference run: exit $ref_rc, $ref_size bytes, expected $snaps snapshots of 128"
else
    pass "reference run on arm926: $snaps snapshots"
fi

# Negative control: an ARMv4T core must reject the unlowered program.
set +e
# (an inner shell, so the expected "Illegal instruction" notice does not clutter the log)
bash -c '"$0" -cpu ti925t "$1" >/dev/null 2>"$2"; exit $?' "$qemu" "$work/probe.elf" \
    "$work/neg.err" 2>/dev/null
neg_rc=$?
set -e
[[ $neg_rc -eq 132 ]] && pass "unlowered probe dies of SIGILL on ti925t" ||
    fail "unlowered probe on ti925t exited $neg_rc, expected SIGILL (132)"

# The scan must see every lowered kind in the probe, and lowering must account for each one.
set +e
"$tool" --check "$work/probe.elf" >"$work/check-before.txt"
check_rc=$?
set -e
before=$(tail -n 1 "$work/check-before.txt")
[[ $check_rc -eq 1 ]] || fail "--check on the unlowered probe exited $check_rc"
kinds="blx clz ldrd strd smulxy smlaxy smulwy smlawy smlalxy qadd qsub qdadd qdsub pld"
for k in $kinds; do
    n=$(sed -n "s/.* $k=\([0-9]*\).*/\1/p" <<<"$before")
    [[ ${n:-0} -gt 0 ]] || fail "--check found no $k in the probe: $before"
done

"$tool" "$work/probe.elf" "$work/low.elf" >"$work/lower.txt"
summary=$(cat "$work/lower.txt")
echo "$summary"
for k in $kinds; do
    want=$(sed -n "s/.* $k=\([0-9]*\).*/\1/p" <<<"$before")
    got=$(sed -n "s/.* $k=\([0-9]*\).*/\1/p" <<<"$summary")
    [[ "$want" == "$got" ]] || fail "$k: --check saw $want, lowering did $got"
done

if "$tool" --check "$work/low.elf" >"$work/check-after.txt"; then
    pass "--check finds nothing left in the lowered probe"
else
    fail "--check on the lowered probe: $(tail -n 1 "$work/check-after.txt")"
fi

# The attributes name the core the code now needs; the probe's own said ARMv5TE.
attributes=$(readelf -A "$work/low.elf" 2>&1)
if [[ $attributes == *"Tag_CPU_name: \"4T\""* && $attributes == *"Tag_CPU_arch: v4T"* &&
    $attributes != *[Ww]arning* ]]; then
    pass "the lowered probe's attributes say ARMv4T"
else
    fail "the lowered probe's attributes: $attributes"
fi

set +e
"$qemu" -cpu ti925t "$work/low.elf" >"$work/low.bin"
low_rc=$?
set -e
if [[ $low_rc -eq 0 ]] && cmp -s "$work/ref.bin" "$work/low.bin"; then
    pass "lowered probe on ti925t matches the arm926 reference"
else
    fail "lowered probe on ti925t: exit $low_rc, output differs from the reference"
    # One line per snapshot: r0-r12 lr nzcv sp-offset, then the store buffer.
    diff <(od -An -v -tx4 -w128 "$work/ref.bin" | nl) <(od -An -v -tx4 -w128 "$work/low.bin" | nl) |
        head -n 20 >&2 || true
fi

# A second pass over lowered output finds nothing and changes nothing.
"$tool" "$work/low.elf" "$work/low2.elf" >"$work/lower2.txt"
if cmp -s "$work/low.elf" "$work/low2.elf" && grep -q ' veneer bytes used 0 ' "$work/lower2.txt"; then
    pass "lowering is idempotent"
else
    fail "second lowering changed the program: $(cat "$work/lower2.txt")"
fi

# Refusals: each must exit non-zero, say why, and write nothing.
expect_refusal() { # NAME PATTERN ELF [TOOL ARGS...]
    local name=$1 pattern=$2 elf=$3
    shift 3
    rm -f "$work/refused.elf"
    set +e
    "$tool" "$@" "$elf" "$work/refused.elf" >/dev/null 2>"$work/refusal.err"
    local rc=$?
    set -e
    if [[ $rc -ne 0 && ! -e "$work/refused.elf" ]] && grep -q "$pattern" "$work/refusal.err"; then
        pass "refuses $name"
    else
        fail "$name: exit $rc, message: $(head -c 300 "$work/refusal.err")"
    fi
}

link "$work/small.elf" -DARMV4T_VENEER_BYTES=64 "$here/lowering_probe.S" "$src/veneer_area.S"
expect_refusal "a full veneer area" "veneer area full" "$work/small.elf"

cat >"$work/extra.S" <<'EOF'
    .syntax unified
    .arm
    .text
    .global _start
_start:
    mov r0, #0
    swi 0x900001
    .global cas_v6
    .type cas_v6, %function
cas_v6:
    .arch armv6k
    ldrex r0, [r2]
    bx lr
    .arch armv5te
    .section .note.GNU-stack, "", %progbits
EOF
link "$work/ldrex.elf" "$work/extra.S" "$src/veneer_area.S"
expect_refusal "ldrex" "ldrex/strex" "$work/ldrex.elf"
if "$tool" --keep-in cas_v6 "$work/ldrex.elf" "$work/kept.elf" >/dev/null 2>&1 &&
    "$tool" --keep-in cas_v6 --check "$work/kept.elf" >/dev/null &&
    ! "$tool" --check "$work/kept.elf" >/dev/null; then
    pass "--keep-in leaves a named function's ldrex alone, and only there"
else
    fail "--keep-in cas_v6 did not behave"
fi

cat >"$work/thumb.S" <<'EOF'
    .syntax unified
    .text
    .global _start
    .arm
_start:
    swi 0x900001
    .thumb
    .thumb_func
thumb_code:
    bx lr
    .section .note.GNU-stack, "", %progbits
EOF
link "$work/thumb.elf" "$work/thumb.S" "$src/veneer_area.S"
expect_refusal "thumb code" "thumb code region" "$work/thumb.elf"

link "$work/noarea.elf" "$here/lowering_probe.S"
expect_refusal "a program without the veneer area" "no veneer area" "$work/noarea.elf"

if [[ $fails -ne 0 ]]; then
    echo "$fails failure(s); files in $work" >&2
    exit 1
fi
echo "all armv4t_lower tests passed"
