// NPORVN32: our window inside the browser's.
//
// On X11 a window message reaches the client that created the window, so the
// plug-in makes its own window filling the browser's one and gives the viewer
// that window's handle. The bridge keeps its own display connection and
// handles its events on the browser's thread, through the thread's main
// context.
#pragma once

#include "platform/window_message.h"
#include "plugin/plugin_interface.h"

struct _XDisplay;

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

  WindowHandle window() const { return window_; }
  WindowHandle viewer() const { return viewer_; }
  // The viewer has answered with its frame.
  void SetViewer(WindowHandle frame);
  // The bottom-most child of our window (the viewer's frame), or 0.
  WindowHandle FirstChild() const;

  // Waits up to `timeLimitMs` for the viewer's hello, leaving every other
  // message queued, and gives up early when `process` has ended. Returns the
  // viewer's frame, or 0.
  WindowHandle WaitForHello(int process, int timeLimitMs);

  // Handles every queued event.
  void Dispatch();

 private:
  void HandleMessage(unsigned long message, unsigned long wparam, unsigned long lparam);
  void HandleStatus(unsigned long property);
  int HandleUrlRequest(unsigned long property);
  void PostToViewer(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);

  NPP instance_;
  WindowHandle viewer_ = 0;
  CPluginParentWnd parentBridge_;
  _XDisplay* display_ = nullptr;
  WindowHandle browserWindow_ = 0;
  WindowHandle window_ = 0;
  unsigned int source_ = 0;
  unsigned long messageAtom_ = 0;
  unsigned long urlAtom_ = 0;
  unsigned long statusAtom_ = 0;
  unsigned int width_ = 0;
  unsigned int height_ = 0;
};
