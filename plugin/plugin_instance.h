// NPORVN32: one plug-in instance and the browser services it calls.
#pragma once

#include <cstdio>

#include "platform/child_process.h"
#include "plugin/plugin_interface.h"

class CPluginWnd;

// The most a world's stream may bring: far beyond any world the viewer shows,
// so that a page cannot fill the disk through the plug-in. A stream that
// announces more is refused; one that brings more is cut off and dropped.
constexpr std::uint32_t PLUGIN_STREAM_LIMIT = 64u * 1024 * 1024;

// What the plug-in keeps per instance, in the instance's `pdata`; allocated
// and freed with the browser's memory services.
struct PluginInstance {
  NPWindow* window;     // the first window that came with a handle; the browser's record
  std::uint16_t mode;   // NP_EMBED or NP_FULL, as NPP_New was told
  ProcessId process;    // the viewer started for this instance, 0 when none
  CPluginWnd* bridge;   // our window inside the browser's, owned here
  char baseUrl[256];    // the stream's URL without its last part
  char tempFile[260];   // the saved world, "" until a stream starts
  NPStream* stream;     // the stream being saved
  std::FILE* file;      // open while the stream runs
};

// The plug-in's side of the browser interface: what the entry table hands
// the browser (plugin/plugin_assembly.h).
NPError NPP_Initialize();
void NPP_Shutdown();
NPError NPP_New(NPMIMEType type, NPP instance, std::uint16_t mode, std::int16_t argc, char* argn[], char* argv[],
                NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
NPError NPP_SetWindow(NPP instance, NPWindow* window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, std::uint16_t* streamType);
std::int32_t NPP_WriteReady(NPP instance, NPStream* stream);
std::int32_t NPP_Write(NPP instance, NPStream* stream, std::int32_t offset, std::int32_t len, void* buffer);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_Print(NPP instance, NPPrint* print);

// Keeps the browser's table of services (null forgets it).
void KeepBrowserFunctions(NPNetscapeFuncs* table);

// The browser's services, through the table NP_Initialize kept. Each answers
// as a browser without that service would when no table is kept.
NPError NPN_GetURL(NPP instance, const char* url, const char* target);
void NPN_Status(NPP instance, const char* message);
void* NPN_MemAlloc(std::uint32_t size);
void NPN_MemFree(void* block);

// The extension a MIME type's worlds carry: the text after the first "-"
// that follows the first "/" ("x-world/x-zwd" gives "zwd"); "" when the type
// has no such part.
const char* GetMimeSuffix(const char* type);
