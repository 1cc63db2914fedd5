// The browser plug-in interface, version 0.6, as NPORVN32 uses it.
//
// These are our own declarations of the records and function tables that pass
// between a browser and a plug-in library: only what the plug-in and our test
// host touch. Tables are filled slot by slot in the order below; a browser
// tells the plug-in how large its tables are through their size fields.
#pragma once

#include <cstddef>
#include <cstdint>

using NPError = std::int16_t;
using NPReason = std::int16_t;
using NPBool = unsigned char;
using NPMIMEType = char*;

constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

// Display modes of an instance, and of a print request.
constexpr std::uint16_t NP_EMBED = 1;
constexpr std::uint16_t NP_FULL = 2;

// Stream types a plug-in may ask for; the plug-in asks for the whole file.
constexpr std::uint16_t NP_NORMAL = 1;
constexpr std::uint16_t NP_SEEK = 2;
constexpr std::uint16_t NP_ASFILE = 3;

// The interface version a plug-in reports and accepts: major in the high byte.
constexpr std::uint16_t NP_VERSION_MAJOR = 0;
constexpr std::uint16_t NP_VERSION_MINOR = 6;

// One plug-in instance as the browser sees it: `pdata` belongs to the plug-in.
struct NPP_t {
  void* pdata;
  void* ndata;
};
using NPP = NPP_t*;

struct NPSavedData {
  std::int32_t len;
  void* buf;
};

struct NPRect {
  std::uint16_t top;
  std::uint16_t left;
  std::uint16_t bottom;
  std::uint16_t right;
};

// The window the browser gives an instance. `window` is the platform window
// handle (an X11 window id here), or null while the instance has none.
struct NPWindow {
  void* window;
  std::int32_t x;
  std::int32_t y;
  std::uint32_t width;
  std::uint32_t height;
  NPRect clipRect;
};

// A data stream: `url` is where it comes from, `end` the length the server
// announced (0 when it announced none).
struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  std::uint32_t end;
  std::uint32_t lastmodified;
};

struct NPFullPrint {
  NPBool pluginPrinted;  // false: the browser prints the page itself
  NPBool printOne;
  void* platformPrint;
};

struct NPEmbedPrint {
  NPWindow window;
  void* platformPrint;
};

struct NPPrint {
  std::uint16_t mode;  // NP_FULL or NP_EMBED
  union {
    NPFullPrint fullPrint;
    NPEmbedPrint embedPrint;
  } print;
};

// The plug-in's callbacks, filled by NP_GetEntryPoints.
using NPP_NewProc = NPError (*)(NPMIMEType type, NPP instance, std::uint16_t mode,
                                std::int16_t argc, char* argn[], char* argv[],
                                NPSavedData* saved);
using NPP_DestroyProc = NPError (*)(NPP instance, NPSavedData** save);
using NPP_SetWindowProc = NPError (*)(NPP instance, NPWindow* window);
using NPP_NewStreamProc = NPError (*)(NPP instance, NPMIMEType type, NPStream* stream,
                                      NPBool seekable, std::uint16_t* stype);
using NPP_DestroyStreamProc = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPP_StreamAsFileProc = void (*)(NPP instance, NPStream* stream, const char* fname);
using NPP_WriteReadyProc = std::int32_t (*)(NPP instance, NPStream* stream);
using NPP_WriteProc = std::int32_t (*)(NPP instance, NPStream* stream, std::int32_t offset,
                                       std::int32_t len, void* buffer);
using NPP_PrintProc = void (*)(NPP instance, NPPrint* platformPrint);
using NPP_HandleEventProc = std::int16_t (*)(NPP instance, void* event);

struct NPPluginFuncs {
  std::uint16_t size;
  std::uint16_t version;
  NPP_NewProc newp;
  NPP_DestroyProc destroy;
  NPP_SetWindowProc setwindow;
  NPP_NewStreamProc newstream;
  NPP_DestroyStreamProc destroystream;
  NPP_StreamAsFileProc asfile;
  NPP_WriteReadyProc writeready;
  NPP_WriteProc write;
  NPP_PrintProc print;
  NPP_HandleEventProc event;
};

// The smallest plug-in table that holds every slot we fill.
constexpr std::size_t NP_PLUGIN_FUNCS_MIN_SIZE = offsetof(NPPluginFuncs, event) + sizeof(void*);

// The browser's services. The plug-in calls geturl, status, memalloc and
// memfree; the other slots are there so those four sit where a browser puts them.
using NPN_GetURLProc = NPError (*)(NPP instance, const char* url, const char* target);
using NPN_StatusProc = void (*)(NPP instance, const char* message);
using NPN_MemAllocProc = void* (*)(std::uint32_t size);
using NPN_MemFreeProc = void (*)(void* block);
using NPN_UnusedProc = void (*)();

struct NPNetscapeFuncs {
  std::uint16_t size;
  std::uint16_t version;
  NPN_GetURLProc geturl;
  NPN_UnusedProc posturl;
  NPN_UnusedProc requestread;
  NPN_UnusedProc newstream;
  NPN_UnusedProc write;
  NPN_UnusedProc destroystream;
  NPN_StatusProc status;
  NPN_UnusedProc uagent;
  NPN_MemAllocProc memalloc;
  NPN_MemFreeProc memfree;
  NPN_UnusedProc memflush;
  NPN_UnusedProc reloadplugins;
};

// The smallest browser table the plug-in accepts.
constexpr std::size_t NP_NETSCAPE_FUNCS_MIN_SIZE =
    offsetof(NPNetscapeFuncs, reloadplugins) + sizeof(void*);

// The library's exports, looked up by name.
extern "C" {
using NP_GetEntryPointsProc = NPError (*)(NPPluginFuncs* table);
using NP_InitializeProc = NPError (*)(NPNetscapeFuncs* table);
using NP_ShutdownProc = NPError (*)();
}
