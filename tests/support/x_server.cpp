/*
 * Runs a private Xvfb server for a test and speaks to windows as a window manager would. Start
 * walks a range of display numbers and hands each unoccupied one to TryStart, which keeps the
 * server only once it has announced that number and its socket exists. The display name is set at
 * that point, so clients need a successful Start first. The two window functions don't use that
 * object: each opens its own connection and closes it on return.
 */
#include "x_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <thread>

// Xlib's macros (None, Bool, Status...) would clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x_server {

using namespace std::chrono_literals;
using processes::Child;
using processes::PipeReader;
using processes::SpawnOptions;
namespace fs = std::filesystem;

namespace {

fs::path SocketOf(int number) {
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

} // namespace

VirtualDisplay::~VirtualDisplay() {
    // SIGTERM lets the server remove its socket and lock file.
    if (server_)
        server_->Stop(SIGTERM, 5s);
}

bool VirtualDisplay::Start(Clock::duration wait) {
    // The process id spreads concurrent tests over different starting points: pid 1234 gives 100 +
    // 34, so numbers 134 to 233 are tried.
    const int first = 100 + static_cast<int>(getpid() % 400);
    for (int number = first; number < first + 100; ++number) {
        if (fs::exists(SocketOf(number)) ||
            fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        if (TryStart(number, wait))
            return true;
        // Occupied numbers are skipped without counting; only launches that failed use up the five
        // attempts.
        if (++failures_ == 5)
            break;
    }
    error_ += "no Xvfb server could be started";
    return false;
}

// The server writes its display number to the -displayfd pipe once it accepts clients,
// which tells our own server's readiness apart from another one's socket.
bool VirtualDisplay::TryStart(int number, Clock::duration wait) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    const std::string display = ":" + std::to_string(number);
    try {
        server_ = std::make_unique<Child>(
            SpawnOptions{.argv = {"Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp",
                                  "-displayfd", std::to_string(ready[1])},
                         .silenceStderr = true,
                         .inheritedFd = ready[1]});
    } catch (...) {
        close(ready[0]);
        close(ready[1]);
        throw;
    }
    // The server now holds its own copy. Keeping this one open would hide the server's early exit,
    // as the pipe would never reach its end.
    close(ready[1]);
    PipeReader announcement;
    announcement.Adopt(ready[0]);
    const Clock::time_point deadline = Clock::now() + wait;
    const bool announced = announcement.WaitFor("\n", deadline);
    // Clients connect through the socket, so it must exist too, within what remains of the same
    // deadline.
    while (announced && !fs::exists(SocketOf(number)) && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (announced && announcement.Text() == std::to_string(number) + "\n" &&
        fs::exists(SocketOf(number))) {
        name_ = display;
        return true;
    }
    server_->Stop(SIGTERM, 5s);
    server_.reset();
    error_ += "Xvfb " + display + " did not come up; ";
    return false;
}

bool SendCloseRequest(const std::string &display, unsigned long window) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(
        XOpenDisplay(display.c_str()), XCloseDisplay);
    if (!connection)
        return false;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(connection.get(), "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the data as longs, hence data.l below.
    request.xclient.format = 32;
    request.xclient.data.l[0] =
        static_cast<long>(XInternAtom(connection.get(), "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. Success
    // doesn't mean that the program acted on it.
    const bool sent = XSendEvent(connection.get(), window, False, NoEventMask, &request) != 0;
    XSync(connection.get(), False);
    return sent;
}

bool TakesCloseRequests(const std::string &display, unsigned long window) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(
        XOpenDisplay(display.c_str()), XCloseDisplay);
    if (!connection)
        return false;
    const Atom closeRequest = XInternAtom(connection.get(), "WM_DELETE_WINDOW", False);
    Atom *protocols = nullptr;
    int count = 0;
    // This also fails when the window has no protocol list, which counts as not taking requests.
    if (!XGetWMProtocols(connection.get(), window, &protocols, &count))
        return false;
    const bool takes = std::find(protocols, protocols + count, closeRequest) != protocols + count;
    XFree(protocols);
    return takes;
}

} // namespace x_server
