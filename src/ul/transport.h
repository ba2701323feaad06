// A TCP connection for DICOM: no-delay always on, every read and write
// bounded by a time-out, no signals, no process-wide settings.
#pragma once

#include <netdb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "pace.h"

namespace vx::ul {

using Millis = std::chrono::milliseconds;

using AddressLookup = std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** out)>;

// Looks the host up before the deadline (the system's lookup cannot be
// bounded itself: it runs on a thread of its own and is abandoned when
// late); the caller frees the list. Throws ul::Error.
addrinfo* resolve_within(const std::string& host, const std::string& service, std::chrono::steady_clock::time_point deadline,
                         const AddressLookup& lookup = ::getaddrinfo);

class Socket {
 public:
  Socket() = default;
  // Takes over an accepted or connected descriptor; sets no-delay and non-blocking mode.
  explicit Socket(int fd);
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Resolves the host and connects, both within the time-out; throws ul::Error.
  static Socket connect(const std::string& host, std::uint16_t port, Millis timeout);

  void set_timeouts(Millis read, Millis write) {
    read_timeout_ = read;
    write_timeout_ = write;
  }
  Millis read_timeout() const { return read_timeout_; }
  // No read or write waits past this moment, whatever its own time-out.
  void set_end(std::chrono::steady_clock::time_point end) { end_ = end; }
  // Reads count their bytes into the pace and fail once a message in
  // progress falls behind it.
  void set_pace(std::shared_ptr<Pace> pace) { pace_ = std::move(pace); }
  // Waits until bytes can be read (or the peer closed) before the deadline; false on time-out.
  bool wait_readable(std::chrono::steady_clock::time_point deadline);

  // Writes every byte, each wait for room bounded by the write time-out.
  void write_all(std::span<const std::uint8_t> bytes);
  // Reads exactly n bytes before the deadline.
  void read_exact(std::uint8_t* out, std::size_t n, std::chrono::steady_clock::time_point deadline);
  // Both directions; a socket no longer connected counts as shut down.
  void shutdown();
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  Millis read_timeout_{60000};
  Millis write_timeout_{60000};
  std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::time_point::max();
  std::shared_ptr<Pace> pace_;
};

}  // namespace vx::ul
