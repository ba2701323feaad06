// A floor under how fast a peer sends while a message is under way: once
// a message has begun, the bytes read must keep up with `floor` bytes per
// second, after an allowance for a slow start or a pause. Between messages
// no pace applies; the time since the last message is kept instead. Read
// by the connection's own thread and, to judge it, by other threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vx::ul {

class Pace {
 public:
  using Clock = std::chrono::steady_clock;

  Pace(std::chrono::milliseconds allowance, std::uint64_t floor_bytes_per_second);

  // A message begins now (idempotent while one is under way).
  void begin();
  // The message is complete: the peer is idle from now.
  void end();
  void add(std::uint64_t bytes) { bytes_.fetch_add(bytes, std::memory_order_relaxed); }

  // The moment the message in progress falls behind the floor, at the bytes
  // read so far; none (the largest time) between messages.
  Clock::time_point deadline() const { return deadline(allowance_); }
  // Whether the peer makes no progress worth its place at `now`, judged with
  // `allowance`: behind the floor in a message, or idle for that long.
  bool stalled(Clock::time_point now, std::chrono::milliseconds allowance) const;

 private:
  Clock::time_point deadline(std::chrono::milliseconds allowance) const;

  const std::chrono::milliseconds allowance_;
  const std::uint64_t floor_;
  // Since the clock's epoch: when the message began (0 when idle), when the
  // peer became idle.
  std::atomic<Clock::rep> begun_{0};
  std::atomic<Clock::rep> idle_since_;
  std::atomic<std::uint64_t> bytes_{0};
};

}  // namespace vx::ul
