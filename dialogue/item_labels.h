// Item labels: text of one or more lines in one of the world's bitmap fonts,
// with '&' marking the hot-key character, or a sprite, placed in the content
// rectangle that the frame drawing left by the alignment bits of the item's
// flags; font metrics and sprite sizes through the display; and the pieces
// of scroll bars that the text and list kinds draw.
#pragma once

#include <cstdint>

#include "dialogue_item.h"  // the PLACE_ bits of the flags
#include "driver_records.h"

struct FrameRequest;

constexpr char LINE_BREAK = 13;
constexpr char HOT_KEY_MARK = '&';
// The longest line a label draws.
constexpr int LABEL_LINE_LIMIT = 1024;

// System sprites of the dialogues (by their negative numbers).
constexpr int SPRITE_ARROW_DOWN_PRESSED = -49;
constexpr int SPRITE_ARROW_DOWN = -50;
constexpr int SPRITE_ARROW_LEFT_PRESSED = -51;
constexpr int SPRITE_ARROW_LEFT = -52;
constexpr int SPRITE_ARROW_RIGHT_PRESSED = -53;
constexpr int SPRITE_ARROW_RIGHT = -54;
constexpr int SPRITE_ARROW_UP_PRESSED = -55;
constexpr int SPRITE_ARROW_UP = -56;
constexpr int SPRITE_CHECK_OFF = -57;
constexpr int SPRITE_CHECK_ON = -59;
constexpr int SPRITE_RADIO_OFF = -60;
constexpr int SPRITE_RADIO_ON = -61;
constexpr int SPRITE_MENU_CHECK = -69;
constexpr int SPRITE_MENU_RADIO = -70;

// Item states of the scroll arrows' pressed looks.
constexpr std::uint32_t STATE_UP_ARROW_HELD = 0x20000;
constexpr std::uint32_t STATE_DOWN_ARROW_HELD = 0x40000;
constexpr std::uint32_t STATE_LEFT_ARROW_HELD = 0x100000;
constexpr std::uint32_t STATE_RIGHT_ARROW_HELD = 0x200000;

// Attribute n of a record as a label: a string in the font of attribute 10,
// an integer a sprite number; other types draw nothing.
void DrawItemLabel(FrameRequest* request, const std::uint8_t* record, int n);
void DrawItemText(const FrameRequest* request, const char* text, std::uint16_t font);
// One line at (x, y) of at most maxChars shown characters: the hot-key marks
// dropped and, with `underline`, the marked characters underlined. The
// number of characters shown.
int DrawTextLine(std::int16_t x, std::int16_t y, std::uint16_t font, std::uint8_t colour, int maxChars,
                 const char* text, bool underline);
// One-line field text: a left-aligned text that does not fit is shown by its
// end.
void DrawTextInFrame(FrameRequest* request, const char* text, std::uint16_t font);
// A label with an entry field written as a run of '_': the request becomes
// the field's cells (grown and framed when `draw`). 0 when the label has no
// field.
std::int16_t DrawFieldLabel(FrameRequest* request, const char* text, std::uint16_t font, bool draw);

// 0 for an empty text, else 1 + the number of line breaks.
std::int16_t CountTextLines(const char* text);
// Copies one line (without its break, cut to max - 1 characters) and answers
// how many characters it took, the break included.
int CopyTextLine(const char* text, char* line, int max);
// The characters a line shows (hot-key marks not counted).
int TextCharCount(const char* text);
// The position of c in `set`, or -1.
int CharIndex(char c, const char* set);

// A font's character cell (6 x 8 when the display gives none).
void GetFontMetrics(std::uint16_t font, int* width, int* height);
// System sprites sized to a font's cell height: the pointer mark over
// fields and the text caret.
int MarkSpriteForFont(std::uint16_t font);
int CaretSpriteForFont(std::uint16_t font);

// Sprite n (> 0 the world's, < 0 the system's -n) on the current display:
// its placement record, with its size, or null (nothing written).
SpritePlacement* GetSpriteSize(int n, int* width, int* height);
void DrawItemSprite(const FrameRequest* request, int n);
void DrawScaledSprite(int n, std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1);
void PlaceInFrame(const FrameRequest* request, int width, int height, int* x, int* y);

// Scroll-bar pieces. A bar request is the rectangle with the thumb and
// track colours (palette indices); a and b are the thumb's ends in pixels
// from the bar's start.
struct ScrollBarRequest {
  std::int16_t x0, y0, x1, y1;
  std::uint16_t thumbColour;
  std::uint16_t trackColour;
};
// The size of the scroll arrows (system sprite -50; 8 without it).
int ScrollArrowSize();
void DrawVerticalScrollArrows(FrameRequest* request);
void DrawHorizontalScrollArrows(FrameRequest* request);
void DrawVerticalScrollBar(const ScrollBarRequest* bar, int a, int b);
void DrawHorizontalScrollBar(const ScrollBarRequest* bar, int a, int b);

// What the thumbs of a scrolled text follow.
struct ScrollView {
  bool vertical;       // has a vertical bar
  bool horizontal;     // has a horizontal bar
  bool hasText;
  std::int32_t totalLines;
  std::int32_t rows;   // visible
  std::int32_t firstLine;
  std::int32_t longestLine;
  std::int32_t columns;  // visible
  std::int32_t firstColumn;
};
struct ScrollThumbs {
  std::int32_t verticalStart, verticalEnd;
  std::int32_t horizontalStart, horizontalEnd;
};
// The thumbs along bars hl and vl pixels long; the horizontal thumb's end,
// or -1 without a horizontal bar.
std::int16_t ComputeScrollThumbs(const ScrollView& view, int hl, int vl, ScrollThumbs* thumbs);
