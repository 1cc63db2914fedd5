// A window of ours inside another program's window (the browser's plug-in
// window): what the plug-in gets from the window system.
//
// On X11 a window message reaches the client that created the window, so the
// window is made on a display connection of its own, filling the outer window
// and following its size; the connection's events are handled on the calling
// thread, through its main loop, and handed to the owner's callbacks. X errors
// on such a connection (an outer window that went away under us) are ignored;
// those of the host's own connections still reach the host's handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/child_process.h"
#include "platform/window_message.h"

// What the window hands its owner; any callback may be null.
struct ForeignWindowEvents {
  void* context = nullptr;
  // A window message posted to our window, sealed with its link, and the
  // text it carries (empty for a message without one).
  void (*message)(void* context, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam,
                  const std::string& text) = nullptr;
  // Our window wants painting (its last expose of a series).
  void (*exposed)(void* context) = nullptr;
  // Our window took a new size.
  void (*resized)(void* context) = nullptr;
  // The space key went down or up in the outer window.
  void (*spaceKey)(void* context, bool release) = nullptr;
};

struct ForeignChildWindow;

// Makes our window inside `outer`: null when there is no display or no such
// window. Only window messages sealed with `link` for this window, each
// taken once, reach its owner: no other program on the display can pass for
// the one it talks to. The link is the owner's and outlives the window; a
// text kind's text (FindSealedTextKind) is read from its property and
// checked with the seal.
ForeignChildWindow* CreateForeignChildWindow(WindowHandle outer, const ForeignWindowEvents& events,
                                             SealedLink* link);
// Takes our window down (and whatever another program put inside it) and
// closes its connection.
void DestroyForeignChildWindow(ForeignChildWindow* window);

WindowHandle ForeignChildHandle(const ForeignChildWindow* window);
// The bottom-most window inside ours, or 0.
WindowHandle FirstWindowInside(const ForeignChildWindow* window);

// Waits up to `timeLimitMs` for `message` posted to our window, sealed,
// leaving every other event queued, and gives up early when `process` has
// ended (after one last look). The message's wparam, or 0.
std::uintptr_t WaitForForeignMessage(ForeignChildWindow* window, std::uint32_t message, ProcessId process,
                                     int timeLimitMs);

// Hands every queued event to the callbacks.
void DispatchForeignEvents(ForeignChildWindow* window);
