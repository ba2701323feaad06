/*
 * Runs a TCP connection on a non-blocking descriptor: send and recv are tried first, and wait_for
 * polls only when they would block. connect spends a single deadline on the name lookup and all
 * the addresses it tries. A read waits until the nearest of the caller's deadline, the socket's
 * end and the pace's deadline; a write gets a fresh time-out for each wait, capped by the same
 * end. System errors and expired reads or writes surface as Error.
 */
#include "transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "ul_error.h"

namespace vx::ul {
namespace {

using Clock = std::chrono::steady_clock;

void prepare(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Non-blocking mode is what makes the deadlines hold: a blocking recv could sleep past them.
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Waits until the descriptor is ready for the event; false on time-out.
bool wait_for(int fd, short event, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each turn, so interrupting signals do not lengthen the wait. Less than a
    // millisecond left rounds to 0 and counts as expired.
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, event, 0};
    // The deadline may be the clock's largest value, far beyond poll's int, so the milliseconds
    // are capped first.
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    // An error or hang-up also counts as ready; the caller's next socket call reports it.
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw Error(std::string("poll failed: ") + std::strerror(errno));
  }
}

std::string error_text(int err) { return std::strerror(err); }

// Shared by the caller and the lookup thread, whichever lasts longer. The mutex guards all fields,
// and done or abandoned settles who owns the list.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  addrinfo* list = nullptr;
};

}  // namespace

addrinfo* resolve_within(const std::string& host, const std::string& service, Clock::time_point deadline,
                         const AddressLookup& lookup) {
  auto state = std::make_shared<Lookup>();
  // Everything is captured by value, because the detached thread may outlive the caller and its
  // arguments.
  std::thread([state, host, service, lookup] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = lookup(host.c_str(), service.c_str(), &hints, &list);
    std::lock_guard lock(state->mutex);
    if (state->abandoned) {
      // The caller has given up, so nobody else would free this list.
      if (rc == 0 && list) ::freeaddrinfo(list);
      return;
    }
    state->rc = rc;
    state->list = list;
    state->done = true;
    state->done_cv.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  if (!state->done_cv.wait_until(lock, deadline, [&] { return state->done; })) {
    // Set while the lock is still held, so the thread either delivered the list before this point
    // or finds the flag and frees it itself.
    state->abandoned = true;
    throw Error("cannot resolve host " + host + ": the name lookup timed out");
  }
  if (state->rc != 0) throw Error("cannot resolve host " + host + ": " + ::gai_strerror(state->rc));
  return state->list;
}

Socket::Socket(int fd) : fd_(fd) {
  if (fd_ >= 0) prepare(fd_);
}

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      read_timeout_(other.read_timeout_),
      write_timeout_(other.write_timeout_),
      end_(other.end_),
      pace_(std::move(other.pace_)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    read_timeout_ = other.read_timeout_;
    write_timeout_ = other.write_timeout_;
    end_ = other.end_;
    pace_ = std::move(other.pace_);
  }
  return *this;
}

Socket Socket::connect(const std::string& host, std::uint16_t port, Millis timeout) {
  std::string service = std::to_string(port);
  auto deadline = Clock::now() + timeout;
  addrinfo* list = resolve_within(host, service, deadline);
  std::string last = "no address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = error_text(errno);
      continue;
    }
    // From here the Socket owns the descriptor, so each continue below closes it before the next
    // address is tried.
    Socket s(fd);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      ::freeaddrinfo(list);
      return s;
    }
    if (errno != EINPROGRESS) {
      last = error_text(errno);
      continue;
    }
    if (!wait_for(fd, POLLOUT, deadline)) {
      last = "connection timed out";
      continue;
    }
    // Becoming writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) {
      ::freeaddrinfo(list);
      return s;
    }
    last = error_text(err);
  }
  ::freeaddrinfo(list);
  throw Error("cannot connect to " + host + ":" + service + ": " + last);
}

void Socket::write_all(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw Error("failed to send PDU message on wire: the connection is closed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 2147483647);
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal that
    // would end the process.
    ssize_t n = ::send(fd_, bytes.data() + done, chunk, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) throw Error("failed to write whole buffer");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The time-out starts afresh at each wait, so a slow peer that keeps taking bytes is bounded
      // only by end_.
      if (!wait_for(fd_, POLLOUT, std::min(Clock::now() + write_timeout_, end_))) {
        throw Error("failed to send PDU message on wire: write timed out");
      }
      continue;
    }
    throw Error("failed to send PDU message on wire: " + error_text(errno));
  }
}

void Socket::read_exact(std::uint8_t* out, std::size_t n, Clock::time_point deadline) {
  if (fd_ < 0) throw Error("failed to receive PDU: the connection is closed");
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::recv(fd_, out + done, n - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      // Counted piece by piece, so even a partial read pushes the pace's deadline back.
      if (pace_) pace_->add(static_cast<std::uint64_t>(got));
      continue;
    }
    if (got == 0) throw Error("failed to receive PDU: the peer closed the connection");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      auto paced = pace_ ? pace_->deadline() : Clock::time_point::max();
      if (!wait_for(fd_, POLLIN, std::min({deadline, end_, paced}))) {
        // The pace is blamed only if it was the tightest limit: paced at 5 s against a deadline at
        // 60 s, say.
        if (Clock::now() >= paced && paced < std::min(deadline, end_)) {
          throw Error("failed to receive PDU: the peer sends too slowly");
        }
        throw Error("failed to receive PDU: read timed out");
      }
      continue;
    }
    throw Error("failed to receive PDU: " + error_text(errno));
  }
}

bool Socket::wait_readable(Clock::time_point deadline) {
  // A closed socket gives false at once, just like a time-out. The pace is not consulted.
  return fd_ >= 0 && wait_for(fd_, POLLIN, std::min(deadline, end_));
}

void Socket::shutdown() {
  if (fd_ >= 0 && ::shutdown(fd_, SHUT_RDWR) != 0 && errno != ENOTCONN) {
    throw Error("shutdown failed: " + error_text(errno));
  }
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting the descriptor makes a second close, such as the destructor's, do nothing.
  fd_ = -1;
}

}  // namespace vx::ul
