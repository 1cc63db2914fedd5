// The single-line text field engine and the word rules.
#include "dialogue/text_field.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_events.h"
#include "dialogue/item_labels.h"
#include "dialogue/text_caret.h"
#include "display_list.h"
#include "render/draw_2d.h"

namespace {

// Edits one line of text in a caller's buffer, draws it, and supplies word and line steps.
// HandleTextFieldKey turns a key into a clipboard copy, a caret move or a range to replace. For an
// edit, ReplaceTextRange changes the buffer first, then SetFieldCaret clamps the caret to the new
// length, scrolls and settles the selection. The field and the shared clipboard buffer hold the
// state between keys; DrawTextField only reads the field.
constexpr std::uint16_t SHIFT_BITS = DIALOGUE_SHIFT_RIGHT | DIALOGUE_SHIFT_LEFT;
constexpr std::uint16_t KEEP_SELECTION = 0xFFFF;

enum class Command { None, Delete, Cut, Copy, Paste };

// Unlike class 0 of CharClass this takes ':' and '.', so WordBounds finds 10:30 whole while a word
// step stops at the colon.
bool WordChar(char c) {
  auto u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ':' || u == '.' || u == '_';
}

int Length(const TextField* f) { return f->text != nullptr ? static_cast<int>(std::strlen(f->text)) : 0; }

}  // namespace

// On false *lo and *hi stay as they were; HandleTextFieldKey relies on this and presets both to
// the caret.
bool FieldSelection(const TextField* f, int* lo, int* hi) {
  if (f->anchor < 0 || f->end < 0 || f->anchor == f->end) return false;
  *lo = std::min(f->anchor, f->end);
  *hi = std::max(f->anchor, f->end);
  return true;
}

int CharClass(char c) {
  if (c == 0) return 2;
  if (c == ' ') return -1;
  auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u) != 0 || c == '_') return 0;
  return 1;
}

// The position may touch the word from either side: in "ab cd" position 2, on the space, gives 0
// to 2. With no word character on either side the result is 0.
int WordBounds(const char* text, int position, int* start, int* end) {
  int s = position, e = position;
  while (s > 0 && WordChar(text[s - 1])) --s;
  while (text[e] != 0 && WordChar(text[e])) ++e;
  *start = s;
  *end = e;
  return e - s;
}

int LineBounds(const char* text, int position, int* start, int* end) {
  int s = position, e = position;
  while (s > 0 && text[s - 1] != LINE_BREAK) --s;
  while (text[e] != 0 && text[e] != LINE_BREAK) ++e;
  *start = s;
  *end = e;
  return e - s;
}

int PreviousWordStart(const char* text, int p) {
  while (p > 0 && text[p - 1] == ' ') --p;
  if (p == 0) return 0;
  int cls = CharClass(text[p - 1]);
  while (p > 0 && CharClass(text[p - 1]) == cls) --p;
  return p;
}

// Skips the run of equal class, then the spaces after it: in "ab cd" 0 leads to 3.
int NextWordStart(const char* text, int p) {
  if (text[p] == 0) return p;
  int cls = CharClass(text[p]);
  while (text[p] != 0 && CharClass(text[p]) == cls) ++p;
  while (text[p] == ' ') ++p;
  return p;
}

std::int16_t ReplaceTextRange(char* text, int max, int from, int to, const char* insertion) {
  const int length = static_cast<int>(std::strlen(text));
  const int n = insertion != nullptr ? static_cast<int>(std::strlen(insertion)) : 0;
  int hi = std::min(length, to);
  int lo = std::max(from, 0);
  if (lo > hi) std::swap(lo, hi);
  // The buffer needs max + 1 bytes, for the NUL. With length and max both 10, two characters may
  // be replaced by two but not by three: 3 - 2 + 10 is 11, and the text stays untouched.
  if (n - (hi - lo) + length >= max + 1) return 0;
  // The tail moves first, with its NUL, because a longer insertion would overwrite it.
  std::memmove(text + lo + n, text + hi, static_cast<std::size_t>(length - hi + 1));
  if (n > 0) std::memcpy(text + lo, insertion, static_cast<std::size_t>(n));
  return 1;
}

