// The shell's process-wide state, created once by run().
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "config.h"
#include "host.h"
#include "opened.h"

namespace vx {

// What the shell uses of the usage statistics. Until the statistics module
// is wired in, these do nothing.
struct StatisticsHooks {
  // Setup steps 1 to 8: load improve.json, count "unclean", set running, save,
  // install the fatal-error hook.
  std::function<void(const std::filesystem::path& app_data_dir, const std::string& version)> load_at_start;
  // Clears running and saves at once.
  std::function<void()> mark_clean_exit;
  std::function<void(std::string_view key)> count_usage;
  // Runs once on a thread of its own.
  std::function<void()> count_environment;
};

// Per-window clean-up when a window is destroyed, given its label; each
// module that keeps per-window state adds one, in the order they must run.
using WindowCleanup = std::function<void(const std::string& label)>;

class Shell {
 public:
  Shell(host::Host& host, config::AppConfig config) : host(host), config(std::move(config)) {}

  host::Host& host;
  const config::AppConfig config;
  opened::Opened opened;
  CommandTable commands;
  StatisticsHooks statistics;
  std::vector<WindowCleanup> window_cleanups;

  // update_start_prompt answers true once per process, to "main".
  std::atomic<bool> prompt_asked{false};
  // start_windows acts once per process.
  std::atomic<bool> windows_started{false};
  // Held by the window commands while they choose a label and build a window.
  std::mutex window_creation;

  // The label of the window that last gained the focus.
  void set_last_focused(const std::string& label);
  std::string last_focused() const;

  // The window that receives qmx-opened: the last focused one if it still
  // exists, else the first existing of main, second, p1, p1-second, p2, p2-second.
  std::string target_window() const;

  void mark_clean_exit() const {
    if (statistics.mark_clean_exit) statistics.mark_clean_exit();
  }

 private:
  mutable std::mutex focus_mutex_;
  std::string last_focused_;
};

}  // namespace vx
