/* Calls what an ARM program takes from gcc's runtime (libgcc) rather than from the processor:
 * integer division (32- and 64-bit), soft-float arithmetic and a __sync compare-and-swap. The
 * operands come from the command line so that the compiler cannot work them out beforehand.
 * Prints "libgcc ok" and exits 0 when every answer is right.
 * Linked with the sysroot's ARMv4T libgcc it must run on an ARMv4T core under Linux 2.4; linked
 * with Debian's (ARMv5TE code, whose __sync functions call the kernel helper page 2.4 lacks) it
 * must not: the negative control of tests/handheld/old-console-check.sh. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    int a = argc > 1 ? atoi(argv[1]) : 1000003, b = argc > 2 ? atoi(argv[2]) : 97;
    long long wide = (long long)a * 1000003LL;
    double x = a, y = b;
    int word = a, failures = 0;

    failures += a / b != 10309 || a % b != 30;
    failures += wide / b != 10309340206LL || wide % b != 27;
    failures += (int)(x / y * 1000.0) != 10309309 || (float)x * (float)y < 97000000.0f;
    failures += __sync_val_compare_and_swap(&word, a, b) != a || word != b;
    failures += __sync_fetch_and_add(&word, 1) != b || word != b + 1;
    puts(failures ? "libgcc wrong" : "libgcc ok");
    return failures != 0;
}
