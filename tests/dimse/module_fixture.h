// A Module wired to a fake host: windows from a set, events recorded,
// posts run at once, short time-outs.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dimse_module.h"

namespace vx::dimse::testing {

struct FakeHost : EventSink {
  std::mutex mutex;
  // Only "main" is open at first; a test that needs a partner window or a second pair replaces the
  // set.
  std::set<std::string> windows{"main"};
  std::vector<std::pair<std::string, Json>> events;

  void emit_all(std::string_view, const Json&) override {}
  void emit_all_text(std::string_view, std::string) override {}
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex);
    // One event can stand for several images: its payload is a number, which received_count adds
    // up, so events of 2 and 3 give 5. Events of other names are dropped.
    if (event == "qmx-received") events.emplace_back(std::string(label), payload);
  }
  int received_count() {
    std::lock_guard lock(mutex);
    int n = 0;
    for (auto& e : events) n += e.second.get<int>();
    return n;
  }
  bool exists(const std::string& label) {
    std::lock_guard lock(mutex);
    return windows.count(label) > 0;
  }
};

inline Settings quick_settings() {
  Settings s;
  s.connect_timeout = std::chrono::milliseconds(2000);
  s.io_timeout = std::chrono::milliseconds(5000);
  s.retrieve_read_timeout = std::chrono::milliseconds(10000);
  s.receiver_io_timeout = std::chrono::milliseconds(5000);
  s.bind_retry_delay = std::chrono::milliseconds(20);
  s.accept_poll_interval = std::chrono::milliseconds(20);
  s.announce_interval = std::chrono::milliseconds(3000);
  return s;
}

struct ModuleFixture {
  // Declared before module, so it is built first and destroyed last: the hooks given to module
  // keep pointing into it.
  FakeHost host;
  Module module;
  explicit ModuleFixture(Settings settings = quick_settings())
      : module(std::move(settings), HostHooks{[this](const std::string& l) { return host.exists(l); },
                                              [](std::function<void()> f) { f(); }, &host, {}}) {}
  ~ModuleFixture() {
    // Listening is switched off first so that no new association starts, then the live ones get up
    // to 5 s (500 rounds of 10 ms) to end. This runs while module and host both still exist, since
    // members are destroyed only after this body.
    module.receiver().listen("VELUMIX", 1, false, {});
    for (int i = 0; i < 500 && module.receiver().live_associations() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the listener's last poll
  }
  Call call(const std::string& command, Json args, const std::string& label = "main") {
    Call c;
    c.command = command;
    c.label = label;
    c.args = std::move(args);
    return c;
  }
  Answer listen(const std::string& aet, int port, bool on) {
    return module.listen(call("dimse_listen", {{"ownAet", aet}, {"port", port}, {"on", on}}));
  }
};

}  // namespace vx::dimse::testing
