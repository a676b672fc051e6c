// The end-to-end tests' X server: an Xvfb of their own, and the requests a window manager would
// make of a program's window.
#pragma once

#include "processes.h"

#include <chrono>
#include <memory>
#include <string>

namespace x_server {

using Clock = std::chrono::steady_clock;

// An Xvfb server on a display number nobody uses, ended with the object.
class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay();

    // Waits up to `wait` for each server tried. Another test may take the same free number at
    // the same moment; the loser's server exits at once and the next number is tried.
    bool Start(Clock::duration wait);

    const std::string &Name() const { return name_; }
    const std::string &Error() const { return error_; }
    processes::Environment ClientEnvironment() const { return {{"DISPLAY", name_}}; }

  private:
    bool TryStart(int number, Clock::duration wait);

    std::unique_ptr<processes::Child> server_;
    std::string name_;
    std::string error_;
    int failures_ = 0;
};

// Asks the window to close as a window manager does when its close button is clicked.
bool SendCloseRequest(const std::string &display, unsigned long window);

// Whether the window has told window managers to send it close requests rather than kill it.
bool TakesCloseRequests(const std::string &display, unsigned long window);

} // namespace x_server
