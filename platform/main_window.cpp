/*
 * Runs the viewer's frame windows on GTK and X11 and turns toolkit events into window messages.
 * CreateFrameWindows builds a frame with its view, move bar and, when it has no host, a status
 * bar, and enters their X window numbers in maps through which the other functions find the widget
 * or frame of a handle. Most signal handlers post messages to the queue; those that lend out a
 * cairo context send them instead, because the context ends with the handler. DestroyFrameWindow
 * clears the maps before it destroys the widgets. The maps have no lock, so all of this belongs to
 * the thread that runs GTK.
 */
#include "platform/main_window.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "include/plugin_messages.h"
#include "platform/dde_link.h"
#include "platform/dialog.h"
#include "platform/input_state.h"
#include "platform/key_codes.h"
#include "platform/main_window_internal.h"
#include "platform/message_queue.h"
#include "platform/modal_loop.h"
#include "platform/tick.h"

namespace {

// Pane p has its width in widths[p - 1], so an empty list leaves the whole bar to pane 0.
struct StatusBarState {
  std::vector<int> widths;  // panes 1.. from the left, pane 0 takes the rest
  std::string message;
};

// Made by CreateFrameWindows and deleted by DestroyFrameWindow. The signal handlers hold plain
// pointers to it, so it must outlive its widgets.
struct FrameState {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;  // the layout the view sits in
  GtkWidget* view = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* moveBar = nullptr;
  // The foreign window this frame is embedded in, or 0 for a frame that stands alone; `status`
  // stays null when there is a host.
  WindowHandle host = 0;
  // Both flags follow the window-state events, so they change when the window manager has acted,
  // not when the change is asked for.
  bool maximised = false;
  bool minimised = false;
  StatusBarState statusState;
};

// A frame's own handle is a key in all three maps; its area, view and bars are keys in the other
// two. DestroyFrameWindow must remove them together.
std::map<WindowHandle, FrameState*> g_frames;       // by frame handle
std::map<WindowHandle, GtkWidget*> g_widgets;       // every window of ours
std::map<WindowHandle, FrameState*> g_owner_frame;  // any window -> its frame
// The seat whose pointer CapturePointer holds, null while nothing is captured.
GdkSeat* g_grab_seat = nullptr;
// Marks the client messages that carry window messages; set by OpenWindowDisplay before a filter
// that compares with it is installed.
Atom g_message_atom = None;

constexpr int kStatusHeight = 22;

// Gives 0 until the widget is realized, since it has no X window before that.
WindowHandle HandleOf(GtkWidget* widget) {
  GdkWindow* w = gtk_widget_get_window(widget);
  return w != nullptr ? static_cast<WindowHandle>(gdk_x11_window_get_xid(w)) : 0;
}

GtkWidget* WidgetOf(WindowHandle window) {
  auto it = g_widgets.find(window);
  return it != g_widgets.end() ? it->second : nullptr;
}

FrameState* FrameOf(WindowHandle window) {
  auto it = g_owner_frame.find(window);
  return it != g_owner_frame.end() ? it->second : nullptr;
}

// Null while GTK has no display open.
Display* XDisplayOfDefault() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

// The platform's events become queue messages while GTK runs its handlers.
void PumpEvents(bool wait, std::uint32_t waitMs) {
  // The timer bounds the wait: with no other event it wakes the blocking turn after waitMs.
  if (wait) {
    bool fired = false;
    guint source = g_timeout_add(
        waitMs, [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself. One that has not must go now, because it
    // would write to `fired` after this function has returned.
    if (!fired) g_source_remove(source);
  }
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// The messages that only the plug-in that started us, or the viewer itself
// through the display, may send the frame: each must be sealed with the
// run's link. Their parameters are numbers, never addresses.
bool IsLinkMessage(std::uint32_t message) {
  switch (message) {
    case WM_QUIT:
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case PLUGIN_MSG_REPAINT:
    case PLUGIN_MSG_FIT:
    case PLUGIN_MSG_QUIT:
      return true;
    default:
      return false;
  }
}

// Window messages of other processes arrive as client messages on the frame.
// Any program on the display can send one, and nothing tells who did: the
// frame takes DDE, whose parameters are window handles, atoms and property
// names, from anyone, with the conversations begun paced; the link messages
// above only with a seal of the run's link that was made for this frame and
// not taken before; and nothing else at all (menu commands, status texts,
// painting), since those come only from our own windows, never through the
// display.
GdkFilterReturn FilterClientMessage(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  XEvent* event = static_cast<XEvent*>(xevent);
  // Other events go on to GTK. From here on the event is one of ours and is swallowed, whether or
  // not it is accepted.
  if (event->type != ClientMessage || event->xclient.message_type != g_message_atom) {
    return GDK_FILTER_CONTINUE;
  }
  // Only format 32 fills the five long values that are read below.
  if (event->xclient.format != 32) return GDK_FILTER_REMOVE;
  const WindowHandle frame = reinterpret_cast<WindowHandle>(data);
  const ReceivedWindowMessage m = ReadWindowMessage(event->xclient.data.l);
  if (m.message >= WM_DDE_FIRST && m.message <= WM_DDE_LAST) {
    if (m.message != WM_DDE_INITIATE || TakeDdeInitiation(m.wparam, TickCount())) {
      PostMessageTo(frame, m.message, m.wparam, m.lparam);
    }
    return GDK_FILTER_REMOVE;
  }
  std::uint32_t words[5];
  TakeWindowWords(event->xclient.data.l, words);
  SealedMessage sealed{};
  // The kind is tested first, so a message that is not on the list is dropped without its seal
  // being opened.
  if (IsLinkMessage(SealedKind(words)) &&
      OpenSealedWindowMessage(ProcessLink(), frame, event->xclient.data.l, std::string(), &sealed)) {
    // Quit goes through PostQuitMessage with its code instead of being posted to the frame as a
    // message.
    if (sealed.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(sealed.wparam));
    } else {
      PostMessageTo(frame, sealed.message, sealed.wparam, sealed.lparam);
    }
  }
  return GDK_FILTER_REMOVE;
}

// GDK numbers the middle button 2 and the right one 3, so the order of the tests differs from the
// button numbers. With the right button and Shift held the result is MK_RBUTTON | MK_SHIFT.
std::uintptr_t ButtonBits(guint state) {
  std::uintptr_t bits = 0;
  if (state & GDK_BUTTON1_MASK) bits |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) bits |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) bits |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) bits |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) bits |= MK_CONTROL;
  return bits;
}

