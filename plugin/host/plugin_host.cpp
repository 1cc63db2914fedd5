/*
 * Plays the browser's side of the plug-in interface: loads a plug-in library, calls its entry
 * points and records what it asks of the browser. Start fills plugin_ with the plug-in's functions
 * and hands it browser_, and New, SetWindow, Stream and Destroy then call through plugin_, so
 * Start has to succeed first. New, SetWindow, Stream and Destroy share instance_. In the other
 * direction, the plug-in calls the service functions in browser_, which reach the host through
 * g_host and append to calls_, where Calls finds them by service name.
 */
#include "plugin/host/plugin_host.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/plain_files.h"
#include "plugin/plugin_instance.h"

namespace {

// The browser services have no context argument of their own: they record
// into the one host that is running.
PluginHost* g_host = nullptr;

}  // namespace

// A failed load leaves library_ null and the loader's message in error_. The latest host
// constructed takes over g_host, so the services record into that one.
PluginHost::PluginHost(const char* library) {
  library_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) error_ = dlerror();
  g_host = this;
  browser_.size = sizeof browser_;
  // Major version in the high byte, minor in the low: major 1 and minor 2 would give 258.
  browser_.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
  browser_.geturl = GetUrl;
  browser_.status = ShowStatus;
  browser_.memalloc = MemAlloc;
  browser_.memfree = MemFree;
  plugin_.size = sizeof plugin_;
}

// The window goes before the connection it was made on. g_host is cleared only if it still points
// here, so a host constructed later keeps its recording.
PluginHost::~PluginHost() {
  DestroyBrowserWindow();
  if (display_ != nullptr) XCloseDisplay(display_);
  if (library_ != nullptr) dlclose(library_);
  if (g_host == this) g_host = nullptr;
}

NPError PluginHost::GetEntryPoints(NPPluginFuncs* table) {
  auto entry = reinterpret_cast<NP_GetEntryPointsProc>(dlsym(library_, "NP_GetEntryPoints"));
  return entry != nullptr ? entry(table) : NPERR_GENERIC_ERROR;
}

NPError PluginHost::Initialize(NPNetscapeFuncs* table) {
  auto entry = reinterpret_cast<NP_InitializeProc>(dlsym(library_, "NP_Initialize"));
  return entry != nullptr ? entry(table) : NPERR_GENERIC_ERROR;
}

NPError PluginHost::Shutdown() {
  auto entry = reinterpret_cast<NP_ShutdownProc>(dlsym(library_, "NP_Shutdown"));
  return entry != nullptr ? entry() : NPERR_GENERIC_ERROR;
}

// The plug-in's table is fetched first, and an error there is returned without calling Initialize.
NPError PluginHost::Start() {
  NPError result = GetEntryPoints(&plugin_);
  if (result != NPERR_NO_ERROR) return result;
  return Initialize(&browser_);
}

WindowHandle PluginHost::CreateBrowserWindow(unsigned width, unsigned height) {
  if (display_ == nullptr) display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return 0;
  // Off the screen: tests that read back pixels of their own windows on the
  // shared test server must never find ours on top of them.
  Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 8000, 8000, width,
                                      height, 0, 0, WhitePixel(display_, DefaultScreen(display_)));
  XMapWindow(display_, window);
  // Waits until the server has handled the requests, so the window exists before its handle is
  // passed to the plug-in.
  XSync(display_, False);
  browserWindow_ = window;
  window_.width = width;
  window_.height = height;
  return window;
}

void PluginHost::ResizeBrowserWindow(unsigned width, unsigned height) {
  if (display_ == nullptr || browserWindow_ == 0) return;
  XResizeWindow(display_, browserWindow_, width, height);
  XSync(display_, False);
  window_.width = width;
  window_.height = height;
}

void PluginHost::DestroyBrowserWindow() {
  if (display_ == nullptr || browserWindow_ == 0) return;
  XDestroyWindow(display_, browserWindow_);
  XSync(display_, False);
  browserWindow_ = 0;
}

NPError PluginHost::New(std::uint16_t mode) {
  char type[] = "x-world/x-zwd";
  return plugin_.newp(type, &instance_, mode, 0, nullptr, nullptr, nullptr);
}

