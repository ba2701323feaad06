/*
 * Runs the GTK main loop and the program's windows, each holding one WebKit view and registered
 * under its label. run first settles which process is the single instance, then prepares GTK and
 * the web context, builds the first window and stays in the loop until request_exit ends it.
 * windows_ has no lock and is used on the loop's thread; work for that thread is queued with post,
 * and labels_ mirrors the labels under a mutex. Events reach a page as script, and only if it
 * listens for them; signals from GTK and WebKit come back through the handlers that build_window
 * connects.
 */
#include "gtk_host.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "rendering.h"
#include "termination.h"
#include "fatal.h"
#include "shared_bytes.h"

namespace vx::host {
namespace {

// Makes 32 random bytes into 64 hex digits, two per byte: 167 gives 167 >> 4 = 10, "a", and 167 &
// 15 = 7, "7".
std::string random_key() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) fatal("no random source for the page key");
    // getrandom may return fewer bytes than asked for, so the loop fills the rest.
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

// Bytes that are not valid UTF-8 become replacement characters; by default dump would throw on
// them. Other text, Thai included, is written unescaped.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void scheme_callback(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkHost*>(self)->handle_scheme_request(request);
}

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, whether or not the function has run, so the function
// is freed in one place only.
void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The document-start script that tells the page who it is. It runs only in
// the top frame and only on the program's own origin.
std::string identity_script(const PageWindow& w) {
  // Built as JSON, so quotes in a label cannot break the script. The key is the one build_window
  // drew for this window.
  Json identity = {{"label", w.label},
                   {"key", w.key},
                   {"ipc", std::string(kOrigin) + "/__ipc"},
                   {"rendering", rendering_name(gl_kind())}};
  // The test on the address leaves __QMX__ undefined in other documents, such as the about:blank
  // notice of on_web_process_crash. Freezing the object and fixing the property keep page code
  // from changing either.
  return "if (location.protocol === 'qmx:' && location.host === 'app') {"
         " Object.defineProperty(window, '__QMX__', {value: Object.freeze(" +
         json_text(identity) + "), writable: false, configurable: false}); }";
}

// A monitor in physical pixels: GDK reports application pixels and a scale.
Monitor physical_monitor(GdkMonitor* m, int index) {
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  // At scale 2, a monitor of 1920x1080 application pixels placed at x = 1920 becomes 3840x2160 at
  // x = 3840.
  int scale = std::max(1, gdk_monitor_get_scale_factor(m));
  const char* model = gdk_monitor_get_model(m);
  return Monitor{model ? model : "monitor " + std::to_string(index), {r.x * scale, r.y * scale},
                 {r.width * scale, r.height * scale}, static_cast<double>(scale)};
}

// The program's icon (icons/128x128.png) for every window.
extern "C" const unsigned char vx_program_icon_png[];
// Marks the end of the image data; the distance between the two symbols is its size in bytes.
extern "C" const unsigned char vx_program_icon_png_end[];

void set_default_window_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  gsize size = static_cast<gsize>(vx_program_icon_png_end - vx_program_icon_png);
  // The image is complete only once the loader is closed. The pixbuf belongs to the loader, so it
  // is handed to GTK before the loader is released.
  if (gdk_pixbuf_loader_write(loader, vx_program_icon_png, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
  g_object_unref(loader);
}

// Fixed when the program is built. It decides on the inspector, console output, the context menu
// and the override of the application id.
bool test_hooks() {
#ifdef VELUMIX_TEST_HOOKS
  return true;
#else
  return false;
#endif
}

}  // namespace

GtkHost::GtkHost(config::AppConfig config, std::vector<std::string> args)
    : config_(std::move(config)), args_(std::move(args)) {}

GtkHost::~GtkHost() = default;

// Queues a call for the main loop; GLib allows this from any thread. The function is moved to the
// heap because it must outlive this call, and it runs in a later turn of the loop, even when
// posted from the loop itself.
void GtkHost::post(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), drop_posted);
}

std::filesystem::path GtkHost::app_data_dir() const {
  const char* base = g_get_user_data_dir();
  // An empty path tells the caller that there is no user data directory.
  if (!base || !*base) return {};
  return std::filesystem::path(base) / config_.identifier;
}

