// What the probe libraries share: a line printed after each frame when it
// changed, from a function joined to the frame-end hook ahead of the hook's
// earlier holder.
#pragma once

#include <cstdio>
#include <cstring>

#include "libclient/client_layer.h"

namespace frame_line {

using Hook = void (*)();

// Prints `line` when it differs from the one printed last.
inline void PrintIfChanged(const char* line) {
  static char last[512];
  if (std::strncmp(line, last, sizeof last) == 0) return;
  std::fputs(line, stdout);
  std::fflush(stdout);
  std::snprintf(last, sizeof last, "%s", line);
}

// The hook's holder before this library; an initialisation that runs again
// finds this library's own hook there and keeps the first holder.
inline Hook& PreviousHook() {
  static Hook previous = nullptr;
  return previous;
}

inline void CallPreviousHook() {
  if (PreviousHook() != nullptr) PreviousHook()();
}

inline void JoinFrameEnd(Hook hook) {
  void*& slot = LiveServiceRecord()->slot[ServiceSlot::HookFrameEnd];
  if (slot != reinterpret_cast<void*>(hook)) PreviousHook() = reinterpret_cast<Hook>(slot);
  slot = reinterpret_cast<void*>(hook);
}

}  // namespace frame_line
