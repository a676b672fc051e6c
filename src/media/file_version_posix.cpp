/*
 * Takes size and modification time from one stat call, which follows symbolic links.
 */
#include "file_version.h"

#include <sys/stat.h>

std::optional<FileVersion> ReadFileVersion(const char *path) {
    struct stat status {};
    if (stat(path, &status) != 0)
        return std::nullopt;
    // Seconds are widened before multiplying, lest a 32-bit count overflow: 2 s and 5 ns give
    // 2000000005.
    return FileVersion{static_cast<std::uint64_t>(status.st_size),
                       std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 +
                           status.st_mtim.tv_nsec};
}
