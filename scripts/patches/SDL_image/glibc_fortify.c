/* The three entry points of glibc's _FORTIFY_SOURCE that Debian's prebuilt libSDL_image.a
 * calls and musl does not have. Each does the plain call's work; __sprintf_chk keeps the
 * check it stands for (the buffer size the compiler knew), stopping the program on overflow
 * as glibc does. Linked into the archive itself, so programs need no extra library. */
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

int __fprintf_chk(FILE *stream, int flag, const char *format, ...);
int __sprintf_chk(char *s, int flag, size_t size, const char *format, ...);
void __longjmp_chk(jmp_buf env, int value);

int __fprintf_chk(FILE *stream, int flag, const char *format, ...) {
    va_list args;
    int written;
    (void)flag;
    va_start(args, format);
    written = vfprintf(stream, format, args);
    va_end(args);
    return written;
}

int __sprintf_chk(char *s, int flag, size_t size, const char *format, ...) {
    va_list args;
    int written;
    (void)flag;
    va_start(args, format);
    written = vsnprintf(s, size, format, args);
    va_end(args);
    if (written >= 0 && (size_t)written >= size)
        abort();
    return written;
}

void __longjmp_chk(jmp_buf env, int value) {
    longjmp(env, value);
}
