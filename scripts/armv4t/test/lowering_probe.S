@ Freestanding probe for armv4t_lower: runs every instruction form the tool lowers with known
@ operands, and after each one writes a snapshot of r0-r12, lr, the NZCV flags, the SP offset
@ from entry and a 16-word store buffer to stdout (old-ABI write).  The snapshots of the
@ unlowered program on an ARMv5TE core are the reference the lowered program on an ARMv4T
@ core must reproduce byte for byte; no expected value is written down here.
@ Built with -march=armv5te -marm -nostdlib -static, linked with ../veneer_area.S.

    .syntax unified
    .arch armv5te
    .arm

    .macro BEGIN
    bl reset
    ldr lr, =patterns
    ldmia lr, {r0-r12}
    ldr lr, =0x4c4c4c4c
    .endm

    .macro FLAGS f
    msr cpsr_f, #\f
    .endm

    .macro SNAP
    stmdb sp!, {r0-r12, lr}
    mrs r0, cpsr
    bl snap
    .endm

    @ One case: flags, the instruction under test, snapshot.
    .macro T f, insn:vararg
    FLAGS \f
    \insn
    SNAP
    .endm

    .macro POOL
    b 99f
    .ltorg
99:
    .endm

    .text
    .global _start
_start:
    ldr r0, =sp0
    bic sp, sp, #7
    str sp, [r0]

@ ---- CLZ: flag preservation, zero, top bit, Rd == Rm, high registers, conditions
    BEGIN
    ldr r1, =0x00012345
    T 0xf0000000, clz r0, r1
    BEGIN
    mov r2, #0
    T 0x00000000, clz r2, r2
    BEGIN
    mov r4, #0x80000000
    T 0x40000000, clz r3, r4
    BEGIN
    mov r6, #1
    T 0x90000000, clz r5, r6
    BEGIN
    ldr r8, =0x0000ffff
    T 0x40000000, clzeq r7, r8
    BEGIN
    ldr r8, =0x0000ffff
    T 0x00000000, clzeq r7, r8
    BEGIN
    ldr r0, =0x00f00000
    T 0x20000000, clz r12, r0
    BEGIN
    ldr r1, =0x00000300
    T 0x60000000, clz lr, r1
    BEGIN
    ldr lr, =0x00040000
    T 0x80000000, clz r0, lr
    BEGIN
    mov r9, #0xffffffff
    T 0x10000000, clzne r9, r9
    POOL

@ ---- QADD/QSUB/QDADD/QDSUB: plain, saturating both ways, V set on entry, conditions
    BEGIN
    mov r1, #5
    mov r2, #7
    T 0x10000000, qadd r0, r1, r2
    BEGIN
    ldr r1, =0x7ffffff0
    mov r2, #0x100
    T 0x00000000, qadd r0, r1, r2
    BEGIN
    ldr r1, =0x80000010
    ldr r2, =0xffffff00
    T 0xf0000000, qadd r0, r1, r2
    BEGIN
    ldr r2, =0x40000001
    T 0x60000000, qadd r2, r2, r2
    BEGIN
    mov r4, #0x80000000
    mov r5, #1
    T 0x00000000, qsub r3, r4, r5
    BEGIN
    ldr r4, =0x7fffffff
    mov r5, #0xffffffff
    T 0x90000000, qsub r3, r4, r5
    BEGIN
    mov r4, #100
    mov r5, #300
    T 0x40000000, qsub r4, r4, r5
    BEGIN
    mov r7, #1
    mov r8, #0x40000000
    T 0x00000000, qdadd r6, r7, r8
    BEGIN
    mov r7, #0xffffffff
    mov r8, #0xc0000000
    T 0x20000000, qdadd r6, r7, r8
    BEGIN
    mov r7, #3
    ldr r8, =0x12345
    T 0x80000000, qdadd r8, r7, r8
    BEGIN
    mov r7, #0
    mov r8, #0x20000000
    T 0x10000000, qdsub r6, r7, r8
    BEGIN
    mov r7, #0
    mov r8, #0x80000000
    T 0x00000000, qdsub r6, r7, r8
    BEGIN
    ldr r7, =0x80000005
    mov r8, #0x10
    T 0xf0000000, qdsub r12, r7, r8
    BEGIN
    mov r1, #5
    mov r2, #7
    T 0x40000000, qaddne r0, r1, r2
    BEGIN
    mov r1, #5
    mov r2, #7
    T 0x00000000, qaddne r0, r1, r2
    BEGIN
    ldr r1, =0x7ffffff0
    mov r2, #0x100
    T 0x10000000, qaddvs lr, r1, r2
    @ SP as an operand (the veneer has moved SP by then).  The entry SP differs between
    @ the two cores, so only SP-independent values reach the snapshot.
    BEGIN
    mov r1, sp
    FLAGS 0x00000000
    qsub r0, sp, r1
    sub r1, r1, sp
    SNAP
    BEGIN
    rsb r1, sp, #0
    FLAGS 0x60000000
    qadd r0, r1, sp
    add r1, r1, sp
    SNAP
    POOL