// The pointer buttons of a message's button bits, for the platform's record.
std::uint32_t InputButtons(std::uintptr_t bits) {
  std::uint32_t buttons = 0;
  if (bits & MK_LBUTTON) buttons |= INPUT_BUTTON_LEFT;
  if (bits & MK_RBUTTON) buttons |= INPUT_BUTTON_RIGHT;
  if (bits & MK_MBUTTON) buttons |= INPUT_BUTTON_MIDDLE;
  return buttons;
}

// The key symbol of the event's key with Shift (and Caps Lock) taken off or
// put on; Num Lock and the layout group stay as they are.
guint KeysymAtLevel(const GdkEventKey* event, bool shifted) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  // Caps Lock is taken off for both levels, so the A key gives 'a' and 'A' whatever the lock state
  // is.
  auto state = static_cast<GdkModifierType>(event->state & ~(GDK_SHIFT_MASK | GDK_LOCK_MASK));
  if (shifted) state = static_cast<GdkModifierType>(state | GDK_SHIFT_MASK);
  guint keysym = 0;
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, state, event->group, &keysym, nullptr,
                                           nullptr, nullptr)) {
    // When the key map has no answer, the plain level falls back to the symbol of the event, while
    // the shifted level gives 0 so that no shifted character is made up.
    return shifted ? 0 : event->keyval;
  }
  return keysym;
}

// TRUE keeps GTK from destroying the window by itself. The close is only queued, and the window
// stays until DestroyFrameWindow is called.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  PostMessageTo(HandleOf(static_cast<FrameState*>(data)->window), WM_CLOSE, 0, 0);
  return TRUE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* frame = static_cast<FrameState*>(data);
  // Each event carries the complete new state, so both flags are worked out afresh rather than
  // toggled.
  frame->maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  frame->minimised = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (frame->minimised && frame->view != nullptr) {
    PostMessageTo(HandleOf(frame->view), WM_SIZE, SIZE_MINIMIZED, 0);
    // Restored, the view hears its size again even though it is the same.
    g_object_set_data(G_OBJECT(frame->view), "orvane-size", nullptr);
  }
  return FALSE;
}

// A modal window of the program takes the keyboard from the frame without
// taking its focus (with no window manager nothing moves the focus): the
// keys released while it shows go to it, never here.
void OnGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer) {
  // GTK passes FALSE when the window becomes shadowed by a grab elsewhere and TRUE when it is free
  // again.
  if (!wasGrabbed) ReleaseAllKeys();
}

// Serves both focus signals; event->in tells them apart. FALSE lets GTK carry on with its own
// focus handling.
gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* frame = static_cast<FrameState*>(data);
  // Keys released while another window has the keyboard are never seen.
  if (!event->in) ReleaseAllKeys();
  if (frame->view != nullptr) {
    PostMessageTo(HandleOf(frame->view), event->in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  }
  return FALSE;
}

// Every key of the frame is recorded for the keyboard driver, then goes to
// the view as a key message: the virtual key first, the scan code in bits 16
// to 23 of the second parameter.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* frame = static_cast<FrameState*>(data);
  // The unshifted symbol decides the key, so Shift with a digit still names the digit's key and
  // not the sign it types.
  const guint plain = KeysymAtLevel(event, false);
  int key = VirtualKeyOfKeysym(plain);
  // If the plain symbol has no virtual key, the symbol as typed is tried.
  if (key == 0) key = VirtualKeyOfKeysym(event->keyval);
  const int scan = ScanCodeOfKeycode(event->hardware_keycode);
  const bool down = event->type == GDK_KEY_PRESS;
  RecordCapsLock((event->state & GDK_LOCK_MASK) != 0);
  // Recorded even when no virtual key was found, so the keyboard driver still gets the scan code
  // and the characters.
  RecordKeyEvent(key, scan, down, CharacterOfKeysym(plain), CharacterOfKeysym(KeysymAtLevel(event, true)));
  // FALSE leaves a key that was not forwarded to GTK's own handling.
  if (key == 0 || frame->view == nullptr) return FALSE;
  // The message carries the shared modifier key, such as 0x10 for left Shift 0xA0, while the
  // record above keeps left and right apart. The low bit is a repeat count of 1: the A key, scan
  // code 0x1E, gives 0x1E0001.
  PostMessageTo(HandleOf(frame->view), down ? WM_KEYDOWN : WM_KEYUP, static_cast<std::uintptr_t>(GenericVirtualKey(key)),
                1 | (static_cast<std::uintptr_t>(scan) << 16));
  return TRUE;
}

