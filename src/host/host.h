// The desktop web-view host, as the program sees it: labelled windows with
// one web view each, the command bridge, events to pages, monitors, and the
// single-instance hand-over. The platform backend (WebKitGTK here) lives in
// its own folder behind this interface.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "call.h"
#include "config.h"
#include "events.h"

namespace vx::host {

// Answers a call exactly once, on the event-loop thread.
using Responder = std::function<void(Answer)>;

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

// A monitor in the desktop's coordinates (physical pixels) with its scale factor.
struct Monitor {
  std::string name;
  Point position;
  Size size;
  double scale_factor = 1.0;
};

struct WindowEvent {
  enum class Type { Focused, Unfocused, Destroyed };
  Type type;
  std::string label;
};

// What the program gives the host. Every callback runs on the event-loop thread.
struct Handlers {
  // A program command (anything not "plugin:..."). Must answer through the responder once.
  std::function<void(Call call, Responder respond)> invoke;
  std::function<void(const WindowEvent& event)> window_event;
  // A later start of the program: its argument list (program path first) and working directory.
  std::function<void(std::vector<std::string> args, std::string cwd)> second_instance;
  // The loop is ready and the configured window exists.
  std::function<void()> setup;
  // The loop has ended; the process exits with the loop's code afterwards.
  std::function<void()> exit;
};

class Host : public EventSink {
 public:
  // Any thread: runs the function on the event-loop thread.
  virtual void post(std::function<void()> fn) = 0;
  // Any thread: whether a window with the label exists, answered without the
  // event loop (which may be busy).
  virtual bool window_exists(std::string_view label) const = 0;

  // The rest runs on the event-loop thread.
  virtual std::string build_window(const config::WindowConfig& settings) = 0;  // error text, "" on success
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> monitor_of(std::string_view label) const = 0;
  virtual std::optional<Point> outer_position(std::string_view label) const = 0;
  virtual void move_window(std::string_view label, Point outer_position) = 0;  // physical pixels
  virtual void maximize(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  virtual void turn_off_accelerator_keys(std::string_view label) = 0;
  // Ends every page (its pagehide and unload handlers run), then waits until
  // the browser engine has written the pages' storage to disc, a few seconds
  // at most, and calls `done`. No window is left; the loop keeps running. A
  // call while the pages are closing adds its `done`; a later one runs it at once.
  virtual void close_pages(std::function<void()> done) = 0;
  // Closes the pages as close_pages does, then ends the event loop with this
  // exit code. Every way the program ends, but a fatal error, goes through here.
  virtual void request_exit(int code) = 0;
  // The per-user data folder named by the identifier; empty when it cannot be determined.
  virtual std::filesystem::path app_data_dir() const = 0;
  // The command line of this launch, program path first.
  virtual const std::vector<std::string>& launch_args() const = 0;

  // Runs the event loop until it ends; gives the loop's exit code. A later
  // start of the program hands its arguments to the running instance and the
  // process exits 0 in here, before any window exists.
  virtual int run(Handlers handlers) = 0;
};

// The platform host for this build.
std::unique_ptr<Host> create_host(const config::AppConfig& config, std::vector<std::string> args);

}  // namespace vx::host
