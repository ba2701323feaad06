// The receiver's places for live associations: at most a fixed number, each
// with the pace of its peer, so that a connection waiting for a place can
// have one freed from a peer that makes no progress. Shared with listener
// threads, which may outlive a stopped receiver.
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <mutex>

#include "pace.h"

namespace vx::dimse {

class Slots {
  struct Entry {
    int fd;  // a duplicate of the connection's, closed only when the place is given back
    std::shared_ptr<ul::Pace> pace;
    bool ending = false;
  };

 public:
  explicit Slots(int capacity) : capacity_(capacity) {}

  // A place held for one association; given back when it goes.
  class Place {
   public:
    Place(std::shared_ptr<Slots> slots, std::list<Entry>::iterator entry) : slots_(std::move(slots)), entry_(entry) {}
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

   private:
    std::shared_ptr<Slots> slots_;
    std::list<Entry>::iterator entry_;
  };

  // A place for the connection, or none when every place is taken.
  static std::unique_ptr<Place> take(const std::shared_ptr<Slots>& slots, int fd, std::shared_ptr<ul::Pace> pace);

  // Ends the association of the first peer that has stalled, judged with
  // `allowance` (behind the pace in a message, or idle that long): its
  // connection is shut down, and its thread gives the place back as it
  // ends. True when one was ended (or is ending already).
  bool end_stalled(std::chrono::milliseconds allowance);

  int live() const;

 private:
  mutable std::mutex mutex_;
  const int capacity_;
  std::list<Entry> entries_;
};

}  // namespace vx::dimse
