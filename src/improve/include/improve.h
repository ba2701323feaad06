// Usage statistics and feedback: what the rest of the program uses.
//
// One Statistics object serves the process. The shell loads improve.json at
// start (load_store), marks the clean exit, counts usage keys and starts the
// environment count; the nine commands are registered on the command table.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "answer.h"
#include "commands.h"
#include "events.h"
#include "fatal.h"

namespace vx::improve {

class Clock;
struct ImproveState;

// The outcome of one exchange with the statistics service.
struct PostOutcome {
  enum class Kind { Accepted, Refused, Failed };
  Kind kind = Kind::Failed;
  Json reply;           // Accepted: the service's object
  std::string message;  // Failed: the text for the user
};

// Posts one JSON body to the service.
using Poster = std::function<PostOutcome(const Json& body)>;

struct ServiceSettings {
  std::string url;  // https only
  std::chrono::milliseconds timeout{20'000};  // the whole exchange
  std::string ca_file;  // trusted authorities; empty: the system's
  std::size_t max_answer_bytes = 64 * 1024;
};

// The one exchange with the service: POST of compact JSON over HTTPS, no
// redirects followed, no retries.
PostOutcome post_to_server(const ServiceSettings& settings, const Json& body);

// Tells every window about a change of the status.
using Broadcast = std::function<void(const Json& status)>;

class Statistics {
 public:
  struct Options {
    // The process's instance installs the fatal-error hook when it loads;
    // the hook refers to it, so that instance must live until the process ends.
    bool install_fatal_hook = true;
  };

  // app_version: the program version that feedback sends.
  Statistics(std::string app_version, Poster poster, const Clock& clock, Options options);
  Statistics(std::string app_version, Poster poster);
  Statistics(const Statistics&) = delete;
  Statistics& operator=(const Statistics&) = delete;

  // Loads improve.json from the folder (empty: no statistics this run),
  // counts "unclean" after a run that did not end cleanly, sets running,
  // saves, publishes the state once and installs the fatal-error hook.
  void load_store(const std::filesystem::path& app_data_dir, const std::string& version);
  // Clears running and saves at once.
  void mark_clean_exit();
  // Counts a usage key (and "day" once per day); saves at most every 20 s.
  void count_usage(std::string_view key);
  // Counts the memory range (this build has no operating-system key).
  void count_environment();

  // The commands' bodies.
  Json status_view() const;
  void told();
  bool set(bool on);  // false: the save failed
  void count_error(std::string_view name, std::string_view place);
  Json preview() const;
  Json send(const Broadcast& broadcast);    // improve_send: answers the status
  // improve_forget: false when the save failed; `refused` is set when the
  // service turned a deletion request down (nothing was deleted there).
  bool forget(const Broadcast& broadcast, bool* refused = nullptr);
  vx::Answer feedback(const std::string& kind, const std::string& text, const std::string& contact) const;

  // Sends the queued deletion requests; true when none is left to send.
  // `refused` is set when the service refused one of them.
  bool send_forget(bool* refused = nullptr);

  // The published state, or null before load_store (for tests and tools).
  ImproveState* state() const { return state_.load(); }

 private:
  void panic_hook(const FatalPlace& place);
  void install_fatal_hook();
  bool send_months();

  const std::string app_version_;
  const Poster poster_;
  const Clock& clock_;
  const Options options_;
  std::atomic<ImproveState*> state_{nullptr};
  FatalHook previous_hook_;
  // One improve_send at a time; deletion requests go out one sender at a time.
  std::atomic<bool> sending_{false};
  std::mutex forget_sender_;
};

// improve_status, improve_told, improve_set, improve_count, improve_error,
// improve_preview, improve_send, improve_forget and feedback_send.
void register_improve_commands(CommandTable& commands, Statistics& statistics, EventSink& events);

// The text of a failed save of the user's choice.
inline constexpr std::string_view kSaveFailureMessage =
    "บันทึกการตั้งค่าลงเครื่องไม่ได้ (ดิสก์เต็มหรือเขียนโฟลเดอร์ไม่ได้): ค่านี้ใช้ได้จนปิดโปรแกรม "
    "ครั้งหน้าอาจกลับเป็นค่าเดิม";

}  // namespace vx::improve