// True means that this process goes on as the program; false means that its arguments went to the
// instance already running and it should end.
bool GtkHost::claim_single_instance() {
  std::string id = config_.identifier;
  if (test_hooks()) {
    if (const char* override_id = std::getenv("QMX_APP_ID")) id = override_id;
  }
  app_ = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  // Added before the application registers, so it is in place when a later start can first reach
  // this process. The parameter is the working directory and the list of arguments.
  GSimpleAction* handover = g_simple_action_new("handover", G_VARIANT_TYPE("(sas)"));
  g_signal_connect(handover, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer self) {
                     auto* host = static_cast<GtkHost*>(self);
                     const char* cwd = nullptr;
                     GVariantIter* iter = nullptr;
                     // cwd points into the parameter and must not be freed, while the iterator is
                     // ours to free. The handler below is therefore called before the parameter
                     // goes away.
                     g_variant_get(parameter, "(&sas)", &cwd, &iter);
                     std::vector<std::string> args;
                     const char* arg = nullptr;
                     while (g_variant_iter_loop(iter, "&s", &arg)) args.emplace_back(arg);
                     g_variant_iter_free(iter);
                     if (host->handlers().second_instance) host->handlers().second_instance(std::move(args), cwd);
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(handover));
  // The action map holds its own reference.
  g_object_unref(handover);

  GError* error = nullptr;
  if (!g_application_register(app_, nullptr, &error)) {
    // No session bus: run as an instance of its own.
    if (error) g_error_free(error);
    return true;
  }
  if (!g_application_get_is_remote(app_)) return true;

  // A later start: hand the working directory and arguments over, then end.
  gchar* cwd = g_get_current_dir();
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& a : args_) {
    // D-Bus strings must be UTF-8: bytes that are not become replacement characters.
    gchar* valid = g_utf8_make_valid(a.c_str(), static_cast<gssize>(a.size()));
    g_variant_builder_add(&builder, "s", valid);
    g_free(valid);
  }
  // Building the variant also ends and clears the builder.
  g_action_group_activate_action(G_ACTION_GROUP(app_), "handover", g_variant_new("(sas)", cwd, &builder));
  g_free(cwd);
  // The activation is only queued so far, and run ends this process at once. Without the flush the
  // message could be lost.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app_)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  } else if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(session, nullptr, nullptr);
  }
  return false;
}

