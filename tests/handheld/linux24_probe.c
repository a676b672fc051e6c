/* Asks the kernel it runs on, the way a program for the original GP2X (Linux 2.4.26, old ARM
 * ABI) does, for calls that kernel had and calls that came later, and prints one line per check:
 * its name and "ok", "wrong" or the errno it failed with. Under `qemu-arm -r 2.4.26` (our
 * patched emulator) the later calls must fail with ENOSYS; tests/handheld/linux24-check.sh reads
 * the lines. With an argument it does one thing a 2.4 kernel refuses, so that the emulator must
 * end it with a signal:
 *   eabi         an EABI call (`swi 0`, number in r7)             SIGILL under 2.4
 *   thumb        the same from Thumb code                         SIGILL under 2.4
 *   helper-call  a call into the kernel helpers (cmpxchg)         SIGSEGV under 2.4
 *   helper-read  a read of the helper page's version word         SIGSEGV under 2.4
 * On a kernel that allows them, each prints its result and exits 0.
 * No C library: a C library would make calls of its own (and EABI ones), and the point is to
 * see what each single old-ABI call does. Built with Debian's arm-linux-gnueabi-gcc
 * -march=armv4t -marm -nostdlib -static -ffreestanding. */

enum {
    NR_exit = 1,
    NR_write = 4,
    NR_open = 5,
    NR_close = 6,
    NR_unlink = 10,
    NR_getpid = 20,
    NR_munmap = 91,
    NR_syscall = 113,
    NR_pread64 = 180,
    NR_mmap2 = 192,
    NR_stat64 = 195,
    NR_gettid = 224,
    NR_tkill = 238,
    NR_sendfile64 = 239,
    NR_futex = 240,
    NR_set_tid_address = 256,
    NR_clock_gettime = 263,
    NR_openat = 322,
    /* The old ABI's call numbers are the `swi` immediate, on top of this base. */
    OLD_ABI_BASE = 0x900000,
    NR_ARM_set_tls = 0xf0005,
    NR_ARM_get_tls = 0xf0006,
};

enum {
    ENOSYS = 38,
    PAGE = 4096,
    O_RDONLY = 0,
    O_RDWR = 2,
    O_CREAT = 0100,
    O_EXCL = 0200,
    AT_FDCWD = -100,
    PROT_READ = 1,
    MAP_PRIVATE = 2,
    FUTEX_WAKE = 1,
    CLOCK_MONOTONIC = 1,
    S_IFMT = 0170000,
    S_IFREG = 0100000,
};

/* An old-ABI call: the number is the `swi` immediate and the arguments are in r0 to r5. The
 * arguments are worked out before any register is loaded, since working one out may call a
 * function, which would overwrite r0 to r3. */
#define OLD_ABI_CALL(nr, a0, a1, a2, a3, a4, a5)                                                   \
    ({                                                                                             \
        long v0 = (long)(a0), v1 = (long)(a1), v2 = (long)(a2);                                    \
        long v3 = (long)(a3), v4 = (long)(a4), v5 = (long)(a5);                                    \
        register long r0 __asm__("r0") = v0;                                                       \
        register long r1 __asm__("r1") = v1;                                                       \
        register long r2 __asm__("r2") = v2;                                                       \
        register long r3 __asm__("r3") = v3;                                                       \
        register long r4 __asm__("r4") = v4;                                                       \
        register long r5 __asm__("r5") = v5;                                                       \
        __asm__ volatile("swi %[number]"                                                           \
                         : "+r"(r0)                                                                \
                         : [number] "i"(OLD_ABI_BASE + (nr)), "r"(r1), "r"(r2), "r"(r3), "r"(r4),  \
                           "r"(r5)                                                                 \
                         : "memory");                                                              \
        r0;                                                                                        \
    })
#define CALL0(nr) OLD_ABI_CALL(nr, 0, 0, 0, 0, 0, 0)
#define CALL1(nr, a0) OLD_ABI_CALL(nr, a0, 0, 0, 0, 0, 0)
#define CALL2(nr, a0, a1) OLD_ABI_CALL(nr, a0, a1, 0, 0, 0, 0)
#define CALL3(nr, a0, a1, a2) OLD_ABI_CALL(nr, a0, a1, a2, 0, 0, 0)
#define CALL4(nr, a0, a1, a2, a3) OLD_ABI_CALL(nr, a0, a1, a2, a3, 0, 0)

/* A call through sys_syscall (`swi 0x900071`): r0 names the call, its arguments are in r1 to
 * r6, so a six-argument call needs r6. */
