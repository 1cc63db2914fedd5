/*
 * Draws the viewer's pictures in memory and hands them out as bitmap resources. Each picture
 * starts as a canvas of palette indices, painted back to front with simple shapes, so a later
 * shape covers an earlier one. The finished canvas is then packed with its colour table into the
 * bytes of a device-independent bitmap and paired with its resource id. All of this happens once,
 * on the first request; later requests get the same list, whose entries point into bytes kept
 * until the program ends.
 */
#include "shell/viewer_pictures.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "include/little_endian.h"

namespace {

// A picture in palette indices, top row first.
struct Canvas {
  int width;
  int height;
  // Row by row, so pixel (x, y) is at y * width + x. A value must fit the bit depth the canvas is
  // stored with, or its high bits are lost.
  std::vector<std::uint8_t> index;

  Canvas(int w, int h, std::uint8_t fill) : width(w), height(h), index(static_cast<std::size_t>(w) * h, fill) {}

  // Every shape ends up here, and points outside the canvas are dropped. Shapes may therefore
  // overhang the edges without checks of their own.
  void Set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) index[static_cast<std::size_t>(y) * width + x] = c;
  }
  // Right and bottom are exclusive, so Fill(4, 6, 5, 36) paints one column of 30 pixels. An empty
  // or reversed range paints nothing.
  void Fill(int left, int top, int right, int bottom, std::uint8_t c) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) Set(x, y, c);
    }
  }
  void HLine(int left, int right, int y, std::uint8_t c) { Fill(left, y, right, y + 1, c); }
  void VLine(int x, int top, int bottom, std::uint8_t c) { Fill(x, top, x + 1, bottom, c); }
  // A raised (or, pressed, sunken) bevelled box.
  void Bevel(int left, int top, int right, int bottom, bool pressed, std::uint8_t light, std::uint8_t dark) {
    const std::uint8_t a = pressed ? dark : light;
    const std::uint8_t b = pressed ? light : dark;
    HLine(left, right, top, a);
    VLine(left, top, bottom, a);
    // Drawn after the top and left edges, so the bottom-left and top-right corners take the second
    // colour.
    HLine(left, right, bottom - 1, b);
    VLine(right - 1, top, bottom, b);
  }
  // Tests each pixel of the bounding box against the three sides. The corners themselves are
  // painted, unlike the exclusive ends of Fill.
  void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t c) {
    const int minX = std::min({x0, x1, x2});
    const int maxX = std::max({x0, x1, x2});
    const int minY = std::min({y0, y1, y2});
    const int maxY = std::max({y0, y1, y2});
    const auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
      return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int y = minY; y <= maxY; ++y) {
      for (int x = minX; x <= maxX; ++x) {
        const int e0 = edge(x0, y0, x1, y1, x, y);
        const int e1 = edge(x1, y1, x2, y2, x, y);
        const int e2 = edge(x2, y2, x0, y0, x, y);
        // A pixel is inside when it lies on the same side of all three edges. Accepting both signs
        // lets callers give the corners in either turning direction; zero counts as inside, so the
        // outline is painted too.
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) Set(x, y, c);
      }
    }
  }
  void Ellipse(int cx, int cy, int rx, int ry, std::uint8_t c) {
    for (int y = cy - ry; y <= cy + ry; ++y) {
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const long dx = x - cx;
        const long dy = y - cy;
        // The ellipse equation multiplied out to stay in whole numbers. With both radii 3 it comes
        // down to dx * dx + dy * dy <= 9: (2, 2) is painted, (3, 1) is not.
        if (dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<long>(rx) * rx * ry * ry) Set(x, y, c);
      }
    }
  }
};

// The bar's sixteen colours.
enum : std::uint8_t {
  // These values are positions in kBarColours, so both lists must keep the same order.
  kBlack, kDarkGrey, kShadow, kFace, kLight, kWhite, kPadDark, kPad, kPadLight, kArrow, kRed, kGreen, kBlue
};
// Written as 0xRRGGBB. The three black entries at the end fill the table up to the sixteen that 4
// bits can address.
const std::vector<std::uint32_t> kBarColours = {0x000000, 0x404040, 0x808080, 0xC0C0C0, 0xDFDFDF, 0xFFFFFF,
                                                0x1F3F7F, 0x3F6FBF, 0x7FAFEF, 0xFFD040, 0xC03030, 0x30A040,
                                                0x3050C0, 0x000000, 0x000000, 0x000000};