// Needs config_ and must come before the first build_window, which creates its view in this
// context.
void GtkHost::init_web_context() {
  std::filesystem::path data = app_data_dir() / "webview";
  std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / config_.identifier / "webview";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps its own reference to the manager.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Web processes read this setting when they start, so it is set before there is any view.
  webkit_web_context_set_web_extensions_directory(context_, shared_bytes_extension_dir().c_str());
  webkit_web_context_register_uri_scheme(context_, kScheme, scheme_callback, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Pages of the scheme count as a secure context, which some web features require.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

// Returns the exit code once the loop has ended. Setup runs after the first window exists, and the
// exit handler after the loop.
int GtkHost::run(Handlers handlers) {
  handlers_ = std::move(handlers);
  if (!claim_single_instance()) {
    // _exit skips the cleanup of a normal exit, including the flushing of output buffers, so that
    // is done by hand.
    std::fflush(nullptr);
    ::_exit(0);
  }
  start_gl_probe();  // answered by the time the first window is built
  // Window placement needs X11; under Wayland this runs through XWayland.
  gdk_set_allowed_backends("x11");
  // The choice of backend takes effect only if made before GTK starts. This variant reports a
  // missing display instead of ending the process, so the program can give its own message.
  if (!gtk_init_check(nullptr, nullptr)) fatal("building the application failed: cannot open the display");
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  set_default_window_icon();
  init_web_context();

  if (config_.windows.empty()) fatal("building the application failed: no window settings");
  // Only the first configured window is opened here.
  std::string error = build_window(config_.windows.front());
  if (!error.empty()) fatal("building the application failed: " + error);
  if (handlers_.setup) handlers_.setup();
  // Closing touches windows, so the request is passed to the main loop and not carried out in the
  // callback.
  quit_on_terminate([this] { post([this] { request_exit(0); }); });
  start_test_control();
  // request_exit quits a loop only if one is running. If the closing has already finished,
  // entering the loop now would leave nothing to end it.
  if (!loop_ended_) gtk_main();
  if (handlers_.exit) handlers_.exit();
  return exit_code_;
}

// Builds, registers and shows a window. Returns an empty text on success, or the reason why
// nothing was built.
std::string GtkHost::build_window(const config::WindowConfig& s) {
  if (windows_.count(s.label)) return "a webview with label `" + s.label + "` already exists";
  // A window added now would miss destroy_windows and keep its web process running during the
  // closing.
  if (closing_ != Closing::No) return "the program is closing";
  auto owned = std::make_unique<PageWindow>();
  // The plain pointer stays valid after the move into windows_, because the map holds the object
  // by pointer.
  PageWindow* w = owned.get();
  w->label = s.label;
  // Each window gets its own key, before identity_script puts it into the page.
  w->key = random_key();

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), s.width, s.height);
  GdkGeometry hints{};
  hints.min_width = s.min_width;
  hints.min_height = s.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(w->window), s.resizable);
  gtk_window_set_role(GTK_WINDOW(w->window), s.label.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = identity_script(*w);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // Added before the view loads anything, so the first document already finds its identity.
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, test_hooks());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, test_hooks());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy(gl_kind()));

  // The context and the content manager can only be set while the view is being created, hence
  // g_object_new with properties.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content, "settings", settings, nullptr));
  // The view holds its own references to the settings and the content manager.
  g_object_unref(settings);
  g_object_unref(content);
  // Shown until the page paints its own background.
  GdkRGBA dark{0.08, 0.08, 0.09, 1.0};
  webkit_web_view_set_background_color(w->view, &dark);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  // Registered before the page is loaded, so that find already knows the view when its first
  // requests arrive.
  windows_.emplace(s.label, std::move(owned));
  {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(s.label);
  }
  // Handlers are connected before the load, so they see the first navigation too.
  connect_window_signals(w);
  install_drag_and_drop(*this, *w);
  install_side_buttons(*w);

  std::string url = std::string(kOrigin) + "/" + s.url;
  webkit_web_view_load_uri(w->view, url.c_str());
  // Maximized before it is shown, so the window need not appear at its normal size first.
  if (s.maximized) gtk_window_maximize(GTK_WINDOW(w->window));
  gtk_widget_show_all(w->window);
  return {};
}

// The handlers are plain functions without captures: they get the window as their data and find
// the host through "vx-host" on the view.
void GtkHost::connect_window_signals(PageWindow* w) {
  g_object_set_data(G_OBJECT(w->view), "vx-window", w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* w = static_cast<PageWindow*>(data);
                     auto* host = static_cast<GtkHost*>(g_object_get_data(G_OBJECT(w->view), "vx-host"));
                     host->on_window_destroyed(w);
                   }),
                   w);
  g_object_set_data(G_OBJECT(w->view), "vx-host", this);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* w = static_cast<PageWindow*>(data);
                     static_cast<GtkHost*>(g_object_get_data(G_OBJECT(w->view), "vx-host"))->on_focus(w, true);
                     // FALSE lets GTK carry on with its own focus handling.
                     return FALSE;
                   }),
                   w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* w = static_cast<PageWindow*>(data);
                     static_cast<GtkHost*>(g_object_get_data(G_OBJECT(w->view), "vx-host"))->on_focus(w, false);
                     return FALSE;
                   }),
                   w);
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* w = static_cast<PageWindow*>(data);
                     g_warning("page of window %s ended: %s", w->label.c_str(),
                               reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                                    : "terminated");
                     static_cast<GtkHost*>(g_object_get_data(G_OBJECT(view), "vx-host"))->on_web_process_crash(w);
                   }),
                   w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // A new document starts with no listeners.
                     if (event == WEBKIT_LOAD_STARTED) static_cast<PageWindow*>(data)->listening.clear();
                   }),
                   w);
  g_signal_connect(w->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     // Only navigations and new windows are judged here; responses get WebKit's
                     // default treatment. The cast below would not fit a response decision.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     // The page never leaves its own origin and opens no browser windows.
                     auto* action =
                         webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                     const char* uri = webkit_uri_request_get_uri(request);
                     std::string_view u = uri ? uri : "";
                     // The slash matters: without it, a longer host name that begins with the same
                     // text would pass as our own.
                     bool own = u.starts_with(std::string(kOrigin) + "/") || u == kOrigin || u == "about:blank";
                     // Both conditions are needed. A request for a new window is refused even when
                     // its address is our own.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) return FALSE;
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(w->view, "user-message-received",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer data) -> gboolean {
                     auto* w = static_cast<PageWindow*>(data);
                     auto* host = static_cast<GtkHost*>(g_object_get_data(G_OBJECT(view), "vx-host"));
                     return on_page_message(*host, *w, message);
                   }),
                   w);
  g_signal_connect(w->view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                  -> gboolean { return !test_hooks(); }),
                   nullptr);
  g_signal_connect(w->view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     // Denied at once, and TRUE tells WebKit that the request has been answered.
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(w->view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
}

// Null when no window has this label. The pointer lasts only until the window is destroyed, so
// queued calls look it up again.
PageWindow* GtkHost::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

PageWindow* GtkHost::find(WebKitWebView* view) const {
  if (!view) return nullptr;
  for (const auto& [label, w] : windows_) {
    if (w->view == view) return w.get();
  }
  return nullptr;
}

bool GtkHost::has_window(std::string_view label) const { return find(label) != nullptr; }

// Reads labels_ under its lock and leaves windows_ alone, so unlike has_window it does not depend
// on the loop's thread.
bool GtkHost::window_exists(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.count(label) > 0;
}

std::vector<std::string> GtkHost::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows_) labels.push_back(label);
  return labels;
}

