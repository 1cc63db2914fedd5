// Texts a world stored for the viewer to follow.
#include "world/script_reach.h"

#include <cstring>

#include "platform/address_space.h"

namespace {
std::size_t NothingReadable(std::uint32_t) { return 0; }
}  // namespace

std::size_t (*ScriptReadableRoom)(std::uint32_t) = NothingReadable;

const char* TextScriptsMayRead(std::uint32_t address) {
  if (address == 0) return nullptr;
  const std::size_t room = ScriptReadableRoom(address);
  const auto* text = static_cast<const char*>(PointerFrom32(address));
  // The NUL must come before the memory ends, or the reader runs past it.
  return room != 0 && std::memchr(text, 0, room) != nullptr ? text : nullptr;
}