const std::vector<std::uint32_t> kMaskColours = {0x000000, 0xFFFFFF};

// The stored form: header, colour table, rows bottom-up. `counted` writes
// the colour count and image size; without it they stay 0, as a resource
// compiler leaves them, and the loader works them out.
std::vector<std::uint8_t> Store(const Canvas& canvas, int bits, const std::vector<std::uint32_t>& colours,
                                bool counted) {
  // Bytes per row, rounded up to a multiple of four as the bitmap format demands. At 4 bits, 150
  // pixels need 75 bytes and get 76; at 1 bit, 39 pixels need 5 and get 8.
  const std::uint32_t stride = (static_cast<std::uint32_t>(bits) * canvas.width + 31) / 32 * 4;
  const std::uint32_t imageSize = stride * canvas.height;
  // Room for every colour the depth can address, even if fewer are given: a colour count of 0
  // means a full table, and the rows must start right after it.
  const std::size_t tableSize = static_cast<std::size_t>(1u << bits) * 4;
  // The zero fill matters: header fields not written below, the fourth byte of each colour and the
  // row padding stay 0, and the pixels are merged in with OR.
  std::vector<std::uint8_t> out(DIB_HEADER_SIZE + tableSize + imageSize, 0);
  std::uint8_t* h = out.data();
  WriteU32LE(h, DIB_HEADER_SIZE);
  WriteU32LE(h + DIB_WIDTH, static_cast<std::uint32_t>(canvas.width));
  WriteU32LE(h + DIB_HEIGHT, static_cast<std::uint32_t>(canvas.height));
  WriteU16LE(h + 12, 1);
  WriteU16LE(h + DIB_BIT_COUNT, static_cast<std::uint16_t>(bits));
  if (counted) {
    WriteU32LE(h + DIB_IMAGE_SIZE, imageSize);
    WriteU32LE(h + DIB_COLOURS_USED, 1u << bits);
  }
  for (std::size_t i = 0; i < colours.size() && i < (1u << bits); ++i) {
    std::uint8_t* quad = h + DIB_HEADER_SIZE + 4 * i;
    // Colours are stored blue first: 0xFFD040 becomes the bytes 40 D0 FF 00.
    quad[0] = static_cast<std::uint8_t>(colours[i]);
    quad[1] = static_cast<std::uint8_t>(colours[i] >> 8);
    quad[2] = static_cast<std::uint8_t>(colours[i] >> 16);
  }
  std::uint8_t* rows = h + DIB_HEADER_SIZE + tableSize;
  for (int y = 0; y < canvas.height; ++y) {
    // The canvas has its top row first and the stored form its bottom row first, so row 0 of a
    // 42-row canvas goes to stored row 41.
    std::uint8_t* row = rows + static_cast<std::size_t>(canvas.height - 1 - y) * stride;
    for (int x = 0; x < canvas.width; ++x) {
      const std::uint8_t c = canvas.index[static_cast<std::size_t>(y) * canvas.width + x];
      const int perByte = 8 / bits;
      // The leftmost pixel takes the highest bits of its byte. At 4 bits the shifts are 4, 0; at 1
      // bit they run from 7 down to 0; at 8 bits the shift is 0.
      const int shift = 8 - bits * (1 + x % perByte);
      row[x / perByte] = static_cast<std::uint8_t>(row[x / perByte] | ((c & ((1 << bits) - 1)) << shift));
    }
  }
  return out;
}

// Shared by the bar pieces, drag areas, buttons and their masks.
constexpr int kBarHeight = 42;

// The bar's face: a light top edge, a shadow at the bottom and a groove
// along the middle.
Canvas BarPiece(int width, bool grip) {
  Canvas c(width, kBarHeight, kFace);
  c.HLine(0, width, 0, kWhite);
  c.HLine(0, width, kBarHeight - 1, kShadow);
  c.HLine(0, width, 20, kShadow);
  c.HLine(0, width, 21, kWhite);
  if (grip) {
    // Three ridges, at x = 4, 7 and 10, each a white column with a shadow column to its right.
    for (int x = 4; x < 12; x += 3) {
      c.Fill(x, 6, x + 1, kBarHeight - 6, kWhite);
      c.Fill(x + 1, 6, x + 2, kBarHeight - 6, kShadow);
    }
  }
  return c;
}