std::int16_t SetFieldCaret(TextField* f, int p, std::uint16_t shift) {
  const int length = Length(f);
  p = std::clamp(p, 0, length);
  const int before = f->first;
  if (length > f->columns) {
    // The caret may stand just past the last visible column: with 10 columns and first 0, p 10
    // scrolls nothing, while p 11 makes first 1.
    if (p > f->first + f->columns) f->first = static_cast<std::int16_t>(p - f->columns);
    if (p < f->first) f->first = static_cast<std::int16_t>(p);
  } else {
    // Four characters in 10 right-aligned columns give first -6, so character 0 appears in column
    // 6.
    f->first = static_cast<std::int16_t>(f->rightAlign != 0 ? length - f->columns : 0);
  }
  std::int16_t changed = f->first != before ? 1 : 0;
  int cw = 0, ch = 0;
  GetFontMetrics(f->font, &cw, &ch);
  SetCaretLook(static_cast<std::uint8_t>(f->textColour), static_cast<std::uint8_t>(f->fillColour), f->font);
  MoveCaret(static_cast<std::int16_t>(f->xOrigin + (p - f->first) * cw - 1), f->yOrigin);
  ShowCaret();
  if (shift != KEEP_SELECTION) {
    if ((shift & SHIFT_BITS) != 0) {
      // The selection starts where the caret was before this move, so f->caret may be overwritten
      // only at the end.
      if (f->anchor < 0) f->anchor = f->caret;
      f->end = static_cast<std::int16_t>(p);
      changed = 1;
    } else if (f->anchor >= 0) {
      f->anchor = -1;
      f->end = -1;
      changed = 1;
    }
  }
  f->caret = static_cast<std::int16_t>(p);
  return changed;
}

void DrawTextField(const TextField* f, std::int16_t x0, std::int16_t y0, int from, int to, std::uint8_t flags) {
  if (f->columns < 1) return;
  int shown = 0;
  if (f->text != nullptr) {
    while (f->text[shown] != 0 && f->text[shown] != LINE_BREAK) ++shown;
  }
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  if (to < 0 || to >= f->columns) to = f->columns - 1;
  int lo = 0, hi = 0;
  const bool selected = FieldSelection(f, &lo, &hi);
  // From here lo and hi count columns. With first 3, a selection of 5 to 8 covers columns 2 to 4,
  // and the loop splits its records at those edges.
  lo -= f->first;
  hi -= f->first;
  int cw = 0, ch = 0;
  GetFontMetrics(f->font, &cw, &ch);
  char row[LABEL_LINE_LIMIT + 1];
  int col = from;
  while (col <= to) {
    const bool inside = selected && col >= lo && col < hi;
    int n = 0;
    const int start = col;
    while (col <= to && (selected && col >= lo && col < hi) == inside && n < LABEL_LINE_LIMIT) {
      const int at = f->first + col;
      row[n++] = at >= 0 && at < shown ? f->text[at] : ' ';
      ++col;
    }
    row[n] = 0;
    const auto fg = static_cast<std::uint8_t>(inside ? f->fillColour : f->textColour);
    const auto bg = static_cast<std::uint8_t>(inside ? f->textColour : f->fillColour);
    QueueText(static_cast<std::int16_t>(x0 + f->xOrigin + start * cw), static_cast<std::int16_t>(y0 + f->yOrigin),
              fg, bg, f->font, static_cast<std::int16_t>(n), 0, flags, row);
  }
}