@ ---- SMULxy/SMLAxy/SMULWy/SMLAWy/SMLALxy: all halves, signs, overlaps, carry, conditions
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0xf0000000, smulbb r0, r1, r2
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x00000000, smulbt r0, r1, r2
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x60000000, smultb r0, r1, r2
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x90000000, smultt r0, r1, r2
    BEGIN
    ldr r1, =0x80008000
    T 0x00000000, smultt r1, r1, r1
    BEGIN
    ldr r4, =0x1234fedc
    ldr r5, =0xff9c0064
    ldr r6, =0x7fffff00
    T 0x40000000, smlabb r3, r4, r5, r6
    BEGIN
    ldr r4, =0x1234fedc
    ldr r5, =0xff9c0064
    ldr r6, =0x7fffff00
    T 0x10000000, smlatt r3, r4, r5, r6
    BEGIN
    ldr r4, =0x1234fedc
    ldr r5, =0xff9c0064
    T 0x20000000, smlabt r5, r4, r5, r5
    BEGIN
    ldr r4, =0x1234fedc
    ldr r5, =0xff9c0064
    T 0x80000000, smlatb r4, r4, r5, r4
    BEGIN
    ldr r8, =0x87654321
    ldr r9, =0x7fff8001
    T 0x00000000, smulwb r7, r8, r9
    BEGIN
    ldr r8, =0x87654321
    ldr r9, =0x7fff8001
    T 0xf0000000, smulwt r7, r8, r9
    BEGIN
    ldr r8, =0x00012345
    ldr r9, =0xfffe0003
    T 0x40000000, smulwt r9, r8, r9
    BEGIN
    ldr r11, =0x87654321
    ldr r12, =0x7fff8001
    ldr r0, =0x11111111
    T 0x00000000, smlawb r10, r11, r12, r0
    BEGIN
    ldr r11, =0x87654321
    ldr r12, =0x7fff8001
    ldr r0, =0x11111111
    T 0x90000000, smlawt r0, r11, r12, r0
    BEGIN
    ldr r0, =0xfffffff0
    ldr r1, =0x00000000
    ldr r2, =0x00007fff
    ldr r3, =0x7fff0000
    T 0x00000000, smlalbt r0, r1, r2, r3
    BEGIN
    ldr r0, =0x00000010
    ldr r1, =0x00000001
    ldr r2, =0x00008000
    ldr r3, =0x00007fff
    T 0x60000000, smlalbb r0, r1, r2, r3
    BEGIN
    ldr r4, =0x80001234
    ldr r5, =0x7fff5678
    T 0x10000000, smlaltt r4, r5, r4, r5
    BEGIN
    ldr r4, =0x80001234
    ldr r5, =0x7fff5678
    T 0x00000000, smlaltb r5, r4, r5, r4
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x10000000, smulbbge r0, r1, r2
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x90000000, smulbbge r0, r1, r2
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x00000000, smlalbblt r0, lr, r1, r2
    BEGIN
    ldr r1, =0x0003fffe
    ldr r2, =0x80000005
    T 0x80000000, smlalbblt r0, lr, r1, r2
    POOL

@ ---- BLX register: ordinary, conditional both ways, via r12, via LR itself
    BEGIN
    ldr r3, =callee
    T 0xf0000000, blx r3
    BEGIN
    ldr r3, =callee
    T 0x40000000, blxne r3
    BEGIN
    ldr r3, =callee
    T 0x00000000, blxne r3
    BEGIN
    ldr r12, =callee
    T 0x60000000, blx r12
    BEGIN
    ldr lr, =callee
    T 0x90000000, blx lr
    BEGIN
    ldr lr, =callee
    T 0x00000000, blxeq lr
    BEGIN
    ldr lr, =callee
    T 0x40000000, blxeq lr
    POOL

