// The test control channel, compiled only into test builds: a UNIX socket
// named by QMX_TEST_CONTROL that takes one JSON request per line and answers
// one JSON line. Requests: {"op":"windows"}, {"op":"eval","label":..,"script":..}
// (the script is an async function body), {"op":"close","label":..},
// {"op":"open","label":..} (a window built from the configured one),
// {"op":"drop","label":..,"paths":[..]}, {"op":"monitors"},
// {"op":"resize","label":..,"width":..,"height":..} (unmaximized first),
// {"op":"key","label":..,"keycode":<X key code>,"modifiers":["shift","control","alt"]}
// (a press and release of a physical key; the character comes from the
// keyboard layout in force, as from a real keyboard),
// {"op":"dialog","answer":..} (what the next file dialog answers).
#ifdef VELUMIX_TEST_HOOKS

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "access.h"
#include "gtk_host.h"

namespace vx::host {
namespace {

// Lives on the heap from the "eval" request until eval_finished, which takes ownership, fulfils
// `done` and frees it.
struct EvalRequest {
  std::promise<Json> done;
};

// Turns the script's outcome into the answer serve waits for. A failure becomes {"error":
// message}; a result becomes {"ok": value}, with undefined and null both sent as null. `done` is
// set on both paths, since a promise freed unset would make the waiting future throw.
void eval_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalRequest> req(static_cast<EvalRequest*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    req->done.set_value({{"error", error ? error->message : "script failed"}});
    if (error) g_error_free(error);
    return;
  }
  Json out = nullptr;
  if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) {
      out = Json::parse(text, nullptr, false);
      g_free(text);
    }
  }
  g_object_unref(value);
  req->done.set_value({{"ok", out}});
}

// Builds the events in the process and hands them straight to GTK's dispatcher, so no display
// server input is involved. Modifier names other than the three below are ignored, and a window
// without a GdkWindow yet gets no event.
void send_key(PageWindow& w, int keycode, const Json& modifiers) {
  GdkModifierType state = static_cast<GdkModifierType>(0);
  for (const Json& m : modifiers) {
    std::string name = m.is_string() ? m.get<std::string>() : "";
    if (name == "shift") state = static_cast<GdkModifierType>(state | GDK_SHIFT_MASK);
    if (name == "control") state = static_cast<GdkModifierType>(state | GDK_CONTROL_MASK);
    if (name == "alt") state = static_cast<GdkModifierType>(state | GDK_MOD1_MASK);
  }
  GdkWindow* target = gtk_widget_get_window(w.window);
  if (!target) return;
  GdkDisplay* display = gdk_window_get_display(target);
  guint keyval = 0;
  gint group = 0;
  // Looks up the symbol that the key gives under these modifiers in layout group 0: on a Latin
  // layout, a letter key with "shift" yields the capital. `group` receives the effective group,
  // which the event carries too.
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display), static_cast<guint>(keycode), state, 0, &keyval,
                                      &group, nullptr, nullptr);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  // GTK passes a window's key events to its focus widget, so the web view must hold the focus
  // before the press is sent.
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops the event's window reference and frees its string, so each event needs
    // a reference and a string of its own.
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = static_cast<guint16>(keycode);
    event->key.group = static_cast<guint8>(group);
    event->key.string = g_strdup("");
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Runs on the event-loop thread and must not wait for a page there, since the page's answer needs
// the same loop. Operations that finish at once return their answer; "foreign" and "eval" return
// null and set `later`, whose promise a callback fulfils afterwards.
Json perform(GtkHost& host, const Json& request, std::future<Json>* later) {
  std::string op = request.value("op", "");
  if (op == "windows") return {{"ok", host.window_labels()}};
  if (op == "monitors") {
    Json list = Json::array();
    for (const Monitor& m : host.monitors()) list.push_back({{"x", m.position.x}, {"y", m.position.y}, {"width", m.size.width}, {"height", m.size.height}});
    return {{"ok", list}};
  }
  if (op == "foreign") {
    // A web view the program did not make, on another origin, in the same
    // web context, calling the bridge with a window's key.
    std::string key = request.value("key", "");
    if (!host.web_context()) return {{"error", "the program is closing"}};
    GtkWidget* offscreen = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(), nullptr));
    gtk_container_add(GTK_CONTAINER(offscreen), GTK_WIDGET(view));
    gtk_widget_show_all(offscreen);
    // Owned by the title handler below, which fulfils the promise and deletes it on the first
    // title that is not empty.
    auto* req = new std::promise<Json>();
    *later = req->get_future();
    g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                       const char* title = webkit_web_view_get_title(v);
                       if (!title || !*title) return;
                       auto* p = static_cast<std::promise<Json>*>(data);
                       p->set_value({{"ok", title}});
                       delete p;
                       g_signal_handlers_disconnect_by_data(v, data);
                       // Comes last, as it takes down the view; the title was copied into the
                       // answer before.
                       gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     }),
                     req);
    // The page reports through its title, and both outcomes set one: a reply with status 200 comes
    // back as {"ok": "status 200"}, a rejected fetch as {"ok": "failed"}.
    std::string html = "<script>fetch('qmx://app/__ipc',{method:'POST',headers:{'x-qmx-key':'" + key +
                       "','x-qmx-cmd':'test_null'},body:'{}'}).then(r=>document.title='status '+r.status,"
                       "e=>document.title='failed')</script>";
    webkit_web_view_load_html(view, html.c_str(), "https://foreign.invalid/");
    return nullptr;
  }
  if (op == "dialog") {
    answer_next_dialog(request.value("answer", Json()));
    return {{"ok", nullptr}};
  }
  if (op == "open") {
    // Works on a copy, so the configuration keeps its own label and maximized setting. At least
    // one window must be configured, as front() needs an element.
    config::WindowConfig settings = host.config().windows.front();
    settings.label = request.value("label", "");
    settings.maximized = false;
    std::string error = host.build_window(settings);
    return error.empty() ? Json{{"ok", nullptr}} : Json{{"error", error}};
  }
  // The operations from here on act on an existing window; a request without a label means "main".
  // An unknown operation with an unknown label therefore answers "no such window".
  PageWindow* w = host.find(request.value("label", std::string("main")));
  if (!w) return {{"error", "no such window"}};
  if (op == "close") {
    // Only asks for the close, as the window's close button does, so the answer may arrive while
    // the window still exists.
    gtk_window_close(GTK_WINDOW(w->window));
    return {{"ok", nullptr}};
  }
  if (op == "drop") {
    Json paths = request.value("paths", Json::array());
    // Read access is granted before the event goes out, so that a page which opens a path on
    // hearing of the drop finds it granted.
    for (const Json& p : paths) access_grants().grant_read(p.get<std::string>());
    send_drop(host, w->label, {{"type", "drop"}, {"paths", paths}, {"position", {{"x", 10}, {"y", 10}}}});
    return {{"ok", nullptr}};
  }
  if (op == "key") {
    send_key(*w, request.value("keycode", 0), request.value("modifiers", Json::array()));
    return {{"ok", nullptr}};
  }
  if (op == "resize") {
    gtk_window_unmaximize(GTK_WINDOW(w->window));
    gtk_window_resize(GTK_WINDOW(w->window), request.value("width", 800), request.value("height", 560));
    return {{"ok", nullptr}};
  }
  if (op == "eval") {
    std::string script = request.value("script", "");
    // eval_finished deletes this object, so the future is taken out before the call is started.
    auto* req = new EvalRequest;
    *later = req->done.get_future();
    webkit_web_view_call_async_javascript_function(w->view, script.c_str(), static_cast<gssize>(script.size()),
                                                   nullptr, nullptr, nullptr, nullptr, eval_finished, req);
    return nullptr;
  }
  return {{"error", "unknown op"}};
}