gboolean OnViewDraw(GtkWidget* widget, cairo_t*, gpointer) {
  // The display driver draws into the view's window itself; the view only
  // learns that it should show its frame again.
  PostMessageTo(HandleOf(widget), WM_PAINT, 0, 0);
  PaintWhileModal();
  return TRUE;
}

// A window hears of its size when it changes, not whenever the toolkit lays
// it out again: a size message answered by a layout would otherwise come back
// for ever. The last size told is kept on the widget.
bool SizeChanged(GtkWidget* widget, const GdkRectangle* allocation) {
  // Missing data reads as 0, which no stored size equals. OnWindowState clears the data to get the
  // same effect after minimising.
  const auto told = static_cast<std::uintptr_t>(
      reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(widget), "orvane-size")));
  // Plus one, so that no size is taken for "never told".
  const std::uintptr_t now = MakePointParameter(allocation->width, allocation->height) + 1;
  if (told == now) return false;
  g_object_set_data(G_OBJECT(widget), "orvane-size", reinterpret_cast<gpointer>(now));
  return true;
}

// The frame lays its view out again whenever its client area changes.
void OnAreaSize(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  // The size is that of the area alone, without the bars below it, but the message goes to the
  // frame's handle.
  if (!SizeChanged(widget, allocation)) return;
  PostMessageTo(HandleOf(static_cast<FrameState*>(data)->window), WM_SIZE, SIZE_RESTORED,
                MakePointParameter(allocation->width, allocation->height));
}

void OnViewSize(GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  if (!SizeChanged(widget, allocation)) return;
  PostMessageTo(HandleOf(widget), WM_SIZE, SIZE_RESTORED,
                MakePointParameter(allocation->width, allocation->height));
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer) {
  // GDK sends double and triple clicks as extra events beside the ordinary presses; letting them
  // through would count a press twice.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool down = event->type == GDK_BUTTON_PRESS;
  std::uint32_t message = 0;
  std::uintptr_t bit = 0;
  switch (event->button) {
    case 1: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; bit = MK_LBUTTON; break;
    case 2: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; bit = MK_MBUTTON; break;
    case 3: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; bit = MK_RBUTTON; break;
    default: return TRUE;
  }
  // GDK reports the state before the event; the message carries it after.
  std::uintptr_t bits = ButtonBits(event->state);
  // A left press with nothing held arrives with an empty state and leaves with MK_LBUTTON; its
  // release arrives with the bit set and leaves without it.
  bits = down ? (bits | bit) : (bits & ~bit);
  // A drawing area does not take the focus on a click by itself.
  gtk_widget_grab_focus(widget);
  // The record is written before the message is posted, so it is already up to date when the
  // message is handled.
  RecordPointerEvent(HandleOf(widget), static_cast<int>(event->x), static_cast<int>(event->y), InputButtons(bits));
  PostMessageTo(HandleOf(widget), message, bits,
                MakePointParameter(static_cast<int>(event->x), static_cast<int>(event->y)));
  return TRUE;
}

// No button changes during a motion event, so its state needs no correction, unlike in OnButton.
// Positions lose their fraction and count from the view's top left corner.
gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  RecordPointerEvent(HandleOf(widget), static_cast<int>(event->x), static_cast<int>(event->y),
                     InputButtons(ButtonBits(event->state)));
  PostMessageTo(HandleOf(widget), WM_MOUSEMOVE, ButtonBits(event->state),
                MakePointParameter(static_cast<int>(event->x), static_cast<int>(event->y)));
  return TRUE;
}

// The frame's surround and the status bar paint inside GTK's own paint, so
// their procedures are sent the message with the paint context.
gboolean OnAreaPaint(GtkWidget* widget, cairo_t* cr, gpointer data) {
  // The context lives on this stack frame, so the message must be sent: a posted one would be
  // handled after the context is gone.
  PaintContext context{cr, widget};
  SendMessageTo(HandleOf(static_cast<FrameState*>(data)->window), WM_PAINT,
                reinterpret_cast<std::uintptr_t>(&context), 0);
  // FALSE lets GTK go on to draw the area's children.
  return FALSE;
}

// Paints the grey face and the text of pane 0, then has the bar's procedure paint over them.
gboolean OnStatusPaint(GtkWidget* widget, cairo_t* cr, gpointer data) {
  PaintContext context{cr, widget};
  // The status bar's own painting first: its face and the message pane.
  auto* frame = static_cast<FrameState*>(data);
  cairo_set_source_rgb(cr, 0xC0 / 255.0, 0xC0 / 255.0, 0xC0 / 255.0);
  cairo_paint(cr);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, frame->statusState.message.c_str());
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 4, 3);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  // Sent last, because filling the face covers the whole bar and would wipe out panes painted
  // earlier.
  SendMessageTo(HandleOf(widget), WM_PAINT, reinterpret_cast<std::uintptr_t>(&context), 0);
  return FALSE;
}

// The face comes first here too, so that the bar's procedure draws on top of it.
gboolean OnMoveBarPaint(GtkWidget* widget, cairo_t* cr, gpointer) {
  PaintContext context{cr, widget};
  cairo_set_source_rgb(cr, 0xC0 / 255.0, 0xC0 / 255.0, 0xC0 / 255.0);
  cairo_paint(cr);
  SendMessageTo(HandleOf(widget), WM_PAINT, reinterpret_cast<std::uintptr_t>(&context), 0);
  return FALSE;
}

