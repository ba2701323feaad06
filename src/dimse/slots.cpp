/*
 * Hands out a bounded number of places, each pairing a duplicated socket descriptor with its
 * peer's pace. Taking a place adds an entry and destroying the place removes it. Ending a stalled
 * peer only shuts its socket down, so the count falls when the owner drops the place. One mutex
 * guards the list.
 */
#include "slots.h"

#include <sys/socket.h>
#include <unistd.h>

namespace vx::dimse {

Slots::Place::~Place() {
  std::lock_guard lock(slots_->mutex_);
  ::close(entry_->fd);
  slots_->entries_.erase(entry_);
}

std::unique_ptr<Slots::Place> Slots::take(const std::shared_ptr<Slots>& slots, int fd, std::shared_ptr<ul::Pace> pace) {
  std::lock_guard lock(slots->mutex_);
  if (static_cast<int>(slots->entries_.size()) >= slots->capacity_) return nullptr;
  // With its own duplicate, a later shutdown reaches this connection even if the caller has closed
  // its descriptor and the number was reused.
  int copy = ::dup(fd);
  if (copy < 0) return nullptr;
  slots->entries_.push_back(Entry{copy, std::move(pace)});
  return std::make_unique<Place>(slots, std::prev(slots->entries_.end()));
}

bool Slots::end_stalled(std::chrono::milliseconds allowance) {
  std::lock_guard lock(mutex_);
  auto now = ul::Pace::Clock::now();
  for (Entry& e : entries_) {
    if (e.ending) return true;  // a place is coming free
  }
  for (Entry& e : entries_) {
    if (!e.pace || !e.pace->stalled(now, allowance)) continue;
    // Until this entry goes, further calls return true without ending a second peer.
    e.ending = true;
    ::shutdown(e.fd, SHUT_RDWR);
    return true;
  }
  return false;
}

int Slots::live() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

}  // namespace vx::dimse
