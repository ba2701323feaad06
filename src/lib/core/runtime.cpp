/*
 * Runs queued jobs on detached threads that start on demand and end after an idle period, and
 * provides a counting semaphore. One mutex guards the pool's queue, counters and stop flag, and
 * workers let go of it only while waiting or running a job.
 */
#include "runtime.h"

#include <exception>
#include <string>

#include "fatal.h"

namespace vx {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads), keep_alive_(keep_alive) {}

// Blocks until the last worker has left. Workers look at stopping_ only when the queue is empty,
// so jobs already queued still run.
BlockingPool::~BlockingPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  all_done_.wait(lock, [this] { return threads_ == 0; });
}

void BlockingPool::spawn(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  if (idle_ > 0) {
    wake_.notify_one();
    return;
  }
  if (threads_ < max_threads_) {
    // Counted before the thread starts, so the destructor waits for it even if it has not run yet.
    ++threads_;
    try {
      std::thread([this] { worker(); }).detach();
    } catch (const std::exception& e) {
      fatal(std::string("could not start a pool thread: ") + e.what());
    }
  }
  // At the cap the job waits in the queue for the next free thread.
}

void BlockingPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = wake_.wait_for(lock, keep_alive_, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      // The idle period passed with no job and no stop, so this thread ends.
      if (!woke) break;
      continue;
    }
    auto job = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked so that other workers can proceed and the job itself can call spawn().
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      fatal(std::string("uncaught exception in a pool thread: ") + e.what());
    } catch (...) {
      fatal("uncaught exception in a pool thread");
    }
    lock.lock();
  }
  --threads_;
  // Notified with the mutex held, so the destructor cannot return and destroy the condition
  // variable during the call.
  if (threads_ == 0) all_done_.notify_all();
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

BlockingPool& blocking_pool() {
  // Never destroyed: detached pool threads may outlive static destruction at exit.
  static BlockingPool* pool = new BlockingPool();
  return *pool;
}

void Semaphore::acquire() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

void Semaphore::release_one() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  cv_.notify_one();
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(mutex_);
  return free_;
}

}  // namespace vx
