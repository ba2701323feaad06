// A storage sender on 127.0.0.1 that takes its time: it associates with a
// receiver, then sends one C-STORE whose data set comes in pieces with a
// gap between them, on a thread of its own. For the receiver's places under
// trickling peers (tests and the benchmark).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace vx::dimse::testing {

class SlowSender {
 public:
  enum class Outcome { Running, Stored, Refused, Cut };

  // `pieces` PDUs of `piece_bytes` data bytes each, `gap` apart.
  SlowSender(std::uint16_t port, const std::string& sop_uid, int pieces, std::size_t piece_bytes,
             std::chrono::milliseconds gap);
  ~SlowSender();
  SlowSender(const SlowSender&) = delete;
  SlowSender& operator=(const SlowSender&) = delete;

  // Associated and sending the data set.
  bool sending() const { return sending_.load(); }
  Outcome outcome() const { return outcome_.load(); }
  // Waits for the end; the outcome then.
  Outcome wait();

 private:
  std::atomic<bool> sending_{false};
  std::atomic<bool> stop_{false};
  std::atomic<Outcome> outcome_{Outcome::Running};
  std::thread thread_;
};

}  // namespace vx::dimse::testing