// The pad of a drag area, inset in its width.
struct Pad {
  int left, top, right, bottom;
};
// Right and bottom are exclusive: a width of 39 gives columns 2 to 36 and rows 4 to 37. The drag
// picture and its mask both take the pad from here, which keeps them aligned.
Pad PadOf(int width) { return Pad{2, 4, width - 2, kBarHeight - 4}; }

// The drag states: 0 at rest, 1 held without movement, then the directions
// up, down, left, right, up-left, up-right, down-left, down-right.
constexpr int kDirections[10][2] = {{0, 0}, {0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// Lays the states side by side in one strip, so 39 pixels and 10 states give a width of 390. The
// state number indexes kDirections, so there can be at most 10; with 4 the strip ends after
// "down".
Canvas DragArea(int width, int states) {
  Canvas c(width * states, kBarHeight, kFace);
  for (int s = 0; s < states; ++s) {
    const int x0 = s * width;
    const Pad p = PadOf(width);
    c.Fill(x0 + p.left, p.top, x0 + p.right, p.bottom, s == 0 ? kPad : kPadDark);
    c.Bevel(x0 + p.left, p.top, x0 + p.right, p.bottom, s != 0, kPadLight, kBlack);
    const int cx = x0 + width / 2;
    const int cy = kBarHeight / 2;
    if (s == 0) {
      // At rest: small marks toward the directions the area moves in.
      c.Fill(cx - 1, cy - 1, cx + 2, cy + 2, kPadLight);
      c.Triangle(cx, p.top + 3, cx - 3, p.top + 7, cx + 3, p.top + 7, kPadLight);
      c.Triangle(cx, p.bottom - 4, cx - 3, p.bottom - 8, cx + 3, p.bottom - 8, kPadLight);
      // The narrow area, 21 wide, has no left and right states and so gets no sideways marks.
      if (width > 30) {
        c.Triangle(x0 + p.left + 3, cy, x0 + p.left + 7, cy - 3, x0 + p.left + 7, cy + 3, kPadLight);
        c.Triangle(x0 + p.right - 4, cy, x0 + p.right - 8, cy - 3, x0 + p.right - 8, cy + 3, kPadLight);
      }
    } else if (s == 1) {
      c.Ellipse(cx, cy, 3, 3, kArrow);
    } else {
      const int dx = kDirections[s][0];
      const int dy = kDirections[s][1];
      // Keeps the arrow inside the pad: a width of 21 gives 6, while 39 and 63 are capped at 12.
      const int reach = std::min(width / 2 - 4, 12);
      const int tipX = cx + dx * reach;
      const int tipY = cy + dy * reach;
      // The base across the direction, a little behind the centre.
      const int bx = cx - dx * 3;
      const int by = cy - dy * 3;
      // (-dy, dx) is the direction turned a quarter, so the base corners lie 6 steps to either
      // side of the base centre. For "up" at width 39, measured from the state's left edge, the
      // tip is (19, 9) and the base runs from (13, 24) to (25, 24).
      c.Triangle(tipX, tipY, bx - dy * 6, by + dx * 6, bx + dy * 6, by - dx * 6, kArrow);
    }
  }
  return c;
}

// One state wide, since the pad sits at the same place in each state. Index 0 marks the pad and 1
// the surround.
Canvas DragMask(int width) {
  Canvas c(width, kBarHeight, 1);
  const Pad p = PadOf(width);
  c.Fill(p.left, p.top, p.right, p.bottom, 0);
  return c;
}

constexpr int kButtonWidth = 31;
enum class ButtonIcon { Level, Reset, Help };

// Two states side by side, at rest and then pressed. The bevels are swapped when pressed, and only
// the icon moves by the offset; the button's box stays put, so one mask fits both.
Canvas Button(ButtonIcon icon) {
  Canvas c(2 * kButtonWidth, kBarHeight, kFace);
  for (int s = 0; s < 2; ++s) {
    const int x0 = s * kButtonWidth + 2;
    const int o = s;  // a pressed button's face moves down and right
    c.Fill(x0, 6, x0 + 27, 36, kFace);
    c.Bevel(x0, 6, x0 + 27, 36, s != 0, kWhite, kDarkGrey);
    c.Bevel(x0 + 1, 7, x0 + 26, 35, s != 0, kLight, kShadow);
    const int cx = x0 + 13 + o;
    const int cy = 21 + o;
    switch (icon) {
      case ButtonIcon::Level:
        c.Fill(cx - 9, cy - 1, cx + 10, cy + 2, kGreen);
        c.Fill(cx - 1, cy - 7, cx + 2, cy + 8, kGreen);
        break;
      case ButtonIcon::Reset:
        c.Ellipse(cx, cy, 8, 8, kRed);
        // Painting a smaller disc in the face colour over the red one leaves a ring; the triangle
        // after it cuts a gap at the upper right. The order of the three shapes matters.
        c.Ellipse(cx, cy, 5, 5, kFace);
        c.Triangle(cx + 5, cy - 9, cx + 5, cy - 1, cx - 1, cy - 5, kFace);
        break;
      // A question mark built from rectangles, the fifth being the separate dot at the bottom.
      case ButtonIcon::Help:
        c.Fill(cx - 5, cy - 9, cx + 5, cy - 6, kBlue);
        c.Fill(cx + 3, cy - 8, cx + 6, cy - 1, kBlue);
        c.Fill(cx - 1, cy - 2, cx + 5, cy + 1, kBlue);
        c.Fill(cx - 1, cy, cx + 2, cy + 4, kBlue);
        c.Fill(cx - 1, cy + 6, cx + 2, cy + 9, kBlue);
        c.Fill(cx - 6, cy - 8, cx - 3, cy - 5, kBlue);
        break;
    }
  }
  return c;
}

Canvas ButtonMask() {
  Canvas c(kButtonWidth, kBarHeight, 1);
  // Must match the box drawn in Button: 27 columns from x = 2 and rows 6 to 35.
  c.Fill(2, 6, 29, 36, 0);
  return c;
}

// Capitals, digits and a point in five columns by seven rows, for the name
// on the about picture.
const char* Glyph(char ch) {
  // Each string holds the seven rows one after another, with '#' for a painted cell. Characters
  // without a shape give null.
  switch (ch) {
    case 'Q': return ".###.#...##...##...##.#.##..#..##.#";
    case 'U': return "#...##...##...##...##...##...#.###.";
    case 'I': return ".###...#....#....#....#....#...###.";
    case 'L': return "#....#....#....#....#....#....#####";
    case 'O': return ".###.#...##...##...##...##...#.###.";
    case 'N': return "#...###..##.#.##..###...##...##...#";
    case 'M': return "#...###.###.#.##...##...##...##...#";
    case 'E': return "######....#....####.#....#....#####";
    case 'R': return "####.#...##...#####.#.#..#..#.#...#";
    case '4': return "...#...##..#.#.#..#.#####...#....#.";
    case '0': return ".###.#...##..###.#.###..##...#.###.";
    case '.': return "..........................##...##..";
    default: return nullptr;
  }
}

void Lettering(Canvas& c, const std::string& text, int x, int y, int scale, std::uint8_t colour) {
  for (char ch : text) {
    const char* g = Glyph(ch);
    // A character without a shape, such as the space, draws nothing. The length test keeps the
    // index below within the string.
    if (g != nullptr && std::strlen(g) >= 35) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (g[row * 5 + col] == '#') c.Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour);
        }
      }
    }
    // Five columns and a blank one. Skipped characters advance too, which is what makes the gap
    // between words.
    x += 6 * scale;
  }
}

