// Closing the pages so that what they stored survives the program.
//
// WebKit keeps localStorage in its network process, which writes changes to
// disc in transactions committed half a second after their first change, and
// the pages' last writes (pagehide, unload) happen in the web processes after
// their views are gone. Leaving the loop at once loses both. So the program:
//   1. destroys every window, so each page runs its pagehide and unload
//      handlers, and lets go of the requests still waiting for answers;
//   2. waits until the web processes have ended: everything they stored has
//      then been handed to the network process;
//   3. drops the web context: WebKit then ends the storage session, which
//      commits and closes the databases, and the network process ends;
//   4. waits for the network process to end.
// Each wait is bounded, so a hung helper never keeps the program alive.
#include <functional>
#include <vector>

#include "gtk_host.h"
#include "helper_processes.h"

namespace vx::host {
namespace {

constexpr gint64 kWebProcessesWait = 2 * G_USEC_PER_SEC;  // from the start of the closing
constexpr gint64 kClosingWait = 3 * G_USEC_PER_SEC;       // the whole closing
constexpr guint kPollMs = 20;

}  // namespace

void GtkHost::close_pages(std::function<void()> done) {
  if (closing_ == Closing::Done) {
    done();
    return;
  }
  when_closed_.push_back(std::move(done));
  if (closing_ != Closing::No) return;
  closing_ = Closing::WebProcesses;
  closing_since_ = g_get_monotonic_time();
  destroy_windows();
  let_go_of_unanswered();
  g_timeout_add(kPollMs, on_closing_tick, this);
}

void GtkHost::request_exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  close_pages([this] {
    loop_ended_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkHost::destroy_windows() {
  std::vector<GtkWidget*> windows;
  for (const auto& [label, w] : windows_) windows.push_back(w->window);
  for (GtkWidget* window : windows) gtk_widget_destroy(window);
}

void GtkHost::release_web_context() {
  if (context_) g_object_unref(context_);
  context_ = nullptr;
}

gboolean GtkHost::on_closing_tick(gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  gint64 waited = g_get_monotonic_time() - host->closing_since_;
  if (host->closing_ == Closing::WebProcesses) {
    if (!running_helpers(Helper::Web).empty() && waited < kWebProcessesWait) return G_SOURCE_CONTINUE;
    host->release_web_context();
    host->closing_ = Closing::NetworkProcess;
  }
  if (!running_helpers(Helper::Network).empty() && waited < kClosingWait) return G_SOURCE_CONTINUE;
  host->closing_ = Closing::Done;
  std::vector<std::function<void()>> callbacks = std::move(host->when_closed_);
  for (auto& done : callbacks) done();
  return G_SOURCE_REMOVE;
}

}  // namespace vx::host
