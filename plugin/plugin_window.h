// NPORVN32: our window inside the browser's.
//
// The plug-in makes its own window filling the browser's one (a foreign
// window, platform/foreign_window.h) and gives the viewer that window's
// handle; the window's events are handled on the browser's thread.
#pragma once

#include <string>

#include "platform/child_process.h"
#include "platform/foreign_window.h"
#include "platform/window_message.h"
#include "plugin/plugin_interface.h"

// What our window hands the plug-in, as the plug-in's assembly joins it
// (plugin/plugin_assembly.h); each window takes it with itself as context.
extern ForeignWindowEvents PluginWindowEvents;

// Keys pressed in the browser's window (our window's parent): the space key
// goes to the viewer once it has answered.
class CPluginParentWnd {
 public:
  WindowHandle viewer = 0;
};

class CPluginWnd {
 public:
  // Makes our window inside `browserWindow` for `instance`. window() is 0
  // when it could not be made (no display, no such window).
  CPluginWnd(WindowHandle browserWindow, NPP instance);
  ~CPluginWnd();
  CPluginWnd(const CPluginWnd&) = delete;
  CPluginWnd& operator=(const CPluginWnd&) = delete;

  WindowHandle window() const { return ForeignChildHandle(window_); }
  // The link of this instance's run: the viewer gets its secret when it
  // starts, and every message between the two is sealed with it.
  SealedLink& link() { return link_; }
  // A fresh secret for a viewer about to start, and no seal made or taken
  // yet: what an earlier viewer sent or was sent is nothing to the new one.
  // False when no secret could be made.
  bool NewRun();
  WindowHandle viewer() const { return viewer_; }
  // The viewer has answered with its frame.
  void SetViewer(WindowHandle frame);
  // The bottom-most child of our window (the viewer's frame), or 0.
  WindowHandle FirstChild() const;

  // Waits up to `timeLimitMs` for the viewer's hello, leaving every other
  // message queued, and gives up early when `process` has ended. Returns the
  // viewer's frame, or 0.
  WindowHandle WaitForHello(ProcessId process, int timeLimitMs);

  // Handles every queued event.
  void Dispatch();

  // Shows `text` in the browser's status line.
  void ShowStatus(const char* text);

  // What our window hands us (through PluginWindowEvents): a
  // message posted to it, a message for the viewer (once it has answered),
  // and the space key pressed or released in the browser's window.
  void HandleMessage(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam, const std::string& text);
  void PostToViewer(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);
  void ForwardSpaceKey(bool release);

 private:
  void HandleStatus(const std::string& text);
  int HandleUrlRequest(const std::string& data);

  NPP instance_;
  SealedLink link_;
  WindowHandle viewer_ = 0;
  CPluginParentWnd parentBridge_;
  ForeignChildWindow* window_ = nullptr;
};