// The about picture: a sky over a plain, a pyramid on it, and the
// product's name.
std::vector<std::uint8_t> AboutPicture() {
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  std::vector<std::uint32_t> colours(256, 0);
  // Sky colours at entries 16 to 135, from 0x103080 to 0x4BA7F7. No channel passes 255, so none
  // spills into its neighbour. The next loop puts the ground colours at 136 to 235 in the same
  // way.
  for (int i = 0; i < 120; ++i) colours[16 + i] = (0x10 + i / 2) << 16 | (0x30 + i) << 8 | (0x80 + i);
  for (int i = 0; i < 100; ++i) colours[136 + i] = (0x10 + i / 3) << 16 | (0x50 + i) << 8 | (0x10 + i / 4);
  colours[240] = 0xE0C070;  // the pyramid's lit face
  colours[241] = 0xA08040;  // its shaded face
  colours[242] = 0x202020;
  colours[255] = 0xFFFFFF;
  Canvas c(kWidth, kHeight, 0);
  constexpr int kHorizon = 300;
  // Spreads the sky colours over the rows above the horizon: row 0 takes entry 16 and row 299
  // entry 134. The ground loop does the same from 136 to 234.
  for (int y = 0; y < kHorizon; ++y) c.HLine(0, kWidth, y, static_cast<std::uint8_t>(16 + y * 119 / kHorizon));
  for (int y = kHorizon; y < kHeight; ++y) {
    c.HLine(0, kWidth, y, static_cast<std::uint8_t>(136 + (y - kHorizon) * 99 / (kHeight - kHorizon)));
  }
  c.Triangle(320, 120, 200, 330, 320, 360, 240);
  // Shares the edge at x = 320 with the lit face and, drawn second, owns that column.
  c.Triangle(320, 120, 440, 330, 320, 360, 241);
  // Centred by its length: 15 characters of 6 cells at scale 6 are 540 pixels, so the text starts
  // at 320 - 270 = 50.
  Lettering(c, "QUILLON LUMENOR", 320 - 15 * 6 * 6 / 2, 30, 6, 255);
  Lettering(c, "4.00", 320 - 4 * 6 * 4 / 2, 400, 4, 242);
  return Store(c, 8, colours, true);
}

