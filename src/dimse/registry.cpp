/*
 * Keeps received objects in memory until windows take them, within a byte limit. store() files an
 * object as retrieved if its UID was registered as expected, otherwise as pushed, and queues
 * pushed UIDs for announcement. Two maps hold the entries and one arrival list holds their order;
 * each entry points to its place in that list, so they must change together. The limit covers
 * stored bytes plus those reserved for objects still arriving. One mutex guards this state, and
 * methods ending in _locked expect it to be held.
 */
#include "registry.h"

#include "message.h"
#include "window_labels.h"

namespace vx::dimse {

ReceivedStore::ReceivedStore(WindowExists window_exists, std::uint64_t max_bytes)
    : window_exists_(std::move(window_exists)), max_bytes_(max_bytes) {}

// Evicts entries already taken by a window, in arrival order, until the need fits. With a limit of
// 100, 90 in use and a need of 20, it removes them until at most 80 remain. Untaken entries are
// never evicted, so it can return false after having removed some.
bool ReceivedStore::make_room_locked(std::uint64_t need) {
  if (total_ + reserved_ + need <= max_bytes_) return true;
  // Collected first, because remove_locked() erases from the list being walked.
  std::vector<Arrival> taken;
  for (const Arrival& a : arrivals_) {
    const Map& am = map(a.first);
    auto it = am.find(a.second);
    if (it != am.end() && it->second.taken_by) taken.push_back(a);
  }
  for (const Arrival& a : taken) {
    if (total_ + reserved_ + need <= max_bytes_) break;
    remove_locked(a.first, a.second);
  }
  return total_ + reserved_ + need <= max_bytes_;
}

Stored ReceivedStore::store(const std::string& uid, SharedBytes bytes, Reservation* room) {
  std::lock_guard lock(mutex_);
  // The reservation stood for these same bytes; left in place, they would be counted twice.
  if (room) release_locked(*room);
  const std::uint64_t n = bytes->size();
  const Kind kind = expected_.count(uid) ? Kind::Retrieved : Kind::Pushed;
  Map& m = map(kind);
  auto found = m.find(uid);
  const std::uint64_t old = found == m.end() ? 0 : found->second.bytes->size();
  // A replacement needs only its growth: 50 bytes over an existing 30 ask for 20. A retrieved
  // object is stored even when this fails; only a pushed one is refused.
  const bool fits = make_room_locked(n > old ? n - old : 0);
  if (kind == Kind::Pushed && !fits) return Stored::Refused;

  // Looked up again, since making room may have evicted the very entry found above.
  auto it = m.find(uid);
  if (it != m.end()) {
    total_ = total_ - it->second.bytes->size() + n;
    // A replaced entry keeps its place in the arrival order and its taken mark.
    it->second.bytes = std::move(bytes);
  } else {
    arrivals_.emplace_back(kind, uid);
    m.emplace(uid, Entry{std::nullopt, std::move(bytes), std::prev(arrivals_.end())});
    total_ += n;
  }
  peak_ = std::max(peak_, total_ + reserved_);
  // The set keeps a UID pushed twice from being listed twice before the next take_pending_uids().
  if (kind == Kind::Pushed && pending_set_.insert(uid).second) pending_.push_back(uid);
  return kind == Kind::Retrieved ? Stored::Retrieved : Stored::Pushed;
}

std::unique_ptr<ReceivedStore::Reservation> ReceivedStore::reserve(const std::string& uid) {
  std::lock_guard lock(mutex_);
  return std::make_unique<Reservation>(*this, uid, expected_.count(uid) > 0);
}

void ReceivedStore::release_locked(Reservation& room) {
  reserved_ -= room.held_;
  room.held_ = 0;
}

// Takes the store's mutex, so a reservation must end before the store does and never while that
// mutex is held.
ReceivedStore::Reservation::~Reservation() {
  std::lock_guard lock(store_.mutex_);
  store_.release_locked(*this);
}

// Makes the reservation cover `bytes` in total, not in addition. Sizes are rounded up to whole
// steps: with a step of 10, 11 becomes 20 while 10 and 20 stay as they are.
bool ReceivedStore::Reservation::grow(std::uint64_t bytes) {
  if (bytes <= held_) return true;
  std::lock_guard lock(store_.mutex_);
  // A step ahead when it fits, so the lock is taken once per step; an object
  // awaited by a retrieval may pass the registry's limit (up to the hard one).
  std::uint64_t want = bytes + RESERVE_STEP - 1 - (bytes - 1) % RESERVE_STEP;
  // Given back first, so the old amount does not count against the new one. If the call then
  // returns false, nothing is held any more.
  store_.release_locked(*this);
  if (!expected_ && !store_.make_room_locked(want)) {
    // The rounded size did not fit, but the exact one still may.
    want = bytes;
    if (!store_.make_room_locked(want)) return false;
  }
  store_.reserved_ += want;
  held_ = want;
  store_.peak_ = std::max(store_.peak_, store_.total_ + store_.reserved_);
  return true;
}

std::uint64_t ReceivedStore::taken_bytes_locked() const {
  std::uint64_t sum = 0;
  for (const Map* m : {&retrieved_, &pushed_}) {
    for (const auto& [uid, e] : *m) {
      if (e.taken_by) sum += e.bytes->size();
    }
  }
  return sum;
}

std::uint64_t ReceivedStore::room_for(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  if (expected_.count(uid)) return MAX_DATA_BYTES;
  // Taken entries count as free because they can be evicted: a limit of 100 with 70 in use, 30 of
  // them taken, leaves 60.
  std::uint64_t kept = total_ + reserved_ - taken_bytes_locked();
  auto it = pushed_.find(uid);
  // An untaken copy under the same UID would be replaced, so its bytes are free too; a taken copy
  // was already subtracted above.
  if (it != pushed_.end() && !it->second.taken_by) kept -= it->second.bytes->size();
  return kept >= max_bytes_ ? 0 : max_bytes_ - kept;
}

void ReceivedStore::remove_locked(Kind kind, const std::string& uid) {
  Map& m = map(kind);
  auto it = m.find(uid);
  if (it == m.end()) return;
  total_ -= it->second.bytes->size();
  arrivals_.erase(it->second.arrival);
  m.erase(it);
}

SharedBytes ReceivedStore::take_locked(Kind kind, const std::string& uid, const std::string& label, int open) {
  Map& m = map(kind);
  auto it = m.find(uid);
  if (it == m.end()) return nullptr;
  SharedBytes bytes = it->second.bytes;
  // With `open` at 2 the first taker leaves the entry in place under its label and may fetch it
  // again; a different label then gets the bytes and removes the entry. With another value the
  // first take removes it.
  if (open == 2) {
    if (!it->second.taken_by) {
      it->second.taken_by = label;
      return bytes;
    }
    if (*it->second.taken_by == label) return bytes;
  }
  remove_locked(kind, uid);
  return bytes;
}

SharedBytes ReceivedStore::take(Kind kind, const std::string& uid, const std::string& label, int open) {
  std::lock_guard lock(mutex_);
  return take_locked(kind, uid, label, open);
}

bool ReceivedStore::has(Kind kind, const std::string& uid) const {
  std::lock_guard lock(mutex_);
  return map(kind).count(uid) > 0;
}

void ReceivedStore::remove(Kind kind, const std::string& uid) {
  std::lock_guard lock(mutex_);
  remove_locked(kind, uid);
}

void ReceivedStore::register_expected(const std::string& uid) {
  std::lock_guard lock(mutex_);
  expected_.insert(uid);
}

void ReceivedStore::forget_expected(const std::string& uid) {
  std::lock_guard lock(mutex_);
  expected_.erase(uid);
}

std::uint64_t ReceivedStore::generation_of(std::uint32_t pair) const {
  std::lock_guard lock(mutex_);
  auto it = generations_.find(pair);
  return it == generations_.end() ? 0 : it->second;
}

ReceivedStore::Finish ReceivedStore::finish_retrieval(const std::string& uid, const std::string& label, int open,
                                                      std::uint64_t generation,
                                                      const std::optional<std::string>& failure) {
  std::lock_guard lock(mutex_);
  auto it = generations_.find(pair_of_label(label));
  std::uint64_t now = it == generations_.end() ? 0 : it->second;
  // forget_pair() ran after the caller read its generation, so the result is discarded even if the
  // object arrived.
  if (now != generation) {
    remove_locked(Kind::Retrieved, uid);
    return {nullptr, "ปิดภาพไปแล้ว"};
  }
  if (failure) {
    remove_locked(Kind::Retrieved, uid);
    return {nullptr, *failure};
  }
  SharedBytes bytes = take_locked(Kind::Retrieved, uid, label, open);
  if (!bytes) return {nullptr, "PACS ไม่ได้ส่งภาพนี้มา"};
  return {std::move(bytes), {}};
}

std::vector<std::string> ReceivedStore::take_pending_uids() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.swap(pending_);
  pending_set_.clear();
  return out;
}

