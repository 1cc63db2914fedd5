/*
 * Joins the browser's two function tables to the plug-in: one export hands out the NPP callbacks,
 * another keeps the browser's services for the NPN wrappers. Both install the window event
 * handlers first, and a repeat only stores the same handlers again.
 */
#include "plugin/plugin_assembly.h"

#include "include/plugin_messages.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_window.h"

// The browser looks exports up by name, so they need C linkage and default visibility.
#define NP_EXPORT extern "C" __attribute__((visibility("default")))

void AssemblePlugin() {
  ForeignWindowEvents& events = PluginWindowEvents;
  // Each handler casts `self` back unchecked, so it must point to a live CPluginWnd.
  events.message = [](void* self, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam,
                       const std::string& text) {
    static_cast<CPluginWnd*>(self)->HandleMessage(message, wparam, lparam, text);
  };
  // We draw nothing: the viewer's frame covers the window.
  events.exposed = [](void* self) { static_cast<CPluginWnd*>(self)->PostToViewer(PLUGIN_MSG_REPAINT, 0, 0); };
  events.resized = [](void* self) { static_cast<CPluginWnd*>(self)->PostToViewer(PLUGIN_MSG_FIT, 0, 0); };
  events.spaceKey = [](void* self, bool release) { static_cast<CPluginWnd*>(self)->ForwardSpaceKey(release); };
}

void AssemblePluginEntryPoints(NPPluginFuncs* table) {
  table->version = static_cast<std::uint16_t>((NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR);
  table->newp = NPP_New;
  table->destroy = NPP_Destroy;
  table->setwindow = NPP_SetWindow;
  table->newstream = NPP_NewStream;
  table->destroystream = NPP_DestroyStream;
  table->asfile = NPP_StreamAsFile;
  table->writeready = NPP_WriteReady;
  table->write = NPP_Write;
  table->print = NPP_Print;
  table->event = nullptr;
}

NP_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* table) {
  // The browser sets `size` beforehand; the minimum reaches through `event`, the last slot
  // written.
  if (table == nullptr || table->size < NP_PLUGIN_FUNCS_MIN_SIZE) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  AssemblePlugin();
  AssemblePluginEntryPoints(table);
  return NPERR_NO_ERROR;
}

NP_EXPORT NPError NP_Initialize(NPNetscapeFuncs* table) {
  if (table == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  AssemblePlugin();
  KeepBrowserFunctions(table);
  // Only the major byte counts: 0x0014 gives 0 and passes, 0x0100 gives 1 and is refused.
  if ((table->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (table->size < NP_NETSCAPE_FUNCS_MIN_SIZE) return NPERR_INVALID_FUNCTABLE_ERROR;
  return NPP_Initialize();
}

NP_EXPORT NPError NP_Shutdown() {
  NPP_Shutdown();
  // From here NPN_MemFree does nothing, so instances must be destroyed earlier.
  KeepBrowserFunctions(nullptr);
  return NPERR_NO_ERROR;
}
