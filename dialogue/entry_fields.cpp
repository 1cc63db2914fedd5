// Text, name and number entry items. All four kinds lay out the same way: a
// run of underscores in the item's label marks where the value is shown and
// edited. While an item holds the focus it owns the text cursor and edits a
// copy of its value; the value is written back when the focus leaves.
#include "dialogue/entry_fields.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "dialogue/item_labels.h"
#include "dialogue/text_caret.h"
#include "dialogue/text_field.h"
#include "display_list.h"
#include "engine/engine_settings.h"
#include "engine/base/system_messages.h"
#include "platform/text_case.h"
#include "little_endian.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"
#include "world/shape_store.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

using I16 = std::int16_t;

// Set when an edit begins or Escape restores it, and cleared by a left press or any key the field
// uses. While it stands, name and number fields leave the stored value alone on focus loss.
constexpr std::uint32_t STATE_UNTOUCHED = 0x20000;
constexpr std::uint16_t FIELD_MASK = 921;
constexpr int NAME_BUFFER_SIZE = 256;
constexpr int NAME_MAX_LENGTH = 32;
// Bytes beyond the maximum length. LoadEditText writes its terminator at text[maxLength], so a
// buffer without at least one spare byte would be overrun by a full-length value.
constexpr int EDIT_SLACK = 10;
constexpr std::uint16_t KEY_ESCAPE = 27;
constexpr std::uint16_t OBJECT_NAME_KIND = 0;
// Offset of the name in a record: the length word is read at 2, the number at 4, and the
// characters start here.
constexpr std::size_t NAME_AT = 6;
constexpr char NUMBER_FILTER[] = "A0-9+'-'.";
constexpr char FLOAT_FILTER[] = "A0-9+'-'.eE";
constexpr char HEX_FILTER[] = "AA-F0-9;Ma-fA-F";

int Kind(const ItemMessage* m) { return static_cast<std::int16_t>(ItemKind(m->itemRecord)); }
TextField* Field() { return static_cast<TextField*>(GetItemBuffer()); }

// Both halves are compared because an item is identified only together with its dialogue.
bool OwnsCursor(const ItemMessage* m) { return CursorDialogue == m->dialogue && CursorItem == m->item; }

// Gives the field an edit buffer of `size` bytes (the old one freed): false
// without memory.
bool NewEditBuffer(TextField* f, int size) {
  // The new buffer is obtained before the old one is freed, so a failure leaves the field with its
  // earlier text intact.
  char* text = static_cast<char*>(AllocateMemory(size));
  if (text == nullptr) return false;
  FreeMemory(f->text);
  std::memset(text, 0, static_cast<std::size_t>(size));
  f->text = text;
  return true;
}

void FreeEditBuffer(TextField* f) {
  FreeMemory(f->text);
  f->text = nullptr;
}

// Copies `value` into the edit buffer, cut at the maximum length, selects it
// all and puts the caret after it.
void LoadEditText(TextField* f, const char* value) {
  // The caller must set maxLength before this and provide at least maxLength + 1 bytes. A null
  // value loads as empty text.
  std::size_t n = value != nullptr ? strnlen(value, static_cast<std::size_t>(f->maxLength)) : 0;
  std::memcpy(f->text, value != nullptr ? value : "", n);
  f->text[n] = 0;
  // The selection runs from anchor to end: "abc" gives anchor 0, end 3 and caret 3.
  f->anchor = 0;
  f->end = static_cast<std::int16_t>(n);
  f->caret = static_cast<std::int16_t>(n);
}

const char* NumberFilter(int notation) {
  switch (notation) {
    case NOTATION_FIXED:
    case NOTATION_EXPONENT:
      return FLOAT_FILTER;
    case NOTATION_HEX:
      return HEX_FILTER;
    default:
      return NUMBER_FILTER;
  }
}

// The name of a name record (at most 31 characters), inside its length.
void RecordName(const std::uint8_t* record, char* out, std::size_t size) {
  std::size_t length = ReadU16LE(record + 2);
  // A stored length below 6 would wrap in the unsigned subtraction, so it counts as no name. A
  // length of 10 leaves room for 4 characters.
  std::size_t room = length > NAME_AT ? length - NAME_AT : 0;
  std::size_t n = 0;
  // The copy stops at the record's end, at a zero byte, or one short of the output size, which
  // leaves space for the terminator.
  while (n < room && n + 1 < size && record[NAME_AT + n] != 0) {
    out[n] = static_cast<char>(record[NAME_AT + n]);
    ++n;
  }
  out[n] = 0;
}

