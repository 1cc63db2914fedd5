// The keyboard as its driver last saw it, for code that asks directly rather
// than through the event ring (holding both Shift keys aborts a running script
// and a blocking network wait). The keyboard driver sets the keys as it reads
// them; tests set them by hand. Safe to read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

// Windows virtual-key numbers of the two Shift keys.
constexpr int KEY_LEFT_SHIFT = 0xA0;
constexpr int KEY_RIGHT_SHIFT = 0xA1;

// Key states by virtual-key number (0 to 255; others are never down).
void SetKeyDown(int virtual_key, bool down);
bool IsKeyDown(int virtual_key);

// Nonzero while the key is held. Read through the functions here; only
// SetKeyDown writes it.
extern std::atomic<std::uint8_t> KeyDownStates[256];

// True while both Shift keys are held. Inline: the script machine asks at
// every jump and call.
inline bool BothShiftKeysDown() {
  return (KeyDownStates[KEY_LEFT_SHIFT].load(std::memory_order_relaxed) &
          KeyDownStates[KEY_RIGHT_SHIFT].load(std::memory_order_relaxed)) != 0;
}