// Owns the bytes that the handed-out resource entries point to.
struct Picture {
  int id;
  std::vector<std::uint8_t> bytes;
};

std::vector<Picture> DrawAll() {
  std::vector<Picture> all;
  all.push_back({BITMAP_ABOUT, AboutPicture()});
  all.push_back({BITMAP_MOVE_BAR_LEFT, Store(BarPiece(150, true), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_END, Store(BarPiece(32, true), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_TILE, Store(BarPiece(128, false), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_AREA0, Store(DragArea(39, 10), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_AREA1, Store(DragArea(63, 10), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_AREA2, Store(DragArea(21, 4), 4, kBarColours, false)});
  // Each mask must have the width of one state of the drag area with the same number: 39, 63 and
  // 21.
  all.push_back({BITMAP_MOVE_BAR_MASK0, Store(DragMask(39), 1, kMaskColours, false)});
  all.push_back({BITMAP_MOVE_BAR_MASK1, Store(DragMask(63), 1, kMaskColours, false)});
  all.push_back({BITMAP_MOVE_BAR_MASK2, Store(DragMask(21), 1, kMaskColours, false)});
  all.push_back({BITMAP_MOVE_BAR_LEVEL, Store(Button(ButtonIcon::Level), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_RESET, Store(Button(ButtonIcon::Reset), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_HELP, Store(Button(ButtonIcon::Help), 4, kBarColours, false)});
  all.push_back({BITMAP_MOVE_BAR_LEVEL_MASK, Store(ButtonMask(), 1, kMaskColours, false)});
  all.push_back({BITMAP_MOVE_BAR_RESET_MASK, Store(ButtonMask(), 1, kMaskColours, false)});
  all.push_back({BITMAP_MOVE_BAR_HELP_MASK, Store(ButtonMask(), 1, kMaskColours, false)});
  return all;
}

}  // namespace

const std::vector<BitmapResource>& ViewerPictures() {
  // Must be initialised before the list below, which stores pointers into these bytes. It is const
  // and lives as long as the program, so the pointers stay valid.
  static const std::vector<Picture> pictures = DrawAll();
  static const std::vector<BitmapResource> resources = [] {
    std::vector<BitmapResource> r;
    for (const Picture& p : pictures) r.push_back(BitmapResource{p.id, p.bytes.data(), p.bytes.size()});
    return r;
  }();
  return resources;
}