static long indirect_call(long nr, long a0, long a1, long a2, long a3, long a4, long a5) {
    register long r0 __asm__("r0") = OLD_ABI_BASE | nr;
    register long r1 __asm__("r1") = a0;
    register long r2 __asm__("r2") = a1;
    register long r3 __asm__("r3") = a2;
    register long r4 __asm__("r4") = a3;
    register long r5 __asm__("r5") = a4;
    register long r6 __asm__("r6") = a5;

    __asm__ volatile("swi %[number]"
                     : "+r"(r0)
                     : [number] "i"(OLD_ABI_BASE + NR_syscall), "r"(r1), "r"(r2), "r"(r3), "r"(r4),
                       "r"(r5), "r"(r6)
                     : "memory");
    return r0;
}

__asm__(".text\n"
        ".global _start\n"
        "_start:\n"
        "\tldr r0, [sp]\n"
        "\tadd r1, sp, #4\n"
        "\tbl probe_main\n"
        "\tswi 0x900001\n");

static unsigned long length_of(const char *text) {
    unsigned long length = 0;

    while (text[length])
        length++;
    return length;
}

static void print(const char *text) {
    CALL3(NR_write, 1, text, length_of(text));
}

/* Writes `number` in decimal at `out` (up to 10 digits and a NUL), without the division a
 * freestanding ARMv4 build has no helper for; returns the end. */
static char *format_number(char *out, unsigned long number) {
    static const unsigned long powers[] = {1000000000, 100000000, 10000000, 1000000, 100000,
                                           10000,      1000,      100,      10,      1};
    int length = 0;
    unsigned int i;

    for (i = 0; i < sizeof powers / sizeof powers[0]; i++) {
        char digit = '0';

        while (number >= powers[i]) {
            number -= powers[i];
            digit++;
        }
        if (digit != '0' || length > 0 || i + 1 == sizeof powers / sizeof powers[0])
            out[length++] = digit;
    }
    out[length] = '\0';
    return out + length;
}

static void print_number(unsigned long number) {
    char digits[11];

    format_number(digits, number);
    print(digits);
}

static const char *errno_name(long error) {
    switch (error) {
    case 1:
        return "EPERM";
    case 2:
        return "ENOENT";
    case 3:
        return "ESRCH";
    case 9:
        return "EBADF";
    case 11:
        return "EAGAIN";
    case 14:
        return "EFAULT";
    case 22:
        return "EINVAL";
    case ENOSYS:
        return "ENOSYS";
    default:
        return 0;
    }
}

/* True when a call's result is an error (-4095 to -1), as the kernel returns them. */
static int failed(long result) {
    return (unsigned long)result >= (unsigned long)-4095;
}

/* "name ok" when the call succeeded and `right` holds, "name wrong" when it succeeded with a
 * wrong result, "name ERRNO" when it failed. */
static void report(const char *name, long result, int right) {
    const char *error;

    print(name);
    print(" ");
    if (!failed(result)) {
        print(right ? "ok\n" : "wrong\n");
        return;
    }
    error = errno_name(-result);
    if (error) {
        print(error);
    } else {
        print("errno-");
        print_number(-result);
    }
    print("\n");
}

static unsigned char file_page[PAGE];
static unsigned char stat_buffer[128];
static char path[40] = "/tmp/linux24_probe.";
static int futex_word;
static int tid_word;
static long time_buffer[2];
static char pread_buffer[2];

static unsigned long little_endian_at(const unsigned char *bytes, int offset, int size) {
    unsigned long value = 0;

    while (size-- > 0)
        value = value << 8 | bytes[offset + size];
    return value;
}

/* The old ABI's struct stat64 is 96 bytes with st_size at offset 44 (st_mode at 16); the EABI
 * one is 104 with st_size at 48. Bytes after 96 must stay as they were. */
static int old_stat64_layout(unsigned long file_size) {
    int i;

    if ((little_endian_at(stat_buffer, 16, 4) & S_IFMT) != S_IFREG)
        return 0;
    if (little_endian_at(stat_buffer, 44, 4) != file_size || little_endian_at(stat_buffer, 48, 4))
        return 0;
    for (i = 96; i < (int)sizeof stat_buffer; i++) {
        if (stat_buffer[i] != 0xee)
            return 0;
    }
    return 1;
}

