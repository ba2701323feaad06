/*
 * Runs the listening socket and hands each accepted connection to a detached thread. listen()
 * replaces the current listener: it raises the old stop flag, binds the port and starts
 * listen_loop(), which takes a place in the shared slots for each connection or sends it to
 * wait_for_place(). Listeners are never joined, so an old one may still be closing while the next
 * one binds. Slots and the waiting count are shared across listeners, so the limits hold over a
 * restart.
 */
#include "receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "failure.h"
#include "node.h"

namespace vx::dimse {
namespace {

constexpr int LISTEN_BACKLOG = 128;

struct BindResult {
  int fd = -1;
  int error = 0;
};

BindResult try_bind(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, errno};
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, LISTEN_BACKLOG) != 0) {
    // Saved before close(), which may overwrite errno.
    int error = errno;
    ::close(fd);
    return {-1, error};
  }
  return {fd, 0};
}

std::string bind_failure_text(std::uint16_t port, int error) {
  std::string head = "เปิดตัวรับภาพที่ port " + std::to_string(port) + " ไม่ได้: ";
  if (error == EADDRINUSE) return head + "มีโปรแกรมอื่นใช้ port นี้อยู่";
  if (error == EACCES || error == EPERM) return head + "port ต่ำกว่า 1024 ต้องใช้สิทธิ์ผู้ดูแลระบบ เลือก port อื่น";
  return head + std::strerror(error);
}

// Copied into the listener and into each connection thread, so the shared pointers keep their
// targets alive there. Settings and store are plain pointers and must outlive those detached
// threads.
struct ListenerContext {
  int fd;
  std::string own_aet;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<Slots> slots;
  std::shared_ptr<std::atomic<int>> waiting;
  Announce announce;
  const Settings* settings;
  ReceivedStore* store;
};

std::shared_ptr<ul::Pace> pace_for(const Settings& settings) {
  return std::make_shared<ul::Pace>(settings.receiver_pace_allowance, settings.receiver_pace_floor);
}

// The descriptor passes to the Socket here, so callers must not close it afterwards. The pace is
// the same object that was given to the slots with this connection.
void serve_connection(int fd, std::shared_ptr<ul::Pace> pace, const ListenerContext& c) {
  ul::Socket socket(fd);
  socket.set_pace(pace);
  serve_association(std::move(socket), c.own_aet, *c.store, *c.settings, c.announce, std::move(pace));
}