void ReceivedStore::forget_pair(std::uint32_t pair, bool receiving) {
  std::lock_guard lock(mutex_);
  // Makes retrievals of this pair that are still under way fail their generation check in
  // finish_retrieval().
  generations_[pair] += 1;
  std::vector<Arrival> selected;
  for (const Arrival& a : arrivals_) {
    // at() relies on each arrival having its entry in the matching map.
    const Entry& e = map(a.first).at(a.second);
    bool mine = e.taken_by && pair_of_label(*e.taken_by) == pair;
    bool untaken_push = !e.taken_by && a.first == Kind::Pushed && receiving;
    if (mine || untaken_push) selected.push_back(a);
  }
  for (const Arrival& a : selected) remove_locked(a.first, a.second);
  if (receiving) {
    pending_.clear();
    pending_set_.clear();
  }
}

void ReceivedStore::drop_closed_window(const std::string& closed_label, std::uint32_t pair, int remaining) {
  std::lock_guard lock(mutex_);
  std::vector<Arrival> selected;
  for (const Arrival& a : arrivals_) {
    const Entry& e = map(a.first).at(a.second);
    if (!e.taken_by || pair_of_label(*e.taken_by) != pair) continue;
    // While a window of the pair remains, its own taken pushed objects stay; those of the closed
    // window go, as do retrieved ones taken by either. With none remaining, everything the pair
    // took goes.
    if (remaining == 0 || *e.taken_by != closed_label || a.first == Kind::Retrieved) selected.push_back(a);
  }
  for (const Arrival& a : selected) remove_locked(a.first, a.second);
}

