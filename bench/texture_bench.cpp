// Textured spans against flat spans in a 640 x 480 frame: the same
// quadrilateral, 200 rows high and 120 to 280 pixels wide, turned away from
// the viewer, drawn flat, texture-mapped in exact and approximate mode, and
// with 2 x 2 blocks. Items per second is spans (rows) per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/raster/raster.h"
#include "drivers/raster/texture_mapper.h"
#include "include/little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"

namespace {

// Builds a small raster screen in low-arena memory, where addresses fit the 32-bit fields of the
// raster's records, then feeds hand-made display-list entries to RasterDrawPolygon in a timed
// loop. A Frame must exist before a descriptor is made, because the descriptor carries the address
// of the frame's texels. The raster's state is global, so each benchmark sets it up through
// Frame's constructor and gives it back through the destructor before the next one starts.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTexture = 64;

// Owns four arena blocks whose addresses the raster is given, so it must outlive all drawing.
struct Frame {
  Frame() {
    pixels = static_cast<std::uint8_t*>(LowArenaAllocate(kWidth * kHeight));
    table = static_cast<std::uint8_t*>(LowArenaAllocate(2048));
    // Eight bytes per colour: entry 5 fills bytes 40 to 43 with 5 and 44 to 47 with 0.
    for (int i = 0; i < 256; ++i) {
      std::memset(table + 8 * i, i, 4);
      std::memset(table + 8 * i + 4, 0, 4);
    }
    texels = static_cast<std::uint8_t*>(LowArenaAllocate(kTexture * kTexture));
    // Values run from 1 to 250, so no texel is 0; i = 36 gives 1 + 252 % 250 = 3.
    for (int i = 0; i < kTexture * kTexture; ++i) texels[i] = static_cast<std::uint8_t>(1 + (i * 7) % 250);
    DisplayScreenRecord screen{};
    screen.viewer.colourTable = Address32(table);
    screen.viewer.reallocate = Address32(reinterpret_cast<const void*>(&LowArenaReallocate));
    // Both buffers are one block, so the pixel the benchmarks read back lies in the drawn memory
    // whichever buffer is in use.
    screen.frameBuffer = screen.secondBuffer = Address32(pixels);
    screen.width = kWidth;
    screen.height = kHeight;
    RasterInitScreen(&screen);
    DisplayModeRequest mode{4, 0, 0, 0, 0, 0};
    RasterSetMode(&mode);
    // The texture is an image of the world's sprite bank, as the renderer's are.
    std::uint8_t entry[8];
    WriteU16LE(entry, kTexture);
    WriteU16LE(entry + 2, kTexture);
    WriteU32LE(entry + 4, Address32(texels));
    // The request takes a 32-bit address, so the entry is copied from the stack into the arena.
    directory = static_cast<std::uint8_t*>(LowArenaAllocate(8));
    std::memcpy(directory, entry, 8);
    SpriteBankRequest request{1, Address32(directory), 1};
    RasterSetSpriteBank(&request);
  }
  // Detaches before freeing, since the raster was handed these addresses, and clears the options a
  // textured run may have set.
  ~Frame() {
    RasterDetach();
    Raster().listOptions = 0;
    LowArenaFree(pixels);
    LowArenaFree(table);
    LowArenaFree(texels);
    LowArenaFree(directory);
  }
  std::uint8_t* pixels;
  std::uint8_t* table;
  std::uint8_t* texels;
  std::uint8_t* directory;
};

// The quadrilateral's screen points and its corners in view space (a square
// of side 400 turned 50 degrees about the vertical axis).
const int kScreen[4][2] = {{180, 140}, {460, 180}, {460, 300}, {180, 340}};
// Corner k belongs to screen point k. Half the width, 200, turned 50 degrees gives x = 129 and z =
// 500 -/+ 153; the near edge spans 200 rows on screen, the far one 120.
const int kSpace[4][3] = {{-129, 154, 347}, {129, 154, 653}, {129, -154, 653}, {-129, -154, 347}};
constexpr int kRows = 200;

std::vector<std::uint8_t> PolygonEntry() {
  std::vector<std::uint8_t> p(6 + 16, 0);
  p[3] = 9;
  WriteU16LE(p.data() + 4, 4);
  for (int k = 0; k < 4; ++k) {
    WriteU16LE(p.data() + 6 + 4 * k, static_cast<std::uint16_t>(kScreen[k][0]));
    WriteU16LE(p.data() + 8 + 4 * k, static_cast<std::uint16_t>(kScreen[k][1]));
  }
  return p;
}

// Sizes the payload in whole 4-byte units, rounded up so that the last corner, ending 66 bytes
// past the payload's start, is not cut off.
std::vector<std::uint8_t> DescriptorEntry(const Frame& frame, int shift) {
  const std::size_t units = (TEXTURE_DESCRIPTOR_HEAD + 24 + 3) / 4;
  std::vector<std::uint8_t> d(6 + 4 * units, 0);
  d[2] = POLYGON_TEXTURE_DESCRIPTOR;
  WriteU16LE(d.data() + 4, static_cast<std::uint16_t>(units));
  std::uint8_t* at = d.data() + 6;
  WriteU16LE(at, kTexture);
  WriteU16LE(at + 2, kTexture);
  WriteU32LE(at + 4, Address32(frame.texels));
  WriteU16LE(at + 8, 512);  // twice across: the texture wraps
  WriteU16LE(at + 10, 512);
  WriteU16LE(at + 16, static_cast<std::uint16_t>(shift));
  for (int k = 0; k < 3; ++k) {
    // Negative coordinates go in as two's complement: -129 is stored as 65407.
    for (int c = 0; c < 3; ++c) WriteU16LE(at + 18 + 6 * k + 2 * c, static_cast<std::uint16_t>(kSpace[k][c]));
  }
  WriteU16LE(at + 36, 16384);
  WriteU16LE(at + 38, 16384);
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 3; ++c) WriteU16LE(at + 42 + 6 * k + 2 * c, static_cast<std::uint16_t>(kSpace[k][c]));
  }
  return d;
}

void BM_FlatSpans(benchmark::State& state) {
  Frame frame;
  const auto polygon = PolygonEntry();
  for (auto _ : state) {
    RasterDrawPolygon(polygon.data(), polygon.size());
    benchmark::DoNotOptimize(frame.pixels[kWidth * 240 + 320]);
  }
  // Ten passes count as 2000 items, one per row from 140 to 340.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FlatSpans);

void BM_TexturedSpans(benchmark::State& state, bool approximate, int shift) {
  Frame frame;
  Raster().listOptions = approximate ? LIST_OPTION_APPROXIMATE_TEXTURES : 0;
  const auto polygon = PolygonEntry();
  const auto descriptor = DescriptorEntry(frame, shift);
  for (auto _ : state) {
    // The descriptor precedes its polygon in every pass, so its handling is part of the measured
    // time.
    RasterDrawPolygon(descriptor.data(), descriptor.size());
    RasterDrawPolygon(polygon.data(), polygon.size());
    benchmark::DoNotOptimize(frame.pixels[kWidth * 240 + 320]);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK_CAPTURE(BM_TexturedSpans, exact, false, 0);
BENCHMARK_CAPTURE(BM_TexturedSpans, approximate, true, 0);
BENCHMARK_CAPTURE(BM_TexturedSpans, exact_blocks_2, false, 1);
BENCHMARK_CAPTURE(BM_TexturedSpans, approximate_blocks_2, true, 1);

}  // namespace
