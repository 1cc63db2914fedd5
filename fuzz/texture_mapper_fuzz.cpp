// Fuzz target: any bytes as a texture descriptor and the polygon after it,
// drawn into a small frame in both mapping modes and every block size.
//
// The texture is a known image, as the renderer's are; the bytes give every
// other field: the texture's size (up to the image's), repeats, offsets, the
// frame points, the projection factors and the points in view space and on
// the screen. Whatever they say, drawing must stay inside the frame, read
// only the texture's texels and end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/raster/raster.h"
#include "drivers/raster/texture_mapper.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kTexels = 32 * 32;

std::uint8_t* g_pixels = nullptr;
std::uint8_t* g_texels = nullptr;

void SetUp() {
  ReserveHighAddressSpace();
  g_pixels = static_cast<std::uint8_t*>(LowArenaAllocate(kWidth * kHeight));
  auto* table = static_cast<std::uint8_t*>(LowArenaAllocate(2048));
  for (int i = 0; i < 256; ++i) {
    std::memset(table + 8 * i, i, 4);
    std::memset(table + 8 * i + 4, 0, 4);
  }
  g_texels = static_cast<std::uint8_t*>(LowArenaAllocate(kTexels));
  for (int i = 0; i < kTexels; ++i) g_texels[i] = static_cast<std::uint8_t>(i % 7);
  static DisplayScreenRecord screen{};
  screen.viewer.colourTable = Address32(table);
  screen.viewer.reallocate = Address32(reinterpret_cast<const void*>(&LowArenaReallocate));
  screen.frameBuffer = screen.secondBuffer = Address32(g_pixels);
  screen.width = kWidth;
  screen.height = kHeight;
  RasterInitScreen(&screen);
  DisplayModeRequest mode{4, 0, 0, 0, 0, 0};
  RasterSetMode(&mode);
  auto* directory = static_cast<std::uint8_t*>(LowArenaAllocate(8));
  WriteU16LE(directory, 32);
  WriteU16LE(directory + 2, 32);
  WriteU32LE(directory + 4, Address32(g_texels));
  SpriteBankRequest request{1, Address32(directory), 1};
  RasterSetSpriteBank(&request);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 + TEXTURE_DESCRIPTOR_HEAD) return 0;
  const int n = 3 + data[0] % 6;
  const std::uint8_t options = data[1];
  data += 2;
  size -= 2;
  // The descriptor entry: its head, then the bytes (points padded with 0).
  const std::size_t units = (TEXTURE_DESCRIPTOR_HEAD + 6 * static_cast<std::size_t>(n) + 3) / 4;
  std::vector<std::uint8_t> descriptor(6 + 4 * units, 0);
  descriptor[2] = POLYGON_TEXTURE_DESCRIPTOR;
  WriteU16LE(descriptor.data() + 4, static_cast<std::uint16_t>(units));
  const std::size_t taken = std::min(size, descriptor.size() - 6);
  std::memcpy(descriptor.data() + 6, data, taken);
  // The texture stays within its image: a known image of 32 x 32.
  WriteU16LE(descriptor.data() + 6, static_cast<std::uint16_t>(1 + ReadU16LE(descriptor.data() + 6) % 32));
  WriteU16LE(descriptor.data() + 8, static_cast<std::uint16_t>(1 + ReadU16LE(descriptor.data() + 8) % 32));
  WriteU32LE(descriptor.data() + 10, Address32(g_texels));
  // The polygon: screen points from what follows, or from the descriptor's.
  std::vector<std::uint8_t> polygon(6 + 4 * static_cast<std::size_t>(n), 0);
  WriteU16LE(polygon.data() + 4, static_cast<std::uint16_t>(n));
  const std::uint8_t* rest = data + taken;
  const std::size_t left = size - taken;
  std::memcpy(polygon.data() + 6, rest, std::min(left, polygon.size() - 6));
  Raster().listOptions = (options & 1) != 0 ? LIST_OPTION_APPROXIMATE_TEXTURES : 0;
  RasterDrawPolygon(descriptor.data(), descriptor.size());
  RasterDrawPolygon(polygon.data(), polygon.size());
  return 0;
}
