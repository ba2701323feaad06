// Client associations kept open between operations, so that a run of
// retrievals from one node does not pay for a connection and a negotiation
// each: an operation takes an idle association negotiated with the same
// offer to the same node, or opens one; when it ends cleanly its
// association goes back; one idle for longer than the idle time, or one the
// peer let go of meanwhile, is ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "association.h"

namespace vx::dimse {

class KeptAssociations {
 public:
  KeptAssociations(ul::Millis idle_time, std::size_t per_key);
  // Ends every kept association.
  ~KeptAssociations();
  KeptAssociations(const KeptAssociations&) = delete;
  KeptAssociations& operator=(const KeptAssociations&) = delete;

  // An idle association kept under the key (node and offer), or none.
  std::unique_ptr<ul::Association> take(const std::string& key);
  // Keeps an association whose operation ended cleanly.
  void give_back(const std::string& key, std::unique_ptr<ul::Association> association);

  std::size_t kept_count();

 private:
  struct Idle {
    std::unique_ptr<ul::Association> association;
    std::chrono::steady_clock::time_point since;
  };
  void reap();

  const ul::Millis idle_time_;
  const std::size_t per_key_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::vector<Idle>> idle_;
  bool stopping_ = false;
  std::thread reaper_;
};

// Ends an association that will not be used again: answers the peer's
// release request, closes after its abort or anything else it said out of
// turn, releases one it left open.
void end_association(ul::Association& association);

// Whether the peer wrote something (a release request, an abort) or closed
// the connection while the association was idle.
bool peer_spoke(ul::Association& association);

}  // namespace vx::dimse