@ ---- LDRD: every addressing mode, base == destination, SP and PC bases, conditions
    BEGIN
    ldr r2, =mem + 256
    T 0xf0000000, ldrd r0, r1, [r2]
    BEGIN
    ldr r2, =mem + 256
    T 0x00000000, ldrd r0, r1, [r2, #8]
    BEGIN
    ldr r2, =mem + 256
    T 0x60000000, ldrd r0, r1, [r2, #-8]
    BEGIN
    ldr r2, =mem + 256
    T 0x00000000, ldrd r6, r7, [r2, #248]
    BEGIN
    ldr r2, =mem + 256
    T 0x90000000, ldrd r6, r7, [r2, #-248]
    BEGIN
    ldr r2, =mem + 256
    T 0x00000000, ldrd r0, r1, [r2, #8]!
    BEGIN
    ldr r2, =mem + 256
    T 0x40000000, ldrd r0, r1, [r2, #-16]!
    BEGIN
    ldr r2, =mem + 256
    T 0x20000000, ldrd r0, r1, [r2], #8
    BEGIN
    ldr r2, =mem + 256
    T 0x10000000, ldrd r0, r1, [r2], #-16
    BEGIN
    ldr r2, =mem + 256
    mov r3, #24
    T 0x00000000, ldrd r0, r1, [r2, r3]
    BEGIN
    ldr r2, =mem + 256
    mov r3, #24
    T 0xf0000000, ldrd r0, r1, [r2, -r3]
    BEGIN
    ldr r2, =mem + 256
    mov r3, #40
    T 0x00000000, ldrd r0, r1, [r2, r3]!
    BEGIN
    ldr r2, =mem + 256
    mov r3, #40
    T 0x80000000, ldrd r0, r1, [r2, -r3]!
    BEGIN
    ldr r2, =mem + 256
    mov r3, #56
    T 0x00000000, ldrd r0, r1, [r2], r3
    BEGIN
    ldr r2, =mem + 256
    mov r3, #56
    T 0x40000000, ldrd r0, r1, [r2], -r3
    BEGIN
    ldr r2, =mem + 256
    T 0x00000000, ldrd r2, r3, [r2, #16]
    BEGIN
    ldr r3, =mem + 256
    T 0x20000000, ldrd r2, r3, [r3, #-16]
    BEGIN
    ldr r4, =mem + 256
    mov r6, #32
    T 0x00000000, ldrd r4, r5, [r4, r6]
    BEGIN
    ldr r5, =mem + 256
    mov r6, #32
    T 0x10000000, ldrd r4, r5, [r5, -r6]
    BEGIN
    ldr lr, =mem + 256
    T 0x00000000, ldrd r10, r11, [lr, #-24]
    BEGIN
    ldr r12, =mem + 256
    T 0x00000000, ldrd r8, r9, [r12]
    BEGIN
    ldr r2, =mem + 256
    T 0x40000000, ldrdeq r0, r1, [r2, #8]!
    BEGIN
    ldr r2, =mem + 256
    T 0x00000000, ldrdeq r0, r1, [r2, #8]!
    BEGIN
    ldr r2, =mem + 256
    mov r3, #8
    T 0x00000000, ldrdne r0, r1, [r2], -r3
    BEGIN
    ldr r2, =mem + 256
    mov r3, #8
    T 0x40000000, ldrdne r0, r1, [r2], -r3
    POOL
    @ SP as the base: the pushed words are known, so loads above SP are deterministic.
    BEGIN
    ldr r0, =0x51525354
    ldr r1, =0x61626364
    ldr r2, =0x71727374
    ldr r3, =0x81828384
    stmdb sp!, {r0-r3}
    T 0xf0000000, ldrd r6, r7, [sp]
    BEGIN
    ldr r0, =0x51525354
    ldr r1, =0x61626364
    ldr r2, =0x71727374
    ldr r3, =0x81828384
    stmdb sp!, {r0-r3}
    T 0x00000000, ldrd r6, r7, [sp, #8]
    BEGIN
    ldr r0, =0x51525354
    ldr r1, =0x61626364
    ldr r2, =0x71727374
    ldr r3, =0x81828384
    stmdb sp!, {r0-r3}
    T 0x60000000, ldrd r6, r7, [sp, #8]!
    BEGIN
    ldr r0, =0x51525354
    ldr r1, =0x61626364
    ldr r2, =0x71727374
    ldr r3, =0x81828384
    stmdb sp!, {r0-r3}
    T 0x00000000, ldrd r0, r1, [sp], #8
    BEGIN
    ldr r0, =0x51525354
    ldr r1, =0x61626364
    ldr r2, =0x71727374
    ldr r3, =0x81828384
    stmdb sp!, {r0-r3}
    mov r8, #8
    T 0x90000000, ldrd r10, r11, [sp, r8]
    BEGIN
    ldr r0, =0x51525354
    ldr r1, =0x61626364
    ldr r2, =0x71727374
    ldr r3, =0x81828384
    stmdb sp!, {r0-r3}
    add sp, sp, #16
    mov r8, #16
    T 0x00000000, ldrd r10, r11, [sp, -r8]
    POOL
    @ PC-relative: the base reads as the instruction's own address + 8; literals on both sides.
    b 1f
    .balign 8
lit_before:
    .word 0xc1c2c3c4, 0xd1d2d3d4
1:
    BEGIN
    T 0xf0000000, ldrd r4, r5, lit_before
    BEGIN
    T 0x00000000, ldrd r4, r5, lit_after
    BEGIN
    T 0x40000000, ldrdeq r6, r7, lit_after
    BEGIN
    T 0x00000000, ldrdeq r6, r7, lit_after
    BEGIN
    ldr r3, =lit_after
    ldr r4, =pc_reg_ldrd + 8
    sub r3, r3, r4
    FLAGS 0x20000000
pc_reg_ldrd:
    ldrd r0, r1, [pc, r3]
    SNAP
    b 1f
    .balign 8
lit_after:
    .word 0xa1a2a3a4, 0xb1b2b3b4
    @ Literal data shaped like ARMv5 instructions (clz, ldrd, blx r3): must stay untouched.
trap_words:
    .word 0xe16f0f11, 0xe1c200d0, 0xe12fff33
1:
    BEGIN
    ldr r3, =trap_words
    ldmia r3, {r0-r2}
    SNAP
    POOL

@ ---- STRD: every addressing mode, base among the sources, SP base, conditions
    BEGIN
    ldr r2, =sbuf + 32
    T 0xf0000000, strd r0, r1, [r2]
    BEGIN
    ldr r2, =sbuf + 32
    T 0x00000000, strd r0, r1, [r2, #8]
    BEGIN
    ldr r2, =sbuf + 32
    T 0x60000000, strd r0, r1, [r2, #-8]
    BEGIN
    ldr r2, =sbuf + 32
    T 0x00000000, strd r4, r5, [r2, #8]!
    BEGIN
    ldr r2, =sbuf + 32
    T 0x90000000, strd r4, r5, [r2, #-16]!
    BEGIN
    ldr r2, =sbuf + 32
    T 0x00000000, strd r6, r7, [r2], #8
    BEGIN
    ldr r2, =sbuf + 32
    T 0x20000000, strd r6, r7, [r2], #-24
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #16
    T 0x00000000, strd r0, r1, [r2, r3]
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #16
    T 0x40000000, strd r0, r1, [r2, -r3]
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #8
    T 0x00000000, strd r8, r9, [r2, r3]!
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #8
    T 0x10000000, strd r8, r9, [r2, -r3]!
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #24
    T 0x00000000, strd r10, r11, [r2], r3
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #24
    T 0xf0000000, strd r10, r11, [r2], -r3
    BEGIN
    ldr r2, =sbuf + 32
    T 0x00000000, strd r2, r3, [r2, #8]
    BEGIN
    ldr r3, =sbuf + 32
    T 0x80000000, strd r2, r3, [r3, #-8]
    BEGIN
    ldr r2, =sbuf + 32
    mov r6, #8
    T 0x00000000, strd r2, r3, [r2, r6]
    BEGIN
    ldr r2, =sbuf + 32
    mov r4, #8
    T 0x40000000, strd r4, r5, [r2, r4]
    BEGIN
    ldr r2, =sbuf + 32
    mov r5, #16
    T 0x00000000, strd r4, r5, [r2, -r5]
    BEGIN
    ldr lr, =sbuf + 32
    T 0x60000000, strd r0, r1, [lr, #16]
    BEGIN
    ldr r2, =sbuf + 32
    T 0x40000000, strdeq r0, r1, [r2, #8]!
    BEGIN
    ldr r2, =sbuf + 32
    T 0x00000000, strdeq r0, r1, [r2, #8]!
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #8
    T 0x00000000, strdne r0, r1, [r2], r3
    BEGIN
    ldr r2, =sbuf + 32
    mov r3, #8
    T 0x40000000, strdne r0, r1, [r2], r3
    POOL
    @ SP as the base; stored words are read back with plain loads before the snapshot.
    BEGIN
    T 0xf0000000, strd r4, r5, [sp, #-8]!
    ldmia sp, {r8, r9}
    SNAP
    BEGIN
    sub sp, sp, #16
    FLAGS 0x00000000
    strd r4, r5, [sp, #8]
    ldmia sp, {r8-r11}
    SNAP
    BEGIN
    sub sp, sp, #16
    mov r6, #8
    FLAGS 0x60000000
    strd r0, r1, [sp, r6]
    ldmia sp, {r8-r11}
    SNAP
    BEGIN
    sub sp, sp, #16
    mov r6, #8
    FLAGS 0x00000000
    strd r0, r1, [sp], r6
    ldmdb sp, {r8-r9}
    SNAP
    POOL

@ ---- PLD: a hint, which must not change anything
    BEGIN
    ldr r2, =mem
    mov r3, #64
    FLAGS 0x90000000
    pld [r2]
    pld [r2, #-4]
    pld [r2, r3]
    pld [r2, -r3, lsl #2]
    SNAP

    @ Report: the snapshots, then exit 0.
    ldr r1, =outbuf
    ldr r2, =outp
    ldr r2, [r2]
    sub r2, r2, r1
    mov r0, #1
    swi 0x900004
    cmp r0, r2
    movne r0, #3
    moveq r0, #0
    swi 0x900001

@ Restores SP to its entry value and the store buffer to its initial contents.
reset:
    ldr r0, =sp0
    ldr sp, [r0]
    ldr r0, =sbuf_init
    ldr r1, =sbuf
    mov r2, #64
1:  subs r2, r2, #4
    ldr r3, [r0, r2]
    str r3, [r1, r2]
    bne 1b
    bx lr

@ Entered with r0 = CPSR and the case's r0-r12, lr on the stack.
snap:
    ldr r1, =outp
    ldr r2, [r1]
    mov r3, #0
1:  ldr r4, [sp, r3, lsl #2]
    str r4, [r2], #4
    add r3, r3, #1
    cmp r3, #14
    blo 1b
    @ Only NZCV: the ARMv4T lowering cannot model the sticky Q flag.
    and r0, r0, #0xf0000000
    str r0, [r2], #4
    ldr r3, =sp0
    ldr r3, [r3]
    add r4, sp, #56
    sub r4, r4, r3
    str r4, [r2], #4
    ldr r3, =sbuf
    mov r4, #0
2:  ldr r5, [r3, r4]
    str r5, [r2], #4
    add r4, r4, #4
    cmp r4, #64
    blo 2b
    str r2, [r1]
    add sp, sp, #56
    bx lr

@ Called through BLX: records the return address it was given and changes r0.
callee:
    mov r11, lr
    add r0, r0, #1
    bx lr

    .ltorg

    .data
    .balign 8
patterns:
    .word 0x01234567, 0x89abcdef, 0x13579bdf, 0x2468ace0, 0x0f1e2d3c, 0x4b5a6978
    .word 0x8796a5b4, 0xc3d2e1f0, 0x10293847, 0x5665748f, 0x9aabbccd, 0xdeeff001
    .word 0x7c7c7c7c
sbuf_init:
    .set i, 0
    .rept 16
    .word 0x5b000000 + i * 0x01010101
    .set i, i + 1
    .endr
    .balign 8
mem:
    .set i, 0
    .rept 128
    .word 0x6d000000 + i * 0x00010203
    .set i, i + 1
    .endr
outp:
    .word outbuf

    .bss
    .balign 8
sp0:
    .space 4
    .balign 8
sbuf:
    .space 64
outbuf:
    .space 65536

    .section .note.GNU-stack, "", %progbits
