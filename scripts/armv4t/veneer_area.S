@ Space that scripts/armv4t/armv4t_lower.cpp fills with ARMv4T veneers after linking.
@ Every word is an undefined instruction, so a stray jump into unused space faults at once
@ rather than running whatever happens to follow.  The area is emitted as instructions
@ (.inst, not .word) so the assembler marks it `$a`: the lowering tool and its --check scan
@ use the mapping symbols to tell code from data, and must see the veneers as code.
#ifndef ARMV4T_VENEER_BYTES
#define ARMV4T_VENEER_BYTES 65536
#endif

    .syntax unified
    .arch armv4t
    .arm
    @ "R" (retain) keeps --gc-sections from dropping an area nothing refers to yet.
    .section .text.armv4t_veneers, "axR", %progbits
    .balign 8
    .global __armv4t_veneers
    .global __armv4t_veneers_end
    .type __armv4t_veneers, %function
__armv4t_veneers:
    .rept ARMV4T_VENEER_BYTES / 4
    .inst 0xe7f000f0
    .endr
__armv4t_veneers_end:
    .size __armv4t_veneers, __armv4t_veneers_end - __armv4t_veneers
    .section .note.GNU-stack, "", %progbits
