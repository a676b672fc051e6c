#include "target.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

const int targetAudioChunkSize = 128;

namespace {
constexpr const char *kLauncherDirectory = "/usr/gp2x";
constexpr const char *kLauncher = "/usr/gp2x/gp2xmenu";
} // namespace

// The console has no desktop to fall back to: its launcher must take over the process, however
// the program ends. SDL is not shut down first, the exec releases everything with the old
// process image.
void LeaveProgram(int status) {
    std::fflush(stdout); // buffered lines would vanish with the process image
    if (chdir(kLauncherDirectory) != 0) {
        // the launcher is still worth trying from wherever we are
    }
    execl(kLauncher, kLauncher, static_cast<char *>(nullptr));
    std::exit(status); // no launcher: end rather than return into a dead program
}
