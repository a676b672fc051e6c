// The handheld program's own settings and its way out, checked on any machine. This test links
// the handheld seam with chdir and execl wrapped: in a child process that fakes them, the
// hand-off to the console's launcher is written down instead of made, and the stand-in
// launcher ends the child with a status of its own.
#include "app/target.h"
#include "child_process.h"
#include "harness.h"
#include "processes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

using namespace harness;

namespace {

// How the wrapped calls behave in a child that fakes them. Outside such a child they are real.
struct Fakes {
    bool active = false;
    bool chdirSucceeds = true;
    bool launcherExists = true;
    int recordFd = -1;
};
Fakes fakes;

constexpr int kLauncherRan = 86;  // the stand-in launcher's exit status
constexpr int kBodyReturned = 87; // a child whose way out came back to it
constexpr size_t kMostArguments = 8;
constexpr int kHandedOverSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only write(2): the fakes run inside signal handlers too.
void Record(std::initializer_list<const char *> pieces) {
    for (const char *piece : pieces) {
        const ssize_t written = write(fakes.recordFd, piece, std::strlen(piece));
        static_cast<void>(written);
    }
}

const char *NameOf(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "another signal";
    }
}

// What the launcher would inherit besides its arguments: the stdio buffer's fate and the
// signal mask.
void RecordProcessState() {
    Record({__fpending(stdout) == 0 ? "stdout flushed\n" : "stdout holds unwritten output\n"});
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    Record({"blocked:"});
    bool any = false;
    for (int signal : kHandedOverSignals)
        if (sigismember(&blocked, signal) == 1) {
            Record({" ", NameOf(signal)});
            any = true;
        }
    Record({any ? "\n" : " none\n"});
}

// Descriptors above stderr that an exec would hand to the launcher.
void RecordInheritedDescriptors() {
    Record({"inherited:"});
    bool any = false;
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) {
            char digits[] = " 0000";
            for (int value = fd, place = 4; place > 0; value /= 10, --place)
                digits[place] = static_cast<char>('0' + value % 10);
            Record({digits});
            any = true;
        }
    }
    Record({any ? "\n" : " none\n"});
}

} // namespace

extern "C" {

int __real_chdir(const char *path);
int __wrap_chdir(const char *path) {
    if (!fakes.active)
        return __real_chdir(path);
    Record({"chdir ", path, "\n"});
    if (fakes.chdirSucceeds)
        return 0;
    errno = ENOENT;
    return -1;
}

int __wrap_execl(const char *path, const char *arg, ...) {
    // A fixed array, no allocation: this too runs inside signal handlers.
    const char *argv[kMostArguments + 1] = {};
    size_t count = 0;
    bool terminated = false;
    va_list rest;
    va_start(rest, arg);
    for (const char *next = arg; count < kMostArguments; next = va_arg(rest, const char *)) {
        if (!next) {
            terminated = true;
            break;
        }
        argv[count++] = next;
    }
    va_end(rest);
    if (!fakes.active)
        return execv(path, const_cast<char *const *>(argv));
    Record({"execl ", path});
    for (size_t i = 0; i < count; ++i)
        Record({" [", argv[i], "]"});
    Record({terminated ? " NULL\n" : " ...\n"});
    RecordProcessState();
    RecordInheritedDescriptors();
    if (fakes.launcherExists)
        _exit(kLauncherRan);
    errno = ENOENT;
    return -1;
}

} // extern "C"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Start-up is slow under the ARM emulator; a handled signal is not.
constexpr Clock::duration kStartDeadline = 40s;
constexpr Clock::duration kEndDeadline = 10s;
constexpr const char *kStarted = "started\n";

struct Ending {
    std::string record;
    std::optional<int> status; // none: the child outlived its deadline and was killed
};

// Runs `body` in a child whose chdir and execl are faked as `setup` says and gathers what the
// child records until it ends. With `signal`, the child is sent it once it has recorded
// kStarted. A child that outlives its deadline is killed. The record's end is left open across
// exec: it is one of the descriptors the launcher must not inherit.
Ending RunChild(Fakes setup, const std::function<void()> &body, int signal = 0) {
    processes::Child child([&](int recordFd) {
        fakes = setup;
        fakes.active = true;
        fakes.recordFd = recordFd;
        body();
        Record({"the way out returned\n"});
        return kBodyReturned;
    });
    Clock::time_point deadline = Clock::now() + kStartDeadline;
    if (signal && child.WaitForOutput(kStarted, kStartDeadline)) {
        kill(child.Pid(), signal);
        deadline = Clock::now() + kEndDeadline;
    }
    const std::optional<int> status = child.WaitForExit(deadline - Clock::now());
    return {child.Output(), status};
}

