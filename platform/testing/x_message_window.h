// A bare X11 window for tests that stands in for another program's window:
// it receives the window messages posted to it (platform/window_message.h)
// and can hold properties, without any toolkit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/window_message.h"

struct ReceivedMessage {
  std::uint32_t message;
  std::uintptr_t wparam;
  std::uintptr_t lparam;
};

class XMessageWindow {
 public:
  XMessageWindow();
  ~XMessageWindow();
  XMessageWindow(const XMessageWindow&) = delete;
  XMessageWindow& operator=(const XMessageWindow&) = delete;

  bool ok() const { return window_ != 0; }
  WindowHandle handle() const { return window_; }
  // The next message posted to the window, waiting up to `wait`.
  std::optional<ReceivedMessage> Next(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

 private:
  void* display_ = nullptr;
  WindowHandle window_ = 0;
};
