/*
 * Guards the statistics state with a mutex that knows its holder, and moves that state to and from
 * disk. Guard scopes take the mutex for ordinary work, while try_lock_at_once serves a caller that
 * must not wait and unlocks by hand. save_store expects its caller to have the state to itself and
 * records the outcome there.
 */
#include "state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "atomic_file.h"
#include "store_file.h"

namespace vx::improve {

StateMutex::Guard::Guard(StateMutex& m) : m_(m), exceptions_at_entry_(std::uncaught_exceptions()) { m_.lock(); }

StateMutex::Guard::~Guard() {
  // Comparing with the count at entry, not with zero, keeps a Guard used by a destructor during
  // unwinding from marking the lock.
  if (std::uncaught_exceptions() > exceptions_at_entry_) m_.left_behind_ = true;
  m_.unlock();
}

void StateMutex::lock() {
  mutex_.lock();
  owner_ = std::this_thread::get_id();
}

void StateMutex::unlock() {
  // Cleared before the mutex is released, since afterwards the next holder may already have stored
  // its own id.
  owner_ = std::thread::id();
  mutex_.unlock();
}

bool StateMutex::try_lock_at_once() {
  // try_lock by the owning thread is undefined for std::mutex: ask first.
  if (owner_.load() == std::this_thread::get_id()) return false;
  if (!mutex_.try_lock()) return false;
  if (left_behind_) {
    mutex_.unlock();
    return false;
  }
  owner_ = std::this_thread::get_id();
  return true;
}

bool save_store(ImproveState& state) {
  if (state.hold) return true;
  const std::string error = write_file_atomically(state.path, serialize_stored(state.store), 0600);
  // Set even when the write failed, so the interval between saves also spaces out retries.
  state.last_save = state.clock.monotonic();
  state.dirty = !error.empty();
  return error.empty();
}

StoreFile read_store_file(const std::filesystem::path& path) {
  StoreFile result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.kind = errno == ENOENT ? StoreFile::Kind::Missing : StoreFile::Kind::Unreadable;
    return result;
  }
  result.kind = StoreFile::Kind::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kLargestStoreFile) {
    ::close(fd);
    return result;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked again here because the file may have grown since fstat.
    if (text.size() > kLargestStoreFile) {
      ::close(fd);
      return result;
    }
  }
  ::close(fd);
  if (std::optional<Stored> stored = parse_stored(text)) {
    result.kind = StoreFile::Kind::Read;
    result.stored = std::move(*stored);
  }
  return result;
}

}  // namespace vx::improve
