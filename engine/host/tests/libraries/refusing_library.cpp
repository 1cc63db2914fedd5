// A library that registers a keyword and replaces hooks, then refuses the
// load after taking its keyword back.
#include "libclient/client_layer.h"

namespace {
const std::uint8_t kKeyword[27] = {'r', 'e', 'f', 'u', 's', 'e', 0, 0, 0, 0, 0x20, 0x04, 0x10};
void Keyword() {}
void Hook() {}
}  // namespace

std::int16_t LibraryInit() {
  std::int16_t opcode = SvcAddScriptKeyword(kKeyword, &Keyword);
  ServiceRecord* live = LiveServiceRecord();
  live->slot[ServiceSlot::HookFrameEnd] = reinterpret_cast<void*>(&Hook);
  live->slot[ServiceSlot::HookStartup] = reinterpret_cast<void*>(&Hook);
  live->slot[ServiceSlot::SvcReserved430] = nullptr;
  if (opcode >= 0) SvcRemoveScriptKeyword(opcode);
  return -1;
}

std::int16_t LibraryExit() { return 0; }