std::int16_t HandleTextFieldKey(TextField* f, std::uint16_t c, std::uint16_t k, std::uint16_t s, bool* redraw) {
  if (f->text == nullptr) return 0;
  Command command = Command::None;
  const bool shifted = (s & SHIFT_BITS) != 0;
  const bool control = (s & DIALOGUE_SHIFT_CONTROL) != 0;
  if (c == 0 && (k == SCAN_DELETE || k == SCAN_DELETE_EXTENDED)) {
    command = shifted ? Command::Cut : Command::Delete;
  } else if (c == 0 && (k == SCAN_INSERT || k == SCAN_INSERT_EXTENDED)) {
    if (!shifted) return 0;
    command = Command::Paste;
  } else if (c == 0 && k == SCAN_COPY_KEY) {
    command = Command::Copy;
  } else if (control && k == SCAN_C) {
    command = Command::Copy;
  } else if (control && k == SCAN_X) {
    command = Command::Cut;
  } else if (control && k == SCAN_V) {
    command = Command::Paste;
  } else if ((s & (DIALOGUE_SHIFT_CONTROL | DIALOGUE_SHIFT_ALT)) != 0) {
    // Other Control and Alt combinations insert nothing, but their scan code can still move the
    // caret below.
    c = 0;
  }
  int lo = f->caret, hi = f->caret;
  const bool selection = FieldSelection(f, &lo, &hi);
  if (lo < 0) lo = hi = 0;
  char insertion[LABEL_LINE_LIMIT + 1] = {};
  bool edit = false;
  int caret = lo;
  if (command == Command::Copy) {
    if (selection) CopyToClipboardBuffer(f->text + lo, hi - lo);
    return 1;
  }
  if (command == Command::Cut) {
    // If the copy reports 0 nothing is removed, so a failed cut keeps the text.
    if (!selection || CopyToClipboardBuffer(f->text + lo, hi - lo) == 0) return 1;
    edit = true;
  } else if (command == Command::Delete) {
    if (!selection) hi = f->text[lo] != 0 ? lo + 1 : lo;
    edit = hi > lo;
  } else if (command == Command::Paste) {
    if (ClipboardBuffer == nullptr || ClipboardKind != CLIPBOARD_KIND_TEXT) return 1;
    int n = 0;
    for (const char* p = ClipboardBuffer; *p != 0 && n < LABEL_LINE_LIMIT; ++p) {
      std::uint8_t mapped = f->filter[static_cast<std::uint8_t>(*p)];
      // Pasting stops at the first refused character and keeps what came before it.
      if (mapped == 0) break;
      insertion[n++] = static_cast<char>(mapped);
    }
    caret = lo + n;
    edit = true;
  } else if (c == KEY_BACKSPACE) {
    if (!selection) {
      if (f->caret <= 0) return 1;
      lo = f->caret - 1;
      hi = f->caret;
    }
    caret = lo;
    edit = true;
  } else if (c != 0) {
    std::uint8_t mapped = f->filter[c & 0xFF];
    // A refused character counts as unused, whereas an edit too long for the buffer still returns
    // 1.
    if (mapped == 0) return 0;
    insertion[0] = static_cast<char>(mapped);
    caret = lo + 1;
    edit = true;
  } else {
    int p = -1;
    switch (k) {
      case SCAN_LEFT:
      case SCAN_LEFT_EXTENDED:
        p = f->caret - 1;
        break;
      case SCAN_RIGHT:
      case SCAN_RIGHT_EXTENDED:
        p = f->caret + 1;
        break;
      case SCAN_HOME:
      case SCAN_HOME_EXTENDED:
      case SCAN_LINE_START:
        p = 0;
        break;
      case SCAN_END:
      case SCAN_END_EXTENDED:
      case SCAN_LINE_END:
        p = Length(f);
        break;
      case SCAN_WORD_LEFT:
        p = PreviousWordStart(f->text, std::clamp<int>(f->caret, 0, Length(f)));
        break;
      case SCAN_WORD_RIGHT:
        p = NextWordStart(f->text, std::clamp<int>(f->caret, 0, Length(f)));
        break;
      default:
        return 0;
    }
    if (SetFieldCaret(f, std::max(p, 0), s) != 0) *redraw = true;
    return 1;
  }
  // A refused replacement leaves text, caret and selection alone. Otherwise shift 0 drops the
  // selection, whose indexes belong to the old text.
  if (edit && ReplaceTextRange(f->text, f->maxLength, lo, hi, insertion) != 0) {
    SetFieldCaret(f, caret, 0);
    *redraw = true;
  }
  return 1;
}
