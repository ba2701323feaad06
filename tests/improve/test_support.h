// Shared helpers of the statistics tests: a settable clock, temporary
// folders, file access and a scripted stand-in for the service.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "improve.h"
#include "service.h"
#include "state.h"
#include "store_file.h"

namespace vx::improve::testing {

// Seconds since 1970 of a UTC civil time, computed without the C library.
inline std::int64_t utc_seconds(std::int64_t y, unsigned m, unsigned d, unsigned hh = 0, unsigned mm = 0,
                                unsigned ss = 0) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hh * 3600 + mm * 60 + ss;
}

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t unix_seconds = utc_seconds(2025, 3, 10, 3)) : seconds_(unix_seconds) {}
  std::int64_t unix_seconds() const override { return seconds_.load(); }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(monotonic_ms_.load()));
  }
  void set(std::int64_t unix_seconds) { seconds_ = unix_seconds; }
  // Moves both clocks on.
  void advance(std::chrono::milliseconds by) {
    monotonic_ms_ += by.count();
    seconds_ += by.count() / 1000;
  }
  void advance_days(int days) { advance(std::chrono::hours(24 * days)); }

 private:
  std::atomic<std::int64_t> seconds_;
  std::atomic<std::int64_t> monotonic_ms_{1'000'000};
};

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> next{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vx-improve-" + std::to_string(::getpid()) + "-" + std::to_string(next++) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file() const { return path_ / "improve.json"; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The store as the file holds it (the test fails on an unreadable file).
inline Stored stored_in(const std::filesystem::path& path) {
  std::optional<Stored> s = parse_stored(read_file(path));
  if (s) return *s;
  Stored unreadable;
  unreadable.id = "<unreadable>";
  return unreadable;
}

// A store in which counting is allowed (the notice was shown on day `at`).
inline Stored counting_store(std::uint64_t at = 0) {
  Stored s;
  s.told = Told{"1", "2025-01-01", at};
  s.id = "0123456789abcdef0123456789abcdef";
  return s;
}

// Answers posts from a script (then with the default), remembering every body.
// Posts can be held (hold()) and let through all at once (release()) or in
// one by one (release_post()), so that a test can act while they wait.
class ScriptedService {
 public:
  PostOutcome post(const Json& body) {
    std::unique_lock lock(mutex_);
    const std::size_t number = bodies_.size();
    bodies_.push_back(body);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_ || let_through_.count(number) > 0; });
    --waiting_;
    if (responder_) return responder_(body);
    if (script_.empty()) return default_;
    PostOutcome next = script_.front();
    script_.pop_front();
    return next;
  }
  Poster poster() {
    return [this](const Json& body) { return post(body); };
  }
  void then(PostOutcome outcome) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(outcome));
  }
  // Answers by the body instead of by the script.
  void answer_with(std::function<PostOutcome(const Json& body)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  void set_default(PostOutcome outcome) {
    std::lock_guard lock(mutex_);
    default_ = std::move(outcome);
  }
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // Waits until this many posts are held.
  void wait_until_held(int posts = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= posts; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  // Lets the held post with this number (counted from 0) through.
  void release_post(std::size_t number) {
    std::lock_guard lock(mutex_);
    let_through_.insert(number);
    changed_.notify_all();
  }
  std::vector<Json> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PostOutcome> script_;
  PostOutcome default_ = accepted(Json{{"ok", true}});
  std::function<PostOutcome(const Json& body)> responder_;
  std::vector<Json> bodies_;
  bool hold_ = false;
  std::set<std::size_t> let_through_;
  int waiting_ = 0;
};

inline Statistics::Options no_fatal_hook() { return Statistics::Options{.install_fatal_hook = false}; }

// A loaded Statistics over a folder, with a fake clock and a scripted service.
struct Loaded {
  explicit Loaded(const std::filesystem::path& dir, FakeClock& clock, ScriptedService& service,
                  const std::string& version = "1.4.5")
      : statistics(version, service.poster(), clock, no_fatal_hook()) {
    statistics.load_store(dir, version);
  }
  ImproveState& state() { return *statistics.state(); }
  Stored store() {
    StateMutex::Guard lock(state().mutex);
    return state().store;
  }
  template <class F>
  void edit(F change) {
    StateMutex::Guard lock(state().mutex);
    change(state().store);
  }
  Statistics statistics;
};

}  // namespace vx::improve::testing
