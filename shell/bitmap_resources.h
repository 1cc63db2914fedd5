// The viewer's own pictures (the movement bar's pieces, the about picture),
// kept in the program as packed device-independent bitmaps: a 40-byte
// header, the colour table, then the pixel rows bottom-up, each padded to a
// multiple of 4 bytes. As a resource compiler stores them, a header may leave
// its colour count and image size at 0; LoadBitmapResource fills them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The header fields at their offsets.
constexpr int DIB_HEADER_SIZE = 40;
constexpr int DIB_WIDTH = 4;
constexpr int DIB_HEIGHT = 8;
constexpr int DIB_BIT_COUNT = 14;
constexpr int DIB_COMPRESSION = 16;
constexpr int DIB_IMAGE_SIZE = 20;
constexpr int DIB_COLOURS_USED = 32;
constexpr std::uint32_t DIB_BITFIELDS = 3;

// A resource as the program stores it.
struct BitmapResource {
  int id;
  const std::uint8_t* bytes;
  std::size_t size;
};

// The program's bitmap resource of that id; null when it has none.
const BitmapResource* FindBitmapResource(int id);

// A copy of the resource in one block of viewer memory (AllocateMemory; the
// caller frees it with FreeMemory), with the header's image size and colour
// count filled in. Null when there is no such resource, it is malformed, or
// no memory is left.
std::uint8_t* LoadBitmapResource(int id);

// Copies a stored bitmap with its header completed; an empty result for a
// malformed one. LoadBitmapResource's work, apart from the memory it takes.
std::vector<std::uint8_t> CompleteBitmap(const std::uint8_t* bytes, std::size_t size);

// Reading a completed bitmap (LoadBitmapResource's block, whose size its
// header gives): width, height, and the picture as 0xRRGGBB top row first.
// Unsupported depths give an empty picture.
int BitmapWidth(const std::uint8_t* dib);
int BitmapHeight(const std::uint8_t* dib);
std::vector<std::uint32_t> BitmapPixels(const std::uint8_t* dib);

// The pictures' resource numbers.
constexpr int BITMAP_ABOUT = 140;
constexpr int BITMAP_MOVE_BAR_TILE = 173;
constexpr int BITMAP_MOVE_BAR_AREA0 = 192;
constexpr int BITMAP_MOVE_BAR_AREA1 = 193;
constexpr int BITMAP_MOVE_BAR_AREA2 = 194;
constexpr int BITMAP_MOVE_BAR_MASK0 = 195;
constexpr int BITMAP_MOVE_BAR_MASK1 = 196;
constexpr int BITMAP_MOVE_BAR_MASK2 = 198;
constexpr int BITMAP_MOVE_BAR_RESET = 199;
constexpr int BITMAP_MOVE_BAR_HELP = 200;
constexpr int BITMAP_MOVE_BAR_RESET_MASK = 201;
constexpr int BITMAP_MOVE_BAR_HELP_MASK = 202;
constexpr int BITMAP_MOVE_BAR_LEVEL = 203;
constexpr int BITMAP_MOVE_BAR_LEVEL_MASK = 204;
constexpr int BITMAP_MOVE_BAR_LEFT = 205;
constexpr int BITMAP_MOVE_BAR_END = 224;
