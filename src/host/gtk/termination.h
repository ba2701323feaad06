// SIGTERM, as a desktop session sends it at logout: the program quits as it
// does when the page asks (the pages close, the event loop ends, the exit
// handlers run). If the loop has not ended within five seconds (closing the
// pages takes three at most), or a second SIGTERM comes, the signal takes
// its default course.
#pragma once

#include <chrono>
#include <functional>

namespace vx::host {

// `quit` is called on a thread of its own and must be safe there (a post to the loop).
void quit_on_terminate(std::function<void()> quit, std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

}  // namespace vx::host
