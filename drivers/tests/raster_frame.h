// A small frame for the rasteriser tests: the pixels and every table the
// rasteriser reads lie in the low arena, as the viewer's do. The colour table
// makes colour i the solid palette index i, except a few patterned entries;
// Picture() shows a frame as rows of characters ('.' for 0) to compare with
// expected images written as tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/raster/raster.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"

// Entries of the test colour table that are not plain indices.
constexpr std::uint8_t kPatterned = 200;  // {1, 2, 3, 4 | 0, FF, 0, FF}
constexpr std::uint8_t kChecker = 201;    // {1, 2, 3, 4 | 0, 0, 0, 0}
constexpr std::uint8_t kHidden = 202;     // every mask byte FF

class RasterFrame {
 public:
  RasterFrame(int width, int height, std::uint16_t pointSize = 4) : width_(width), height_(height) {
    pixels_ = static_cast<std::uint8_t*>(LowArenaAllocate(static_cast<std::size_t>(width) * height));
    std::memset(pixels_, 0, static_cast<std::size_t>(width) * height);
    table_ = static_cast<std::uint8_t*>(LowArenaAllocate(256 * 8));
    palette_ = static_cast<std::uint8_t*>(LowArenaAllocate(768));
    for (int i = 0; i < 256; ++i) {
      std::uint8_t* e = table_ + 8 * i;
      std::memset(e, i, 4);
      std::memset(e + 4, 0, 4);
      palette_[3 * i] = static_cast<std::uint8_t>(i);
      palette_[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
      palette_[3 * i + 2] = static_cast<std::uint8_t>(i / 2);
    }
    const std::uint8_t patterned[8] = {1, 2, 3, 4, 0, 0xFF, 0, 0xFF};
    const std::uint8_t checker[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    const std::uint8_t hidden[8] = {9, 9, 9, 9, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(table_ + 8 * kPatterned, patterned, 8);
    std::memcpy(table_ + 8 * kChecker, checker, 8);
    std::memcpy(table_ + 8 * kHidden, hidden, 8);
    screen_ = DisplayScreenRecord{};
    screen_.viewer.firstPaletteIndex = 0;
    screen_.viewer.paletteCount = 256;
    screen_.viewer.palette = Address32(palette_);
    screen_.viewer.colourTable = Address32(table_);
    screen_.viewer.reallocate = Address32(reinterpret_cast<const void*>(&LowArenaReallocate));
    screen_.frameBuffer = Address32(pixels_);
    screen_.secondBuffer = screen_.frameBuffer;
    screen_.width = static_cast<std::uint16_t>(width);
    screen_.height = static_cast<std::uint16_t>(height);
    RasterInitScreen(&screen_);
    DisplayModeRequest mode{pointSize, 0, 0, 0, 0, 0};
    RasterSetMode(&mode);
  }
  ~RasterFrame() {
    RasterDetach();
    Raster().fontBank = nullptr;
    Raster().listOptions = 0;
    LowArenaFree(pixels_);
    LowArenaFree(table_);
    LowArenaFree(palette_);
  }
  RasterFrame(const RasterFrame&) = delete;
  RasterFrame& operator=(const RasterFrame&) = delete;

  std::uint8_t At(int x, int y) const { return pixels_[y * width_ + x]; }
  std::uint8_t* Pixels() { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Fill(std::uint8_t v) { std::memset(pixels_, v, static_cast<std::size_t>(width_) * height_); }

  // Rows of the frame; pixel v shows as '.' for 0, '0'-'9' and 'a'-'z' for
  // 1..36 counted from '1', '#' for anything larger.
  std::vector<std::string> Picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
      std::string row;
      for (int x = 0; x < width_; ++x) row += Glyph(At(x, y));
      rows.push_back(row);
    }
    return rows;
  }
  static char Glyph(std::uint8_t v) {
    if (v == 0) return '.';
    if (v <= 9) return static_cast<char>('0' + v);
    if (v <= 35) return static_cast<char>('a' + v - 10);
    return '#';
  }

 private:
  int width_, height_;
  std::uint8_t* pixels_;
  std::uint8_t* table_;
  std::uint8_t* palette_;
  DisplayScreenRecord screen_{};
};

// A block of the low arena holding bytes.
class LowBytes {
 public:
  explicit LowBytes(const std::vector<std::uint8_t>& bytes)
      : p_(static_cast<std::uint8_t*>(LowArenaAllocate(bytes.size()))), size_(bytes.size()) {
    if (!bytes.empty()) std::memcpy(p_, bytes.data(), bytes.size());
  }
  ~LowBytes() { LowArenaFree(p_); }
  LowBytes(const LowBytes&) = delete;
  LowBytes& operator=(const LowBytes&) = delete;
  std::uint8_t* get() const { return p_; }
  std::uint32_t address() const { return Address32(p_); }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* p_;
  std::size_t size_;
};

// Makes images known to the rasteriser as the world's sprite bank, as the
// viewer does before it places sprites: {image, width, height} each.
struct BankSprite {
  const LowBytes* image;
  int width, height;
};
inline void RegisterSpriteImages(std::initializer_list<BankSprite> sprites) {
  std::vector<std::uint8_t> directory;
  for (const BankSprite& s : sprites) {
    std::uint8_t e[8];
    WriteU16LE(e, static_cast<std::uint16_t>(s.width));
    WriteU16LE(e + 2, static_cast<std::uint16_t>(s.height));
    WriteU32LE(e + 4, s.image->address());
    directory.insert(directory.end(), e, e + 8);
  }
  LowBytes low(directory);
  SpriteBankRequest request{static_cast<std::uint16_t>(sprites.size()), low.address(), 1};
  RasterSetSpriteBank(&request);
}

// Polygon entries built point by point.
inline std::vector<std::uint8_t> Polygon(std::uint8_t colour, std::initializer_list<std::pair<int, int>> points,
                                         std::uint8_t flags = 0, bool marked = false, int pointSize = 4) {
  std::vector<std::uint8_t> e(6 + points.size() * pointSize, 0);
  e[2] = flags;
  e[3] = colour;
  WriteU16LE(e.data() + 4, static_cast<std::uint16_t>(points.size() | (marked ? 0x8000 : 0)));
  std::size_t at = 6;
  for (auto [x, y] : points) {
    WriteU16LE(e.data() + at, static_cast<std::uint16_t>(x));
    WriteU16LE(e.data() + at + 2, static_cast<std::uint16_t>(y));
    at += pointSize;
  }
  return e;
}