/* A file of one page of 'a' and one of 'b', to see which offset a read or a mapping used. */
static long make_file(void) {
    long fd;
    int i;

    format_number(path + length_of(path), CALL0(NR_getpid));
    fd = CALL3(NR_open, path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (failed(fd))
        return fd;
    for (i = 0; i < PAGE; i++)
        file_page[i] = 'a';
    CALL3(NR_write, fd, file_page, PAGE);
    for (i = 0; i < PAGE; i++)
        file_page[i] = 'b';
    CALL3(NR_write, fd, file_page, PAGE);
    return fd;
}

static void check_file_calls(void) {
    long fd = make_file(), result;
    int i;

    if (failed(fd)) {
        report("temporary_file", fd, 1);
        return;
    }
    for (i = 0; i < (int)sizeof stat_buffer; i++)
        stat_buffer[i] = 0xee;
    result = indirect_call(NR_stat64, (long)path, (long)stat_buffer, 0, 0, 0, 0);
    report("stat64_layout", result, old_stat64_layout(2 * PAGE));
    CALL1(NR_unlink, path);

    /* The offset 4095 is a register pair right after the count: with the EABI's padding the
     * call would read it from r5 and r6 (the 0x55 guard) instead. */
    result = indirect_call(NR_pread64, fd, (long)pread_buffer, 2, PAGE - 1, 0, 0x55);
    report("pread64_offset", result,
           result == 2 && pread_buffer[0] == 'a' && pread_buffer[1] == 'b');

    /* mmap2's offset, in pages, is the sixth argument: through sys_syscall it is r6. */
    result = indirect_call(NR_mmap2, 0, PAGE, PROT_READ, MAP_PRIVATE, fd, 1);
    report("mmap2_offset", result,
           !failed(result) && ((const char *)result)[0] == 'b' &&
               ((const char *)result)[PAGE - 1] == 'b');
    if (!failed(result))
        CALL2(NR_munmap, result, PAGE);
    CALL1(NR_close, fd);
}

static void check_calls(void) {
    long pid, result;

    result = CALL3(NR_write, 1, "write ok\n", 9);
    if (result != 9)
        report("write", result, 0);

    pid = CALL0(NR_getpid);
    report("getpid", pid, pid > 0);
    result = CALL0(NR_gettid);
    report("gettid", result, result == pid);
    /* tkill is the last call 2.4's table wired; signal 0 only checks that the thread exists. */
    report("tkill", CALL2(NR_tkill, pid, 0), 1);

    check_file_calls();

    /* Calls 2.4 on ARM did not have. */
    report("sendfile64", CALL4(NR_sendfile64, -1, -1, 0, 0), 1);
    report("futex", CALL3(NR_futex, &futex_word, FUTEX_WAKE, 1), 1);
    report("futex_indirect", indirect_call(NR_futex, (long)&futex_word, FUTEX_WAKE, 1, 0, 0, 0), 1);
    result = CALL1(NR_set_tid_address, &tid_word);
    report("set_tid_address", result, result == pid);
    report("clock_gettime", CALL2(NR_clock_gettime, CLOCK_MONOTONIC, time_buffer), 1);
    result = CALL3(NR_openat, AT_FDCWD, "/", O_RDONLY);
    report("openat", result, 1);
    if (!failed(result))
        CALL1(NR_close, result);
    report("set_tls", OLD_ABI_CALL(NR_ARM_set_tls, 0x7e57, 0, 0, 0, 0, 0), 1);
    result = OLD_ABI_CALL(NR_ARM_get_tls, 0, 0, 0, 0, 0, 0);
    report("get_tls", result, result == 0x7e57);
}

/* getpid as an EABI call: `swi 0` with the number in r7. */
static long eabi_getpid(void) {
    register long r0 __asm__("r0");
    register long r7 __asm__("r7") = NR_getpid;

    __asm__ volatile("swi 0" : "=r"(r0) : "r"(r7) : "memory");
    return r0;
}

/* The same from Thumb code, entered and left with bx. */
static long thumb_getpid(void) {
    register long r0 __asm__("r0");
    register long r7 __asm__("r7") = NR_getpid;

    __asm__ volatile("adr r1, 1f + 1\n"
                     "\tbx r1\n"
                     "\t.thumb\n"
                     "1:\tswi 0\n"
                     "\tadr r1, 2f\n"
                     "\tbx r1\n"
                     "\t.align 2\n"
                     "\t.arm\n"
                     "2:\n"
                     : "=r"(r0)
                     : "r"(r7)
                     : "r1", "memory", "cc");
    return r0;
}

typedef int kuser_cmpxchg_fn(int old_value, int new_value, volatile int *pointer);
#define KUSER_CMPXCHG ((kuser_cmpxchg_fn *)0xffff0fc0)
#define KUSER_HELPER_VERSION (*(volatile const int *)0xffff0ffc)

static int streq(const char *a, const char *b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

int probe_main(int argc, char **argv) {
    static volatile int word = 1;
    long result;

    if (argc < 2) {
        check_calls();
    } else if (streq(argv[1], "eabi")) {
        result = eabi_getpid();
        report("eabi_getpid", result, result == CALL0(NR_getpid));
    } else if (streq(argv[1], "thumb")) {
        result = thumb_getpid();
        report("thumb_getpid", result, result == CALL0(NR_getpid));
    } else if (streq(argv[1], "helper-call")) {
        result = KUSER_CMPXCHG(1, 2, &word);
        report("helper_cmpxchg", 0, result == 0 && word == 2);
    } else if (streq(argv[1], "helper-read")) {
        /* Read first: a fault must leave no line behind. */
        result = KUSER_HELPER_VERSION;
        print("helper_version ");
        print_number(result);
        print("\n");
    } else {
        print("usage: linux24_probe [eabi|thumb|helper-call|helper-read]\n");
        return 2;
    }
    return 0;
}