std::vector<Monitor> GtkHost::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    out.push_back(physical_monitor(m, i));
  }
  return out;
}

std::optional<Monitor> GtkHost::monitor_of(std::string_view label) const {
  PageWindow* w = find(label);
  GdkDisplay* display = gdk_display_get_default();
  if (!w || !display) return std::nullopt;
  // GTK creates this only when the window is realized; before that there is no monitor to name.
  GdkWindow* gdk_window = gtk_widget_get_window(w->window);
  if (!gdk_window) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_window(display, gdk_window);
  if (!m) return std::nullopt;
  return physical_monitor(m, 0);
}

std::optional<Point> GtkHost::outer_position(std::string_view label) const {
  PageWindow* w = find(label);
  if (!w) return std::nullopt;
  Point p;
  gtk_window_get_position(GTK_WINDOW(w->window), &p.x, &p.y);
  int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
  // GTK answers in application pixels: (100, 50) at scale 2 is reported as (200, 100).
  return Point{p.x * scale, p.y * scale};
}

void GtkHost::move_window(std::string_view label, Point p) {
  // GTK places windows in application pixels.
  if (PageWindow* w = find(label)) {
    // The reverse of outer_position. The division drops a remainder, so x = 201 at scale 2 moves
    // the window to 100, which is then reported as 200.
    int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
    gtk_window_move(GTK_WINDOW(w->window), p.x / scale, p.y / scale);
  }
}

void GtkHost::maximize(std::string_view label) {
  if (PageWindow* w = find(label)) gtk_window_maximize(GTK_WINDOW(w->window));
}

