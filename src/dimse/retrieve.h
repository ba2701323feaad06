// Image retrieval over DICOM: C-MOVE through this station's own receiver,
// or C-GET with storage contexts found by trial (and remembered per
// series). Requests for one instance are served one at a time; associations
// are kept open between retrievals from one node.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client.h"
#include "kept_associations.h"
#include "receiver.h"
#include "registry.h"

namespace vx::dimse {

constexpr std::size_t GET_BATCH_CLASSES = 7;
constexpr std::size_t SERIES_CLASS_CACHE_LIMIT = 2000;

struct RetrieveOutcome {
  enum class Kind { Delivered, NotDelivered, Failed };
  Kind kind = Kind::Failed;
  std::string text;  // the class of the last sub-operation when delivered
};

class Retriever {
 public:
  Retriever(const Settings& settings, ReceivedStore& store, Receiver& receiver)
      : settings_(settings), store_(store), receiver_(receiver), kept_(settings.retrieve_idle_time, 12) {}

  // The instance's Part 10 bytes (shared), or Failure with the user's text.
  SharedBytes image(const Peer& peer, const std::string& study, const std::string& series, const std::string& sop,
                    const std::string& label);

  RetrieveOutcome retrieve_by_get(const Peer& peer, const std::string& study, const std::string& series,
                                  const std::string& sop, const std::vector<std::string>* classes);
  void remember_series_class(const std::string& series, std::optional<std::string> sop_class);
  std::optional<std::optional<std::string>> cached_class(const std::string& series);
  std::size_t cached_series() const;
  // Associations kept open now (tests).
  std::size_t kept_count() { return kept_.kept_count(); }

 private:
  // How one retrieval went on its association.
  struct Run {
    bool clean = false;     // it ended with its final response: the association may serve again
    bool answered = false;  // the peer answered something
  };
  // Runs a retrieval on a kept association for the offer, else on a new one
  // with `contexts`; once more on a new one when a kept association failed
  // before the peer answered. Failure when the association cannot be had.
  template <class Retrieval>
  void on_association(const Peer& peer, const std::string& offer, const ContextList& contexts,
                      const Retrieval& retrieval);
  std::uint16_t next_message_id();

  std::optional<std::string> move(const Peer& peer, const std::string& study, const std::string& series,
                                  const std::string& sop);
  std::optional<std::string> get(const Peer& peer, const std::string& study, const std::string& series,
                                 const std::string& sop);
  std::optional<std::string> find_class(const Peer& peer, const std::string& study, const std::string& series,
                                        const std::string& sop);

  const Settings& settings_;
  ReceivedStore& store_;
  Receiver& receiver_;

  KeptAssociations kept_;
  std::atomic<std::uint16_t> message_ids_{1};

  std::mutex fetches_mutex_;
  std::condition_variable fetch_done_;
  std::unordered_set<std::string> fetches_;

  mutable std::mutex cache_mutex_;
  std::unordered_map<std::string, std::optional<std::string>> series_classes_;
};

}  // namespace vx::dimse
