// The host's own commands ("plugin:<area>|<command>"), already checked
// against the page's capability by the caller.
#include <filesystem>

#include "access.h"
#include "args.h"
#include "gtk_host.h"
#include "runtime.h"

namespace vx::host {
namespace {

Json monitor_json(const Monitor& m) {
  return {{"name", m.name},
          {"position", {{"x", m.position.x}, {"y", m.position.y}}},
          {"size", {{"width", m.size.width}, {"height", m.size.height}}},
          {"scaleFactor", m.scale_factor}};
}

// What a dialog's answer needs once the call that opened it has returned. open_dialog allocates
// it; dialog_response takes it over and frees it. With save set, directory and multiple stay
// false.
struct DialogRequest {
  GtkHost* host;
  std::string label;
  Responder respond;
  bool save = false;
  bool directory = false;
  bool multiple = false;
};

// Applies the page's file filters: [{name, extensions: ["dcm", ...]}].
void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const Json& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", std::string("")).c_str());
    for (const Json& ext : f.value("extensions", Json::array())) {
      if (!ext.is_string()) continue;
      // "dcm" becomes "*.dcm", while "*" stays as it is: "*.*" would hide files without a dot in
      // their name.
      std::string pattern = ext.get<std::string>() == "*" ? "*" : "*." + ext.get<std::string>();
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // The chooser takes ownership of the new filter, so it is not unreferenced here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Where the dialogs start (event loop only): the folder the last open or
// folder dialog ended in, and the folder of the last file saved; the home
// folder before either. A chooser given no folder would start on its Recent
// list (where a typed path never enables Open) or, for a save, in the
// program's working folder.
std::string& last_open_folder() {
  static std::string folder;
  return folder;
}

std::string& last_save_folder() {
  static std::string folder;
  return folder;
}

std::string starting_folder(bool save) {
  std::error_code ec;
  const std::string& last = save ? last_save_folder() : last_open_folder();
  // The remembered folder may have been removed since. The error_code form of is_directory then
  // returns false instead of throwing, and the home folder is used.
  if (!last.empty() && std::filesystem::is_directory(last, ec)) return last;
  return g_get_home_dir();
}

// Notes where a dialog the user accepted ended.
void remember_folder(GtkFileChooser* chooser, bool save, const std::vector<std::string>& paths) {
  if (save) {
    // For a save the folder comes from the chosen file: "/data/out/a.csv" leaves "/data/out".
    if (!paths.empty()) last_save_folder() = std::filesystem::path(paths.front()).parent_path().string();
    return;
  }
  // The chooser may have no current folder to report; the one remembered earlier then stays. The
  // returned string is ours to free.
  if (gchar* folder = gtk_file_chooser_get_current_folder(chooser)) {
    last_open_folder() = folder;
    g_free(folder);
  }
}

// Ends a dialog that open_dialog showed: turns the pick into grants and an answer for the page. A
// response other than accept leaves the answer null and grants nothing. The unique_ptr takes the
// request back from the signal's data, so it is freed on leaving.
void dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> req(static_cast<DialogRequest*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    std::vector<std::string> paths;
    for (GSList* it = files; it; it = it->next) {
      paths.emplace_back(static_cast<char*>(it->data));
      // The names belong to the caller and are freed once copied; g_slist_free below releases just
      // the list's nodes.
      g_free(it->data);
    }
    g_slist_free(files);
    remember_folder(chooser, req->save, paths);
    // What the user picked is what the page may touch.
    for (const std::string& p : paths) {
      // The grants are made before the answer goes out, because the page may use the path as soon
      // as it hears of it. A save grants writing that one file, a picked folder grants writing the
      // whole tree, and opened files are granted for reading.
      if (req->save) {
        access_grants().grant_write_file(p);
      } else if (req->directory) {
        access_grants().grant_write_tree(p);
      } else {
        access_grants().grant_read_file(p);
      }
    }
    // The shape follows the request, not the number picked: with multiple set, one file still
    // arrives as a list of one; without it, the page gets a plain string.
    if (req->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  // Drops the reference that gtk_file_chooser_native_new gave open_dialog, which kept the dialog
  // alive while it was shown.
  g_object_unref(dialog);
  req->respond(Answer::json(answer));
}

#ifdef VELUMIX_TEST_HOOKS
// Answers wait here in the order they were queued; a dialog request takes one from the front.
std::vector<Json>& queued_dialog_answers() {
  static std::vector<Json> answers;
  return answers;
}

// A queued answer stands in for the user's pick, with the same grants.
bool answer_from_queue(const DialogRequest& req, Responder& respond) {
  // With nothing queued, false tells open_dialog to show the real dialog. A null answer gives no
  // paths, so it grants nothing and reads to the page like a cancelled dialog.
  auto& queue = queued_dialog_answers();
  if (queue.empty()) return false;
  Json answer = queue.front();
  queue.erase(queue.begin());
  std::vector<std::string> paths;
  if (answer.is_string()) paths.push_back(answer.get<std::string>());
  if (answer.is_array()) {
    for (const Json& p : answer) paths.push_back(p.get<std::string>());
  }
  for (const std::string& p : paths) {
    if (req.save) {
      access_grants().grant_write_file(p);
    } else if (req.directory) {
      access_grants().grant_write_tree(p);
    } else {
      access_grants().grant_read_file(p);
    }
  }
  respond(Answer::json(answer));
  return true;
}
#endif

// Shows a file dialog and returns without waiting for it; dialog_response answers the page later.
// The caller's responder is moved into the request, so from here on it is reached through req.
void open_dialog(GtkHost& host, PageWindow& w, const Json& options, bool save, Responder respond) {
  auto* req = new DialogRequest{&host, w.label, std::move(respond), save};
  req->directory = !save && options.value("directory", false);
  req->multiple = !save && options.value("multiple", false);
#ifdef VELUMIX_TEST_HOOKS
  // No response signal will come for a queued answer, so the request is freed here.
  if (answer_from_queue(*req, req->respond)) {
    delete req;
    return;
  }
#endif
  GtkFileChooserAction action = save             ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : req->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                 : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.value("title", std::string(""));
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(w.window), action,
                                                             nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, req->multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options.value("filters", Json::array()));
  std::string default_path = options.value("defaultPath", std::string(""));
  // The remembered folder is set first, so that a usable defaultPath below can replace it and an
  // unusable one leaves a sensible start.
  gtk_file_chooser_set_current_folder(chooser, starting_folder(save).c_str());
  if (!default_path.empty()) {
    std::filesystem::path p(default_path);
    // For a save, "/data/out/a.csv" opens "/data/out" if that folder exists and suggests the name
    // "a.csv" either way. For the other dialogs defaultPath counts only when it is an existing
    // folder.
    if (save) {
      if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path())) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (std::filesystem::is_directory(p)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    }
  }
  // From here the request belongs to dialog_response. The handler is connected before the dialog
  // is shown, so no response can be missed.
  g_signal_connect(dialog, "response", G_CALLBACK(dialog_response), req);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Answers one window command on the spot from the state GTK holds. A window not yet realized has
// no GdkWindow: its state bits then read as zero, so it counts as neither fullscreen, maximized
// nor minimized.
Answer window_query(PageWindow& w, std::string_view what, GtkHost& host) {
  GtkWindow* win = GTK_WINDOW(w.window);
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  int scale = gtk_widget_get_scale_factor(w.window);
  if (what == "scale_factor") return Answer::json(static_cast<double>(scale));
  if (what == "inner_position" || what == "outer_position") {
    int x = 0, y = 0;
    if (what == "outer_position") {
      gtk_window_get_position(win, &x, &y);
    } else if (gdk) {
      gdk_window_get_origin(gdk, &x, &y);
    }
    // GTK counts in logical units and the page is given device pixels: at scale 2, x = 100 is sent
    // as 200. The sizes and the cursor position below are converted the same way.
    return Answer::json({{"x", x * scale}, {"y", y * scale}});
  }
  if (what == "inner_size" || what == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    return Answer::json({{"width", width * scale}, {"height", height * scale}});
  }
  if (what == "is_fullscreen") return Answer::json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (what == "is_maximized") return Answer::json((state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
  if (what == "is_minimized") return Answer::json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (what == "is_focused") return Answer::json(gtk_window_is_active(win) != 0);
  if (what == "is_visible") return Answer::json(gtk_widget_get_visible(w.window) != 0);
  if (what == "is_decorated") return Answer::json(gtk_window_get_decorated(win) != 0);
  if (what == "is_resizable") return Answer::json(gtk_window_get_resizable(win) != 0);
  if (what == "is_always_on_top") return Answer::json(false);
  // These answers are fixed and do not depend on the window.
  if (what == "is_enabled" || what == "is_closable" || what == "is_maximizable" || what == "is_minimizable") {
    return Answer::json(true);
  }
  if (what == "title") return Answer::json(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
  if (what == "theme") return Answer::json("dark");
  if (what == "activity_name" || what == "scene_identifier") return Answer::null();
  if (what == "available_monitors") {
    Json list = Json::array();
    for (const Monitor& m : host.monitors()) list.push_back(monitor_json(m));
    return Answer::json(list);
  }
  if (what == "current_monitor") {
    auto m = host.monitor_of(w.label);
    return m ? Answer::json(monitor_json(*m)) : Answer::null();
  }
  if (what == "primary_monitor") {
    auto all = host.monitors();
    // An empty monitor list must be caught before front() is called on it; the page then gets
    // null.
    return all.empty() ? Answer::null() : Answer::json(monitor_json(all.front()));
  }
  if (what == "get_all_windows") return Answer::json(host.window_labels());
  if (what == "cursor_position") {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    int x = 0, y = 0;
    // Without a display or seat the position stays 0, 0.
    if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return Answer::json({{"x", x * scale}, {"y", y * scale}});
  }
  if (what == "internal_toggle_maximize") {
    if (state & GDK_WINDOW_STATE_MAXIMIZED) {
      gtk_window_unmaximize(win);
    } else {
      gtk_window_maximize(win);
    }
    return Answer::null();
  }
  if (what == "start_dragging") {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    if (seat) {
      int x = 0, y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      // The 1 is the primary mouse button, which the move is tied to. The pointer position goes in
      // unscaled, since GTK expects its own logical units here.
      gtk_window_begin_move_drag(win, 1, x, y, GDK_CURRENT_TIME);
    }
    return Answer::null();
  }
  return Answer::error("plugin:window|" + std::string(what) + " is not supported on this platform");
}

}  // namespace

#ifdef VELUMIX_TEST_HOOKS
void answer_next_dialog(const Json& answer) { queued_dialog_answers().push_back(answer); }
#endif

// Runs one host command for window w. "plugin:window|title" splits into the area "window" and the
// command "title"; without a bar the whole rest is the area and the command is empty. The caller
// must pass a command that starts with "plugin:", as the prefix is cut off by length alone. Quick
// commands answer before returning, file work answers from the blocking pool, and dialogs answer
// when the user is done.
void GtkHost::handle_host_command(PageWindow& w, Call call, Responder respond) {
  const std::string name = call.command.substr(std::string("plugin:").size());
  const auto bar = name.find('|');
  const std::string area = name.substr(0, bar);
  const std::string command = bar == std::string::npos ? "" : name.substr(bar + 1);
  Args args(call);
  try {
    if (area == "event") {
      if (command == "listen" || command == "unlisten") {
        std::string event = args.text("event");
        if (command == "listen") {
          w.listening.insert(event);
        } else {
          w.listening.erase(event);
        }
        respond(Answer::null());
        // By now the event is in w.listening and the listen call has its answer, so a drop kept
        // from earlier reaches a page that is ready for it.
        if (command == "listen") page_listens(*this, w, event);
      } else if (command == "emit") {
        // An emit without a payload sends null.
        emit_all(args.text("event"), call.args.value("payload", Json()));
        respond(Answer::null());
      } else if (command == "emit_to") {
        emit_to(args.text("target"), args.text("event"), call.args.value("payload", Json()));
        respond(Answer::null());
      }
      return;
    }
    if (area == "fs") {
      if (command == "read_file" && call.args.contains("paths")) {
        // Several files in one answer, each failing on its own.
        std::vector<std::string> paths = args.texts("paths");
        // File work runs in the pool so that a slow disk does not hold up the event loop. The
        // lambda takes copies of the paths and the responder, because this method's own variables
        // are gone by the time it runs.
        blocking_pool().spawn([paths, respond] { respond(read_granted_files(paths)); });
      } else if (command == "read_file") {
        std::string path = args.text("path");
        blocking_pool().spawn([path, respond] { respond(read_granted_file(path)); });
      } else if (command == "write_file") {
        // The body is taken up by the file's bytes, so the path travels percent-encoded in a
        // header.
        std::string path = percent_decode(call.headers["path"]);
        Body body = call.body;
        blocking_pool().spawn([path, body, respond] { respond(write_granted_file(path, body.bytes())); });
      } else if (command == "open") {
        std::string path = args.text("path");
        bool append = call.args.value("options", Json::object()).value("append", false);
        respond(open_files().open(path, append));
      } else if (command == "write") {
        std::uint64_t rid = std::stoull(call.headers["rid"].empty() ? "0" : call.headers["rid"]);
        Body body = call.body;
        blocking_pool().spawn([this, rid, body, respond] { respond(open_files().write(rid, body.bytes())); });
      }
      return;
    }
    if (area == "resources" && command == "close") {
      respond(open_files().close(args.u64("rid")));
      return;
    }
    if (area == "dialog") {
      // The responder is given away here and must not be used afterwards in this method.
      open_dialog(*this, w, call.args.value("options", Json::object()), command == "save", std::move(respond));
      return;
    }
    if (area == "clipboard-manager") {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      if (command == "write_text") {
        std::string text = args.text("text");
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        // Asks for the content to be kept by a clipboard manager, where one runs, so that it can
        // still be pasted after the program exits.
        gtk_clipboard_store(clipboard);
        respond(Answer::null());
      } else {
        // write_image: the raw body is a PNG picture.
        if (call.body.empty()) {
          respond(Answer::error("no image data"));
          return;
        }
        // The stream borrows the body's bytes without copying them (no destroy function is given),
        // so call.body has to outlive it. It does: the picture is decoded and the stream released
        // within this block.
        GInputStream* in = g_memory_input_stream_new_from_data(call.body.data(), static_cast<gssize>(call.body.size()), nullptr);
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, &error);
        g_object_unref(in);
        if (!pixbuf) {
          // The message is copied before the GError that owns it is freed.
          std::string why = error ? error->message : "unreadable image";
          if (error) g_error_free(error);
          respond(Answer::error(why));
          return;
        }
        gtk_clipboard_set_image(clipboard, pixbuf);
        gtk_clipboard_store(clipboard);
        // The clipboard holds its own reference to the picture, so ours is dropped.
        g_object_unref(pixbuf);
        respond(Answer::null());
      }
      return;
    }
    if (area == "window") {
      respond(window_query(w, command, *this));
      return;
    }
    if (area == "app") {
      // A command that matches none of these falls through to the error at the end of the try
      // block, as an unmatched path command does.
      if (command == "version") return respond(Answer::json(config_.version));
      if (command == "name") return respond(Answer::json(config_.product_name));
      if (command == "identifier") return respond(Answer::json(config_.identifier));
      if (command == "supports_multiple_windows") return respond(Answer::json(true));
    }
    if (area == "path") {
      // These commands work on the text of the path alone and never look at the disk, so the path
      // need not exist.
      std::filesystem::path p(args.text("path"));
      if (command == "basename") return respond(Answer::json(p.filename().string()));
      if (command == "dirname") return respond(Answer::json(p.parent_path().string()));
      if (command == "extname") {
        std::string ext = p.extension().string();
        // extension() keeps the dot: "scan.dcm" gives ".dcm", sent as "dcm". An empty extension is
        // sent as it is, since substr(1) on an empty string would throw.
        return respond(Answer::json(ext.empty() ? ext : ext.substr(1)));
      }
      if (command == "is_absolute") return respond(Answer::json(p.is_absolute()));
      // "/a/b/../c" becomes "/a/c"; symbolic links are not followed.
      if (command == "normalize") return respond(Answer::json(p.lexically_normal().string()));
    }
    respond(Answer::error(call.command + " is not supported on this platform"));
  } catch (const ArgError& e) {
    // Bad arguments found while the command is read end here as an error answer. Work already
    // handed to the pool runs outside this try block.
    respond(Answer::error(e.what()));
  }
}

}  // namespace vx::host
