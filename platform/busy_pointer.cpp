/*
 * Sets or clears the wait cursor on every toplevel window and remembers the last request.
 */
#include "platform/busy_pointer.h"

#include <gtk/gtk.h>

namespace {
bool g_busy = false;
}  // namespace

void ShowBusyPointer(bool busy) {
  g_busy = busy;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  // Null makes each window take its parent's cursor again.
  GdkCursor* cursor = busy ? gdk_cursor_new_from_name(display, "wait") : nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(w->data));
    if (gdkWindow != nullptr) gdk_window_set_cursor(gdkWindow, cursor);
  }
  g_list_free(windows);
  if (cursor != nullptr) g_object_unref(cursor);
  // Sends the requests now, in case the caller blocks the main loop next.
  gdk_display_flush(display);
}

bool BusyPointerShown() { return g_busy; }
