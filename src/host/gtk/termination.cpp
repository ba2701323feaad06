/*
 * Turns SIGTERM into a byte in a pipe, which a detached thread polls. The first byte makes that
 * thread call `quit`; after that, another byte or the end of the grace time makes it restore the
 * signal's default action and raise it again.
 */
#include "termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vx::host {
namespace {

int wake_pipe[2] = {-1, -1};

void on_terminate(int) {
  // The handler can interrupt code that is about to read errno, and write may change it.
  int saved = errno;
  char byte = 1;
  (void)!::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void end_by_default() {
  ::signal(SIGTERM, SIG_DFL);
  ::raise(SIGTERM);
}

}  // namespace

void quit_on_terminate(std::function<void()> quit, std::chrono::milliseconds grace) {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  std::thread([quit = std::move(quit), grace] {
    pollfd p{wake_pipe[0], POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    char byte;
    // Empties the pipe, or the byte already acted on would end the grace wait below at once.
    while (::read(wake_pipe[0], &byte, 1) > 0) {
    }
    quit();
    // A second signal, or a loop that does not end in time, ends the process.
    int rc;
    while ((rc = ::poll(&p, 1, static_cast<int>(grace.count()))) < 0 && errno == EINTR) {
    }
    end_by_default();
  }).detach();
  struct sigaction action {};
  action.sa_handler = on_terminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace vx::host
