// The system sprites: text-art images with a colour legend.
//
//   colour C INDEX                   character C stands for palette index INDEX
//   sprite N [hotspot X Y] [nosave]  sprite N (1-89), its rows follow, one
//   ROW                              character a pixel, every row as wide as
//   ...                              the first
//   end
//
// The part has no palette of its own: the pictures are drawn in the indices
// of the palette on show, 0 being transparent.
#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

// The viewer keeps 90 placement records per display for the system sprites.
constexpr int SYSTEM_SPRITE_LIMIT = 90;
constexpr int SIZE_LIMIT = 0x3FFF;
constexpr std::uint16_t WIDTH_HOT_SPOT = 0x4000;
constexpr std::uint16_t WIDTH_NO_SAVE_AREA = 0x8000;

struct Sprite {
  bool present = false;
  int width = 0;
  int height = 0;
  bool hotSpot = false;
  int hotX = 0;
  int hotY = 0;
  bool noSave = false;
  std::vector<std::uint8_t> pixels;
};

}  // namespace

bool BuildSpritePart(const SourceFile& source, std::vector<std::uint8_t>* out,
                     std::string* error) {
  int legend[256];
  for (int& v : legend) v = -1;
  std::vector<Sprite> sprites(SYSTEM_SPRITE_LIMIT);
  Sprite* open = nullptr;
  auto fail = [&](const SourceLine& line, const std::string& what) {
    *error = SourceError(source, line, what);
    return false;
  };
  for (const SourceLine& line : source.lines) {
    std::vector<std::string> w = SplitWords(line.text);
    if (open != nullptr) {
      if (w.size() == 1 && w[0] == "end") {
        if (open->height == 0) return fail(line, "a sprite without rows");
        open = nullptr;
        continue;
      }
      if (w.size() != 1) return fail(line, "a row is one word of legend characters");
      const std::string& row = w[0];
      if (open->height == 0) open->width = static_cast<int>(row.size());
      if (static_cast<int>(row.size()) != open->width) return fail(line, "rows differ in width");
      if (open->width > SIZE_LIMIT || open->height >= SIZE_LIMIT) return fail(line, "too large");
      for (char c : row) {
        int index = legend[static_cast<unsigned char>(c)];
        if (index < 0) return fail(line, std::string("no colour for '") + c + "'");
        open->pixels.push_back(static_cast<std::uint8_t>(index));
      }
      ++open->height;
      continue;
    }
    std::int64_t a = 0;
    std::int64_t b = 0;
    if (w[0] == "colour") {
      if (w.size() != 3 || w[1].size() != 1 || !ParseSourceInteger(w[2], &a) || a < 0 || a > 255) {
        return fail(line, "expected: colour CHARACTER INDEX");
      }
      legend[static_cast<unsigned char>(w[1][0])] = static_cast<int>(a);
      continue;
    }
    if (w[0] != "sprite" || w.size() < 2 || !ParseSourceInteger(w[1], &a) || a < 1 ||
        a >= SYSTEM_SPRITE_LIMIT) {
      return fail(line, "expected: colour C INDEX, or sprite N (1 to 89)");
    }
    Sprite& s = sprites[static_cast<std::size_t>(a)];
    if (s.present) return fail(line, "sprite " + w[1] + " is given twice");
    s.present = true;
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (w[i] == "nosave") {
        s.noSave = true;
      } else if (w[i] == "hotspot" && i + 2 < w.size() && ParseSourceInteger(w[i + 1], &a) &&
                 ParseSourceInteger(w[i + 2], &b) && a >= 0 && b >= 0 && a <= 0xFFFF && b <= 0xFFFF) {
        s.hotSpot = true;
        s.hotX = static_cast<int>(a);
        s.hotY = static_cast<int>(b);
        i += 2;
      } else {
        return fail(line, "unknown sprite option " + w[i]);
      }
    }
    open = &s;
  }
  if (open != nullptr) {
    *error = source.name + ": the last sprite has no end";
    return false;
  }
  int count = 1;
  for (int i = 1; i < SYSTEM_SPRITE_LIMIT; ++i) {
    if (sprites[i].present) count = i + 1;
  }
  PartImage part("SPRT", "System sprite file ");
  part.AddU16(static_cast<std::uint16_t>(count));
  std::vector<std::uint8_t> directory;
  std::vector<std::uint8_t> blocks;
  std::size_t blocksAt = PART_HEADER_SIZE + 2 + 8 * static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) {
    const Sprite& s = sprites[i];
    if (!s.present) {
      PutU16(directory, 0);
      PutU16(directory, 0);
      PutU32(directory, 0);
      continue;
    }
    std::uint16_t widthWord = static_cast<std::uint16_t>(s.width);
    if (s.hotSpot) widthWord |= WIDTH_HOT_SPOT;
    if (s.noSave) widthWord |= WIDTH_NO_SAVE_AREA;
    PutU16(directory, widthWord);
    PutU16(directory, static_cast<std::uint16_t>(s.height));
    PutU32(directory, static_cast<std::uint32_t>(blocksAt + blocks.size()));
    blocks.insert(blocks.end(), s.pixels.begin(), s.pixels.end());
    if (s.hotSpot) {
      PutU16(blocks, static_cast<std::uint32_t>(s.hotX));
      PutU16(blocks, static_cast<std::uint32_t>(s.hotY));
    }
  }
  part.AddBytes(directory.data(), directory.size());
  part.AddBytes(blocks.data(), blocks.size());
  // An empty NameList (an empty first run and the end), so that the sprite
  // code finds the list it expects.
  part.SetNameListOffset(static_cast<std::uint32_t>(part.size()));
  part.AddU16(0xFFFF);
  part.AddU16(0xFFFF);
  *out = part.bytes();
  return true;
}