// Time of the last scrolling step during a drag, shared by all entry fields. A new drag resets it
// to 0.
std::uint32_t g_last_scroll = 0;

// ---- Drawing and opening ------------------------------------------------------

std::int32_t FieldOpen(ItemMessage* m) {
  const std::uint32_t flags = ItemFlagsOf(m);
  // An item that is neither interactive nor hidden opens successfully without a TextField, so the
  // focus and event code must cope with Field() being null.
  if ((flags & (ITEM_FLAG_INTERACTIVE | ITEM_FLAG_HIDDEN)) == 0) return 0;
  const char* label = GetItemAttrString(m->itemRecord, ATTR_NAME);
  if (label == nullptr) return 1;
  FrameRequest cells = ItemFrameRequest(m);
  if (DrawFieldLabel(&cells, label, ItemFont(m), false) == 0) return 1;
  auto* f = static_cast<TextField*>(AllocateItemBuffer(sizeof(TextField)));
  if (f == nullptr) return 1;
  std::memset(f, 0, sizeof *f);
  // FieldEvent fetches this rectangle again with FindItemSubRect(0) to turn pointer positions into
  // columns.
  AddItemSubRect(ItemHitRect{cells.x0, cells.y0, cells.x1, cells.y1, 0,
                             static_cast<std::uint16_t>(MarkSpriteForFont(ItemFont(m))), FIELD_MASK});
  int cw = 0, ch = 0;
  GetFontMetrics(ItemFont(m), &cw, &ch);
  // A caret of -1 marks a field that is not being edited; FieldLoss puts it back to this.
  f->caret = f->anchor = f->end = -1;
  // Origins are kept relative to the item, and drawing adds the item's current position.
  f->xOrigin = ClampS16(cells.x0 - m->x0);
  // Centres one line of text vertically. With y0 10, y1 29 and a font height of 12, (29 - 12 - 10
  // + 1) >> 1 gives 4 pixels above the text.
  f->yOrigin = ClampS16(((cells.y1 - ch - cells.y0 + 1) >> 1) + cells.y0 - m->y0);
  // The right edge is inclusive, hence the + 1: x0 10 and x1 89 with 8-pixel characters give 10
  // columns.
  f->columns = ClampS16((cells.x1 - cells.x0 + 1) / cw);
  // Only a starting value: gaining the focus replaces it with the limit of the item's kind.
  f->maxLength = f->columns;
  f->textColour = cells.textColour;
  f->fillColour = cells.fillColour;
  f->font = ItemFont(m);
  return 0;
}

std::int32_t FieldDraw(ItemMessage* m) {
  if ((ItemFlagsOf(m) & ITEM_FLAG_HIDDEN) != 0) return 0;
  const char* label = GetItemAttrString(m->itemRecord, ATTR_NAME);
  if (label == nullptr) return 1;
  FrameRequest r = ItemFrameRequest(m);
  if (DrawFieldLabel(&r, label, ItemFont(m), true) == 0) return 1;
  TextField* f = Field();
  // During an edit the buffer is drawn, since the attribute still holds the old value. In every
  // other case the value is formatted afresh from the attribute below.
  if (OwnsCursor(m) && f != nullptr && f->text != nullptr) {
    DrawTextField(f, m->x0, m->y0, 0, f->columns - 1, TEXT_WRITE_PIXELS);
    return 0;
  }
  switch (Kind(m)) {
    case ITEM_KIND_TEXT_FIELD:
      DrawTextInFrame(&r, GetItemAttrString(m->itemRecord, ATTR_VALUE), ItemFont(m));
      break;
    case ITEM_KIND_OBJECT_NAME_FIELD:
    case ITEM_KIND_SHAPE_NAME_FIELD:
      DrawTextInFrame(&r, NameOfNumber(ItemAttr(m, ATTR_VALUE), Kind(m) == ITEM_KIND_OBJECT_NAME_FIELD ? 0 : 1),
                      ItemFont(m));
      break;
    default:
      DrawTextInFrame(&r, FormatItemNumber(static_cast<std::uint32_t>(ItemAttr(m, 14)), m->itemRecord, ATTR_VALUE),
                      ItemFont(m));
      break;
  }
  return 0;
}

