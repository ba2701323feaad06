// The storage receiver: listens on all IPv4 addresses at the configured
// port and AE title and serves each connection on a thread of its own, at
// most 8 at a time. A connection beyond them waits a few seconds for a
// place, which a peer that makes no progress gives up to it; when none
// comes free it is rejected as transient.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "incoming.h"
#include "slots.h"

namespace vx::dimse {

constexpr int MAX_LIVE_ASSOCIATIONS = 8;
constexpr int MAX_WAITING = 8;
constexpr int BIND_ATTEMPTS = 10;

class Receiver {
 public:
  Receiver(const Settings& settings, ReceivedStore& store) : settings_(settings), store_(store) {}

  // Starts, keeps or stops the receiver; the error text, or none.
  std::optional<std::string> listen(const std::string& own_aet, std::uint16_t port, bool on, Announce announce);

  // The AE title of the running receiver, or none.
  std::optional<std::string> running_aet();

  int live_associations() const { return slots_->live(); }

 private:
  struct Running {
    std::string own_aet;
    std::uint16_t port = 0;
    std::shared_ptr<std::atomic<bool>> stop;
  };
  void stop_locked();

  const Settings& settings_;
  ReceivedStore& store_;
  std::mutex mutex_;
  std::optional<Running> running_;
  // Shared with the listener threads, which may outlive a stopped receiver.
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>(MAX_LIVE_ASSOCIATIONS);
  std::shared_ptr<std::atomic<int>> waiting_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vx::dimse
