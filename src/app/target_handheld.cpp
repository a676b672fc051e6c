#include "target.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

const int targetAudioChunkSize = 128;

namespace {

constexpr const char *kLauncherDirectory = "/usr/gp2x";
constexpr const char *kLauncher = "/usr/gp2x/gp2xmenu";

// Ctrl-C on a serial or network shell, `kill`, and the end of that shell's session.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The console's limit of open files: no descriptor of ours is numbered higher.
constexpr int kDescriptorLimit = 1024;

// The launcher must find the sound device free, and must not hold the screen, the terminal or
// the buttons' device open for us: what the program opened is closed by the exec. Marked
// rather than closed, so that on the signal path the still-running audio thread keeps writing
// to an open device until the exec ends it.
void CloseOnLaunch() {
    for (int fd = STDERR_FILENO + 1; fd < kDescriptorLimit; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Returns only when there is no launcher to start. Nothing but chdir, fcntl and execl: it also
// runs in a signal handler.
void StartLauncher() {
    CloseOnLaunch();
    if (chdir(kLauncherDirectory) != 0) {
        // the launcher is still worth trying from wherever we are
    }
    execl(kLauncher, kLauncher, static_cast<char *>(nullptr));
}

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals)
        sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe calls. Nothing is released first, as in LeaveProgram; unlike there,
// stdout is not flushed (stdio is not safe here), but every line the program writes is
// flushed as it is written.
void HandOverOnSignal(int signal) {
    // The launcher inherits the signal mask, and the handled signals are blocked while this
    // runs: left so, the launcher would start deaf to Ctrl-C and SIGTERM.
    const sigset_t ending = EndingSignalSet();
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    StartLauncher();
    // No launcher: end as the signal would have ended the program without this handler.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

} // namespace

// The console has no shell of its own to fall back to: a program that is stopped must leave
// the launcher behind it, as Shutdown does.
void TakeOverEndingSignals() {
    struct sigaction handOver {};
    handOver.sa_handler = HandOverOnSignal;
    handOver.sa_mask = EndingSignalSet(); // one hand-off at a time
    for (int signal : kEndingSignals)
        sigaction(signal, &handOver, nullptr);
}

// The console has no desktop to fall back to: its launcher must take over the process, however
// the program ends. SDL is not shut down first, the exec releases everything with the old
// process image.
void LeaveProgram(int status) {
    std::fflush(stdout); // buffered lines would vanish with the process image
    StartLauncher();
    std::exit(status); // no launcher: end rather than return into a dead program
}