// ---- Focus -----------------------------------------------------------------------

// After the edit buffer is filled: the caret where the text ends, and the
// field shown as edited.
void BeginEditing(TextField* f) {
  const int length = static_cast<int>(std::strlen(f->text));
  // Scrolls so that the end of the text is visible: 25 characters in 10 columns start at character
  // 15.
  f->first = ClampS16(length > f->columns ? length - f->columns : 0);
  SetItemState(STATE_UNTOUCHED);
  TakeTextCursor();
  SetFieldCaret(f, length, 0xFFFF);
  SetDialogueFlags(DIALOGUE_EDITING);
  RedrawItem();
}

// Prepares the buffer, limit, alignment and filter for the item's kind, then starts the edit. A
// result of 1 means no buffer could be had, and the text cursor has not been taken.
std::int32_t FieldGain(ItemMessage* m, TextField* f) {
  const std::uint32_t flags = ItemFlagsOf(m);
  switch (Kind(m)) {
    case ITEM_KIND_TEXT_FIELD: {
      // Attribute 13 is the longest text allowed. Holding it between 0 and 32757 keeps the buffer
      // size, slack included, within 16 signed bits.
      const int max = std::max(0, std::min<int>(ItemAttr(m, 13), 0x7FFF - EDIT_SLACK));
      if (!NewEditBuffer(f, max + EDIT_SLACK)) return 1;
      f->maxLength = ClampS16(max);
      LoadEditText(f, GetItemAttrString(m->itemRecord, ATTR_VALUE));
      // Text fields align left unless asked otherwise, while name and number fields below align
      // right unless PLACE_LEFT is set.
      f->rightAlign = (flags & PLACE_RIGHT) != 0 ? 1 : 0;
      const char* spec = GetItemAttrString(m->itemRecord, 12);
      BuildCharacterMap(spec != nullptr ? spec : DEFAULT_FILTER_SPEC, f->filter);
      break;
    }
    case ITEM_KIND_OBJECT_NAME_FIELD:
    case ITEM_KIND_SHAPE_NAME_FIELD:
      if (!NewEditBuffer(f, NAME_BUFFER_SIZE)) return 1;
      f->maxLength = NAME_MAX_LENGTH;
      LoadEditText(f, NameOfNumber(ItemAttr(m, ATTR_VALUE), Kind(m) == ITEM_KIND_OBJECT_NAME_FIELD ? 0 : 1));
      f->rightAlign = (flags & PLACE_LEFT) != 0 ? 0 : 1;
      BuildCharacterMap(DEFAULT_FILTER_SPEC, f->filter);
      break;
    default:
      // StartNumberEdit does the allocation, loading and filter for numbers, and is also what
      // Escape uses to restore the value.
      if (StartNumberEdit(m) == 0) return 1;
      f->rightAlign = (flags & PLACE_LEFT) != 0 ? 0 : 1;
      break;
  }
  BeginEditing(f);
  return 0;
}

// Writes the edit back and ends it. A result of 1 comes before any clean-up, so the buffer, the
// text cursor and the typed text all survive a value that was refused.
std::int32_t FieldLoss(ItemMessage* m, TextField* f) {
  // A field whose edit never started has nothing to write back.
  if (f->text == nullptr) return 0;
  const bool untouched = TestItemState(STATE_UNTOUCHED) != 0;
  switch (Kind(m)) {
    case ITEM_KIND_TEXT_FIELD: {
      char* value = const_cast<char*>(GetItemAttrString(m->itemRecord, ATTR_VALUE));
      const std::size_t room =
          ItemAttrStringRoom(m->itemRecord, ATTR_VALUE, static_cast<std::size_t>(std::max<int>(f->maxLength, 0)) + 1);
      if (value != nullptr && room > 0) {
        // The shortest of three limits wins, with one byte kept for the terminator: a maximum of
        // 20 in a room of 16 bytes stores at most 15 characters.
        std::size_t n = std::min({std::strlen(f->text), static_cast<std::size_t>(f->maxLength), room - 1});
        std::memmove(value, f->text, n);
        value[n] = 0;
      }
      break;
    }
    case ITEM_KIND_OBJECT_NAME_FIELD:
    case ITEM_KIND_SHAPE_NAME_FIELD:
      // Looking up an unedited name could change the value, because NumberOfName returns the first
      // exact match when several records share a name.
      if (!untouched) {
        std::int32_t n = NumberOfName(f->text, Kind(m) == ITEM_KIND_OBJECT_NAME_FIELD ? 0 : 1);
        if (n == -1) return 1;
        SetItemAttrInt(m->itemRecord, ATTR_VALUE, n);
      }
      break;
    default:
      // With clamping off, a number outside the range is refused instead of being altered, and the
      // edit stays open.
      if (!untouched && CommitNumber(m, false) == 0) return 1;
      break;
  }
  FreeEditBuffer(f);
  f->caret = -1;
  // The cursor may already belong to another item, which must not lose it here.
  if (OwnsCursor(m)) ReleaseTextCursor();
  ClearDialogueFlags(DIALOGUE_EDITING);
  EndDrag();
  RedrawItem();
  return 0;
}