bool ExitedWith(const std::optional<int> &status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool EndedBy(const std::optional<int> &status, int signal) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

std::string Describe(const Ending &ending) {
    return "the child " +
           (ending.status ? DescribeStatus(*ending.status)
                          : "was killed by the test at its deadline") +
           "; it recorded:\n" + ending.record;
}

constexpr const char *kHandOff = "chdir /usr/gp2x\n"
                                 "execl /usr/gp2x/gp2xmenu [/usr/gp2x/gp2xmenu] NULL\n";

// ---------------------------------------------------------------------------------------------
// The audio chunk, as StartUp opens the mixer

class HandheldStartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterDist();
        Reset();
    }
    void TearDown() override {
        if (font)
            TTF_CloseFont(font);
        font = nullptr;
        Mix_CloseAudio();
        TTF_Quit();
        SDL_Quit();
        screen = nullptr;
        joystick = nullptr;
    }
};

TEST_F(HandheldStartUp, OpensTheMixerWith128FrameChunks) {
    StartUp();
    const std::vector<std::string> expected = {"Mix_OpenAudio 22050 " +
                                               std::to_string(AUDIO_S16SYS) + " 2 128"};
    EXPECT_EQ(CallsStartingWith("Mix_OpenAudio"), expected);
}

// ---------------------------------------------------------------------------------------------
// LeaveProgram: the launcher in its own folder, or the status where there is none

struct LeaveCase {
    const char *name;
    bool chdirSucceeds;
    bool launcherExists;
    int status; // given to LeaveProgram
};

void PrintTo(const LeaveCase &row, std::ostream *out) {
    *out << row.name;
}

const LeaveCase kLeaveCases[] = {
    {"Launcher", true, true, EXIT_SUCCESS},
    // A folder that cannot be entered does not keep the launcher from being tried.
    {"LauncherFromAnotherFolder", false, true, EXIT_SUCCESS},
    {"NoLauncherStatusZero", true, false, EXIT_SUCCESS},
    {"NoLauncherFailure", true, false, EXIT_FAILURE},
    {"NoLauncherNorFolderStatus3", false, false, 3},
};

class LeavingTheHandheld : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingTheHandheld, FlushesStdoutAndStartsTheLauncherOrEndsWithTheStatus) {
    const LeaveCase &row = GetParam();
    const Ending ending = RunChild(
        {.chdirSucceeds = row.chdirSucceeds, .launcherExists = row.launcherExists}, [&row] {
            // Where the child's output goes, a line not yet ended
            // waits in the stdio buffer.
            if (!std::freopen("/dev/null", "w", stdout))
                Record({"no /dev/null\n"});
            std::fputs("a line not yet ended", stdout);
            RecordProcessState();
            LeaveProgram(row.status);
        });
    const std::string expected = std::string("stdout holds unwritten output\nblocked: none\n") +
                                 kHandOff + "stdout flushed\nblocked: none\ninherited: none\n";
    EXPECT_EQ(ending.record, expected);
    const int code = row.launcherExists ? kLauncherRan : row.status;
    EXPECT_TRUE(ExitedWith(ending.status, code))
        << "expected exit status " << code << "; " << Describe(ending);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeavingTheHandheld, ::testing::ValuesIn(kLeaveCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Ctrl-C, SIGTERM and a hang-up, once StartUp has run (SDL_Init has put its own handlers on the
// first two by then)

struct SignalCase {
    int signal;
    bool launcherExists;
};

void PrintTo(const SignalCase &row, std::ostream *out) {
    *out << NameOf(row.signal) << (row.launcherExists ? " with launcher" : " without launcher");
}

class SignalOnTheHandheld : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalOnTheHandheld, HandsTheProcessToTheLauncherOrEndsByTheSignal) {
    const SignalCase &row = GetParam();
    EnterDist(); // here: a statically linked C++ library changes folder through the faked chdir
    const Ending ending = RunChild(
        {.launcherExists = row.launcherExists},
        [] {
            if (!std::freopen("/dev/null", "w", stdout))
                Record({"no /dev/null\n"});
            StartUp();
            // Stands for the sound device the dummy audio driver does not open.
            if (open("/dev/null", O_WRONLY) < 0)
                Record({"no /dev/null\n"});
            Record({kStarted});
            for (;;)
                pause();
        },
        row.signal);
    // The launcher must not start with these signals blocked: it could not be stopped so.
    const std::string expected =
        std::string(kStarted) + kHandOff + "stdout flushed\nblocked: none\ninherited: none\n";
    EXPECT_EQ(ending.record, expected) << Describe(ending);
    if (row.launcherExists)
        EXPECT_TRUE(ExitedWith(ending.status, kLauncherRan)) << Describe(ending);
    else
        EXPECT_TRUE(EndedBy(ending.status, row.signal))
            << "expected to end by " << NameOf(row.signal) << "; " << Describe(ending);
}

std::vector<SignalCase> EverySignalCase() {
    std::vector<SignalCase> cases;
    for (int signal : kHandedOverSignals)
        for (bool launcherExists : {true, false})
            cases.push_back({signal, launcherExists});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnTheHandheld, ::testing::ValuesIn(EverySignalCase()),
                         [](const auto &info) {
                             return std::string(NameOf(info.param.signal)) +
                                    (info.param.launcherExists ? "_Launcher" : "_NoLauncher");
                         });

} // namespace