NPError PluginHost::SetWindow(bool withHandle) {
  // A null handle tells the plug-in that its window is gone, while the size in window_ stays as it
  // was.
  window_.window = withHandle ? reinterpret_cast<void*>(browserWindow_) : nullptr;
  return plugin_.setwindow(&instance_, &window_);
}

NPError PluginHost::Destroy() { return plugin_.destroy(&instance_, nullptr); }

namespace {
constexpr NPReason kStreamNetworkError = 1;
}  // namespace

NPError PluginHost::Stream(const std::string& data, const char* type, const char* url,
                           std::uint32_t end) {
  // stream_.url points into this member, so the address outlives the caller's string.
  streamUrl_ = url;
  stream_ = NPStream{};
  stream_.url = streamUrl_.c_str();
  stream_.end = end;
  std::string mime = type;
  std::uint16_t stype = NP_NORMAL;
  NPError result = plugin_.newstream(&instance_, mime.data(), &stream_, false, &stype);
  if (result != NPERR_NO_ERROR) return result;
  // The type starts as NP_NORMAL, so the plug-in itself must have asked for the stream as a file.
  if (stype != NP_ASFILE) return NPERR_GENERIC_ERROR;
  std::size_t at = 0;
  while (at < data.size()) {
    std::int32_t ready = plugin_.writeready(&instance_, &stream_);
    if (ready <= 0) return NPERR_GENERIC_ERROR;
    // A block is never larger than the plug-in is ready for: 100 bytes with 64 ready go as 64,
    // then 36. If fewer are taken, the rest is offered again from the new offset.
    auto block = static_cast<std::int32_t>(std::min<std::size_t>(data.size() - at, ready));
    std::int32_t taken = plugin_.write(&instance_, &stream_, static_cast<std::int32_t>(at), block,
                                       const_cast<char*>(data.data() + at));
    if (taken < 0) {
      // As a browser does: the plug-in refused the data, so the stream ends
      // with a network error.
      plugin_.destroystream(&instance_, &stream_, kStreamNetworkError);
      return NPERR_GENERIC_ERROR;
    }
    if (taken == 0) return NPERR_GENERIC_ERROR;
    at += static_cast<std::size_t>(taken);
  }
  // Read before destroystream, so savedExisted_ tells whether the file was there while the stream
  // was still open. The cast needs a plug-in whose pdata is a PluginInstance.
  auto* record = static_cast<PluginInstance*>(instance_.pdata);
  savedPath_ = record != nullptr ? record->tempFile : "";
  PathFacts saved;
  savedExisted_ = !savedPath_.empty() && LookAtPath(savedPath_.c_str(), true, &saved) == 0 &&
                  saved.kind != PathKind::NONE;
  return plugin_.destroystream(&instance_, &stream_, 0);
}

// Runs pending GLib events without blocking, then sleeps 5 ms. The deadline is checked only
// between rounds, so a long handler overruns it, and zero ms dispatches nothing.
void PluginHost::Pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
}

std::vector<BrowserCall> PluginHost::Calls(const char* service) const {
  std::vector<BrowserCall> found;
  for (const BrowserCall& call : calls_) {
    if (call.service == service) found.push_back(call);
  }
  return found;
}

// Nothing is fetched: the request is recorded, nulls as empty strings, and answered with the
// preset getUrlResult.
NPError PluginHost::GetUrl(NPP, const char* url, const char* target) {
  if (g_host == nullptr) return NPERR_GENERIC_ERROR;
  g_host->calls_.push_back({"geturl", url != nullptr ? url : "", target != nullptr ? target : ""});
  return g_host->getUrlResult;
}

void PluginHost::ShowStatus(NPP, const char* message) {
  if (g_host != nullptr) g_host->calls_.push_back({"status", message != nullptr ? message : "", ""});
}

// The request is recorded even when failAllocations makes it return null.
void* PluginHost::MemAlloc(std::uint32_t size) {
  if (g_host == nullptr) return nullptr;
  g_host->calls_.push_back({"memalloc", std::to_string(size), ""});
  return g_host->failAllocations ? nullptr : std::malloc(size);
}

void PluginHost::MemFree(void* block) {
  if (g_host != nullptr) g_host->calls_.push_back({"memfree", "", ""});
  std::free(block);
}