// ---- Events --------------------------------------------------------------------

std::int32_t FieldEvent(ItemMessage* m) {
  TextField* f = Field();
  DialogueEvent* e = m->parameter.event;
  if (f == nullptr || f->text == nullptr) {
    // Without an edit in progress the key has no use here, so it is offered onward.
    if (e->code == DIALOGUE_EVENT_KEY) ReturnKeyToWorld();
    return 0;
  }
  if (FocusDialogue != m->dialogue || FocusItem != m->item) {
    DialogueFatal("SYSTEM ERROR: Editable item does not own focus");
  }
  if (!OwnsCursor(m)) DialogueFatal("SYSTEM ERROR: Editable item does not own cursor");
  int cw = 0, ch = 0;
  GetFontMetrics(f->font, &cw, &ch);
  const ItemHitRect* area = FindItemSubRect(0);
  const int areaX = area != nullptr ? area->x0 : m->x0 + f->xOrigin;
  // Adding half a character picks the nearest gap between characters: with 8-pixel characters,
  // offset 11 gives column 1 and offset 12 gives column 2.
  int col = ((e->x - areaX) + (cw >> 1)) / cw;
  // Integer division rounds toward zero, so offset -5 would come out as column 0. This test makes
  // it -1, the sign that the pointer is left of the field.
  if (e->x < areaX - (cw >> 1)) col = -1;
  bool changed = false;
  const bool held = (e->buttons & 1) != 0;
  if ((e->code == DIALOGUE_EVENT_MOVE || e->code == DIALOGUE_EVENT_NONE) && held && (col < 0 || col > f->columns)) {
    // Holding the button beyond either edge moves the caret one character per interval, however
    // often events arrive.
    if (e->time > g_last_scroll + DialogueTimings.furtherInterval) {
      // The shift flag is passed as though Shift were held, so the move counts as part of the
      // drag.
      if (col < 0 && f->caret > 0) changed |= SetFieldCaret(f, f->caret - 1, DIALOGUE_SHIFT_RIGHT) != 0;
      if (col > f->columns) changed |= SetFieldCaret(f, f->caret + 1, DIALOGUE_SHIFT_RIGHT) != 0;
      g_last_scroll = e->time;
    }
  } else {
    col = std::clamp<int>(col, 0, f->columns);
    // Column on screen to index in the text: column 3 in a field scrolled to character 15 is index
    // 18.
    const int p = col + f->first;
    const int length = static_cast<int>(std::strlen(f->text));
    if (LeftPress(e)) {
      // A click alone counts as touching the field, so its text is parsed again when the focus
      // leaves.
      ClearItemState(STATE_UNTOUCHED);
      changed |= SetFieldCaret(f, p, e->shiftFlags) != 0;
    } else if (e->code == DIALOGUE_EVENT_DOUBLE_CLICK && FirstButton(e)) {
      if (p <= length) {
        int start = 0, end = length;
        // With Control held the whole text stays selected; otherwise the bounds shrink to the word
        // under the pointer.
        if ((e->shiftFlags & DIALOGUE_SHIFT_CONTROL) == 0) WordBounds(f->text, std::max(p, 0), &start, &end);
        f->anchor = ClampS16(start);
        f->end = ClampS16(end);
        SetFieldCaret(f, end, 0xFFFF);
        changed = true;
      }
    } else if (e->code == DIALOGUE_EVENT_MOVE && held) {
      // Runs once per drag. Clearing the scroll time lets the first step beyond an edge happen
      // without waiting for an interval to pass since an earlier drag.
      if (TestItemState(STATE_DRAGGING) == 0) {
        SetItemState(STATE_DRAGGING);
        PointerCaptured = true;
        g_last_scroll = 0;
      }
      changed |= SetFieldCaret(f, p, DIALOGUE_SHIFT_RIGHT | DIALOGUE_SHIFT_LEFT) != 0;
    } else if ((e->code == DIALOGUE_EVENT_RELEASE || e->code == DIALOGUE_EVENT_CLICK) && FirstButton(e)) {
      EndDrag();
    } else if (e->code == DIALOGUE_EVENT_KEY && e->character != KEY_ACTIVATION) {
      bool redraw = false;
      // A zero result means the field has no use for the key. Any key it does use marks the field
      // as touched, even if the text stays the same.
      if (HandleTextFieldKey(f, e->character, e->scanCode, e->shiftFlags, &redraw) == 0) {
        ReturnKeyToWorld();
      } else {
        ClearItemState(STATE_UNTOUCHED);
      }
      changed |= redraw;
    }
  }
  if (changed) {
    DrawTextField(f, m->x0, m->y0, 0, f->columns - 1, TEXT_POINTER_HOOKS | TEXT_WRITE_PIXELS);
    // The caret is hidden while the draw command is added, and is shown again only if HideCaret
    // returned nonzero.
    std::int16_t shown = HideCaret();
    AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
    if (shown != 0) ShowCaret();
    RedrawItem();
  }
  return 0;
}

