/* Asks the kernel it runs on for calls Linux 2.6.24 on ARM had and calls that came later,
 * each directly by its ARM EABI number, and prints one line per call: its name and "ok" or
 * the errno it failed with. Under `qemu-arm -r 2.6.24` (our patched emulator) the later ones
 * must fail with ENOSYS and the older ones must not; tests/handheld/emulated-kernel-check.sh
 * reads the lines. The first line is the kernel helper page's version number.
 * Built static for ARM with musl or glibc; it needs nothing but syscall(). */
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

enum {
    NR_getpid = 20,
    NR_futex = 240,
    NR_timerfd_create = 350,
    NR_fallocate = 352,
    NR_timerfd_settime = 353,
    NR_pipe2 = 359,
    NR_getrandom = 384,
    NR_ARM_set_tls = 0xf0005,
    NR_ARM_get_tls = 0xf0006,
};

enum {
    FUTEX_WAIT = 0,
    FUTEX_WAKE = 1,
    FUTEX_WAIT_BITSET = 9,
    FUTEX_WAKE_BITSET = 10,
    FUTEX_PRIVATE_FLAG = 128,
    FUTEX_CLOCK_REALTIME = 256,
};

/* The ARM kernel helpers (kernel_user_helpers): version word and get_tls. */
#define KUSER_HELPER_VERSION (*(volatile const int *)0xffff0ffc)
typedef void *kuser_get_tls_fn(void);
#define KUSER_GET_TLS ((kuser_get_tls_fn *)0xffff0fe0)

/* Holds 1 while every wait below expects 0, so waits return at once with EAGAIN. */
static int futex_word = 1;
static unsigned char random_bytes[16];
static int pipe_fds[2];

static const char *errno_name(int error) {
    switch (error) {
    case ENOSYS:
        return "ENOSYS";
    case EBADF:
        return "EBADF";
    case EINVAL:
        return "EINVAL";
    case EAGAIN:
        return "EAGAIN";
    case EFAULT:
        return "EFAULT";
    case EPERM:
        return "EPERM";
    case ETIMEDOUT:
        return "ETIMEDOUT";
    default:
        return NULL;
    }
}

static void report(const char *name, long result) {
    const char *error;

    if (result != -1) {
        printf("%s ok\n", name);
        return;
    }
    error = errno_name(errno);
    if (error)
        printf("%s %s\n", name, error);
    else
        printf("%s errno-%d\n", name, errno);
}

int main(void) {
    void *tls = KUSER_GET_TLS();

    printf("kuser_helper_version %d\n", KUSER_HELPER_VERSION);
    /* Calls Linux 2.6.24 had. */
    report("getpid", syscall(NR_getpid));
    report("set_tls", syscall(NR_ARM_set_tls, tls));
    report("fallocate", syscall(NR_fallocate, -1, 0, 0L, 0L, 0L, 0L));
    report("futex_wait", syscall(NR_futex, &futex_word, FUTEX_WAIT, 0, NULL, NULL, 0));
    report("futex_wait_private",
           syscall(NR_futex, &futex_word, FUTEX_WAIT | FUTEX_PRIVATE_FLAG, 0, NULL, NULL, 0));
    report("futex_wake", syscall(NR_futex, &futex_word, FUTEX_WAKE, 1, NULL, NULL, 0));
    /* Calls that came later. */
    report("timerfd_create", syscall(NR_timerfd_create, 1, 0));
    report("timerfd_settime", syscall(NR_timerfd_settime, -1, 0, NULL, NULL));
    report("pipe2", syscall(NR_pipe2, pipe_fds, 0));
    report("getrandom", syscall(NR_getrandom, random_bytes, sizeof random_bytes, 0));
    report("get_tls", syscall(NR_ARM_get_tls));
    report("futex_wait_bitset", syscall(NR_futex, &futex_word,
                                        FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0, NULL, NULL, -1));
    report("futex_wake_bitset", syscall(NR_futex, &futex_word,
                                        FUTEX_WAKE_BITSET | FUTEX_PRIVATE_FLAG, 1, NULL, NULL, -1));
    report("futex_wait_clock_realtime",
           syscall(NR_futex, &futex_word,
                   FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME, 0, NULL, NULL,
                   -1));
    return 0;
}
