// The display connection through which this copy of the platform layer (the
// program's, or the one inside a library it loads) posts window messages,
// stores their texts and carries its DDE conversations: one, opened when
// first needed and kept until the program ends or the library is unloaded,
// so that answering a message never costs a connection of its own. Only
// window_message.cpp and dde_link.cpp use it.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

// Holds the connection for one piece of work: its lock (the connection is one
// for every thread) for as long as it lives. display() is null when there is
// no display.
class MessageDisplayLock {
 public:
  MessageDisplayLock();
  MessageDisplayLock(const MessageDisplayLock&) = delete;
  MessageDisplayLock& operator=(const MessageDisplayLock&) = delete;
  Display* display() const { return display_; }

  // Runs `call` and waits for the server's answer to it with X errors caught
  // (a window that went away): false when one happened.
  template <typename Call>
  bool Guarded(Call call) {
    Begin();
    call();
    return End();
  }

 private:
  void Begin();
  bool End();
  std::unique_lock<std::recursive_mutex> lock_;
  Display* display_;
  XErrorHandler previous_ = nullptr;
};
