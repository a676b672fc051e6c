@ What the F100/F200 scan must refuse (tests/handheld/armv4t-scan.sh): instructions an ARMv5TE
@ has and an ARMv4T lacks, between ones both have, and an EABI system call beside an old-ABI one.
  .arm
  .globl armv5_control
armv5_control:
  clz r0, r1
  blx r2
  ldrd r0, r1, [r2]
  smulbb r0, r1, r2
  umull r0, r1, r2, r3
  swi 0x900001
  svc 0
  bx lr
