// A small browser for testing the plug-in: it loads the library, calls its
// exports and callbacks the way a browser does, gives it an X11 window,
// streams data to it and records every browser service the plug-in calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_message.h"
#include "plugin/plugin_interface.h"

struct _XDisplay;

// One call of a browser service by the plug-in.
struct BrowserCall {
  std::string service;  // "geturl", "status", "memalloc", "memfree"
  std::string text;     // the URL or the status text
  std::string target;   // the frame a URL opens in
};

class PluginHost {
 public:
  explicit PluginHost(const char* library);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  bool loaded() const { return library_ != nullptr; }
  std::string error() const { return error_; }

  // The exports, called as they are.
  NPError GetEntryPoints(NPPluginFuncs* table);
  NPError Initialize(NPNetscapeFuncs* table);
  NPError Shutdown();
  // GetEntryPoints and Initialize with the host's own tables.
  NPError Start();

  NPPluginFuncs& plugin() { return plugin_; }
  NPNetscapeFuncs& browser() { return browser_; }
  NPP instance() { return &instance_; }

  // A top-level window of `width` by `height` for the instance, mapped.
  WindowHandle CreateBrowserWindow(unsigned width, unsigned height);
  void ResizeBrowserWindow(unsigned width, unsigned height);
  // Destroys the window (as a closing page does).
  void DestroyBrowserWindow();
  WindowHandle browserWindow() const { return browserWindow_; }

  NPError New(std::uint16_t mode);
  // Gives the instance the browser window, or no window handle.
  NPError SetWindow(bool withHandle);
  NPError Destroy();

  // Streams `data` of MIME `type` from `url`, `end` announced, in blocks of
  // at most what NPP_WriteReady allows. The result of the stream's end, or
  // the first failure.
  NPError Stream(const std::string& data, const char* type, const char* url, std::uint32_t end);
  // The path the plug-in saved the stream to, seen by the host through the
  // file name the plug-in keeps; filled by Stream before the stream ends.
  const std::string& savedPath() const { return savedPath_; }
  bool savedFileExistedBeforeEnd() const { return savedExisted_; }

  // Lets the plug-in handle its window events for `ms` milliseconds.
  void Pump(int ms);

  std::vector<BrowserCall> Calls(const char* service) const;
  void ClearCalls() { calls_.clear(); }

  // Makes NPN_MemAlloc fail, and sets what NPN_GetURL answers.
  bool failAllocations = false;
  NPError getUrlResult = NPERR_NO_ERROR;

 private:
  static NPError GetUrl(NPP instance, const char* url, const char* target);
  static void ShowStatus(NPP instance, const char* message);
  static void* MemAlloc(std::uint32_t size);
  static void MemFree(void* block);

  void* library_ = nullptr;
  std::string error_;
  NPPluginFuncs plugin_{};
  NPNetscapeFuncs browser_{};
  NPP_t instance_{};
  NPWindow window_{};
  NPStream stream_{};
  std::string streamUrl_;
  std::string savedPath_;
  bool savedExisted_ = false;
  _XDisplay* display_ = nullptr;
  WindowHandle browserWindow_ = 0;
  std::vector<BrowserCall> calls_;
};