// The bar's pointer events are its own: they are not the world's pointer, so
// the pointer record the mouse driver reads is left alone. A right press is
// sent while GTK still holds the event, so that a popup menu it opens is
// tied to this press.
gboolean OnMoveBarButton(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  const bool down = event->type == GDK_BUTTON_PRESS;
  const std::uintptr_t point = MakePointParameter(static_cast<int>(event->x), static_cast<int>(event->y));
  std::uintptr_t bits = ButtonBits(event->state);
  // The middle button and further ones are swallowed without a message.
  switch (event->button) {
    case 1:
      // As in OnButton, the state from before the event is corrected to the one after it.
      bits = down ? (bits | MK_LBUTTON) : (bits & ~MK_LBUTTON);
      PostMessageTo(HandleOf(widget), down ? WM_LBUTTONDOWN : WM_LBUTTONUP, bits, point);
      break;
    case 3:
      bits = down ? (bits | MK_RBUTTON) : (bits & ~MK_RBUTTON);
      if (down) {
        SendMessageTo(HandleOf(widget), WM_RBUTTONDOWN, bits, point);
      } else {
        PostMessageTo(HandleOf(widget), WM_RBUTTONUP, bits, point);
      }
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean OnMoveBarMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  PostMessageTo(HandleOf(widget), WM_MOUSEMOVE, ButtonBits(event->state),
                MakePointParameter(static_cast<int>(event->x), static_cast<int>(event->y)));
  return TRUE;
}

// Every event passes here on its way to the toolkit. While a modal window
// of ours holds the input (a file selector a world opened, a dialog), the
// toolkit drops the window manager's request to close a frame, and the
// user's close would be lost: it is queued for the frame instead, and takes
// effect once the modal window is done and the program's loop turns again.
void HandleToolkitEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE && event->any.window != nullptr) {
    const auto frame = static_cast<WindowHandle>(gdk_x11_window_get_xid(event->any.window));
    // Delete events also arrive for windows other than frames, such as dialogs; those pass on
    // untouched.
    GtkWidget* window = g_frames.count(frame) != 0 ? WidgetOf(frame) : nullptr;
    GtkWidget* grab =
        window != nullptr ? gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(window))) : nullptr;
    // A grab inside the frame's own window does not block the request: it reaches OnDelete below,
    // and posting here as well would queue two closes.
    if (grab != nullptr && gtk_widget_get_toplevel(grab) != window) PostMessageTo(frame, WM_CLOSE, 0, 0);
  }
  // This handler stands in for GTK's own, so an event not passed on here would never reach a
  // widget.
  gtk_main_do_event(event);
}

// The widget must be realized by now, or it would be entered under handle 0.
void Remember(GtkWidget* widget, FrameState* frame) {
  const WindowHandle h = HandleOf(widget);
  g_widgets[h] = widget;
  g_owner_frame[h] = frame;
}

}  // namespace

// May be called again, as CreateFrameWindows does for each frame: the atom is the same and the
// same hooks are set once more.
bool OpenWindowDisplay() {
  if (!DialogDisplayAvailable()) return false;
  Display* display = XDisplayOfDefault();
  if (display == nullptr) return false;
  g_message_atom = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  SetPlatformEventPump(PumpEvents);
  SetInputMessageRemover(RemoveQueuedMessages);
  gdk_event_handler_set(HandleToolkitEvent, nullptr, nullptr);
  return true;
}

