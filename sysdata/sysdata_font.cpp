// The font part: bitmap fonts drawn as text art.
//
//   font N WIDTH HEIGHT   starts font N with cells of WIDTH x HEIGHT pixels
//   glyph C               the glyph of character C (one character stands for
//   ROW                   itself, a longer word is a number such as 32 or
//   ...                   0x7F); HEIGHT rows of WIDTH characters follow,
//                         '#' a set pixel, '.' a clear one
//   alias N M             font N is drawn with font M
//
// A record is {u16 font number, u16 record length, u16 cell width, u16 cell
// height, the glyphs of codes 0 to 255}; a glyph is HEIGHT rows of
// (WIDTH + 7) / 8 bytes with the leftmost pixel in bit 0. Characters without a
// glyph are blank. An alias has cell width 0xFFFF and the font it stands for
// in the height field.
#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

constexpr std::uint16_t ALIAS_WIDTH = 0xFFFF;
constexpr int CELL_LIMIT = 32;

struct Font {
  int number = 0;
  int width = 0;
  int height = 0;
  int aliasOf = -1;
  std::vector<std::uint8_t> glyphs;  // 256 glyphs
  int rowBytes() const { return (width + 7) / 8; }
};

}  // namespace

bool BuildFontPart(const SourceFile& source, std::vector<std::uint8_t>* out, std::string* error) {
  std::vector<Font> fonts;
  int glyph = -1;   // the glyph being drawn, -1 none
  int row = 0;      // its next row
  std::vector<bool> drawn(256, false);
  auto fail = [&](const SourceLine& line, const std::string& what) {
    *error = SourceError(source, line, what);
    return false;
  };
  for (const SourceLine& line : source.lines) {
    std::vector<std::string> w = SplitWords(line.text);
    if (glyph >= 0) {
      Font& f = fonts.back();
      if (w.size() != 1 || static_cast<int>(w[0].size()) != f.width) {
        return fail(line, "a glyph row is " + std::to_string(f.width) + " characters of '#' and '.'");
      }
      for (int x = 0; x < f.width; ++x) {
        char c = w[0][static_cast<std::size_t>(x)];
        if (c != '#' && c != '.') return fail(line, "a glyph row holds only '#' and '.'");
        if (c == '#') {
          std::size_t at = (static_cast<std::size_t>(glyph) * f.height + row) * f.rowBytes() + x / 8;
          f.glyphs[at] = static_cast<std::uint8_t>(f.glyphs[at] | (1 << (x % 8)));
        }
      }
      if (++row == f.height) glyph = -1;
      continue;
    }
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
    if (w[0] == "font" || w[0] == "alias") {
      bool isFont = w[0] == "font";
      if (w.size() != (isFont ? 4u : 3u) || !ParseSourceInteger(w[1], &a) || a < 0 || a >= 0xFFFF ||
          !ParseSourceInteger(w[2], &b) || (isFont && (!ParseSourceInteger(w[3], &c) || b < 1 ||
                                                 b > CELL_LIMIT || c < 1 || c > CELL_LIMIT))) {
        return fail(line, "expected: font N WIDTH HEIGHT (1 to 32), or alias N M");
      }
      for (const Font& f : fonts) {
        if (f.number == a) return fail(line, "font " + w[1] + " is given twice");
      }
      Font f;
      f.number = static_cast<int>(a);
      if (isFont) {
        f.width = static_cast<int>(b);
        f.height = static_cast<int>(c);
        f.glyphs.assign(256u * f.height * f.rowBytes(), 0);
      } else {
        if (b < 0 || b >= 0xFFFF) return fail(line, "bad font number " + w[2]);
        f.aliasOf = static_cast<int>(b);
      }
      fonts.push_back(f);
      drawn.assign(256, false);
      continue;
    }
    if (w[0] == "glyph" && w.size() == 2) {
      if (fonts.empty() || fonts.back().aliasOf >= 0) return fail(line, "a glyph outside a font");
      if (w[1].size() == 1) {
        a = static_cast<unsigned char>(w[1][0]);
      } else if (!ParseSourceInteger(w[1], &a) || a < 0 || a > 255) {
        return fail(line, "bad character " + w[1]);
      }
      if (drawn[static_cast<std::size_t>(a)]) return fail(line, "glyph " + w[1] + " is given twice");
      drawn[static_cast<std::size_t>(a)] = true;
      glyph = static_cast<int>(a);
      row = 0;
      continue;
    }
    return fail(line, "expected: font, alias or glyph");
  }
  if (glyph >= 0) {
    *error = source.name + ": the last glyph is not complete";
    return false;
  }
  PartImage part("FONT", "Font file ");
  for (const Font& f : fonts) {
    std::vector<std::uint8_t> body;
    if (f.aliasOf >= 0) {
      PutU16(body, ALIAS_WIDTH);
      PutU16(body, static_cast<std::uint32_t>(f.aliasOf));
    } else {
      PutU16(body, static_cast<std::uint32_t>(f.width));
      PutU16(body, static_cast<std::uint32_t>(f.height));
      body.insert(body.end(), f.glyphs.begin(), f.glyphs.end());
    }
    if (!part.AddRecord(static_cast<std::uint16_t>(f.number), body)) {
      *error = source.name + ": font " + std::to_string(f.number) + " is too large";
      return false;
    }
  }
  part.AddU16(0xFFFF);
  *out = part.bytes();
  return true;
}
