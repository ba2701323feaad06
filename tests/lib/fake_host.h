// A host without a display for the shell's tests: windows are names, monitors
// are a list the test sets, and "the event loop" runs posted work at once.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host.h"

namespace vx::testing {

// Stands in for the real host by keeping windows in a map and recording what it is asked to do, so
// a test can set up the monitors, call the code under test and then read the result from the
// public fields. Window calls look the label up and quietly do nothing, or return no value, when
// it is unknown, except focus, which is logged for any label. Events end up in one list in the
// order they were sent. Only post takes the mutex, so other members must be guarded by the caller
// if several threads use them.
class FakeHost : public host::Host {
 public:
  struct Window {
    // A copy of the settings the window was built with. Later moves and state changes go to the
    // fields below and leave it alone.
    config::WindowConfig settings;
    host::Point position;
    bool maximized = false;
    bool minimized = false;
    std::string monitor;  // name of the monitor it is on
  };

  // Recursive because posted work runs while the lock is held and may itself post again on the
  // same thread. A plain mutex would deadlock there.
  std::recursive_mutex mutex;
  // The transparent comparison lets labels be looked up as string views without building a string.
  std::map<std::string, Window, std::less<>> windows;
  std::vector<host::Monitor> monitor_list;
  std::vector<std::string> focus_log;
  std::vector<std::string> build_log;
  std::vector<std::pair<std::string, std::string>> events;  // (event, payload JSON)
  std::vector<std::string> args{"/usr/bin/velumix"};
  // Stays at -1 until request_exit is called, so a test can tell no request from an exit with code
  // 0.
  int exit_code = -1;

  // Runs the work before returning, so its effects are visible to the caller straight away, unlike
  // with a real event loop.
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex);
    fn();
  }
  std::string build_window(const config::WindowConfig& s) override {
    // A repeated label leaves the existing window and the build log untouched. An empty string
    // means success.
    if (windows.count(s.label)) return "a webview with label `" + s.label + "` already exists";
    // A new window starts at the default position on the first monitor in the list, or with no
    // monitor name when the list is empty, so tests should fill the list first.
    windows[s.label] = Window{s, {}, s.maximized, false, monitor_list.empty() ? "" : monitor_list.front().name};
    build_log.push_back(s.label);
    return {};
  }
  bool has_window(std::string_view label) const override { return windows.count(label) > 0; }
  bool window_exists(std::string_view label) const override { return windows.count(label) > 0; }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    // The map is sorted, so labels come out in alphabetical order and not in the order the windows
    // were built.
    for (auto& [l, w] : windows) out.push_back(l);
    return out;
  }
  std::vector<host::Monitor> monitors() const override { return monitor_list; }
  std::optional<host::Monitor> monitor_of(std::string_view label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    for (auto& m : monitor_list) {
      if (m.name == it->second.monitor) return m;
    }
    // Reached when the window's monitor has since been taken off the list, as if it had been
    // unplugged.
    return std::nullopt;
  }
  std::optional<host::Point> outer_position(std::string_view label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second.position;
  }
  void move_window(std::string_view label, host::Point p) override {
    auto it = windows.find(label);
    if (it == windows.end()) return;
    it->second.position = p;
    // The right and bottom edges are exclusive: with monitors 1920 wide at x 0 and x 1920, a
    // window moved to x 1920 is on the second. A point outside them all keeps the previous
    // monitor, and where monitors overlap the last match wins.
    for (auto& m : monitor_list) {
      if (p.x >= m.position.x && p.x < m.position.x + m.size.width && p.y >= m.position.y &&
          p.y < m.position.y + m.size.height) {
        it->second.monitor = m.name;
      }
    }
  }
  void maximize(std::string_view label) override {
    if (auto it = windows.find(label); it != windows.end()) it->second.maximized = true;
  }
  void unminimize(std::string_view label) override {
    if (auto it = windows.find(label); it != windows.end()) it->second.minimized = false;
  }
  void focus(std::string_view label) override { focus_log.emplace_back(label); }
  void turn_off_accelerator_keys(std::string_view) override {}
  void close_pages(std::function<void()> done) override { done(); }
  void request_exit(int code) override { exit_code = code; }
  std::filesystem::path app_data_dir() const override { return {}; }
  const std::vector<std::string>& launch_args() const override { return args; }
  int run(host::Handlers) override { return 0; }

  void emit_all(std::string_view event, const Json& payload) override {
    events.emplace_back(std::string(event), payload.dump());
  }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    // The target goes in front of the event name, as in main:changed, to tell it from an event
    // sent to all windows.
    events.emplace_back(std::string(label) + ":" + std::string(event), payload.dump());
  }
  void emit_all_text(std::string_view event, std::string payload) override {
    // The text is stored as it comes, while the JSON variants store the dumped form.
    events.emplace_back(std::string(event), payload);
  }

  static host::Monitor monitor(std::string name, int x, int y, double scale = 1.0) {
    return host::Monitor{std::move(name), {x, y}, {1920, 1080}, scale};
  }
};

}  // namespace vx::testing
