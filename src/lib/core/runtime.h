// The blocking pool: threads for command bodies and their blocking work
// (folder walks, unpacking, HTTP exchanges, DICOM associations).
//
// Task commands run here too: without cheap awaits in C++, a task that waits
// for blocking work holds its thread, so both share one pool of at most 512
// threads. Threads start on demand and end after a while idle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

class BlockingPool {
 public:
  static constexpr std::size_t kMaxThreads = 512;

  explicit BlockingPool(std::size_t max_threads = kMaxThreads,
                        std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs the job on a pool thread. An exception escaping the job is fatal.
  void spawn(std::function<void()> job);

  // Runs the function on a pool thread and gives its result as a future.
  template <class F>
  auto run(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto future = task->get_future();
    spawn([task] { (*task)(); });
    return future;
  }

  std::size_t threads() const;

 private:
  void worker();

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The process-wide pool, created on first use.
BlockingPool& blocking_pool();

// A counting semaphore whose permits are held by scope.
class Semaphore {
 public:
  explicit Semaphore(std::size_t permits) : free_(permits) {}

  class Permit {
   public:
    explicit Permit(Semaphore& s) : s_(&s) { s.acquire(); }
    ~Permit() { release(); }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    void release() {
      if (s_) s_->release_one();
      s_ = nullptr;
    }

   private:
    Semaphore* s_;
  };

  void acquire();
  void release_one();
  std::size_t available() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t free_;
};

}  // namespace vx
