// The WebKitGTK backend of the host: GTK windows with one WebKit web view
// each, one shared web context with persistent storage, the page served from
// the embedded files on the "qmx://app" origin, and the command bridge.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "host.h"

namespace vx::host {

// The page's origin. Browser storage is keyed by it: never change it.
inline constexpr const char* kScheme = "qmx";
inline constexpr const char* kOriginHost = "app";
inline constexpr const char* kOrigin = "qmx://app";

struct PageWindow {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string key;  // per-window secret the page sends with every call
  std::set<std::string> listening;
  // Files dragged in from another program, cached on the first motion.
  std::vector<std::string> drag_paths;
  bool drag_external = false;
  bool drag_inside = false;
  // A drop that came before the page listened for drops; handed over when it does.
  std::optional<Json> unheard_drop;
  std::vector<gint64> crashes;  // monotonic times of web-process crashes
  // Bodies the page put into shared memory, by id, and requests waiting for theirs.
  std::map<std::string, int> shared_bodies;
  std::vector<WebKitURISchemeRequest*> waiting_for_body;
};

class GtkHost final : public Host {
 public:
  GtkHost(config::AppConfig config, std::vector<std::string> args);
  ~GtkHost() override;

  // Host
  void post(std::function<void()> fn) override;
  bool window_exists(std::string_view label) const override;
  std::string build_window(const config::WindowConfig& settings) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> monitor_of(std::string_view label) const override;
  std::optional<Point> outer_position(std::string_view label) const override;
  void move_window(std::string_view label, Point outer_position) override;
  void maximize(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void focus(std::string_view label) override;
  void turn_off_accelerator_keys(std::string_view label) override;
  void close_pages(std::function<void()> done) override;
  void request_exit(int code) override;
  std::filesystem::path app_data_dir() const override;
  const std::vector<std::string>& launch_args() const override { return args_; }
  int run(Handlers handlers) override;

  // EventSink
  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void emit_all_text(std::string_view event, std::string payload_json) override;

  // Used by the backend's parts (scheme.cpp, host_commands.cpp, dragdrop.cpp, test_control.cpp).
  PageWindow* find(std::string_view label) const;
  PageWindow* find(WebKitWebView* view) const;
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void handle_host_command(PageWindow& window, Call call, Responder respond);
  void deliver(PageWindow& window, const Json& message);
  void on_window_destroyed(PageWindow* window);
  void on_focus(PageWindow* window, bool focused);
  void on_web_process_crash(PageWindow* window);
  const Handlers& handlers() const { return handlers_; }
  const config::AppConfig& config() const { return config_; }
  OpenFiles& open_files() { return open_files_; }
  WebKitWebContext* web_context() const { return context_; }
  Responder make_responder(WebKitURISchemeRequest* request);
  // Requests whose answers are still to come hold a reference, which keeps
  // the web context alive: closing the pages lets go of them (scheme.cpp).
  // No request arrives after that, so an address is never taken twice.
  bool take_unanswered(WebKitURISchemeRequest* request);
  void let_go_of_unanswered();
  void wait_for_shared_body(PageWindow& window, WebKitURISchemeRequest* request);
  // Runs a decoded call: the host's own commands here, the program's through the dispatcher.
  void dispatch_call(WebKitURISchemeRequest* request, Call call, Body body, bool raw);

 private:
  bool claim_single_instance();
  void init_web_context();
  void connect_window_signals(PageWindow* window);
  void setup_drag_and_drop(PageWindow* window);
  void start_test_control();
  // The steps of close_pages (closing.cpp).
  void destroy_windows();
  void release_web_context();
  static gboolean on_closing_tick(gpointer self);

  enum class Closing { No, WebProcesses, NetworkProcess, Done };

  config::AppConfig config_;
  std::vector<std::string> args_;
  Handlers handlers_;
  GApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<PageWindow>, std::less<>> windows_;
  // The labels of windows_, for other threads.
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;
  OpenFiles open_files_;
  int exit_code_ = 0;
  bool exiting_ = false;
  bool loop_ended_ = false;
  Closing closing_ = Closing::No;
  gint64 closing_since_ = 0;  // monotonic microseconds
  std::vector<std::function<void()>> when_closed_;
  std::set<WebKitURISchemeRequest*> unanswered_;  // loop thread only
};

// Installs the drag-and-drop handling of a window (dragdrop.cpp).
void install_drag_and_drop(GtkHost& host, PageWindow& window);

// Hands dropped paths to the page, or keeps them until the page listens
// for drops: a folder dropped while the page still loads is not lost.
void send_drop(GtkHost& host, std::string_view label, const Json& payload);

// The page began listening to an event: a kept drop goes to it now.
void page_listens(GtkHost& host, PageWindow& window, const std::string& event);

// The mouse's side buttons reach the page as buttons 3 and 4 (side_buttons.cpp).
void install_side_buttons(PageWindow& window);

// The test control channel (test builds only; test_control.cpp).
void start_test_control(GtkHost& host);

#ifdef VELUMIX_TEST_HOOKS
// Test builds: the next file dialog answers this (a path, a list of paths or
// null) at once instead of showing itself, granting what it names as a
// user's pick would (host_commands.cpp).
void answer_next_dialog(const Json& answer);
#endif

// Finishes a scheme request with a status, a content type and a body (scheme.cpp).
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body,
                    const char* extra_header = nullptr, const char* extra_value = nullptr);

// Finishes a request with the note that names an answer sent through shared memory.
void finish_shared_note(WebKitURISchemeRequest* request, GBytes* note);

}  // namespace vx::host