// Serves one client on a thread of its own, one request after another: the next line is handled
// only once the previous answer is written. Ends when the client hangs up or a read or write
// fails.
void serve(GtkHost* host, int client) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(client, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    // A read may hold several lines or part of one. With one whole line and the start of a second
    // in the buffer, the first is answered and the rest stays for the next read.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      Json request = Json::parse(line, nullptr, false);
      // Both are shared because std::function needs a copyable lambda, while promises and futures
      // can only be moved.
      auto immediate = std::make_shared<std::promise<Json>>();
      auto later = std::make_shared<std::future<Json>>();
      host->post([host, request, immediate, later] {
        Json r = perform(*host, request, later.get());
        immediate->set_value(r);
      });
      // Waits until perform has returned. This also makes `later` ready to look at here, as the
      // loop thread wrote it before setting the promise.
      Json response = immediate->get_future().get();
      if (response.is_null() && later->valid()) {
        // After a timeout the callback may still fulfil its promise; the result is then dropped
        // and does not mix with a later request's answer.
        if (later->wait_for(std::chrono::seconds(120)) == std::future_status::ready) {
          response = later->get();
        } else {
          response = {{"error", "timed out"}};
        }
      }
      // An indent of -1 keeps the answer on one line, as the protocol needs, and "replace"
      // substitutes invalid UTF-8 where dump would otherwise throw.
      std::string text = response.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
      if (::write(client, text.data(), text.size()) < 0) break;
    }
  }
  ::close(client);
}

}  // namespace

// Does nothing unless the variable holds a path. The threads keep a reference to `host` and are
// never joined, so it must outlive them.
void start_test_control(GtkHost& host) {
  const char* path = std::getenv("QMX_TEST_CONTROL");
  if (!path || !*path) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  ::unlink(path);
  // bind fails on a path that exists, hence the unlink above, which removes a socket left by an
  // earlier run.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    g_warning("test control: cannot listen on %s", path);
    return;
  }
  std::thread([&host, fd] {
    for (;;) {
      int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // With a thread for each client, a long script wait holds up that client alone.
      std::thread(serve, &host, client).detach();
    }
  }).detach();
}

}  // namespace vx::host

#endif
