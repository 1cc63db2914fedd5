#include "plugin/plugin_assembly.h"

#include "include/plugin_messages.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_window.h"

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

ForeignWindowEvents AssemblePluginWindowEvents(CPluginWnd* window) {
  ForeignWindowEvents events;
  events.context = window;
  events.message = [](void* self, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
    static_cast<CPluginWnd*>(self)->HandleMessage(message, wparam, lparam);
  };
  // We draw nothing: the viewer's frame covers the window.
  events.exposed = [](void* self) { static_cast<CPluginWnd*>(self)->PostToViewer(PLUGIN_MSG_REPAINT, 0, 0); };
  events.resized = [](void* self) { static_cast<CPluginWnd*>(self)->PostToViewer(PLUGIN_MSG_FIT, 0, 0); };
  events.spaceKey = [](void* self, bool release) { static_cast<CPluginWnd*>(self)->ForwardSpaceKey(release); };
  return events;
}
