// What the sprite bank asks of the current display.
//
// The program joins them to the current display driver (its sprite-bank slot
// and its world-sprite placements); a null slot is a display that is not
// there, which is told nothing. Tests put a recorder here.
#pragma once

#include <cstdint>

struct SpriteDisplayCalls {
  // The display driver's sprite-bank slot: registers {count, directory
  // address, flags (bit 0: the world's bank)} and answers its status (0
  // accepted) with the address of one {u32 save-area size, u32 image handle}
  // pair per entry in *pairs. Status 0 with no pairs: no display is open.
  std::uint16_t (*setSpriteBank)(std::uint16_t count, std::uint32_t directory,
                                 std::uint16_t flags, std::uint32_t* pairs);
  // Reallocates the current display's world-sprite save area to `size` bytes:
  // the new block, or null when it could not.
  std::uint8_t* (*resizeSaveArea)(std::uint32_t size);
  // Fills world-sprite placement i of the current display.
  void (*placeSprite)(int i, std::uint16_t width, std::uint16_t height, std::uint16_t shown,
                      std::uint32_t handle, std::uint8_t* saveArea);
  // Sets only the width and height of world-sprite placement i.
  void (*sizeSprite)(int i, std::uint16_t width, std::uint16_t height);
  // The display's world-sprite count, kept equal to the bank's entry count.
  std::uint16_t* worldSpriteCount;
};
extern SpriteDisplayCalls SpriteDisplay;
