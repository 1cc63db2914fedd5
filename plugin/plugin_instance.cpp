// NPORVN32: the exports, the browser's callbacks and the saving of a stream.
#include "plugin/plugin_instance.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/temp_file.h"
#include "plugin/plugin_link.h"
#include "plugin/plugin_window.h"

namespace {

// The browser's services, shared by every instance; set by NP_Initialize.
NPNetscapeFuncs* g_browser = nullptr;

// The largest block one NPP_Write takes.
constexpr std::int32_t kWriteBlock = 4096;

PluginInstance* RecordOf(NPP instance) { return static_cast<PluginInstance*>(instance->pdata); }

}  // namespace

NPError NPP_Initialize() { return NPERR_NO_ERROR; }

void NPP_Shutdown() {}

NPError NPP_New(NPMIMEType, NPP instance, std::uint16_t mode, std::int16_t, char*[], char*[],
                NPSavedData*) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  void* block = NPN_MemAlloc(sizeof(PluginInstance));
  instance->pdata = block;
  if (block == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  auto* record = new (block) PluginInstance{};
  record->window = nullptr;
  record->mode = mode;
  record->process = 0;
  record->bridge = nullptr;
  record->baseUrl[0] = '\0';
  record->tempFile[0] = '\0';
  record->stream = nullptr;
  record->file = nullptr;
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  PluginInstance* record = RecordOf(instance);
  if (record == nullptr) return NPERR_NO_ERROR;
  if (record->window != nullptr && record->process != 0) {
    // The viewer's frame is the child of our window; once our window is gone
    // the viewer ends itself, and StopViewer still waits for it.
    WindowHandle frame = record->bridge != nullptr ? record->bridge->FirstChild() : 0;
    StopViewer(record->process, frame, record->bridge != nullptr ? &record->bridge->link() : nullptr);
    record->process = 0;
  }
  delete record->bridge;
  record->bridge = nullptr;
  // A stream the browser never ended still holds its file.
  if (record->file != nullptr) {
    std::fclose(record->file);
    record->file = nullptr;
    if (record->tempFile[0] != '\0') RemoveFile(record->tempFile);
  }
  record->~PluginInstance();
  NPN_MemFree(record);
  instance->pdata = nullptr;
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  PluginInstance* record = RecordOf(instance);
  if (window == nullptr || record == nullptr) return NPERR_GENERIC_ERROR;
  if (window->window != nullptr) {
    if (record->window == nullptr) {
      record->window = window;
      record->bridge =
          new CPluginWnd(reinterpret_cast<WindowHandle>(window->window), instance);
    }
  } else if (record->window != nullptr) {
    // The viewer's frame lives inside the bridge's window: the viewer takes
    // its frame down first, and only then does the window go. A window
    // pulled from under the frame leaves the viewer's toolkit with windows
    // that no longer exist.
    if (record->process != 0 && record->bridge != nullptr) {
      StopViewer(record->process, record->bridge->FirstChild(), &record->bridge->link());
      record->process = 0;
    }
    delete record->bridge;
    record->bridge = nullptr;
  }
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool,
                      std::uint16_t* stype) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  PluginInstance* record = RecordOf(instance);
  if (record == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  // A second stream on one instance: the first one's file goes first.
  if (record->file != nullptr) {
    std::fclose(record->file);
    record->file = nullptr;
    RemoveFile(record->tempFile);
  }
  record->stream = stream;
  record->tempFile[0] = '\0';
  if (stream != nullptr && stream->end > PLUGIN_STREAM_LIMIT) return NPERR_GENERIC_ERROR;
  // The file carries the type's extension so the viewer knows what it loads.
  record->file = CreateTemporaryStream("NP", GetMimeSuffix(type), record->tempFile, sizeof record->tempFile);
  if (record->file == nullptr) return NPERR_GENERIC_ERROR;
  if (stype != nullptr) *stype = NP_ASFILE;
  return NPERR_NO_ERROR;
}

std::int32_t NPP_WriteReady(NPP, NPStream*) { return kWriteBlock; }

std::int32_t NPP_Write(NPP instance, NPStream*, std::int32_t, std::int32_t len, void* buffer) {
  // A short write shows later as a file shorter than the stream; the browser
  // is told the block was taken either way.
  if (instance == nullptr || len <= 0 || buffer == nullptr) return len;
  PluginInstance* record = RecordOf(instance);
  if (record == nullptr) return len;
  // A stream that was cut off takes nothing more: the browser ends it.
  if (record->file == nullptr) return record->tempFile[0] != '\0' ? -1 : len;
  const long saved = std::ftell(record->file);
  if (saved < 0 || static_cast<std::uint64_t>(saved) + static_cast<std::uint64_t>(len) > PLUGIN_STREAM_LIMIT) {
    // Beyond the limit: what came so far goes, and no viewer is started.
    std::fclose(record->file);
    record->file = nullptr;
    RemoveFile(record->tempFile);
    return -1;
  }
  std::fwrite(buffer, 1, static_cast<std::size_t>(len), record->file);
  return len;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  PluginInstance* record = RecordOf(instance);
  if (record == nullptr) return NPERR_NO_ERROR;
  if (record->file == nullptr) return NPERR_NO_ERROR;
  // The count is what reached the disk: a failed flush makes it short.
  bool flushed = std::fflush(record->file) == 0;
  long written = std::ftell(record->file);
  std::fclose(record->file);
  record->file = nullptr;
  NPStream* saved = stream != nullptr ? stream : record->stream;
  std::uint32_t end = saved != nullptr ? saved->end : 0;
  if (flushed && written >= 0 && static_cast<unsigned long>(written) >= end) {
    record->stream = saved;
    LaunchViewer(record);
  }
  RemoveFile(record->tempFile);
  return NPERR_NO_ERROR;
}

void NPP_Print(NPP instance, NPPrint* print) {
  if (instance == nullptr || print == nullptr) return;
  if (print->mode == NP_FULL) print->print.fullPrint.pluginPrinted = false;
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target) {
  if (g_browser == nullptr || g_browser->geturl == nullptr) return NPERR_GENERIC_ERROR;
  return g_browser->geturl(instance, url, target);
}

void NPN_Status(NPP instance, const char* message) {
  if (g_browser != nullptr && g_browser->status != nullptr) g_browser->status(instance, message);
}

void* NPN_MemAlloc(std::uint32_t size) {
  if (g_browser == nullptr || g_browser->memalloc == nullptr) return nullptr;
  return g_browser->memalloc(size);
}

void NPN_MemFree(void* block) {
  if (g_browser != nullptr && g_browser->memfree != nullptr) g_browser->memfree(block);
}

const char* GetMimeSuffix(const char* type) {
  if (type == nullptr) return "";
  const char* slash = std::strchr(type, '/');
  if (slash == nullptr) return "";
  const char* dash = std::strchr(slash + 1, '-');
  if (dash == nullptr) return "";
  const char* suffix = dash + 1;
  // The suffix becomes part of a file name: only letters and digits will do.
  if (*suffix == '\0' || std::strlen(suffix) > 8) return "";
  for (const char* p = suffix; *p != '\0'; ++p) {
    char c = *p;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return "";
  }
  return suffix;
}

void KeepBrowserFunctions(NPNetscapeFuncs* table) { g_browser = table; }
