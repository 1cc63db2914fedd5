// What the window files of platform/ share: the paint context's insides.
#pragma once

#include <gtk/gtk.h>

#include "platform/main_window.h"

struct PaintContext {
  cairo_t* cr;
  GtkWidget* widget;
};