void GtkHost::unminimize(std::string_view label) {
  if (PageWindow* w = find(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
}

void GtkHost::focus(std::string_view label) {
  if (PageWindow* w = find(label)) gtk_window_present_with_time(GTK_WINDOW(w->window), GDK_CURRENT_TIME);
}

void GtkHost::turn_off_accelerator_keys(std::string_view label) {
  // WebKitGTK acts on no browser keys of its own (reload, find, print are the
  // embedder's); what is left to switch off is the browser zoom and, outside
  // test builds, the inspector.
  if (PageWindow* w = find(label)) {
    // These settings belong to the view and are not released here.
    WebKitSettings* s = webkit_web_view_get_settings(w->view);
    webkit_settings_set_zoom_text_only(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, test_hooks());
    webkit_web_view_set_zoom_level(w->view, 1.0);
  }
}

// Event and payload are copied into the queued call, so the caller's may go away. Who listens is
// decided when the call runs, not when it is queued.
void GtkHost::emit_all(std::string_view event, const Json& payload) {
  post([this, event = std::string(event), payload] {
    Json message = {{"event", event}, {"payload", payload}};
    for (auto& [label, w] : windows_) {
      if (w->listening.count(event)) deliver(*w, message);
    }
  });
}

void GtkHost::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  post([this, label = std::string(label), event = std::string(event), payload] {
    // A window that has gone in the meantime, or does not listen, misses the event without an
    // error.
    PageWindow* w = find(label);
    if (w && w->listening.count(event)) deliver(*w, {{"event", event}, {"payload", payload}});
  });
}

// For payloads that are already JSON text: they go into the script as they are, without being
// parsed again. The text must be valid JSON, or the whole script fails.
void GtkHost::emit_all_text(std::string_view event, std::string payload_json) {
  post([this, event = std::string(event), payload = std::move(payload_json)] {
    // The event "tick" with the payload [1] becomes {"event":"tick","payload":[1]}, the same shape
    // that deliver sends.
    std::string js = "window.__qmxDeliver && window.__qmxDeliver({\"event\":" + json_text(event) +
                     ",\"payload\":" + payload + "})";
    for (auto& [label, w] : windows_) {
      if (w->listening.count(event)) {
        webkit_web_view_evaluate_javascript(w->view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
    }
  });
}

void GtkHost::deliver(PageWindow& w, const Json& message) {
  // The test before the call makes this do nothing in a document that has not defined the
  // function. The result is not waited for.
  std::string js = "window.__qmxDeliver && window.__qmxDeliver(" + json_text(message) + ")";
  webkit_web_view_evaluate_javascript(w.view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkHost::on_window_destroyed(PageWindow* w) {
  auto it = windows_.find(w->label);
  // Goes on only if the label still belongs to this very window.
  if (it == windows_.end() || it->second.get() != w) return;
  // Taken out of the map first, so that the handler below no longer finds the window, while its
  // data lives until the end of this method.
  std::unique_ptr<PageWindow> gone = std::move(it->second);
  windows_.erase(it);
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(gone->label);
  }
  // What the page had not collected yet is released with the window: the descriptors of shared
  // bodies and the references to waiting requests.
  for (auto& [id, fd] : gone->shared_bodies) ::close(fd);
  for (WebKitURISchemeRequest* r : gone->waiting_for_body) g_object_unref(r);
  if (handlers_.window_event) handlers_.window_event({WindowEvent::Type::Destroyed, gone->label});
  // Closing the last window ends the program. During a closing the windows are destroyed by
  // close_pages, which must not lead to another exit request.
  if (windows_.empty() && closing_ == Closing::No) request_exit(0);
}

void GtkHost::on_focus(PageWindow* w, bool focused) {
  if (handlers_.window_event) {
    handlers_.window_event({focused ? WindowEvent::Type::Focused : WindowEvent::Type::Unfocused, w->label});
  }
}

void GtkHost::on_web_process_crash(PageWindow* w) {
  // Reload the page; a page that keeps crashing gets a plain notice instead.
  gint64 now = g_get_monotonic_time();
  // Forgets crashes older than a minute, so only those close together add up.
  std::erase_if(w->crashes, [now](gint64 t) { return now - t > 60 * G_USEC_PER_SEC; });
  w->crashes.push_back(now);
  // The listeners went with the old web process; the reloaded page has to register again.
  w->listening.clear();
  // The current crash is already counted: three within a minute reload the page, the fourth brings
  // up the notice.
  if (w->crashes.size() <= 3) {
    std::string url = std::string(kOrigin) + "/index.html";
    webkit_web_view_load_uri(w->view, url.c_str());
    return;
  }
  webkit_web_view_load_html(w->view,
                            "<!doctype html><meta charset=utf-8><body style=\"background:#141416;color:#ddd;"
                            "font:16px sans-serif;padding:2em\"><h1>Velumix</h1><p>หน้าจอของโปรแกรมหยุดทำงานซ้ำหลายครั้ง "
                            "กรุณาปิดแล้วเปิดโปรแกรมใหม่</p></body>",
                            "about:blank");
}

#ifndef VELUMIX_TEST_HOOKS
void GtkHost::start_test_control() {}
#else
// The qualified name reaches the free function; the bare one would find this method.
void GtkHost::start_test_control() { vx::host::start_test_control(*this); }
#endif

// Only stores the configuration and arguments; nothing starts until run is called.
std::unique_ptr<Host> create_host(const config::AppConfig& config, std::vector<std::string> args) {
  return std::make_unique<GtkHost>(config, std::move(args));
}

}  // namespace vx::host
