/*
 * Lends out idle client associations by key and ends those the peer has touched or that sat too
 * long. An operation calls take(), uses what it gets, and hands it back through give_back(), which
 * stamps the time; a reaper thread compares that stamp with the idle time. The mutex guards the
 * lists and the stop flag, and associations are ended outside it because that involves network
 * traffic.
 */
#include "kept_associations.h"

#include <poll.h>

#include "message.h"

namespace vx::dimse {

using Clock = std::chrono::steady_clock;

// A zero timeout makes this a check without waiting. Hang-ups, socket errors and a failing poll
// also give a nonzero result, so a broken connection counts as having spoken.
bool peer_spoke(ul::Association& association) {
  pollfd p{association.socket().fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

void end_association(ul::Association& association) {
  try {
    if (peer_spoke(association)) {
      association.read_pdu();  // notes a release request or an abort
      // Anything else out of turn gets nothing more.
      if (association.peer_end() == ul::Association::PeerEnd::None) {
        association.socket().close();
        return;
      }
    }
  } catch (const std::exception&) {
    association.socket().close();
    return;
  }
  release_and_close(association);
}

KeptAssociations::KeptAssociations(ul::Millis idle_time, std::size_t per_key)
    : idle_time_(idle_time), per_key_(per_key) {
  reaper_ = std::thread([this] { reap(); });
}

KeptAssociations::~KeptAssociations() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The reaper must be gone before the lists are walked below without the lock.
  reaper_.join();
  for (auto& [key, list] : idle_) {
    for (Idle& i : list) end_association(*i.association);
  }
}

std::unique_ptr<ul::Association> KeptAssociations::take(const std::string& key) {
  std::vector<Idle> stale;
  std::unique_ptr<ul::Association> taken;
  {
    std::lock_guard lock(mutex_);
    auto it = idle_.find(key);
    while (it != idle_.end() && !it->second.empty() && !taken) {
      Idle i = std::move(it->second.back());  // the most recently used
      it->second.pop_back();
      if (peer_spoke(*i.association)) {
        stale.push_back(std::move(i));
      } else {
        taken = std::move(i.association);
      }
    }
  }
  for (Idle& i : stale) end_association(*i.association);
  return taken;
}

void KeptAssociations::give_back(const std::string& key, std::unique_ptr<ul::Association> association) {
  {
    std::lock_guard lock(mutex_);
    auto& list = idle_[key];
    if (list.size() < per_key_) {
      list.push_back(Idle{std::move(association), Clock::now()});
      // The reaper waits without a timeout while nothing is kept, so it must be told about a first
      // entry.
      wake_.notify_all();
      return;
    }
  }
  end_association(*association);
}

std::size_t KeptAssociations::kept_count() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& [key, list] : idle_) n += list.size();
  return n;
}

void KeptAssociations::reap() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    std::vector<Idle> ended;
    bool any = false;
    for (auto& [key, list] : idle_) {
      for (auto it = list.begin(); it != list.end();) {
        if (Clock::now() - it->since >= idle_time_) {
          ended.push_back(std::move(*it));
          it = list.erase(it);
        } else {
          any = true;
          ++it;
        }
      }
    }
    if (!ended.empty()) {
      lock.unlock();
      for (Idle& i : ended) end_association(*i.association);
      lock.lock();
      // The lists and the stop flag may have changed while the lock was released, so scan again
      // before waiting.
      continue;
    }
    if (any) {
      // With an idle time of 60 s the scan runs about every 15 s, so an association can stay up to
      // roughly 75 s. The extra millisecond keeps the wait above zero for tiny idle times.
      wake_.wait_for(lock, idle_time_ / 4 + std::chrono::milliseconds(1));
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace vx::dimse
