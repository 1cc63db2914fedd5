// Bringing 64x64 sprites into a new palette: each pass remaps every sprite
// from its own palette to the current one, the current palette alternating
// between two, so every pass does the whole work (nearest-colour table and
// pixels) for every sprite.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/palette_bank.h"
#include "world/sprite_bank.h"

namespace {

constexpr int kSprites = 64;
constexpr int kSide = 64;

std::vector<std::uint8_t> Palette(int seed) {
  std::vector<std::uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>((i * 37 + seed * 101) ^ (i >> 3));
  return p;
}

void BM_RemapSprites(benchmark::State& state) {
  std::vector<std::uint8_t> a = Palette(1), b = Palette(2), part = Palette(3);
  CurrentPaletteColours = a.data();
  for (int i = 0; i < kSprites; ++i) {
    std::vector<std::uint8_t> block(kSide * kSide);
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<std::uint8_t>(k * 7 + i);
    block.insert(block.end(), a.begin(), a.end());
    void* low = AllocateMemory(static_cast<std::int32_t>(block.size()));
    std::memcpy(low, block.data(), block.size());
    std::uint8_t image[8];
    WriteU16LE(image, kSide);
    WriteU16LE(image + 2, kSide | SPRITE_HEIGHT_OWN_PALETTE);
    WriteU32LE(image + 4, Address32(low));
    ReplaceSprite(image, "bench", -1);
    FreeMemory(low);
  }
  // The part palette differs from both, so every sprite keeps its own.
  std::memcpy(*SpriteBankFields.buffer + SPRITE_DIRECTORY + 8 * (kSprites + 1), part.data(), 768);
  bool toB = true;
  std::int64_t sprites = 0;
  for (auto _ : state) {
    CurrentPaletteColours = toB ? b.data() : a.data();
    toB = !toB;
    for (int i = 1; i <= kSprites; ++i) RemapSpriteToPalette(static_cast<std::int16_t>(i));
    sprites += kSprites;
  }
  state.SetItemsProcessed(sprites);
  FreeMemory(*SpriteBankFields.buffer);
  *SpriteBankFields.buffer = nullptr;
  *SpriteBankFields.capacity = 0;
  *SpriteBankFields.used = 0;
  UseBuiltInPalette();
}
BENCHMARK(BM_RemapSprites);

}  // namespace