// One handler serves text, name and number items; the differences are decided by Kind at each
// step.
std::int32_t FieldHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      return FieldDraw(m);
    case ITEM_MSG_OPEN:
      return FieldOpen(m);
    case ITEM_MSG_FOCUS: {
      TextField* f = Field();
      if (f == nullptr) return 0;
      return m->parameter.focus.direction == FOCUS_GAIN ? FieldGain(m, f) : FieldLoss(m, f);
    }
    case ITEM_MSG_EVENT: {
      DialogueEvent* e = m->parameter.event;
      TextField* f = Field();
      const bool escape = e->code == DIALOGUE_EVENT_KEY && e->character == KEY_ESCAPE;
      // In a name or number field being edited, Escape restores the stored value and is used up
      // here. In a text field it goes to FieldEvent like other keys.
      if (escape && f != nullptr && f->text != nullptr && Kind(m) != ITEM_KIND_TEXT_FIELD) {
        if (Kind(m) == ITEM_KIND_NUMBER_FIELD) {
          StartNumberEdit(m);
          SetItemState(STATE_UNTOUCHED);
          SetFieldCaret(f, f->caret, 0xFFFF);
          RedrawItem();
        } else {
          LoadEditText(f, NameOfNumber(ItemAttr(m, ATTR_VALUE), Kind(m) == ITEM_KIND_OBJECT_NAME_FIELD ? 0 : 1));
          // Marking the restored text as untouched stops a later focus loss from parsing it and
          // writing it back.
          SetItemState(STATE_UNTOUCHED);
          SetFieldCaret(f, f->caret, 0xFFFF);
          RedrawItem();
        }
        return 0;
      }
      if (Kind(m) == ITEM_KIND_NUMBER_FIELD) RedrawItem();
      return FieldEvent(m);
    }
    default:
      return 0;
  }
}

}  // namespace

std::int32_t TextFieldHandler(ItemMessage* m) { return FieldHandler(m); }
std::int32_t NameFieldHandler(ItemMessage* m) { return FieldHandler(m); }
std::int32_t NumberFieldHandler(ItemMessage* m) { return FieldHandler(m); }

// ---- Numbers ----------------------------------------------------------------------

const char* FormatItemNumber(std::uint32_t word, const std::uint8_t* record, int n) {
  // Each call overwrites this buffer, so a caller must use or copy the text before formatting
  // another number.
  static char text[64];
  const std::int32_t i = GetItemAttrInt(record, n);
  const double f = GetItemAttrFloat(record, n);
  const int decimals = Decimals(word);
  switch (Notation(word)) {
    case NOTATION_INTEGER:
      std::snprintf(text, sizeof text, "%" PRId32, i);
      break;
    case NOTATION_FIXED:
      std::snprintf(text, sizeof text, "%.*f", decimals, f);
      break;
    case NOTATION_EXPONENT:
      std::snprintf(text, sizeof text, "%.*e", decimals, f);
      break;
    case NOTATION_HEX:
      // Shown as unsigned, so -1 appears as FFFFFFFF.
      std::snprintf(text, sizeof text, "%" PRIX32, static_cast<std::uint32_t>(i));
      break;
    case NOTATION_ANGLE:
      // A stored 16384 is shown as 90, followed by the chosen number of decimals.
      std::snprintf(text, sizeof text, "%.*f", decimals, i * 0.0054931640625);
      break;
    default:
      // Notations 5 to 15 have no format and show as empty text.
      text[0] = 0;
      break;
  }
  return text;
}