// With a host the frame has no status bar and no decorations and is placed inside that window;
// without one it is an ordinary top-level window. The host is checked before anything is built, so
// a refusal leaves nothing to undo.
bool CreateFrameWindows(const char* title, WindowHandle host, FrameWindows* out) {
  if (!OpenWindowDisplay()) return false;
  if (host != 0 && !ForeignWindowExists(host)) return false;
  auto* frame = new FrameState;
  frame->host = host;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  frame->window = window;
  gtk_window_set_title(GTK_WINDOW(window), title != nullptr ? title : "");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  // A layout container keeps its child at any position asked for, which MoveViewWindow and
  // FillViewArea depend on.
  frame->area = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_hexpand(frame->area, TRUE);
  gtk_widget_set_vexpand(frame->area, TRUE);
  gtk_widget_set_size_request(frame->area, 32, 32);
  gtk_box_pack_start(GTK_BOX(box), frame->area, TRUE, TRUE, 0);

  frame->view = gtk_drawing_area_new();
  // The view needs an X window of its own, because its handle is what the display driver draws
  // into and what messages are addressed to.
  gtk_widget_set_has_window(frame->view, TRUE);
  // Without this the later calls to gtk_widget_grab_focus on the view would have no effect.
  gtk_widget_set_can_focus(frame->view, TRUE);
  // A drawing area is not given pointer and key events unless it asks for them.
  gtk_widget_add_events(frame->view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                         GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                         GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_layout_put(GTK_LAYOUT(frame->area), frame->view, 0, 0);

  frame->moveBar = gtk_drawing_area_new();
  // A width of -1 leaves the width to the box; only the height is fixed.
  gtk_widget_set_size_request(frame->moveBar, -1, MOVE_BAR_HEIGHT);
  gtk_widget_add_events(frame->moveBar, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_box_pack_start(GTK_BOX(box), frame->moveBar, FALSE, FALSE, 0);

  if (host == 0) {
    frame->status = gtk_drawing_area_new();
    gtk_widget_set_size_request(frame->status, -1, kStatusHeight);
    gtk_box_pack_start(GTK_BOX(box), frame->status, FALSE, FALSE, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 150, 150);
  } else {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  }

  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), frame);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), frame);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), frame);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocus), frame);
  g_signal_connect(window, "grab-notify", G_CALLBACK(OnGrabNotify), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), frame);
  g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), frame);
  g_signal_connect(frame->area, "draw", G_CALLBACK(OnAreaPaint), frame);
  g_signal_connect(frame->view, "draw", G_CALLBACK(OnViewDraw), nullptr);
  g_signal_connect(frame->view, "size-allocate", G_CALLBACK(OnViewSize), nullptr);
  g_signal_connect(frame->area, "size-allocate", G_CALLBACK(OnAreaSize), frame);
  g_signal_connect(frame->view, "button-press-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(frame->view, "button-release-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(frame->view, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
  if (frame->status != nullptr) {
    g_signal_connect(frame->status, "draw", G_CALLBACK(OnStatusPaint), frame);
  }
  g_signal_connect(frame->moveBar, "draw", G_CALLBACK(OnMoveBarPaint), nullptr);
  g_signal_connect(frame->moveBar, "button-press-event", G_CALLBACK(OnMoveBarButton), nullptr);
  g_signal_connect(frame->moveBar, "button-release-event", G_CALLBACK(OnMoveBarButton), nullptr);
  g_signal_connect(frame->moveBar, "motion-notify-event", G_CALLBACK(OnMoveBarMotion), nullptr);

  // Realizing creates the X windows without showing them, so the handles exist before
  // ShowFrameWindow is called.
  gtk_widget_realize(window);
  gtk_widget_realize(frame->area);
  gtk_widget_realize(frame->view);
  // The layout draws into its bin window; the surround is its own paint.
  if (frame->status != nullptr) gtk_widget_realize(frame->status);
  gtk_widget_realize(frame->moveBar);
  Remember(window, frame);
  Remember(frame->moveBar, frame);
  Remember(frame->area, frame);
  Remember(frame->view, frame);
  if (frame->status != nullptr) Remember(frame->status, frame);
  const WindowHandle frameHandle = HandleOf(window);
  g_frames[frameHandle] = frame;
  // The filter's data is the handle itself, carried in the pointer, so there is nothing behind it
  // to keep alive or free.
  gdk_window_add_filter(gtk_widget_get_window(window), FilterClientMessage,
                        reinterpret_cast<gpointer>(frameHandle));
  // The frame takes part in DDE conversations.
  EnableDdeWindow(frameHandle);

  if (host != 0) {
    WindowRect r{};
    GetForeignWindowRect(host, &r);
    Display* display = XDisplayOfDefault();
    // Moved into the host before it is shown, so it first appears there. It then takes the host's
    // size, at least 1 by 1 because GTK refuses smaller sizes.
    XReparentWindow(display, static_cast<Window>(frameHandle), static_cast<Window>(host), 0, 0);
    gtk_window_resize(GTK_WINDOW(window), std::max(1, r.right - r.left), std::max(1, r.bottom - r.top));
    // Waits until the server has carried out the move, so the caller gets handles of a frame
    // already in its place.
    XSync(display, False);
  }
  out->frame = frameHandle;
  out->view = HandleOf(frame->view);
  // 0 tells the caller that an embedded frame has no status bar.
  out->statusBar = frame->status != nullptr ? HandleOf(frame->status) : 0;
  out->moveBar = HandleOf(frame->moveBar);
  return true;
}

void ShowFrameWindow(WindowHandle frameHandle, FrameShow how) {
  auto it = g_frames.find(frameHandle);
  if (it == g_frames.end()) return;
  GtkWidget* window = it->second->window;
  // Asked for before the window is shown, so that it need not appear in its small size first.
  if (how == FrameShow::Maximised) gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  if (how == FrameShow::Minimised) gtk_window_iconify(GTK_WINDOW(window));
  gtk_widget_grab_focus(it->second->view);
}

// An embedded frame cannot be raised by itself, since its place in the stack is the host's; only
// the focus moves to its view.
void RaiseFrameWindow(WindowHandle frameHandle) {
  auto it = g_frames.find(frameHandle);
  if (it == g_frames.end()) return;
  if (it->second->host == 0) gtk_window_present(GTK_WINDOW(it->second->window));
  gtk_widget_grab_focus(it->second->view);
}

void DestroyFrameWindow(WindowHandle frameHandle) {
  auto it = g_frames.find(frameHandle);
  if (it == g_frames.end()) return;
  FrameState* frame = it->second;
  if (frame->host != 0) {
    // Detached first, so the host never holds a window that is going away.
    gtk_widget_hide(frame->window);
    Display* display = XDisplayOfDefault();
    XReparentWindow(display, static_cast<Window>(frameHandle), DefaultRootWindow(display), 0, 0);
    XSync(display, False);
  }
  // The captured pointer may belong to one of the windows about to go.
  ReleasePointer();
  // Drops the handles of all the frame's widgets, leaving those of other frames alone. Erasing
  // returns the next entry, so the walk stays valid.
  for (auto w = g_owner_frame.begin(); w != g_owner_frame.end();) {
    if (w->second == frame) {
      UnregisterMessageWindow(w->first);
      g_widgets.erase(w->first);
      w = g_owner_frame.erase(w);
    } else {
      ++w;
    }
  }
  g_frames.erase(it);
  // The maps have let go of the frame by now, so a lookup made while GTK tears the widgets down
  // finds nothing.
  gtk_widget_destroy(frame->window);
  // Deleted after the widgets, whose handlers may still use it while they are destroyed.
  delete frame;
  // Works off the events the destruction left behind.
  PumpEvents(false, 0);
}

void SetFrameTitle(WindowHandle frame, const char* title) {
  auto it = g_frames.find(frame);
  if (it != g_frames.end()) gtk_window_set_title(GTK_WINDOW(it->second->window), title);
}

bool GetFrameRect(WindowHandle frameHandle, WindowRect* out) {
  auto it = g_frames.find(frameHandle);
  if (it == g_frames.end()) return false;
  GdkWindow* w = gtk_widget_get_window(it->second->window);
  GdkRectangle r{};
  // Includes the title bar and borders that the window manager adds. The right and bottom edges
  // lie just outside: x 10 with width 100 gives right 110.
  gdk_window_get_frame_extents(w, &r);
  *out = WindowRect{r.x, r.y, r.x + r.width, r.y + r.height};
  return true;
}

// The size here leaves out the window manager's title bar and borders, while GetFrameRect counts
// them in, so the two are not interchangeable.
void MoveFrameWindow(WindowHandle frameHandle, int x, int y, int width, int height) {
  auto it = g_frames.find(frameHandle);
  if (it == g_frames.end() || width <= 0 || height <= 0) return;
  gtk_window_move(GTK_WINDOW(it->second->window), x, y);
  gtk_window_resize(GTK_WINDOW(it->second->window), width, height);
}

bool GetScreenWorkArea(int x, int y, WindowRect* out) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  // Tries the monitor at the point, then the primary one, then the first, as a display need not
  // have a primary monitor.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return false;
  GdkRectangle area{};
  // The work area leaves out panels and docks. An empty one is reported as a failure, so a caller
  // gets no rectangle without room in it.
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return false;
  *out = WindowRect{area.x, area.y, area.x + area.width, area.y + area.height};
  return true;
}

