/*
 * Starts child processes, collects their output through a pipe and sees that they end with the
 * test. A Child forks, then either executes a program or runs a function in the copy, while the
 * parent keeps the pipe's read end in a PipeReader. Waiting alternates between asking for the exit
 * status and reading the pipe; once the status is stored, the process id is not waited for again.
 * RunTool wraps this for programs that run to their end, and TempDir removes its directory when it
 * goes out of scope.
 */
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

extern char **environ;

namespace processes {

using namespace std::chrono_literals;

// Copies the current environment except for the names in `changes`, then adds those that carry a
// value. A name without one is thereby removed, and a replaced name does not appear twice.
std::vector<std::string> ChildEnvironment(const Environment &changes) {
    std::vector<std::string> result;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!changes.contains(std::string(text.substr(0, text.find('=')))))
            result.emplace_back(text);
    }
    for (const auto &[name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

// ---------------------------------------------------------------------------------------------
// PipeReader

void PipeReader::Adopt(int fd) {
    Close();
    fd_ = fd;
    // Without O_NONBLOCK the loop in ReadSome would block once the pipe is drained, instead of
    // stopping at EAGAIN.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// Returns the bytes added, 0 when nothing came in time, or -1 once the pipe is closed. With 5000
// bytes waiting it reads 4096, then 904, and returns 5000; if the writers are gone too, it closes
// the pipe but still returns 5000, and the next call gives -1.
long PipeReader::ReadSome(std::chrono::milliseconds timeout) {
    if (fd_ < 0) {
        // Callers poll in a loop; returning at once here would make them spin.
        std::this_thread::sleep_for(timeout);
        return -1;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0)
        return 0;
    long total = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            text_.append(buffer, static_cast<size_t>(got));
            total += got;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            return total;
        } else {
            Close();
            return total > 0 ? total : -1;
        }
    }
}

// Searches all output so far, so text that arrived before the call counts, even with the deadline
// already past.
bool PipeReader::WaitFor(const std::string &text, Clock::time_point deadline) {
    while (text_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || ReadSome(50ms) < 0)
            return text_.find(text) != std::string::npos;
    }
    return true;
}

void PipeReader::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Child

namespace {

// Only async-signal-safe calls from here on: the parent may have threads.
void SetUpChild(pid_t parent, bool ownProcessGroup) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call would raise no death signal any more, so the child
    // compares its parent with the id taken before the fork.
    if (getppid() != parent)
        _exit(127);
    if (ownProcessGroup)
        setpgid(0, 0);
    // The programs are tested as started from a shell, whatever the test runner ignores.
    sigset_t none;
    // Blocked and ignored signals survive exec, so both are reset here.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

[[noreturn]] void BecomeChild(const SpawnOptions &options, int out, pid_t parent,
                              const std::vector<char *> &argv, const std::vector<char *> &envp) {
    SetUpChild(parent, options.ownProcessGroup);
    if (out >= 0) {
        // The copy made by dup2 stays open across exec, while the pipe's own descriptors close
        // there through O_CLOEXEC.
        dup2(out, STDOUT_FILENO);
        if (options.mergeStderr)
            dup2(out, STDERR_FILENO);
    }
    // Comes after the merge, so silencing wins when both options are set.
    if (options.silenceStderr) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
    }
    if (options.inheritedFd >= 0)
        fcntl(options.inheritedFd, F_SETFD, 0);
    // Done before exec, so a relative program path containing a slash is resolved from the new
    // directory. Status 126 means the directory failed, 127 that the program did not start.
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
        _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

} // namespace

Child::Child(SpawnOptions options) : ownProcessGroup_(options.ownProcessGroup) {
    int out[2] = {-1, -1};
    if (options.captureStdout && pipe2(out, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    // The arrays are built before the fork because allocating memory in the child could deadlock
    // on a lock another thread held. They point into these strings, which must stay alive and
    // unchanged until exec.
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    const std::vector<char *> envp = NullTerminated(environment);
    const std::vector<char *> argv = NullTerminated(options.argv);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0)
        BecomeChild(options, out[1], parent, argv, envp);
    // Also here, so no signal can reach the group before the child has made it.
    if (ownProcessGroup_)
        setpgid(pid_, pid_);
    if (out[1] >= 0) {
        // While the parent held this end open, the reader would not see the end of the output.
        close(out[1]);
        stdout_.Adopt(out[0]);
    }
}

Child::Child(const Body &body) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    // Else a child that ends through exit, or reopens stdout, writes the test's pending output
    // a second time.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) {
        SetUpChild(parent, false);
        close(out[0]);
        // Lets programs that the body executes inherit the write end. The body's return value
        // becomes the exit status, and _exit skips the exit handlers copied from the parent.
        fcntl(out[1], F_SETFD, 0);
        _exit(body(out[1]));
    }
    close(out[1]);
    stdout_.Adopt(out[0]);
}

Child::~Child() {
    Stop(SIGKILL, 0s);
}

bool Child::WaitForOutput(const std::string &text, Clock::duration timeout) {
    return stdout_.WaitFor(text, Clock::now() + timeout);
}

// Gives the wait status, or nothing if the child still runs at the deadline. The status is asked
// for before the clock is checked, so a zero timeout still notices a child that has ended.
std::optional<int> Child::WaitForExit(Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            Ended(status);
            break;
        }
        if (Clock::now() >= deadline)
            break;
        // Reading while waiting keeps a child with much output from blocking on a full pipe and so
        // not ending.
        stdout_.ReadSome(10ms);
    }
    if (status_)
        while (stdout_.ReadSome(0ms) > 0) {
        }
    return status_;
}

// Sends `signal`, allows `grace` for an orderly end, then kills and reaps. With SIGKILL the grace
// is skipped, as in the destructor.
void Child::Stop(int signal, Clock::duration grace) {
    if (status_)
        return;
    Signal(signal);
    if (signal != SIGKILL && WaitForExit(grace))
        return;
    Signal(SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Ended(status);
}

void Child::Signal(int signal) const {
    // A negative id addresses the whole process group.
    kill(ownProcessGroup_ ? -pid_ : pid_, signal);
}

// What the child started may outlive it: the rest of its group goes at once, while the
// group's number cannot have been given to another yet.
void Child::Ended(int status) {
    status_ = status;
    if (ownProcessGroup_)
        kill(-pid_, SIGKILL);
}

// ---------------------------------------------------------------------------------------------
// Helper programs

bool ToolRun::Succeeded() const {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string ToolRun::Describe() const {
    return "`" + command + "` " + (status ? DescribeStatus(*status) : "did not finish") +
           ", output: " + output;
}

ToolRun RunTool(std::vector<std::string> argv, const Environment &environment,
                Clock::duration timeout) {
    // Joined before argv is moved from, and only for display: words are not quoted.
    std::string command;
    for (const std::string &word : argv)
        command += (command.empty() ? "" : " ") + word;
    Child tool({.argv = std::move(argv),
                .environment = environment,
                .captureStdout = true,
                .mergeStderr = true});
    // On a timeout the status stays empty, and the destructor of `tool` kills the program on
    // return.
    const std::optional<int> status = tool.WaitForExit(timeout);
    return {command, status, tool.Output()};
}

// ---------------------------------------------------------------------------------------------
// Files

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's, so `pattern` holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives three.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::uintmax_t FileSize(const fs::path &file) {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(file, missing);
    return missing ? 0 : size;
}

} // namespace processes
