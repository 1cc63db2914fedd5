// NPORVN32: our window inside the browser's and the messages it handles.
#include "plugin/plugin_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin_instance.h"
#include "plugin/plugin_link.h"

namespace {

// The n-th NUL-ended text of `data` (at most `limit` characters), or false.
bool NthText(const std::string& data, int n, std::size_t limit, std::string* out) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t end = data.find('\0', start);
    if (end == std::string::npos) return false;
    start = end + 1;
  }
  std::size_t end = data.find('\0', start);
  if (end == std::string::npos || end - start > limit) return false;
  out->assign(data, start, end - start);
  return true;
}

// The key message parameter a window would get: repeat count 1, the key's
// scan code, and for a release the previous-state and transition bits.
std::uintptr_t KeyParameter(unsigned int scanCode, bool release) {
  std::uintptr_t lparam = 1u | (scanCode << 16);
  if (release) lparam |= (1u << 30) | (1u << 31);
  return lparam;
}

constexpr unsigned int kSpaceScanCode = 0x39;

}  // namespace

ForeignWindowEvents PluginWindowEvents;

CPluginWnd::CPluginWnd(WindowHandle browserWindow, NPP instance) : instance_(instance) {
  ForeignWindowEvents events = PluginWindowEvents;
  events.context = this;
  // Without a secret no viewer could prove itself: no window, no viewer.
  if (NewRun()) window_ = CreateForeignChildWindow(browserWindow, events, &link_);
}

bool CPluginWnd::NewRun() {
  StartSealedLink(&link_, MakeLinkSecret(), LinkEnd::PLUGIN);
  return link_.secret != 0;
}

void CPluginWnd::ForwardSpaceKey(bool release) {
  if (parentBridge_.viewer == 0) return;
  PostSealedWindowMessage(parentBridge_.viewer, release ? WINDOW_MESSAGE_KEYUP : WINDOW_MESSAGE_KEYDOWN,
                          VIRTUAL_KEY_SPACE, static_cast<std::uint32_t>(KeyParameter(kSpaceScanCode, release)),
                          link_);
}

// Our window goes, and the viewer's frame inside it: the viewer notices and
// ends itself.
CPluginWnd::~CPluginWnd() { DestroyForeignChildWindow(window_); }

void CPluginWnd::SetViewer(WindowHandle frame) {
  viewer_ = frame;
  parentBridge_.viewer = frame;
}

WindowHandle CPluginWnd::FirstChild() const { return FirstWindowInside(window_); }

WindowHandle CPluginWnd::WaitForHello(ProcessId process, int timeLimitMs) {
  return WaitForForeignMessage(window_, PLUGIN_MSG_HELLO, process, timeLimitMs);
}

void CPluginWnd::Dispatch() { DispatchForeignEvents(window_); }

void CPluginWnd::ShowStatus(const char* text) { NPN_Status(instance_, text); }

void CPluginWnd::HandleMessage(std::uint32_t message, std::uintptr_t, std::uintptr_t, const std::string& text) {
  if (message == PLUGIN_MSG_STATUS) {
    HandleStatus(text);
  } else if (message == PLUGIN_MSG_GETURL) {
    HandleUrlRequest(text);
  }
  // A hello after the wait (a viewer that answered too late) is not taken:
  // that viewer has already been stopped.
}

// The texts come as the viewer wrote them: the seal covers them, so a
// property changed between the viewer's write and our read never gets here.
void CPluginWnd::HandleStatus(const std::string& text) {
  NPN_Status(instance_, text.substr(0, std::min(text.find('\0'), std::size_t{255})).c_str());
}

int CPluginWnd::HandleUrlRequest(const std::string& data) {
  std::string url;
  std::string target;
  if (!NthText(data, 0, 259, &url) || !NthText(data, 1, 259, &target)) return 0;
  // A request always names the frame it opens in.
  if (url.empty() || target.empty()) return 0;
  auto* record = static_cast<PluginInstance*>(instance_->pdata);
  char full[260];
  if (!ResolveLinkUrl(record != nullptr ? record->baseUrl : "", url.c_str(), full, sizeof full)) {
    return 0;
  }
  return NPN_GetURL(instance_, full, target.c_str()) == NPERR_NO_ERROR ? 1 : 0;
}

void CPluginWnd::PostToViewer(std::uint32_t message, std::uintptr_t wparam,
                              std::uintptr_t lparam) {
  if (viewer_ != 0) {
    PostSealedWindowMessage(viewer_, message, static_cast<std::uint32_t>(wparam), static_cast<std::uint32_t>(lparam),
                            link_);
  }
}
