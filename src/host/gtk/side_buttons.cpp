// The mouse's side buttons, Back and Forward (X buttons 8 and 9). WebKitGTK
// knows only the left, middle and right buttons and hands the page any other
// press as a press of the left one (button 0), so a side button would act as
// a left click and never as itself. The host takes these presses and
// releases before WebKit and gives the page what a browser gives it: pointer
// and mouse events with button 3 (Back) or 4 (Forward) on the element under
// the pointer, auxclick on the element pressed and released, and, while a
// side button is held, the pointer's moves with that button in `buttons`
// (WebKit would pass them on as hover moves, which it holds back and merges).
#include <cstdio>
#include <string>

#include "gtk_host.h"

namespace vx::host {
namespace {

// X numbers the side buttons 8 (Back) and 9 (Forward); the page 3 and 4.
int page_button(guint x_button) {
  if (x_button == 8) return 3;
  if (x_button == 9) return 4;
  return -1;
}

// The page's `buttons` bit of a page button: 8 for Back, 16 for Forward.
int button_bit(int button) { return button == 3 ? 8 : 16; }

// The page's `buttons` bits of the left, right and middle buttons held.
int core_buttons(guint state) {
  int held = 0;
  if (state & GDK_BUTTON1_MASK) held |= 1;
  if (state & GDK_BUTTON3_MASK) held |= 2;
  if (state & GDK_BUTTON2_MASK) held |= 4;
  return held;
}

enum class Kind { Press, Release, Move };

// One event of the pointer, in the page's CSS pixels.
struct Pointer {
  Kind kind;
  int button;   // the side button pressed or released; 0 for a move
  int buttons;  // the page's `buttons` after the event
  double x, y, screen_x, screen_y, moved_x, moved_y;
  guint state;
};

// The side buttons held in one web view, and a move waiting to be sent.
struct SideButtons {
  int held = 0;  // `buttons` bits of the side buttons held
  double last_x = 0, last_y = 0;
  int origin_x = 0, origin_y = 0;  // the page's top left on the screen, taken at each press and release
  bool move_waiting = false;
  Pointer waiting{};
  guint flush = 0;
  WebKitWebView* view = nullptr;
};

std::string init_of(const Pointer& p) {
  char init[640];
  std::snprintf(init, sizeof init,
                "{bubbles: true, cancelable: true, composed: true, view: window, detail: %d, button: %d, "
                "buttons: %d, clientX: %.2f, clientY: %.2f, screenX: %.0f, screenY: %.0f, movementX: %.0f, "
                "movementY: %.0f, ctrlKey: %s, shiftKey: %s, altKey: %s, metaKey: %s, pointerId: 1, "
                "pointerType: 'mouse', isPrimary: true}",
                p.kind == Kind::Move ? 0 : 1, p.kind == Kind::Move ? -1 : p.button, p.buttons, p.x, p.y,
                p.screen_x, p.screen_y, p.moved_x, p.moved_y, (p.state & GDK_CONTROL_MASK) ? "true" : "false",
                (p.state & GDK_SHIFT_MASK) ? "true" : "false", (p.state & GDK_MOD1_MASK) ? "true" : "false",
                (p.state & (GDK_META_MASK | GDK_SUPER_MASK)) ? "true" : "false");
  return init;
}

// Dispatches the events of one press, release or move in the page. The page
// keeps the element each side button went down on, for auxclick.
std::string pointer_script(const Pointer& p) {
  // With another button already held (or still held after a release), a
  // press or release is a chord: a pointer move, as in a browser.
  const int others = p.kind == Kind::Press ? p.buttons & ~button_bit(p.button) : p.buttons;
  const char* pointer = p.kind == Kind::Move || others ? "pointermove" : p.kind == Kind::Press ? "pointerdown" : "pointerup";
  const char* mouse = p.kind == Kind::Move ? "mousemove" : p.kind == Kind::Press ? "mousedown" : "mouseup";
  // A move changes no button: -1 for the pointer event, 0 for the mouse event.
  const char* mouse_init = p.kind == Kind::Move ? "{...init, button: 0}" : "init";
  std::string script = "(() => {\n  const init = " + init_of(p) + ";\n" +
                       "  const pressed = window.__vxSideDown || (window.__vxSideDown = new Map());\n"
                       "  const target = document.elementFromPoint(init.clientX, init.clientY) || document.documentElement;\n"
                       "  if (target.dispatchEvent(new PointerEvent('" + pointer + "', init))) {\n"
                       "    target.dispatchEvent(new MouseEvent('" + mouse + "', " + mouse_init + "));\n"
                       "  }\n";
  if (p.kind == Kind::Press) script += "  pressed.set(init.button, target);\n";
  if (p.kind == Kind::Release) {
    script +=
        "  const down = pressed.get(init.button);\n"
        "  pressed.delete(init.button);\n"
        "  let common = target;\n"
        "  while (down && common && !common.contains(down)) common = common.parentElement;\n"
        "  if (down && common) common.dispatchEvent(new PointerEvent('auxclick', init));\n";
  }
  return script + "})();";
}

void run_in_page(WebKitWebView* view, const Pointer& p) {
  std::string script = pointer_script(p);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The page's top left on the screen (a round trip to the display server).
void page_origin(GtkWidget* widget, int& origin_x, int& origin_y) {
  gdk_window_get_origin(gtk_widget_get_window(widget), &origin_x, &origin_y);
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    origin_x += allocation.x;
    origin_y += allocation.y;
  }
}

// Where a root position lies on the page, in CSS pixels.
void page_point(GtkWidget* widget, int origin_x, int origin_y, double root_x, double root_y, double& x, double& y) {
  const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget));
  const double scale = zoom > 0 ? zoom : 1.0;
  x = (root_x - origin_x) / scale;
  y = (root_y - origin_y) / scale;
}

