/*
 * Writes one line on stderr at a path's first failure; later reports for that path print nothing.
 */
#include "media.h"

#include <cstdio>
#include <set>

namespace {

std::set<std::string, std::less<>> reportedPaths;

} // namespace

void ReportUnreadable(const char *path, std::string_view reason) {
    if (!reportedPaths.emplace(path).second)
        return;
    std::fprintf(stderr, "%s: %.*s\n", path, static_cast<int>(reason.size()), reason.data());
}
