// Sending a series without an association per image: after a C-STORE the
// association stays open for a short idle time, and the node's next image
// goes over it when its negotiated contexts cover that image. Any failure on
// a kept association is answered by sending the image again on a fresh one,
// so every image gets the answer it would have had on its own association.
//
// A node has at most one association for sending at a time, and images sent
// to it at once take turns on it: many storage peers serve one association
// at a time, and one held open would keep a second one waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <tuple>

#include "client.h"

namespace vx::dimse {

class StoreAssociations {
 public:
  explicit StoreAssociations(const Settings& settings);
  // Releases every kept association.
  ~StoreAssociations();
  StoreAssociations(const StoreAssociations&) = delete;
  StoreAssociations& operator=(const StoreAssociations&) = delete;

  // Sends one Part 10 file; returns when the peer stored it (success or
  // warning), throws Failure or ul::Error with the user's text otherwise.
  void send(const Peer& peer, std::span<const std::uint8_t> file);

  // Associations kept open now (tests).
  std::size_t kept_count();

 private:
  using NodeKey = std::tuple<std::string, std::string, std::uint16_t, std::string>;
  // One node's association; `turn` is held while it is used or ended.
  struct Node {
    std::mutex turn;
    std::unique_ptr<ul::Association> association;
    std::uint16_t next_message_id = 1;
    std::chrono::steady_clock::time_point idle_since;
  };

  std::shared_ptr<Node> node(const NodeKey& key);
  // Ends the node's association when it is past its idle time, or `now_unusable` says so.
  void end_kept(Node& node, bool now_unusable);
  // Ends associations idle for longer than the idle time, until stopped.
  void reap();

  const Settings& settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<NodeKey, std::shared_ptr<Node>> nodes_;
  bool stopping_ = false;
  std::thread reaper_;
};

}  // namespace vx::dimse
