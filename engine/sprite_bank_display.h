// What the sprite bank asks of the current display driver: its sprite-bank
// slot, its world-sprite placements and a world-sprite save area per display.
// The program joins these to the sprite bank's SpriteDisplay table.
#pragma once

#include <cstdint>

// The display driver's sprite-bank slot, called with {count, directory
// address, flags}: its status, with the address of its pairs in *pairs.
// No display open: 0 and no pairs.
std::uint16_t TellDisplaySpriteBank(std::uint16_t count, std::uint32_t directory, std::uint16_t flags,
                                    std::uint32_t* pairs);
// The current display's world-sprite save area, reallocated to `size` bytes;
// null when it could not be.
std::uint8_t* ResizeWorldSpriteSaveArea(std::uint32_t size);
// Fills world-sprite placement i of the current display.
void PlaceWorldSprite(int i, std::uint16_t width, std::uint16_t height, std::uint16_t shown,
                      std::uint32_t handle, std::uint8_t* saveArea);
// Sets only the width and height of world-sprite placement i.
void SizeWorldSprite(int i, std::uint16_t width, std::uint16_t height);
// Frees the world-sprite save areas of every display.
void FreeWorldSpriteSaveAreas();
// Forgets the world's sprites on every display: the display drops the bank's
// images, every placement is emptied and the count is 0 (before the sprite
// bank is freed).
void ForgetWorldSpriteTable();
