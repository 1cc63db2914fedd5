/*
 * Keeps the open popups in a map from X window id to widgets and text. Functions that take a popup
 * handle look it up there, and for an unknown one do nothing or return 0 or an empty string.
 * Drawing runs the other way: GTK's draw signal becomes a WM_PAINT message, whose receiver can
 * pass the context on to PaintLine and PaintAreaSize. A shared nesting counter, changed by
 * StatusPopupsAside, decides whether the popups are on screen.
 */
#include "platform/status_popup.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/message_queue.h"
#include "platform/main_window_internal.h"

namespace {

struct Popup {
  GtkWidget* window;
  GtkWidget* label;
  std::string text;
};

std::map<WindowHandle, Popup> g_popups;
int g_aside = 0;  // nesting of modal runs

// A GTK widget has no GdkWindow until it is realized, so the result is 0 before that.
WindowHandle HandleOfWidget(GtkWidget* widget) {
  GdkWindow* w = gtk_widget_get_window(widget);
  return w != nullptr ? static_cast<WindowHandle>(gdk_x11_window_get_xid(w)) : 0;
}

gboolean OnPopupDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  // The context lives in this stack frame, so a receiver must not keep the pointer after handling
  // the message.
  PaintContext context{cr, widget};
  SendMessageTo(HandleOfWidget(widget), WM_PAINT, reinterpret_cast<std::uintptr_t>(&context), 0);
  return FALSE;
}

}  // namespace

WindowHandle CreateStatusPopup(WindowHandle over, int width, int height, const char* groupTitle,
                               const char* text) {
  if (!OpenWindowDisplay()) return 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_widget_set_app_paintable(window, FALSE);
  GtkWidget* frame = gtk_frame_new(groupTitle);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_NONE);
  gtk_widget_set_size_request(label, width - 24, -1);
  gtk_container_add(GTK_CONTAINER(frame), label);
  gtk_container_add(GTK_CONTAINER(window), frame);
  // Connected after the default handler, so the receiver's lines land on top of the frame and
  // label.
  g_signal_connect_after(window, "draw", G_CALLBACK(OnPopupDraw), nullptr);
  WindowRect r{};
  int x = 0;
  int y = 0;
  if (over != 0 && GetForeignWindowRect(over, &r)) {
    x = r.left + (r.right - r.left - width) / 2;
    y = r.top + (r.bottom - r.top - height) / 2;
  } else {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
    // The primary monitor need not start at 0, hence area.x: at 1920 with width 1280, a 300 pixel
    // popup goes to 1920 + 490 = 2410.
    x = area.x + (area.width - width) / 2;
    y = area.y + (area.height - height) / 2;
  }
  gtk_window_move(GTK_WINDOW(window), x, y);
  // Showing realizes the window, which gives it the X id used as the handle below; a popup made
  // during a modal run is therefore shown first and then hidden.
  gtk_widget_show_all(window);
  if (g_aside > 0) gtk_widget_hide(window);
  const WindowHandle handle = HandleOfWidget(window);
  g_popups[handle] = Popup{window, label, text != nullptr ? text : ""};
  return handle;
}

StatusPopupsAside::StatusPopupsAside() {
  // Only the outermost guard hides: with two nested, the count goes 0, 1, 2, 1, 0, and the popups
  // return at the last step.
  if (g_aside++ > 0) return;
  for (auto& [handle, popup] : g_popups) gtk_widget_hide(popup.window);
}

StatusPopupsAside::~StatusPopupsAside() {
  if (--g_aside > 0) return;
  for (auto& [handle, popup] : g_popups) gtk_widget_show_all(popup.window);
}

bool StatusPopupsSetAside() { return g_aside > 0; }

void DestroyStatusPopup(WindowHandle popup) {
  auto it = g_popups.find(popup);
  if (it == g_popups.end()) return;
  UnregisterMessageWindow(popup);
  gtk_widget_destroy(it->second.window);
  g_popups.erase(it);
}

void SetStatusPopupText(WindowHandle popup, const char* text) {
  auto it = g_popups.find(popup);
  if (it == g_popups.end()) return;
  it->second.text = text != nullptr ? text : "";
  gtk_label_set_text(GTK_LABEL(it->second.label), it->second.text.c_str());
}

// The pointer refers to the map entry's string, so it lasts only until the text is next set or the
// popup is destroyed.
const char* StatusPopupText(WindowHandle popup) {
  auto it = g_popups.find(popup);
  return it != g_popups.end() ? it->second.text.c_str() : "";
}

int StatusPopupTextWidth(WindowHandle popup) {
  auto it = g_popups.find(popup);
  if (it == g_popups.end()) return 0;
  int width = 0;
  int height = 0;
  // This reads back the requested width, not the allocated one: a popup created 300 wide gives
  // 276.
  gtk_widget_get_size_request(it->second.label, &width, &height);
  return width;
}

int MeasureStatusPopupText(WindowHandle popup, const char* text) {
  auto it = g_popups.find(popup);
  if (it == g_popups.end() || text == nullptr) return 0;
  PangoLayout* layout = gtk_widget_create_pango_layout(it->second.label, text);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return width;
}

void PaintLine(PaintContext* context, int x0, int y0, int x1, int y1, unsigned colour) {
  cairo_t* cr = context->cr;
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       (colour & 0xFF) / 255.0);
  cairo_set_line_width(cr, 1.0);
  // Cairo coordinates lie on pixel edges; the half pixel centres a one-wide horizontal or vertical
  // line on a single pixel row or column instead of blurring it over two.
  cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
  cairo_stroke(cr);
}

void PaintAreaSize(PaintContext* context, int* width, int* height) {
  *width = gtk_widget_get_allocated_width(context->widget);
  *height = gtk_widget_get_allocated_height(context->widget);
}
