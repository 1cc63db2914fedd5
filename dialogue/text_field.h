// The single-line text field engine of the text entry items: one line of
// editable text with a caret, a selection, horizontal scrolling, an input
// filter and the editing keys, and the word rules and the shared text buffer
// (the dialogue system's clipboard) that the multi-line box uses as well.
#pragma once

#include <cstdint>

struct TextField {
  std::int16_t caret;      // character index, -1 none
  std::int16_t anchor;     // selection anchor, -1 none
  std::int16_t end;        // the selection's other side, -1 none
  std::int16_t xOrigin;    // of the text's first column, from the item's x0
  std::int16_t yOrigin;    // of the text's top, from the item's y0
  std::int16_t maxLength;  // characters the edit buffer takes
  std::int16_t columns;    // visible
  std::uint16_t textColour;
  std::uint16_t fillColour;
  std::uint16_t font;
  std::uint16_t rightAlign;  // 1: a short text is shown at the right
  std::int16_t first;        // index shown in column 0 (negative while right-aligned)
  char* text;                // the edit buffer, NUL-terminated; null while not editing
  std::uint8_t filter[256];  // 0 refuses the character, else what is inserted
};

// The selection, when there is one: min and max of anchor and end.
bool FieldSelection(const TextField* field, int* lo, int* hi);

// Queues the visible columns from..to of the field as text records, the
// selection in exchanged colours; (x0, y0) is the item's corner.
void DrawTextField(const TextField* field, std::int16_t x0, std::int16_t y0, int from, int to,
                   std::uint8_t flags);
// 1 when the key was used (the caller then may redraw), 0 when not (the
// caller hands it back to the world).
std::int16_t HandleTextFieldKey(TextField* field, std::uint16_t character, std::uint16_t scanCode,
                                std::uint16_t shiftFlags, bool* redraw);
// Moves the caret: 1 when the shown part or the selection changed. Shift
// flags 0xFFFF leave the selection alone.
std::int16_t SetFieldCaret(TextField* field, int position, std::uint16_t shiftFlags);
// Replaces from..to of text by `insertion`: 1, or 0 when the result would be
// longer than max.
std::int16_t ReplaceTextRange(char* text, int max, int from, int to, const char* insertion);

// Word classes: 0 letters, digits and '_', -1 space, 1 any other, 2 NUL.
int CharClass(char c);
int WordBounds(const char* text, int position, int* start, int* end);
int LineBounds(const char* text, int position, int* start, int* end);
int PreviousWordStart(const char* text, int position);
int NextWordStart(const char* text, int position);

// Scan codes and key commands the edit keys use.
constexpr std::uint16_t SCAN_DELETE = 83;
constexpr std::uint16_t SCAN_DELETE_EXTENDED = 115;
constexpr std::uint16_t SCAN_INSERT = 82;
constexpr std::uint16_t SCAN_INSERT_EXTENDED = 114;
constexpr std::uint16_t SCAN_COPY_KEY = 0xFFB2;
constexpr std::uint16_t SCAN_C = 46;
constexpr std::uint16_t SCAN_X = 45;
constexpr std::uint16_t SCAN_V = 47;
constexpr std::uint16_t SCAN_LEFT = 75;
constexpr std::uint16_t SCAN_LEFT_EXTENDED = 107;
constexpr std::uint16_t SCAN_RIGHT = 77;
constexpr std::uint16_t SCAN_RIGHT_EXTENDED = 109;
constexpr std::uint16_t SCAN_HOME = 71;
constexpr std::uint16_t SCAN_HOME_EXTENDED = 103;
constexpr std::uint16_t SCAN_END = 79;
constexpr std::uint16_t SCAN_END_EXTENDED = 111;
constexpr std::uint16_t SCAN_UP = 72;
constexpr std::uint16_t SCAN_UP_EXTENDED = 104;
constexpr std::uint16_t SCAN_DOWN = 80;
constexpr std::uint16_t SCAN_DOWN_EXTENDED = 112;
constexpr std::uint16_t SCAN_PAGE_UP = 73;
constexpr std::uint16_t SCAN_PAGE_UP_EXTENDED = 105;
constexpr std::uint16_t SCAN_PAGE_DOWN = 81;
constexpr std::uint16_t SCAN_PAGE_DOWN_EXTENDED = 113;
constexpr std::uint16_t SCAN_TAB_KEY = 15;
constexpr std::uint16_t SCAN_WORD_LEFT = 0xFF93;
constexpr std::uint16_t SCAN_WORD_RIGHT = 0xFF94;
constexpr std::uint16_t SCAN_LINE_END = 0xFF95;
constexpr std::uint16_t SCAN_LINE_START = 0xFF97;
constexpr std::uint16_t SCAN_UP_ALTERNATE = 0xFFAD;
constexpr std::uint16_t SCAN_DOWN_ALTERNATE = 0xFFB1;
constexpr std::uint16_t KEY_BACKSPACE = 8;
