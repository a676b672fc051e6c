// Small helpers of the tests that start child processes (the end-to-end tests, the fault
// campaign's children).
#pragma once

#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

// A signal's short name ("SEGV"), or its number where the C library knows no names (musl,
// in the cross build's tests).
inline std::string SignalName(int signal) {
#ifdef __GLIBC__
    if (const char *name = sigabbrev_np(signal))
        return name;
#endif
    return std::to_string(signal);
}

// A wait status in words: "exited with status 1", "was killed by signal SEGV".
inline std::string DescribeStatus(int status) {
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was killed by signal " + SignalName(WTERMSIG(status));
    return "stopped";
}

// The argv or envp array exec and posix_spawn take, pointing into `strings`.
inline std::vector<char *> NullTerminated(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}
