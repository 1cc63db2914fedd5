#include "platform/keyboard_state.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::uint8_t> key_down[256];

}  // namespace

void SetKeyDown(int virtual_key, bool down) {
  if (virtual_key < 0 || virtual_key > 255) return;
  key_down[virtual_key].store(down ? 1 : 0, std::memory_order_relaxed);
}

bool IsKeyDown(int virtual_key) {
  if (virtual_key < 0 || virtual_key > 255) return false;
  return key_down[virtual_key].load(std::memory_order_relaxed) != 0;
}

bool BothShiftKeysDown() { return IsKeyDown(KEY_LEFT_SHIFT) && IsKeyDown(KEY_RIGHT_SHIFT); }
