// How the plug-in is put together: the one place that fills the table of
// entry points the browser calls and the calls our window inside the
// browser's makes back into the plug-in. The library's exports, which the
// browser calls first, live here and join everything before anything runs.
#pragma once

#include "plugin/plugin_interface.h"

// Fills PluginWindowEvents (plugin/plugin_window.h): a message posted to our
// window, a paint (the viewer repaints), a new size (the viewer fits itself
// to it) and the space key (the viewer's once it has answered).
void AssemblePlugin();

// Fills every entry of the browser's table but its size: the instance,
// window and stream callbacks, and the version. The event callback stays
// null: the page's events reach our own window, not the browser's call.
void AssemblePluginEntryPoints(NPPluginFuncs* table);
