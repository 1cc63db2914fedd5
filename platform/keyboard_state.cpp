/*
 * Keeps one atomic flag for each virtual key; a number outside 0 to 255 is ignored when set and
 * reads as not held.
 */
#include "platform/keyboard_state.h"

std::atomic<std::uint8_t> KeyDownStates[256];

void SetKeyDown(int virtual_key, bool down) {
  if (virtual_key < 0 || virtual_key > 255) return;
  KeyDownStates[virtual_key].store(down ? 1 : 0, std::memory_order_relaxed);
}

bool IsKeyDown(int virtual_key) {
  if (virtual_key < 0 || virtual_key > 255) return false;
  return KeyDownStates[virtual_key].load(std::memory_order_relaxed) != 0;
}