// A connection over the limit waits for a place: a peer that makes no
// progress (idle, or behind the pace, by the shorter allowance) gives its
// place up to it. When none comes free in time, its A-ASSOCIATE-RQ is
// answered with A-ASSOCIATE-RJ (rejected-transient, local limit exceeded).
// At most MAX_WAITING wait at a time; beyond that a connection is closed.
void wait_for_place(int fd, const ListenerContext& c) {
  // fetch_add returns the count before the increment: with a maximum of 8, the eighth waiter sees
  // 7 and stays, the ninth sees 8, takes its increment back and is closed.
  if (c.waiting->fetch_add(1) >= MAX_WAITING) {
    c.waiting->fetch_sub(1);
    ::close(fd);
    return;
  }
  try {
    std::thread([fd, c] {
      // Counts as waiting until it has a place or gives up, not while it is served.
      struct Leave {
        std::atomic<int>& waiting;
        // Keeps the early call to now() and the one from the destructor from subtracting twice.
        bool left = false;
        void now() {
          if (!left) waiting.fetch_sub(1);
          left = true;
        }
        ~Leave() { now(); }
      } leave{*c.waiting};
      auto pace = pace_for(*c.settings);
      auto until = std::chrono::steady_clock::now() + c.settings->receiver_place_wait;
      while (std::chrono::steady_clock::now() < until) {
        // The place lives until this block is left, which is after serve_connection() has
        // returned.
        if (auto place = Slots::take(c.slots, fd, pace)) {
          leave.now();
          serve_connection(fd, std::move(pace), c);
          return;
        }
        c.slots->end_stalled(c.settings->receiver_pressure_allowance);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // Deadline passed without a place: the request is still read, under the usual timeouts, so
      // that the peer gets a proper rejection.
      ul::Socket socket(fd);
      socket.set_timeouts(c.settings->receiver_io_timeout, c.settings->receiver_io_timeout);
      auto full = [](const ul::AssociateRq&) -> ul::Decision { return ul::AssociateRj{2, 3, 2}; };
      ul::accept_association(std::move(socket), ul::kOwnMaxPdu, c.settings->receiver_request_timeout, full,
                             c.settings->implementation_uid, "");
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started, so its Leave guard does not exist and the count must be lowered
    // here.
    c.waiting->fetch_sub(1);
    ::close(fd);
  }
}

void listen_loop(ListenerContext c) {
  while (!c.stop->load()) {
    // The listening socket is non-blocking, but on Linux the accepted one does not inherit that,
    // so the connection itself blocks on reads.
    int fd = ::accept4(c.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Waits for a connection or one poll interval, then goes back to the stop flag. The interval
      // therefore bounds how long an idle stopped listener holds its port.
      pollfd p{c.fd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(c.settings->accept_poll_interval.count()));
      continue;
    }
    auto pace = pace_for(*c.settings);
    std::shared_ptr<Slots::Place> place = Slots::take(c.slots, fd, pace);
    if (!place) {
      wait_for_place(fd, c);
      continue;
    }
    try {
      // The thread's copy of the place keeps it occupied while the connection is served; the
      // loop's own copy goes at the end of this round.
      std::thread([fd, c, pace, place] { serve_connection(fd, pace, c); }).detach();
    } catch (const std::system_error&) {
      ::close(fd);
    }
  }
  ::close(c.fd);
}

}  // namespace

void Receiver::stop_locked() {
  // Only raises the flag and returns; the listener closes its socket later, when it next looks.
  // The caller must hold the mutex.
  if (running_) running_->stop->store(true);
  running_.reset();
}

std::optional<std::string> Receiver::running_aet() {
  std::lock_guard lock(mutex_);
  if (!running_) return std::nullopt;
  return running_->own_aet;
}

std::optional<std::string> Receiver::listen(const std::string& own_aet, std::uint16_t port, bool on,
                                            Announce announce) {
  std::lock_guard lock(mutex_);
  if (!on) {
    stop_locked();
    return std::nullopt;
  }
  std::string checked;
  try {
    checked = checked_ae_title(own_aet);
  } catch (const Failure& e) {
    // An unacceptable title also stops a receiver that was running under the earlier one.
    stop_locked();
    return std::string(e.what());
  }
  // The same title and port leave the running listener untouched, including the announce callback
  // it was started with.
  if (running_ && running_->own_aet == checked && running_->port == port) return std::nullopt;
  stop_locked();
  if (port == 0) return std::string("port ต้องเป็น 1–65535");

  BindResult bound;
  // Gives the listener just stopped time to let go of the port. The mutex stays held through the
  // delays, so running_aet() waits too.
  for (int attempt = 0; attempt < BIND_ATTEMPTS; ++attempt) {
    bound = try_bind(port);
    if (bound.fd >= 0) break;
    // Only a port in use may come free (a stopping listener); other causes stay.
    if (bound.error != EADDRINUSE) return bind_failure_text(port, bound.error);
    std::this_thread::sleep_for(settings_.bind_retry_delay);
  }
  if (bound.fd < 0) return bind_failure_text(port, bound.error);
  int flags = ::fcntl(bound.fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(bound.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    int error = errno;
    ::close(bound.fd);
    return std::string(std::strerror(error));
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  ListenerContext context{bound.fd, checked, stop, slots_, waiting_, std::move(announce), &settings_, &store_};
  try {
    std::thread(listen_loop, std::move(context)).detach();
  } catch (const std::system_error& e) {
    ::close(bound.fd);
    return std::string(e.what());
  }
  // Set only once the thread runs, so every failure above leaves no receiver recorded.
  running_ = Running{checked, port, stop};
  return std::nullopt;
}

}  // namespace vx::dimse