bool ReceivedStore::pair_window(std::uint32_t pair) const {
  auto [first, second] = pair_labels(pair);
  return window_exists_(first) || window_exists_(second);
}

int ReceivedStore::open_windows_in_pair(std::uint32_t pair) const {
  auto [first, second] = pair_labels(pair);
  return int(window_exists_(first)) + int(window_exists_(second));
}

std::optional<std::string> ReceivedStore::receiving_window() {
  // A mutex of its own, so the window callback is not run under the one that guards the objects.
  std::lock_guard lock(receiving_mutex_);
  // The chosen pair is kept while either of its windows exists, even if a lower pair opens later;
  // otherwise the lowest pair with a window is chosen.
  if (!receiving_pair_ || !pair_window(*receiving_pair_)) {
    receiving_pair_.reset();
    for (std::uint32_t pair = 0; pair < 3; ++pair) {
      if (pair_window(pair)) {
        receiving_pair_ = pair;
        break;
      }
    }
  }
  if (!receiving_pair_) return std::nullopt;
  auto [first, second] = pair_labels(*receiving_pair_);
  if (window_exists_(first)) return first;
  if (window_exists_(second)) return second;
  // Both windows can disappear between the check of the pair and these lookups.
  return std::nullopt;
}

std::uint64_t ReceivedStore::total_bytes() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::uint64_t ReceivedStore::peak_bytes() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace vx::dimse
