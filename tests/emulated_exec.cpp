// Death tests start the test program again with execv. In a cross build run here under an
// emulator, the kernel cannot start that ARM program itself (no binfmt_misc handler: execv
// fails with ENOEXEC), so the wrap starts it through the same emulator the test runs under.
// On an ARM machine the first execv succeeds and the wrap changes nothing. Linked into the
// cross build's test programs with -Wl,--wrap=execv (tests/cross.cmake).
#include "emulator_command.h" // THUMPA_EMULATOR_ARGV: the emulator and its options

#include <cerrno>
#include <cstddef>
#include <unistd.h>

extern "C" {
int __real_execv(const char *path, char *const argv[]);

// Called in a freshly cloned child: no allocation, only system calls.
int __wrap_execv(const char *path, char *const argv[]) {
    __real_execv(path, argv);
    if (errno != ENOEXEC)
        return -1;
    static const char *const emulator[] = {THUMPA_EMULATOR_ARGV};
    constexpr std::size_t kMaxArgs = 256;
    const char *args[kMaxArgs];
    std::size_t count = 0;
    for (const char *word : emulator)
        args[count++] = word;
    args[count++] = path; // the emulator runs it with argv[1...] as its arguments
    for (std::size_t i = 1; argv[i]; ++i) {
        if (count + 1 >= kMaxArgs) {
            errno = E2BIG;
            return -1;
        }
        args[count++] = argv[i];
    }
    args[count] = nullptr;
    return __real_execv(args[0], const_cast<char *const *>(args));
}
}