// Known from the last window-state event, so right after ShowFrameWindow it may still give the old
// answer until events have been pumped. An unknown handle gives false.
bool IsFrameMaximised(WindowHandle frame) {
  auto it = g_frames.find(frame);
  return it != g_frames.end() && it->second->maximised;
}

bool IsFrameMinimised(WindowHandle frame) {
  auto it = g_frames.find(frame);
  return it != g_frames.end() && it->second->minimised;
}

// Gives the size from the last layout. For a frame's handle this is the whole window content, bars
// included; the area between them is what OnAreaSize reports.
bool GetClientSize(WindowHandle window, int* width, int* height) {
  GtkWidget* widget = WidgetOf(window);
  if (widget == nullptr) return false;
  *width = gtk_widget_get_allocated_width(widget);
  *height = gtk_widget_get_allocated_height(widget);
  return true;
}

// The position is relative to the area around the view, not to the screen.
bool GetViewRect(WindowHandle view, WindowRect* out) {
  GtkWidget* widget = WidgetOf(view);
  if (widget == nullptr) return false;
  GtkAllocation a{};
  gtk_widget_get_allocation(widget, &a);
  *out = WindowRect{a.x, a.y, a.x + a.width, a.y + a.height};
  return true;
}

// The handle must be the view's, since only a child of the layout can be moved in it. The layout
// sizes its child by the size request, so the new size takes hold at the next layout pass, when
// OnViewSize posts WM_SIZE.
void MoveViewWindow(WindowHandle view, int x, int y, int width, int height) {
  GtkWidget* widget = WidgetOf(view);
  FrameState* frame = FrameOf(view);
  if (widget == nullptr || frame == nullptr) return;
  gtk_layout_move(GTK_LAYOUT(frame->area), widget, x, y);
  gtk_widget_set_size_request(widget, std::max(1, width), std::max(1, height));
}

// Uses the area's size from its last layout, so after a resize it belongs in the answer to the
// frame's WM_SIZE, which comes once the area has its new size.
void FillViewArea(WindowHandle view) {
  GtkWidget* widget = WidgetOf(view);
  FrameState* frame = FrameOf(view);
  if (widget == nullptr || frame == nullptr) return;
  gtk_layout_move(GTK_LAYOUT(frame->area), widget, 0, 0);
  gtk_widget_set_size_request(widget, std::max(1, gtk_widget_get_allocated_width(frame->area)),
                              std::max(1, gtk_widget_get_allocated_height(frame->area)));
}

int WindowBorderWidth() { return 1; }
int WindowBorderHeight() { return 1; }

// Only marks the window; GTK draws it later. For the view that drawing in turn posts WM_PAINT.
void InvalidateWindow(WindowHandle window) {
  GtkWidget* widget = WidgetOf(window);
  if (widget != nullptr) gtk_widget_queue_draw(widget);
}

// Turns GTK's loop until nothing is pending, so other handlers may run inside this call. The
// view's WM_PAINT is still only queued when it returns.
void UpdateWindowNow(WindowHandle window) {
  GtkWidget* widget = WidgetOf(window);
  if (widget == nullptr) return;
  gtk_widget_queue_draw(widget);
  PumpEvents(false, 0);
}