SideButtons& state_of(GtkWidget* widget) {
  return *static_cast<SideButtons*>(g_object_get_data(G_OBJECT(widget), "vx-side-buttons"));
}

// Sends the latest move, once per frame at most.
gboolean flush_move(gpointer data) {
  auto& s = *static_cast<SideButtons*>(data);
  s.flush = 0;
  if (s.move_waiting) {
    s.move_waiting = false;
    run_in_page(s.view, s.waiting);
  }
  return G_SOURCE_REMOVE;
}

Pointer pointer_at(GtkWidget* widget, SideButtons& s, Kind kind, int button, double root_x, double root_y,
                   guint state) {
  Pointer p{kind, button, s.held | core_buttons(state), 0, 0, root_x, root_y, 0, 0, state};
  // Moves come only while a side button is held, and the window stays where
  // it was pressed: they reuse the origin of the press.
  if (kind != Kind::Move) page_origin(widget, s.origin_x, s.origin_y);
  page_point(widget, s.origin_x, s.origin_y, root_x, root_y, p.x, p.y);
  p.moved_x = p.x - s.last_x;
  p.moved_y = p.y - s.last_y;
  s.last_x = p.x;
  s.last_y = p.y;
  return p;
}

gboolean on_side_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
  const int button = page_button(event->button);
  if (button < 0) return FALSE;  // WebKit's own
  // Double and triple presses come as extra events after the plain ones.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  SideButtons& s = state_of(widget);
  const bool press = event->type == GDK_BUTTON_PRESS;
  if (press) {
    gtk_widget_grab_focus(widget);
    s.held |= button_bit(button);
  } else {
    flush_move(&s);  // the last move before the release
    if (s.flush) g_source_remove(s.flush);
    s.flush = 0;
    s.held &= ~button_bit(button);
  }
  run_in_page(WEBKIT_WEB_VIEW(widget), pointer_at(widget, s, press ? Kind::Press : Kind::Release, button,
                                                   event->x_root, event->y_root, event->state));
  return TRUE;  // WebKit never sees it
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  SideButtons& s = state_of(widget);
  if (s.held == 0) return FALSE;  // WebKit's own
  s.waiting = pointer_at(widget, s, Kind::Move, 0, event->x_root, event->y_root, event->state);
  s.move_waiting = true;
  if (!s.flush) s.flush = g_timeout_add(16, flush_move, &s);
  return TRUE;
}

}  // namespace

void install_side_buttons(PageWindow& window) {
  auto* s = new SideButtons();
  s->view = window.view;
  g_object_set_data_full(G_OBJECT(window.view), "vx-side-buttons", s, +[](gpointer data) {
    auto* state = static_cast<SideButtons*>(data);
    if (state->flush) g_source_remove(state->flush);
    delete state;
  });
  g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_side_button), nullptr);
  g_signal_connect(window.view, "button-release-event", G_CALLBACK(on_side_button), nullptr);
  g_signal_connect(window.view, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
}

}  // namespace vx::host
