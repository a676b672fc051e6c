// A file's size and when it last changed, as finely as the system keeps the time: what tells a
// file that was replaced from the one that stood there. One of file_version_posix.cpp and
// file_version_windows.cpp is built in, whichever system the program is for.
#pragma once

#include <cstdint>
#include <optional>

struct FileVersion {
    std::uint64_t size;
    // In the system's own units, compared and never shown: nanoseconds since 1970 on Linux,
    // 100 ns since 1601 on Windows.
    std::int64_t modified;
    bool operator==(const FileVersion &) const = default;
};

// Nothing for a path that names no file the system can look at.
std::optional<FileVersion> ReadFileVersion(const char *path);
