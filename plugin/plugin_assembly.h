// How the plug-in is put together: the one place that fills the table of
// entry points the browser calls, and the calls our window inside the
// browser's makes back into the plug-in.
#pragma once

#include "platform/foreign_window.h"
#include "plugin/plugin_interface.h"

class CPluginWnd;

// Fills every entry of the browser's table but its size: the instance,
// window and stream callbacks, and the version. The event callback stays
// null: the page's events reach our own window, not the browser's call.
void AssemblePluginEntryPoints(NPPluginFuncs* table);

// What `window`'s foreign window hands back: a message posted to it, a paint
// (the viewer repaints), a new size (the viewer fits itself to it) and the
// space key (the viewer's once it has answered).
ForeignWindowEvents AssemblePluginWindowEvents(CPluginWnd* window);