void CapturePointer(WindowHandle window) {
  GtkWidget* widget = WidgetOf(window);
  if (widget == nullptr || !gtk_widget_get_realized(widget)) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // TRUE keeps events over our own windows going to those windows; the rest go to the capturing
  // one, even with the pointer outside it.
  if (gdk_seat_grab(seat, gtk_widget_get_window(widget), GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE,
                    nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS) {
    // Kept only when the grab succeeded, so ReleasePointer does not end a grab that was not made
    // here.
    g_grab_seat = seat;
  }
}

// May be called with nothing captured, as DestroyFrameWindow does.
void ReleasePointer() {
  if (g_grab_seat != nullptr) gdk_seat_ungrab(g_grab_seat);
  g_grab_seat = nullptr;
}

bool PointerIsOverWindow(WindowHandle window) {
  GtkWidget* widget = WidgetOf(window);
  GdkDisplay* display = gdk_display_get_default();
  if (widget == nullptr || display == nullptr) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  // Compares with the innermost window of the program under the pointer, so a frame whose view
  // lies there gives false for its own handle.
  return gdk_device_get_window_at_position(pointer, nullptr, nullptr) == gtk_widget_get_window(widget);
}

void SetWindowPointerShape(WindowHandle window, PointerShape shape) {
  GtkWidget* widget = WidgetOf(window);
  if (widget == nullptr) return;
  GdkWindow* w = gtk_widget_get_window(widget);
  GdkCursor* cursor =
      shape == PointerShape::Hand ? gdk_cursor_new_from_name(gdk_window_get_display(w), "pointer") : nullptr;
  // A null cursor makes the window show its parent's. The window keeps its own reference, so ours
  // is dropped next.
  gdk_window_set_cursor(w, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

namespace {
thread_local bool g_bad_window = false;
// Takes the place of Xlib's default handler, which would end the program on an error; Xlib ignores
// the return value.
int NoteBadWindow(Display*, XErrorEvent*) {
  g_bad_window = true;
  return 0;
}
}  // namespace

// The window belongs to another process and can vanish at any moment, so errors are caught for the
// length of the call and turned into false.
bool GetForeignWindowRect(WindowHandle window, WindowRect* out) {
  Display* display = XDisplayOfDefault();
  if (display == nullptr || window == 0) return false;
  g_bad_window = false;
  XErrorHandler previous = XSetErrorHandler(NoteBadWindow);
  XWindowAttributes a{};
  const Status ok = XGetWindowAttributes(display, static_cast<Window>(window), &a);
  int x = 0;
  int y = 0;
  Window child = 0;
  if (ok != 0) {
    // The attributes give a position relative to the parent window; translating the window's
    // corner to the root gives screen coordinates.
    XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, &x,
                          &y, &child);
  }
  // Errors arrive late. Waiting for the server here makes sure they reach NoteBadWindow before the
  // previous handler is put back.
  XSync(display, False);
  XSetErrorHandler(previous);
  if (ok == 0 || g_bad_window) return false;
  *out = WindowRect{x, y, x + a.width, y + a.height};
  return true;
}

bool ForeignWindowExists(WindowHandle window) {
  WindowRect r{};
  return GetForeignWindowRect(window, &r);
}

// The position counts from the host's corner, because the frame is its child. It is moved through
// Xlib directly, as no window manager places a child window.
void MoveChildFrame(WindowHandle frameHandle, int x, int y, int width, int height) {
  Display* display = XDisplayOfDefault();
  auto it = g_frames.find(frameHandle);
  if (display == nullptr || it == g_frames.end() || width <= 0 || height <= 0) return;
  XMoveWindow(display, static_cast<Window>(frameHandle), x, y);
  gtk_window_resize(GTK_WINDOW(it->second->window), width, height);
  XFlush(display);
}

void PaintFillBlack(PaintContext* context) {
  cairo_set_source_rgb(context->cr, 0, 0, 0);
  cairo_paint(context->cr);
}

// Takes the widths of panes 1 onwards and cuts the list at STATUS_PANE_LIMIT. It does not ask for
// a repaint, unlike SetStatusMessageText.
void SetStatusPaneWidths(WindowHandle statusBar, const int* widths, int count) {
  FrameState* frame = FrameOf(statusBar);
  if (frame == nullptr) return;
  frame->statusState.widths.assign(widths, widths + std::min(count, STATUS_PANE_LIMIT));
}

// Measures in pixels with the bar's own font, laid out as PaintCentredText does, so a pane of this
// width fits the text.
int MeasureStatusText(WindowHandle statusBar, const char* text) {
  GtkWidget* widget = WidgetOf(statusBar);
  if (widget == nullptr || text == nullptr) return 0;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return width;
}

// Works from the right edge inwards with a gap of 2 pixels. In a bar of 400 by 22 with widths 50
// and 80, pane 2 spans 318 to 398, pane 1 spans 266 to 316, and pane 0 gets 2 to 264, all from 2
// down to 21.
bool GetStatusPaneRect(WindowHandle statusBar, int pane, WindowRect* out) {
  FrameState* frame = FrameOf(statusBar);
  GtkWidget* widget = WidgetOf(statusBar);
  if (frame == nullptr || widget == nullptr) return false;
  const std::vector<int>& widths = frame->statusState.widths;
  // The list leaves out pane 0, so its size is itself a valid pane number.
  if (pane < 0 || pane > static_cast<int>(widths.size())) return false;
  const int height = gtk_widget_get_allocated_height(widget);
  int right = gtk_widget_get_allocated_width(widget) - 2;
  // Panes 1.. lie at the right edge, the last rightmost; pane 0 fills the rest.
  for (int p = static_cast<int>(widths.size()); p >= 1; --p) {
    const int left = right - widths[p - 1];
    if (p == pane) {
      *out = WindowRect{left, 2, right, height - 1};
      return true;
    }
    right = left - 2;
  }
  *out = WindowRect{2, 2, std::max(2, right), height - 1};
  return true;
}

void PaintFillFace(PaintContext* context, const WindowRect& r) {
  cairo_set_source_rgb(context->cr, 0xC0 / 255.0, 0xC0 / 255.0, 0xC0 / 255.0);
  cairo_rectangle(context->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(context->cr);
}

void PaintCentredText(PaintContext* context, const WindowRect& clip, int centreX, int y, const char* text) {
  if (text == nullptr) return;
  cairo_t* cr = context->cr;
  // The clip holds until the restore at the end, so later painting in the same context is not cut.
  cairo_save(cr);
  cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr);
  PangoLayout* layout = gtk_widget_create_pango_layout(context->widget, text);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Half the width is taken off the centre: a text 31 wide around 100 starts at 85. One wider than
  // the clip loses both ends.
  cairo_move_to(cr, centreX - width / 2, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);
}

void SetStatusMessageText(WindowHandle statusBar, const char* text) {
  FrameState* frame = FrameOf(statusBar);
  if (frame == nullptr) return;
  // The text is copied, so the caller may reuse its buffer at once; a null text empties the pane.
  frame->statusState.message = text != nullptr ? text : "";
  InvalidateWindow(statusBar);
}

// Expects the rows packed without gaps, top row first, one 32-bit value per pixel with red, green
// and blue in the low 24 bits; cairo ignores the top byte.
void PaintPixels(PaintContext* context, const std::uint32_t* pixels, int width, int height, int x, int y) {
  if (context == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copied row by row because cairo chooses its own row length, which need not be width * 4.
  for (int row = 0; row < height; ++row) {
    std::memcpy(data + static_cast<std::size_t>(row) * stride, pixels + static_cast<std::size_t>(row) * width,
                static_cast<std::size_t>(width) * 4);
  }
  // Cairo must be told that its memory was written directly, or it may draw from an older copy.
  cairo_surface_mark_dirty(surface);
  cairo_save(context->cr);
  cairo_set_source_surface(context->cr, surface, x, y);
  cairo_rectangle(context->cr, x, y, width, height);
  cairo_fill(context->cr);
  cairo_restore(context->cr);
  cairo_surface_destroy(surface);
}

// Asks for the present position instead of relying on the last event. The position counts from the
// window's corner and may lie outside it, even below zero.
bool QueryPointer(WindowHandle window, int* x, int* y, std::uint32_t* buttons) {
  GtkWidget* widget = WidgetOf(window);
  if (widget == nullptr || !gtk_widget_get_realized(widget)) return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int px = 0;
  int py = 0;
  GdkModifierType mask{};
  gdk_window_get_device_position(gtk_widget_get_window(widget), pointer, &px, &py, &mask);
  *x = px;
  *y = py;
  *buttons = InputButtons(ButtonBits(mask));
  return true;
}

bool PointerButtonsSwapped() {
  Display* display = XDisplayOfDefault();
  if (display == nullptr) return false;
  // The call returns the real number of buttons but fills in no more than these 8 entries.
  unsigned char map[8] = {};
  const int count = XGetPointerMapping(display, map, sizeof map);
  // Entry 0 is what the first physical button acts as; 3 there means it works as the right button.
  return count >= 3 && map[0] == 3;
}

namespace {
// Lives on the stack of TrackPopupMenu, and the menu's handlers write to it. `chosen` stays 0 when
// the menu is dismissed, which no entry can be mistaken for, since command 0 makes a separator.
struct MenuRun {
  int chosen = 0;
  bool done = false;
};
}  // namespace

// Returns when the menu has closed. It turns GTK's loop meanwhile, so handlers of other windows
// can run and post messages before it returns.
int TrackPopupMenu(const PopupMenuEntry* entries, int count) {
  if (entries == nullptr || count <= 0 || gdk_display_get_default() == nullptr) return 0;
  MenuRun run;
  GtkWidget* menu = gtk_menu_new();
  for (int i = 0; i < count; ++i) {
    GtkWidget* item = nullptr;
    if (entries[i].command == 0) {
      item = gtk_separator_menu_item_new();
    } else {
      // The access key's '&' becomes GTK's underline mark.
      std::string label;
      for (const char* c = entries[i].text != nullptr ? entries[i].text : ""; *c != '\0'; ++c) {
        // An underline already in the text is doubled so that GTK shows it as it is: "&Save a_b"
        // becomes "_Save a__b".
        if (*c == '_') label += "__";
        else if (*c == '&') label += '_';
        else label += *c;
      }
      if (entries[i].checked) {
        item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
        // Done before the handler below is connected, because setting the mark emits "activate"
        // and would be taken for a choice.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
      } else {
        item = gtk_menu_item_new_with_mnemonic(label.c_str());
      }
      // The number itself is stored in the pointer, so nothing needs freeing.
      g_object_set_data(G_OBJECT(item), "orvane-command", reinterpret_cast<gpointer>(static_cast<std::intptr_t>(entries[i].command)));
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                         static_cast<MenuRun*>(data)->chosen = static_cast<int>(
                             reinterpret_cast<std::intptr_t>(g_object_get_data(G_OBJECT(self), "orvane-command")));
                       }),
                       &run);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                     static_cast<MenuRun*>(data)->done = true;
                   }),
                   &run);
  gtk_widget_show_all(menu);
  // A copy of the event being handled, or null outside a handler; it ties the menu to the press
  // that opened it and is freed after use.
  GdkEvent* trigger = gtk_get_current_event();
  gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  if (trigger != nullptr) gdk_event_free(trigger);
  // A menu that could not be shown sends no "deactivate", and the loop below would wait for ever.
  if (!gtk_widget_get_visible(menu)) run.done = true;
  while (!run.done) g_main_context_iteration(nullptr, TRUE);
  // The chosen entry's activation follows the menu's deactivation.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  // Destroyed before `run` goes out of scope, as its handlers point there.
  gtk_widget_destroy(menu);
  return run.chosen;
}
