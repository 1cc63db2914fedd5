// The user-interface thread's message queue.
//
// Windows of the program are handles (their X11 window ids); each registers a
// procedure that takes its messages. GTK and X11 events of those windows, and
// window messages that other processes send them as client messages
// (platform/window_message.h), become posted messages here. The program's
// loop looks at the queue without waiting, removes, and dispatches; a pass
// over an empty queue is the idle pass.
//
// One queue serves the one user-interface thread; nothing here is called
// from another thread.
#pragma once

#include <cstdint>

#include "platform/window_message.h"

// Message numbers, as the classic platform numbers them.
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = WINDOW_MESSAGE_QUIT;
constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
constexpr std::uint32_t WM_SETCURSOR = 0x0020;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_INITMENU = 0x0116;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_USER = 0x0400;

// The button bits of pointer messages' first parameter.
constexpr std::uintptr_t MK_LBUTTON = 0x0001;
constexpr std::uintptr_t MK_RBUTTON = 0x0002;
constexpr std::uintptr_t MK_SHIFT = 0x0004;
constexpr std::uintptr_t MK_CONTROL = 0x0008;
constexpr std::uintptr_t MK_MBUTTON = 0x0010;

// WM_SIZE's first parameter.
constexpr std::uintptr_t SIZE_RESTORED = 0;
constexpr std::uintptr_t SIZE_MINIMIZED = 1;
constexpr std::uintptr_t SIZE_MAXIMIZED = 2;

// Packing of a point or a size into the second parameter: x (or width) in the
// low 16 bits, y (or height) in the next 16, each signed.
constexpr std::uintptr_t MakePointParameter(int x, int y) {
  return (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(x))) |
         (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(y)) << 16);
}
constexpr int PointParameterX(std::uintptr_t lparam) {
  return static_cast<std::int16_t>(lparam & 0xFFFF);
}
constexpr int PointParameterY(std::uintptr_t lparam) {
  return static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
}

struct QueuedMessage {
  WindowHandle window;  // 0: a message to the thread itself (quit)
  std::uint32_t message;
  std::uintptr_t wparam;
  std::uintptr_t lparam;
};

// A window's procedure: answers the message's result.
using MessageProcedure = std::intptr_t (*)(void* owner, std::uint32_t message,
                                           std::uintptr_t wparam, std::uintptr_t lparam);

// Gives `window` its procedure (replacing an earlier one); `owner` is passed
// back on every call. Unregistering drops the window's queued messages and
// timers.
void RegisterMessageWindow(WindowHandle window, MessageProcedure procedure, void* owner);
void UnregisterMessageWindow(WindowHandle window);
bool IsMessageWindow(WindowHandle window);

// Appends a message to the queue; false for a window that has no procedure.
bool PostMessageTo(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::uintptr_t lparam);

// Calls the window's procedure at once and answers its result (0 for a window
// without one).
std::intptr_t SendMessageTo(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                            std::uintptr_t lparam);

// Queues the quit message with the exit code as its first parameter.
void PostQuitMessage(int exitCode);

// The filter of PeekQueuedMessage: window 0 takes every window's messages;
// first = last = 0 takes every message number.
constexpr bool PEEK_REMOVE = true;
constexpr bool PEEK_KEEP = false;

// Feeds the platform's pending events into the queue first, then looks for
// the oldest message of `window` whose number lies in first..last, copies it
// to `out` and, with PEEK_REMOVE, takes it out of the queue. A timer that is
// due becomes a WM_TIMER message when nothing else matches. False when no
// message matches.
bool PeekQueuedMessage(QueuedMessage* out, WindowHandle window, std::uint32_t first,
                       std::uint32_t last, bool remove);

// Takes in the platform's pending events, then removes every queued message
// whose number lies in first..last, of any window.
void RemoveQueuedMessages(std::uint32_t first, std::uint32_t last);

// Hands a message to its window's procedure; answers its result (0 when the
// window has none or the message is the quit message).
std::intptr_t DispatchQueuedMessage(const QueuedMessage& message);

// Removes the paint requests waiting in the queue and hands each to its
// window, and nothing else; the platform's events are not taken in first.
// For the platform's modal loops (platform/modal_loop.h).
void DispatchQueuedPaints();

// Waits until a message is queued or a timer is due (the platform's events
// arrive while waiting), then removes and returns the oldest. False when the
// message is the quit message (its exit code in out->wparam).
bool GetQueuedMessage(QueuedMessage* out);

// Waits until a message is queued, a timer is due or `ms` pass; removes
// nothing.
void WaitQueuedMessage(std::uint32_t ms);

// A timer of a window: every `periodMs` the window's procedure gets WM_TIMER
// with the identifier as its first parameter (at most one pending per timer).
// Setting an existing identifier restarts it. Answers the identifier, or 0
// when the window has no procedure.
std::uintptr_t SetWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
bool KillWindowTimer(WindowHandle window, std::uintptr_t id);

// Empties the queue and forgets every window and timer (tests).
void ResetMessageQueue();

// The hook that moves the platform's own pending events into the queue; the
// window layer installs it when the display opens. `wait` true blocks until an
// event arrives or `waitMs` passes.
using PlatformEventPump = void (*)(bool wait, std::uint32_t waitMs);
void SetPlatformEventPump(PlatformEventPump pump);
