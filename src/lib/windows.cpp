/*
 * Opens and places the windows of patient pairs. Commands run off the event loop and send each
 * host operation to it through on_main, blocking until the result is back. new_window and
 * show_second_window hold window_creation from the search for a label until the window is built,
 * so two commands cannot claim the same one. A new window is built unmaximized, moved to its
 * monitor, then maximized.
 */
#include "windows.h"

#include <future>
#include <mutex>
#include <thread>

#include "fatal.h"
#include "placement.h"
#include "window_labels.h"

namespace vx {
namespace {

constexpr std::uint32_t kPairLimit = kMaxPairs;
constexpr const char* kPairLimitText = "เปิดได้ไม่เกิน {} คนไข้พร้อมกัน: ปิดหน้าต่างที่อ่านเสร็จแล้วก่อน";

// Runs a window operation on the event loop and waits for its result. Window
// commands are tasks, so they never run on the event loop themselves.
template <class F>
auto on_main(Shell& shell, F fn) -> decltype(fn()) {
  using R = decltype(fn());
  // A packaged_task cannot be copied; the shared pointer lets the posted lambda be copied and
  // keeps the task alive until it has run. An exception thrown by fn comes out of result.get().
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto result = task->get_future();
  shell.host.post([task] { (*task)(); });
  // Waiting here is what lets callers capture their locals by reference. On the event loop itself
  // it would wait forever for a task that cannot start.
  return result.get();
}

std::vector<host::Monitor> list_monitors(Shell& shell) {
  return distinct_monitors(on_main(shell, [&] { return shell.host.monitors(); }));
}

std::string fill(const char* templ, std::uint32_t n) {
  std::string text = templ;
  // The template must contain "{}": without it find gives npos and replace throws.
  text.replace(text.find("{}"), 2, std::to_string(n));
  return text;
}

// Focus is the one window request whose failure the commands report; the
// host's focus request cannot fail short of the window being gone.
std::string focus(Shell& shell, const std::string& label) {
  // The check and the focus request share one event-loop step, so no other posted work can come
  // between them.
  return on_main(shell, [&]() -> std::string {
    if (!shell.host.has_window(label)) return "window not found";
    shell.host.focus(label);
    return {};
  });
}

// Shows the other window of the caller's pair, building it when needed.
std::string show_second_window(Shell& shell, const std::string& caller) {
  // The mutex is not recursive, so a caller must not already hold window_creation; start_windows
  // calls this without it.
  std::lock_guard lock(shell.window_creation);
  auto [first, second] = pair_labels(pair_of_label(caller));
  // Works both ways: called from "main" the target is "second", called from "second" it is "main".
  const std::string target = caller == first ? second : first;
  if (on_main(shell, [&] { return shell.host.has_window(target); })) {
    on_main(shell, [&] { shell.host.unminimize(target); });
    return focus(shell, target);
  }
  std::string error = create_pair_window(shell, target);
  if (!error.empty()) return error;
  auto current = on_main(shell, [&] { return shell.host.monitor_of(caller); });
  // Without a second monitor the window stays where the host put it and is only maximized.
  if (current) {
    if (auto other = other_monitor(list_monitors(shell), *current)) {
      on_main(shell, [&] { shell.host.move_window(target, placement_on(*other)); });
    }
  }
  on_main(shell, [&] { shell.host.maximize(target); });
  return {};
}

Answer new_window(Shell& shell, const Call& call) {
  std::lock_guard lock(shell.window_creation);
  // Each label is looked up on the event loop while the lock is held, so the pair found is still
  // free when its window is built.
  auto pair = first_free_pair([&](const std::string& label) {
    return on_main(shell, [&] { return shell.host.has_window(label); });
  });
  if (!pair) return Answer::error(fill(kPairLimitText, kPairLimit));
  const std::string label = pair_labels(*pair).first;
  std::string error = create_pair_window(shell, label);
  if (!error.empty()) return Answer::error(error);
  // Opens on the caller's monitor, unlike a second window, which goes to the other one.
  if (auto monitor = on_main(shell, [&] { return shell.host.monitor_of(call.label); })) {
    on_main(shell, [&] { shell.host.move_window(label, placement_on(*monitor)); });
  }
  on_main(shell, [&] { shell.host.maximize(label); });
  error = focus(shell, label);
  return error.empty() ? Answer::null() : Answer::error(error);
}

Answer start_windows(Shell& shell, const Call& call) {
  // The label is tested first, so a call from another window does not set the flag and main can
  // still start the windows.
  if (call.label != "main" || shell.windows_started.exchange(true)) return Answer::null();
  std::size_t count = list_monitors(shell).size();
  if (shell.statistics.count_usage) {
    shell.statistics.count_usage("start");
    shell.statistics.count_usage(displays_key(count));
  }
  if (shell.statistics.count_environment) {
    try {
      // The std::thread constructor throws when the system cannot create a thread. Detached, since
      // nothing waits for the count.
      std::thread(shell.statistics.count_environment).detach();
    } catch (const std::exception& e) {
      fatal(std::string("could not start the environment thread: ") + e.what());
    }
  }
  // On a single monitor main is left as it is and no second window is opened.
  if (list_monitors(shell).size() < 2) return Answer::null();
  on_main(shell, [&] { shell.host.maximize("main"); });
  std::string error = show_second_window(shell, "main");
  if (!error.empty()) return Answer::error(error);
  // Showing the second window may have moved the focus there, so it is given back to main.
  error = focus(shell, "main");
  return error.empty() ? Answer::null() : Answer::error(error);
}

}  // namespace

std::string create_pair_window(Shell& shell, const std::string& label) {
  if (shell.config.windows.empty()) return "no window settings";
  // A copy, as the configuration is const and shared. The first configured window is the model for
  // every pair window; only label, title and maximized are changed.
  config::WindowConfig settings = shell.config.windows.front();
  settings.label = label;
  settings.title = pair_window_title(settings.title, pair_of_label(label));
  // Callers place the window first and maximize it afterwards.
  settings.maximized = false;
  return on_main(shell, [&] {
    std::string error = shell.host.build_window(settings);
    // Done in the same event-loop step as the build, and only when the window exists.
    if (error.empty()) shell.host.turn_off_accelerator_keys(label);
    return error;
  });
}

void register_window_commands(Shell& shell) {
  shell.commands.set("new_window", [&shell](Call& call) { return new_window(shell, call); });
  shell.commands.set("second_window", [&shell](Call& call) {
    std::string error = show_second_window(shell, call.label);
    return error.empty() ? Answer::null() : Answer::error(error);
  });
  shell.commands.set("start_windows", [&shell](Call& call) { return start_windows(shell, call); });
  // The labels of every open window: a check that must hear from each of them asks here.
  shell.commands.set("window_labels", [&shell](Call&) {
    return Answer::json(shell.host.window_labels());
  });
  shell.commands.set("extended_desktop", [&shell](Call&) { return Answer::json(list_monitors(shell).size() >= 2); });
}

}  // namespace vx
