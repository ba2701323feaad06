// One HTTP GET with libcurl, with a cap on the body and a call per received
// piece. Blocking: run it on the blocking pool.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::update {

struct HttpOptions {
  std::string user_agent;
  std::size_t max_bytes = 0;
  long connect_timeout_s = 30;
  // Gives up when fewer than one byte per second arrives for this long.
  long stall_timeout_s = 60;
  // The whole exchange; 0 for no limit.
  long total_timeout_s = 0;
  // Gives up when the body arrives on average slower than this many bytes a
  // second, after a grace time: a body of n bytes has at most grace + n / rate
  // seconds, a trickle ends soon. 0 for no such limit.
  std::uint64_t min_average_rate = 0;
  long rate_grace_s = 20;
  // Ends the exchange as soon as it turns true (checked at least once a second).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
  enum class Failure { None, Status, TooLarge, TooSlow, Cancelled, Transport };
  Failure failure = Failure::None;
  long status = 0;
  std::string transport_error;  // libcurl's description, for Failure::Transport
  std::uint64_t received = 0;   // body bytes received, also when it failed
  long seconds = 0;             // how long the exchange took
  std::vector<std::uint8_t> body;
};

// Called once per piece of the body as it arrives: the count received so far
// and the declared length (none when the server declares none).
using PieceReceived = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// A status outside 200 to 299 stops the exchange before any piece is reported.
// Only http and https are followed. The body is kept only on success.
HttpResult http_get(const std::string& url, const char* accept, const HttpOptions& options,
                    const PieceReceived& on_piece = {});

}  // namespace vx::update
