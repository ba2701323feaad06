// The process's statistics state and its lock, and saving improve.json.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "clock.h"
#include "records.h"

namespace vx::improve {

// The statistics lock. It remembers its holder so that the fatal-error hook
// can tell that the failing thread holds it itself, and it is marked as left
// behind when a holder's scope ends by an exception. Ordinary operations use
// the state anyway; only the fatal-error hook gives up on such a lock.
class StateMutex {
 public:
  class Guard {
   public:
    explicit Guard(StateMutex& m);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    StateMutex& m_;
    int exceptions_at_entry_;
  };

  // Never waits: false when the lock is busy (also when this very thread
  // holds it) or was left behind by a failed holder. On true, call unlock().
  bool try_lock_at_once();
  void unlock();

  bool left_behind() const { return left_behind_.load(); }

 private:
  void lock();

  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<bool> left_behind_{false};
};

struct ImproveState {
  ImproveState(std::filesystem::path path, std::string version, const Clock& clock)
      : path(std::move(path)), version(std::move(version)), clock(clock) {}

  const std::filesystem::path path;  // <application data>/improve.json
  const std::string version;         // the program version
  const Clock& clock;
  StateMutex mutex;
  // Everything below is guarded by mutex.
  Stored store;
  std::chrono::steady_clock::time_point last_save{};
  bool dirty = false;
  bool hold = false;  // the file could not be read at start: write nothing
};

// Writes the whole store; called with the lock held. True when written, or
// skipped because of hold.
bool save_store(ImproveState& state);

// What the start-up finds in improve.json.
struct StoreFile {
  enum class Kind { Missing, Unreadable, Read } kind = Kind::Missing;
  Stored stored;  // when Read
};

// Files above this size are not a store the program wrote.
inline constexpr std::uintmax_t kLargestStoreFile = 16u << 20;

// Reads and parses the file; never changes it.
StoreFile read_store_file(const std::filesystem::path& path);

}  // namespace vx::improve