std::int16_t StartNumberEdit(ItemMessage* m) {
  TextField* f = Field();
  if (f == nullptr) return 0;
  const std::uint32_t word = static_cast<std::uint32_t>(ItemAttr(m, 14));
  const char* text = FormatItemNumber(word, m->itemRecord, ATTR_VALUE);
  const int length = static_cast<int>(std::strlen(text));
  // The limit is the longer of the current text and the visible width: 12 characters in 8 columns
  // give a limit of 12 and a buffer of 22 bytes.
  const int size = std::max<int>(length, f->columns);
  // An existing buffer is reused when its limit suffices, which is the usual case when Escape
  // restarts an edit.
  if (f->text == nullptr || f->maxLength < size) {
    if (!NewEditBuffer(f, size + EDIT_SLACK)) return 0;
  }
  f->maxLength = ClampS16(size);
  LoadEditText(f, text);
  f->first = ClampS16(length - f->columns);
  BuildCharacterMap(NumberFilter(Notation(word)), f->filter);
  return 1;
}

// Picks the parser by notation, then checks the result against attributes 12 and 13. With no edit
// in progress it returns 1 and leaves the value unchanged.
std::int16_t CommitNumber(ItemMessage* m, bool clamp) {
  TextField* f = Field();
  if (f == nullptr || f->text == nullptr) return 1;
  const int notation = Notation(static_cast<std::uint32_t>(ItemAttr(m, 14)));
  // An unknown notation is accepted without storing anything, so it cannot hold the focus in the
  // field.
  if (notation > NOTATION_ANGLE) return 1;
  if (notation == NOTATION_FIXED || notation == NOTATION_EXPONENT) {
    double v = std::strtod(f->text, nullptr);
    // NaN would pass both range comparisons below, so it becomes 0 here, as does infinity.
    if (!std::isfinite(v)) v = 0;
    double lo = GetItemAttrFloat(m->itemRecord, 12), hi = GetItemAttrFloat(m->itemRecord, 13);
    if (v < lo || v > hi) {
      if (!clamp) return 0;
      // std::clamp is undefined when the upper bound lies below the lower. Raising it to lo makes
      // limits of 10 and 5 yield 10.
      v = std::clamp(v, lo, std::max(lo, hi));
    }
    SetItemAttrFloat(m->itemRecord, ATTR_VALUE, static_cast<float>(v));
    return 1;
  }
  std::int64_t v = 0;
  if (notation == NOTATION_HEX) {
    for (const char* p = f->text; std::isxdigit(static_cast<unsigned char>(*p)) != 0; ++p) {
      const int d = std::isdigit(static_cast<unsigned char>(*p)) != 0 ? *p - '0' : (std::toupper(*p) - 'A' + 10);
      // Only the low 32 bits are kept, so extra leading digits fall away: 1FFFFFFFF becomes
      // FFFFFFFF.
      v = ((v << 4) | d) & 0xFFFFFFFF;
    }
    // Reinterprets the bits as signed before the range check, so FFFFFFFF is tested and stored as
    // -1.
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  } else if (notation == NOTATION_ANGLE) {
    double d = std::strtod(f->text, nullptr);
    v = std::isfinite(d) ? static_cast<std::int64_t>(std::clamp(d, -2147483648.0, 2147483647.0)) : 0;
  } else {
    // strtoll stops at its own limits on overflow and the clamp narrows that to 32 bits:
    // 99999999999 becomes 2147483647.
    v = std::clamp<long long>(std::strtoll(f->text, nullptr, 10), INT32_MIN, INT32_MAX);
  }
  const std::int64_t lo = ItemAttr(m, 12), hi = ItemAttr(m, 13);
  if (v < lo || v > hi) {
    if (!clamp) return 0;
    v = std::clamp(v, lo, std::max(lo, hi));
  }
  SetItemAttrInt(m->itemRecord, ATTR_VALUE, static_cast<std::int32_t>(v));
  return 1;
}

