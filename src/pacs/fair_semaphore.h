// A counting semaphore that serves its waiters first come, first served.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vx::pacs {

class FairSemaphore {
 public:
  explicit FairSemaphore(std::size_t permits) : free_(permits) {}

  void acquire() {
    std::unique_lock lock(mutex_);
    std::uint64_t ticket = next_ticket_++;
    waiting_.push_back(ticket);
    changed_.wait(lock, [&] { return free_ > 0 && waiting_.front() == ticket; });
    waiting_.pop_front();
    --free_;
    changed_.notify_all();  // the next in line may also find a free permit
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    changed_.notify_all();
  }

  std::size_t available() const {
    std::lock_guard lock(mutex_);
    return free_;
  }

  // One permit, held until release() or the end of the scope.
  class Permit {
   public:
    explicit Permit(FairSemaphore& s) : s_(&s) { s.acquire(); }
    ~Permit() { release(); }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    void release() {
      if (s_) s_->release();
      s_ = nullptr;
    }

   private:
    FairSemaphore* s_;
  };

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> waiting_;
  std::uint64_t next_ticket_ = 0;
  std::size_t free_;
};

}  // namespace vx::pacs
