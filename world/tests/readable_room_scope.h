// For a test's scope, the memory the viewer takes for its scripts' (what
// TextScriptsMayRead follows into) is what `room` says; the program's
// assembly joins the script machine's lookup instead.
#pragma once

#include "world/script_reach.h"

class ReadableRoomScope {
 public:
  explicit ReadableRoomScope(std::size_t (*room)(std::uint32_t)) { ScriptReadableRoom = room; }
  ~ReadableRoomScope() { ScriptReadableRoom = before_; }
  ReadableRoomScope(const ReadableRoomScope&) = delete;
  ReadableRoomScope& operator=(const ReadableRoomScope&) = delete;

 private:
  std::size_t (*before_)(std::uint32_t) = ScriptReadableRoom;
};