// ---- Names --------------------------------------------------------------------------

const char* NameOfNumber(std::int32_t number, int which) {
  // Overwritten by the next call, like the number text.
  static char text[NAME_MAX_LENGTH + 16];
  const std::uint8_t* record = which == NAMES_OF_OBJECTS
                                   ? FindWorldItemRecord(static_cast<std::uint16_t>(number), OBJECT_NAME_KIND)
                                   : FindShapeItemRecord(static_cast<std::uint16_t>(number), SHAPE_NAME_KIND);
  // A number word with its top bit set reads as negative, and such a record is treated as having
  // no name.
  if (record != nullptr && static_cast<std::int16_t>(ReadU16LE(record + 4)) >= 0) {
    RecordName(record, text, NAME_MAX_LENGTH);
    const char* none = which == NAMES_OF_OBJECTS ? SystemMessage(MESSAGE_DEFAULT_OBJECT_NAME) : FREE_SHAPE_NAME;
    // A record that still bears the default name is shown by its number instead.
    if (none == nullptr || std::strcmp(text, none) != 0) return text;
  }
  std::snprintf(text, sizeof text, "%" PRId32, number);
  return text;
}

// Scans every run of records after the first for names that begin with the typed text, ignoring
// case. An empty text gives -1, which makes FieldLoss refuse to let go.
std::int32_t NumberOfName(const char* text, int which) {
  if (text == nullptr || text[0] == 0) return -1;
  const NameListBounds list = which == NAMES_OF_OBJECTS ? WorldNameList : ShapeNameList;
  if (list.list == nullptr) return -1;
  const std::uint16_t kind = which == NAMES_OF_OBJECTS ? OBJECT_NAME_KIND : SHAPE_NAME_KIND;
  const std::size_t typed = std::min<std::size_t>(std::strlen(text), NAME_MAX_LENGTH);
  RecordWalk walk{list.list, list.end, false};
  std::int32_t best = -1;
  std::size_t bestExtra = 0;
  if (SkipRecordRun(walk)) {
    PartRecord record;
    // The count bounds the scan, so a damaged list cannot keep it going forever.
    for (int runs = 0; runs < 0x10000; ++runs) {
      RecordStep step = NextRecord(walk, &record);
      if (step != RECORD_STEP_RECORD) break;  // the list's end, or broken
      for (; step == RECORD_STEP_RECORD; step = NextRecord(walk, &record)) {
        // A record shorter than 6 bytes does not reach past its number word, so it is passed over
        // before that word is read.
        if (record.kind != kind || record.length < NAME_AT) continue;
        char name[NAME_MAX_LENGTH];
        RecordName(record.head, name, sizeof name);
        if (!EqualIgnoringCase(name, text, typed)) continue;
        // Counts the characters left untyped: for "do", "door" has 2 and "domes" has 3, so "door"
        // is preferred.
        const std::size_t extra = std::strlen(name) - std::min(std::strlen(name), typed);
        const std::int32_t id = ReadU16LE(record.head + 4);
        if (extra == 0) return id;
        // The strict comparison keeps the earlier record when two names are equally long.
        if (best < 0 || extra < bestExtra) {
          best = id;
          bestExtra = extra;
        }
      }
      if (step != RECORD_STEP_END) break;
    }
  }
  // Digits are read as a number only after no name matched, so typing 12 finds a record named
  // "12a" before number 12.
  return best >= 0 ? best : ParseNumberText(text);
}

// Accepts no sign and stops at the first character that is not a digit, so "-5" gives 0.
std::int32_t ParseNumberText(const char* text) {
  const char* p = text;
  while (*p == ' ') ++p;
  std::uint32_t v = 0;
  // At least one hexadecimal digit must follow the prefix; a bare "0x" falls through to the
  // decimal loop and gives 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])) != 0) {
    for (p += 2; std::isxdigit(static_cast<unsigned char>(*p)) != 0; ++p) {
      const int d = std::isdigit(static_cast<unsigned char>(*p)) != 0 ? *p - '0' : (std::toupper(*p) - 'A' + 10);
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(v);
  }
  // Unsigned arithmetic wraps on overflow instead of being undefined: 4294967297 gives 1.
  for (; std::isdigit(static_cast<unsigned char>(*p)) != 0; ++p) v = v * 10 + static_cast<std::uint32_t>(*p - '0');
  return static_cast<std::int32_t>(v);
}
