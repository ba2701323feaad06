// Files dragged onto a window from another program reach the page as paths
// through the event "qmx-drag-drop" {type: enter|over|leave|drop, paths,
// position}. WebKit never sees such a drag, so it cannot navigate to a
// dropped file; drags inside the page stay WebKit's.
#include "access.h"
#include "gtk_host.h"

namespace vx::host {
namespace {

constexpr const char* kDropEvent = "qmx-drag-drop";

// What the drag handlers of one view share. drop_pending means that a drop came before its paths,
// and leave_timer is 0 while no leave is waiting.
struct DropContext {
  GtkHost* host;
  PageWindow* window;
  bool drop_pending = false;
  guint leave_timer = 0;
  int x = 0, y = 0;
};

// GTK knows the source widget only for drags begun in this program, so null means that the drag
// comes from another one.
bool is_external(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

// A drop goes through send_drop, which keeps it for a page that does not listen yet. The other
// types are simply lost on such a page.
void send(DropContext* d, const char* type) {
  Json payload = {{"type", type}, {"paths", d->window->drag_paths}, {"position", {{"x", d->x}, {"y", d->y}}}};
  if (std::string_view(type) == "drop") {
    send_drop(*d->host, d->window->label, payload);
  } else {
    d->host->emit_to(d->window->label, kDropEvent, payload);
  }
}

void cancel_leave(DropContext* d) {
  if (d->leave_timer) g_source_remove(d->leave_timer);
  d->leave_timer = 0;
}

void deliver_drop(DropContext* d) {
  // Reading is granted before the event goes out, so the page can open the paths as soon as it
  // hears of them.
  for (const std::string& p : d->window->drag_paths) access_grants().grant_read(p);
  send(d, "drop");
  d->window->drag_inside = false;
  d->window->drag_external = false;
  d->drop_pending = false;
}

void request_uris(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_external(context)) return FALSE;
  auto* d = static_cast<DropContext*>(data);
  cancel_leave(d);
  d->x = x;
  d->y = y;
  if (!d->window->drag_external) {
    d->window->drag_external = true;
    d->window->drag_paths.clear();
    // The paths arrive later in on_data, so the "enter" sent below may still carry an empty list.
    request_uris(widget, context, time);
  }
  send(d, d->window->drag_inside ? "over" : "enter");
  d->window->drag_inside = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  // TRUE accepts the drag and keeps WebKit's own handler from running.
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  if (!is_external(context)) return;
  // This signal has no return value to stop it with, so it is stopped by name before WebKit's
  // handler sees it.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  auto* d = static_cast<DropContext*>(data);
  // A drop follows its leave at once; a real leave has no drop behind it.
  cancel_leave(d);
  // on_drop or a new motion within 150 ms cancels the timer. A pointer that is back after 100 ms
  // gives the page another "over", not "leave" and "enter".
  d->leave_timer = g_timeout_add(150, +[](gpointer data) -> gboolean {
    auto* d = static_cast<DropContext*>(data);
    // The return value below removes the source, so the id is cleared first; cancel_leave must not
    // remove it again.
    d->leave_timer = 0;
    if (!d->drop_pending && d->window->drag_inside) {
      d->window->drag_inside = false;
      d->window->drag_external = false;
      send(d, "leave");
    }
    return G_SOURCE_REMOVE;
  }, d);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_external(context)) return FALSE;
  auto* d = static_cast<DropContext*>(data);
  cancel_leave(d);
  d->x = x;
  d->y = y;
  if (!d->window->drag_paths.empty()) {
    deliver_drop(d);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else {
    // Without paths the drop is finished by on_data, which delivers it and tells the source that
    // the drag is over.
    d->drop_pending = true;
    request_uris(widget, context, time);
  }
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
             guint time, gpointer data) {
  if (!is_external(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto* d = static_cast<DropContext*>(data);
  d->window->drag_paths.clear();
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** u = uris; u && *u; ++u) {
    // Null for an address that is no local file, such as a web link; those are left out. If
    // nothing remains, a pending drop is still delivered, with an empty list.
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) {
      d->window->drag_paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (d->drop_pending) {
    deliver_drop(d);
    gtk_drag_finish(context, TRUE, FALSE, time);
  }
}

}  // namespace

void send_drop(GtkHost& host, std::string_view label, const Json& payload) {
  host.post([&host, label = std::string(label), payload] {
    // Looked up when the call runs, as the window may be gone by then.
    PageWindow* w = host.find(label);
    if (!w) return;
    if (w->listening.count(kDropEvent)) {
      host.deliver(*w, {{"event", kDropEvent}, {"payload", payload}});
    } else {
      // Only the latest drop is kept; a second one replaces the first.
      w->unheard_drop = payload;
    }
  });
}

void page_listens(GtkHost& host, PageWindow& window, const std::string& event) {
  if (event != kDropEvent || !window.unheard_drop) return;
  Json payload = std::move(*window.unheard_drop);
  // Moving the value out leaves the optional filled, so it is reset to make sure the drop is
  // delivered once.
  window.unheard_drop.reset();
  host.deliver(window, {{"event", kDropEvent}, {"payload", payload}});
}

void install_drag_and_drop(GtkHost& host, PageWindow& window) {
  auto* d = new DropContext{&host, &window};
  GtkWidget* view = GTK_WIDGET(window.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), d);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), d);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), d);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), d);
  // The view owns the context. The leave timer holds the same pointer, so it is removed before the
  // context is deleted.
  g_object_set_data_full(G_OBJECT(view), "vx-drop", d, +[](gpointer p) {
    auto* d = static_cast<DropContext*>(p);
    cancel_leave(d);
    delete d;
  });
}

}  // namespace vx::host
