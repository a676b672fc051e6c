// The child processes the tests start and watch, the temporary folders they work in and the
// whole files they read back. Shared by the host build's end-to-end tests (e2e_test, the desktop
// and handheld programs run natively) and the cross build's (console_test, the ARM programs run
// under the emulator as a console would run them), and by the tests that run part of themselves
// in a child (fault_test, handheld_target_test).
#pragma once

#include "files.h"

#include "child_process.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace processes {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Variables a child gets on top of the test's own environment, replacing any of the same name;
// one without a value is taken away.
using Environment = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> ChildEnvironment(const Environment &changes);

// The reading end of a pipe, never waited on for longer than asked.
class PipeReader {
  public:
    PipeReader() = default;
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;
    ~PipeReader() { Close(); }

    void Adopt(int fd);

    // Waits up to `timeout` for data and keeps what arrives. Returns the bytes read, or -1 once
    // the writing end is closed (after sleeping out the timeout, so callers can loop on it).
    long ReadSome(std::chrono::milliseconds timeout);

    // Reads until `text` has arrived, the writer is gone or the deadline passes.
    bool WaitFor(const std::string &text, Clock::time_point deadline);

    const std::string &Text() const { return text_; }

  private:
    void Close();

    int fd_ = -1;
    std::string text_;
};

struct SpawnOptions {
    std::vector<std::string> argv{}; // argv[0] is looked up on PATH
    fs::path workingDirectory{};     // empty: the test's own
    Environment environment{};
    bool captureStdout = false;
    bool mergeStderr = false;   // stderr into the captured stdout
    bool silenceStderr = false; // stderr to /dev/null
    int inheritedFd = -1;       // stays open in the child under the same number
    // The child leads a process group of its own, and the whole group is killed with it: for
    // a child that starts the process under test as one of its own rather than becoming it.
    bool ownProcessGroup = false;
};

// What a child forked from the test runs in place of a program: given the writing end of the
// pipe the test gathers, it returns the child's exit status. That end stays open across an
// exec, for a program the body starts to write to. The body runs in a copy of the test
// process, so the test must have no other threads at the time.
using Body = std::function<int(int out)>;

// A child process. Whatever happens in the test, it is killed and reaped when the object goes,
// and the kernel kills it should the test process die first.
class Child {
  public:
    explicit Child(SpawnOptions options);
    // Output() is then what the body wrote to its end.
    explicit Child(const Body &body);
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    pid_t Pid() const { return pid_; }
    const std::string &Output() const { return stdout_.Text(); }

    bool WaitForOutput(const std::string &text, Clock::duration timeout);

    // The child's wait status once it has ended, or nullopt if it still runs at the deadline.
    // Its output is read meanwhile, so it never blocks on a full pipe.
    std::optional<int> WaitForExit(Clock::duration timeout);

    // Sends `signal`, and SIGKILL if the child has not ended within `grace`.
    void Stop(int signal, Clock::duration grace);

  private:
    void Signal(int signal) const;
    void Ended(int status);

    pid_t pid_ = -1;
    bool ownProcessGroup_ = false;
    PipeReader stdout_;
    std::optional<int> status_;
};

// A helper program's run to its end: its status (nullopt if it was killed at the deadline) and
// everything it wrote.
struct ToolRun {
    std::string command;
    std::optional<int> status;
    std::string output;

    bool Succeeded() const;
    std::string Describe() const;
};

ToolRun RunTool(std::vector<std::string> argv, const Environment &environment,
                Clock::duration timeout);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "thumpa-test");
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir();
    const fs::path &Path() const { return path_; }

  private:
    fs::path path_;
};

// The whole file; empty if it cannot be read.
using files::ReadFile;
std::vector<std::string> Lines(const std::string &text);
// 0 for a file that does not exist (yet).
std::uintmax_t FileSize(const fs::path &file);

} // namespace processes
