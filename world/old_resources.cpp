/*
 * Rewrites an old resource part, a directory of named dialogues over a table of 27-byte items, as
 * a new part made of variable-length dialogue records. Convert checks the header, sets up the
 * output buffer and runs ConvertOldDialogue for the directory entries in order; that finds the
 * items a dialogue uses, converts them one at a time and then patches sizes, flags and tab links
 * across the finished records. An item is built in shared members (record, strings, flags, kind,
 * fixed size) and appended at the write position, so the order of steps matters. When the buffer
 * is too small, the conversion starts afresh with a larger one. On success the caller receives the
 * buffer.
 */
#include "world/old_resources.h"

#include <array>
#include <cstring>
#include <memory>

#include "dialogue_item.h"
#include "engine/base/alert_box.h"
#include "little_endian.h"
#include "part_header.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"
#include "world/resource_dialogues.h"

// Holds measuring callbacks that may be null. Without textWidth no text is moved to the left for
// being too wide; without characterWidth a text box gets 255 columns; without systemSpriteWidth
// the button counts as 0 pixels wide.
OldResourceMeasures OldResourceMeasure = {};

namespace {

// ---- The old part's layout ---------------------------------------------

constexpr std::uint32_t kCountOffset = 256;
// The directory follows the 16-bit count at 256, and the item table follows the directory. With
// three entries the items start at 258 + 3 * 20 = 318.
constexpr std::uint32_t kDirectoryOffset = 258;
constexpr std::uint32_t kEntrySize = 20;
constexpr std::uint32_t kEntryName = 4;
constexpr std::uint32_t kItemSize = 27;
// Item links are single bytes, so 255 as the end mark means that item 255 of a dialogue can't be
// reached through a link.
constexpr std::uint8_t kNone = 255;
constexpr int kItemsPerDialogue = 256;

// Fields of an old item.
constexpr std::uint32_t kItemType = 0;
constexpr std::uint32_t kItemX = 2;
constexpr std::uint32_t kItemY = 4;
constexpr std::uint32_t kItemWidth = 6;
constexpr std::uint32_t kItemHeight = 8;
constexpr std::uint32_t kItemSibling = 10;
constexpr std::uint32_t kItemChild = 11;
constexpr std::uint32_t kItemFlags = 12;
constexpr std::uint32_t kItemColour = 16;
constexpr std::uint32_t kItemFill = 17;
constexpr std::uint32_t kItemFont = 18;
constexpr std::uint32_t kItemP = 19;
constexpr std::uint32_t kItemQ = 23;

// Fields of a T_EDINFO block.
constexpr std::uint32_t kBlockText = 14;

// The old flags the conversion drops before it sets its own; 0x1000 linked
// the item to its parent.
constexpr std::uint32_t kFlagLinked = 0x1000;
// The mask contains kFlagLinked, so the link bit has to be read before these flags are dropped.
constexpr std::uint32_t kFlagsDropped = 0x21020 | 0xF00000;

// ---- The converted records ----------------------------------------------

constexpr std::size_t kRecordBytes = AttributeSlotOffset(ATTRIBUTE_SLOT_LIMIT + 1);
// Bounds the text bytes of one item, not of a dialogue; the string area is emptied after every
// item.
constexpr std::uint32_t kStringsLimit = 4096;

// A frame takes room from its item and from the item's children.
constexpr std::uint32_t kFlagFrames = FRAME_INSET | FRAME_STYLE_BEVEL;
// A colour grid drawn wholly in the plain palette: its cells and its frame.
constexpr std::uint32_t kPlainPaletteGrid = GRID_PLAIN_PALETTE | FRAME_PLAIN_PALETTE;
// The old flags a dialogue's record keeps, and those an item of an unknown
// type keeps.
constexpr std::uint32_t kPlainItemKeeps = FRAME_INSET | ITEM_FLAG_DISABLED | FRAME_STYLE_BEVEL | ITEM_FLAG_CLOSED_GROUP;
constexpr std::uint32_t kDialogueKeeps = kPlainItemKeeps | ITEM_FLAG_INTERACTIVE;

// The decoded form of an edit item's block. The variable's place is kept twice: packed in vr, and
// as the plain byteOffset that the string fields need for a packing of their own.
struct Block {
  std::uint8_t subtype;
  std::uint16_t unsignedBit;
  std::uint8_t e1;
  std::uint32_t vr;
  std::int16_t byteOffset;
  std::uint8_t bitWidth;
  std::uint32_t e6;
  std::uint32_t e10;
  std::uint32_t text;  // offset of the block's text
  std::uint32_t at;    // offset of the block
};

// Holds the state of one conversion at three lifetimes: the old part and output buffer for a whole
// attempt, the parent, address and size tables for a dialogue, and the working record with its
// strings for an item. The old part is not copied, so it must outlive the converter.
class Converter {
 public:
  Converter(const std::uint8_t* old, std::uint32_t size) : old_(old), size_(size) {}

  bool Convert(ConvertedResources* out);

 private:
  // The old part.
  std::uint16_t U16(std::uint32_t at) const { return ReadU16LE(old_ + at); }
  std::int16_t I16(std::uint32_t at) const { return ReadI16LE(old_ + at); }
  std::uint32_t U32(std::uint32_t at) const { return ReadU32LE(old_ + at); }
  // Offset of item `number` of the table, or 0 when it lies outside.
  std::uint32_t Item(std::uint32_t number) const {
    // The product is formed in 64 bits so that a large item number can't wrap back into the part.
    // 0 can serve as the failure value because the item table starts at 258 or later.
    const std::uint64_t at = std::uint64_t{items_} + std::uint64_t{kItemSize} * number;
    return at + kItemSize <= size_ ? static_cast<std::uint32_t>(at) : 0;
  }
  // The item of the current dialogue with relative number `i`.
  std::uint32_t DialogueItem(int i) const { return Item(root_ + static_cast<std::uint32_t>(i)); }

  int ConvertOldDialogue(std::uint32_t d);
  int MarkOldItemParents(int parent, int i, int depth);
  int ConvertOldItem(std::uint32_t item, int i, int parent);
  void ConvertType(std::uint32_t item, int i);
  void ConvertEditItem(std::uint32_t item);
  void ConvertNumberField(const Block& b, std::uint32_t q);
  void ConvertSlider(const Block& b, std::uint32_t q);
  void ConvertColourGrid(const Block& b, std::uint32_t q);
  void ConvertCycler(const Block& b, std::uint32_t q);
  void ConvertTextField(const Block& b, std::uint32_t q);
  void ConvertNameField(const Block& b, std::uint32_t q);
  void ConvertTextBox(std::uint32_t item, const Block& b, std::uint32_t q);
  void ConvertScrollPanel(const Block& b, std::uint32_t q);
  void ConvertPlacedLabel(std::uint32_t item, const Block& b, std::uint32_t q);
  void ConvertView(const Block& b, std::uint32_t q);
  void ButtonRule(std::uint32_t item);

  // The working record.
  void SetDialValue(int k, std::uint16_t descriptor, std::uint32_t value) {
    // A slot is a 2-byte descriptor followed by a 4-byte value. Just the first fixedSize_ bytes of
    // the record reach the buffer, so a slot beyond that size is lost.
    WriteU16LE(record_.data() + AttributeSlotOffset(k), descriptor);
    WriteU32LE(record_.data() + AttributeSlotOffset(k) + 2, value);
  }
  void SetInteger(int k, std::int32_t value) { SetDialValue(k, ATTR_LITERAL_INTEGER, static_cast<std::uint32_t>(value)); }
  std::int32_t AddConvertedString(const char* text, std::size_t length);
  std::int32_t CopyOldString(std::uint32_t offset);
  int SetConvertedText(std::uint32_t offset);
  void SetConvertedSlot8(std::uint32_t value);
  void GrowConvertedBox(std::uint32_t item, std::int32_t g);
  void MakeConvertedTextItem(std::uint32_t item, std::uint32_t t, std::uint32_t v, std::uint32_t w);
  void MakeConvertedKind7Item(std::uint32_t item, std::uint32_t t, std::uint32_t v, std::uint32_t w);
  bool ReadBlock(std::uint32_t at, Block* block) const;

  // Converted records of the current dialogue.
  std::uint8_t* Record(int i) const { return addresses_[i] == 0 ? nullptr : buffer_ + addresses_[i]; }
  static std::uint16_t RecordDescriptor(const std::uint8_t* r, int k) {
    return ReadU16LE(r + AttributeSlotOffset(k));
  }
  static std::uint32_t RecordValue(const std::uint8_t* r, int k) { return ReadU32LE(r + AttributeSlotOffset(k) + 2); }
  static void SetRecordValue(std::uint8_t* r, int k, std::uint32_t v) { WriteU32LE(r + AttributeSlotOffset(k) + 2, v); }

  const std::uint8_t* old_;
  std::uint32_t size_;
  std::int32_t count_ = 0;
  std::uint32_t items_ = 0;

  std::uint8_t* buffer_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t write_ = 0;

  // One item.
  std::array<std::uint8_t, kRecordBytes> record_{};
  // The two spare bytes take a terminator and a padding byte. With the area exactly full, 4096
  // bytes of text and the terminator make 4097, and evening that out makes 4098.
  std::array<char, kStringsLimit + 2> strings_{};
  std::uint32_t stringsLength_ = 0;
  std::uint32_t flags_ = 0;      // F, the working copy of the item's flags
  std::uint16_t kind_ = ITEM_KIND_ROOT;
  // Size of the record's fixed part, after which its strings are placed. It has to be set before a
  // string is stored in a slot, because string values count from the start of the record. Left at
  // 0, it means that the item gets no record.
  std::uint32_t fixedSize_ = 0;  // S

  // One dialogue.
  std::uint32_t root_ = 0;
  // kNone stands both for the root, which has no parent, and for an item that was not reached.
  std::array<std::uint8_t, kItemsPerDialogue> parents_{};
  std::array<bool, kItemsPerDialogue> reached_{};
  // 0 means no record, which is unambiguous because records start behind the part header.
  std::array<std::uint32_t, kItemsPerDialogue> addresses_{};
  std::array<std::uint32_t, kItemsPerDialogue> fixedSizes_{};
  // Set while items are converted and acted on afterwards, when the root's options and the flags
  // of items with an action are changed for the whole dialogue.
  bool mark_ = false;
};

// Returns the offset of the copy within the item's strings, or -1 when it doesn't fit, in which
// case nothing is added. The terminator is written here, so the source needs none.
std::int32_t Converter::AddConvertedString(const char* text, std::size_t length) {
  if (stringsLength_ + length > kStringsLimit) return -1;
  const std::int32_t at = static_cast<std::int32_t>(stringsLength_);
  std::memcpy(strings_.data() + stringsLength_, text, length);
  strings_[stringsLength_ + length] = 0;
  stringsLength_ += static_cast<std::uint32_t>(length) + 1;
  return at;
}

std::int32_t Converter::CopyOldString(std::uint32_t offset) {
  // Offsets into the header or directory are refused, 0 among them. An offset equal to the size
  // passes this test but leaves nothing to search, so the missing terminator refuses it below.
  if (offset > size_ || offset < items_) return -1;
  // A text must end inside the part.
  const void* end = std::memchr(old_ + offset, 0, size_ - offset);
  if (end == nullptr) return -1;
  const std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (old_ + offset));
  return AddConvertedString(reinterpret_cast<const char*>(old_ + offset), length);
}

// Returns the number of lines, which callers use to place longer texts at the left: 0 when there
// is no usable text, 1 for an empty one, and 2 for two words parted by a carriage return (13).
// fixedSize_ must already be set.
int Converter::SetConvertedText(std::uint32_t offset) {
  const std::int32_t s = CopyOldString(offset);
  if (s < 0) {
    SetDialValue(ATTR_NAME, ATTR_NO_STRING, 0xFFFFFFFF);
    return 0;
  }
  SetDialValue(ATTR_NAME, ATTR_LITERAL_STRING, fixedSize_ + static_cast<std::uint32_t>(s));
  const char* text = strings_.data() + s;
  if (*text == 0) return 1;
  int lines = 1;
  for (; *text != 0; ++text) {
    if (*text == 13) ++lines;
  }
  return lines;
}

// The value is a plain number unless the item replaces the dialogue; then it is the offset of a
// text in the old part, which is copied into the record's strings. Both flags_ and fixedSize_ must
// be settled before the call.
void Converter::SetConvertedSlot8(std::uint32_t value) {
  if ((flags_ & ITEM_FLAG_REPLACES_DIALOGUE) == 0) {
    SetDialValue(ATTR_ACTION, ATTR_LITERAL_INTEGER, value);
    return;
  }
  const std::int32_t s = CopyOldString(value);
  if (s < 0) {
    SetDialValue(ATTR_ACTION, ATTR_NO_STRING, 0xFFFFFFFF);
  } else {
    SetDialValue(ATTR_ACTION, ATTR_LITERAL_STRING, fixedSize_ + static_cast<std::uint32_t>(s));
  }
}

// A positive g widens the box on each side and a negative one narrows it: g = -2 turns x 10 and
// width 50 into 12 and 46. A position smaller than g is left as it was, so growing doesn't push it
// below zero. The sizes come from the old item and not from the record, so a second call replaces
// the first instead of adding to it.
void Converter::GrowConvertedBox(std::uint32_t item, std::int32_t g) {
  if (g == 0) return;
  const std::int32_t x = I16(item + kItemX);
  const std::int32_t y = I16(item + kItemY);
  if (x >= g) SetInteger(ATTR_X, x - g);
  if (y >= g) SetInteger(ATTR_Y, y - g);
  SetInteger(ATTR_WIDTH, I16(item + kItemWidth) + 2 * g);
  SetInteger(ATTR_HEIGHT, I16(item + kItemHeight) + 2 * g);
}

// A text offset t takes precedence over the number v, and w becomes the action. The flags are
// written last because a text of several lines adds PLACE_LEFT; a caller that wants other flags
// has to set them in flags_ beforehand.
void Converter::MakeConvertedTextItem(std::uint32_t item, std::uint32_t t, std::uint32_t v, std::uint32_t w) {
  (void)item;
  kind_ = ITEM_KIND_BUTTON;
  fixedSize_ = 78;
  if (t != 0) {
    if (SetConvertedText(t) > 1) flags_ |= PLACE_LEFT;
  } else if (v != 0) {
    SetDialValue(ATTR_NAME, ATTR_LITERAL_INTEGER, v);
  }
  SetConvertedSlot8(w);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Built like the text item, but the three value slots are reset to 0, so a caller must fill them
// after this call. The reset flag is masked out of the written value and stays in flags_.
void Converter::MakeConvertedKind7Item(std::uint32_t item, std::uint32_t t, std::uint32_t v, std::uint32_t w) {
  (void)item;
  kind_ = ITEM_KIND_TOGGLE;
  fixedSize_ = 96;
  if (t != 0) {
    if (SetConvertedText(t) > 1) flags_ |= PLACE_LEFT;
  } else if (v != 0) {
    SetDialValue(ATTR_NAME, ATTR_LITERAL_INTEGER, v);
  }
  SetConvertedSlot8(w);
  SetInteger(ATTR_VALUE, 0);
  SetInteger(ATTR_ON_VALUE, 0);
  SetInteger(ATTR_OFF_VALUE, 0);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_ & ~ITEM_FLAG_RESET_ON_OPEN);
}

bool Converter::ReadBlock(std::uint32_t at, Block* b) const {
  // The range test comes before the subtraction, which would otherwise wrap. A block may end
  // exactly at the end of the part, so b->text can equal the size and must be checked before it is
  // read.
  if (at < items_ || at > size_ || size_ - at < kBlockText) return false;
  const std::uint8_t first = old_[at];
  // The low seven bits are the subtype and the top bit marks unsigned values: 0x91 is subtype 17,
  // unsigned.
  b->subtype = first & 0x7F;
  b->unsignedBit = (first & 0x80) != 0 ? ATTR_UNSIGNED : 0;
  b->e1 = old_[at + 1];
  const std::uint8_t bit = old_[at + 2];
  b->bitWidth = old_[at + 3];
  b->byteOffset = I16(at + 4);
  b->e6 = U32(at + 6);
  b->e10 = U32(at + 10);
  // Packs the variable's place into one word, with bit * 32 + width - 1 in the top byte and the
  // byte offset below. Bit 3, width 8 and offset 20 give 103 in the top byte, so 0x67000014. A
  // negative offset is sign-extended before the sum and borrows one from the top byte.
  b->vr = ((static_cast<std::uint32_t>(bit) * 32 + b->bitWidth - 1) << 24) +
          static_cast<std::uint32_t>(static_cast<std::int32_t>(b->byteOffset));
  b->text = at + kBlockText;
  b->at = at;
  return true;
}

// Converts a type 2 item that is not the dialogue itself. An interactive one becomes a button
// without text; another becomes a group frame whose border v and growth g come from the old
// parameter and the bevel flag. Parameter 0 stays without a border, or gives border 1 and g -1
// when bevelled. Parameter 1 gives border 1 and g -2, or border 3 and g 0. Parameter 4 gives
// border 4 and g 1, or border 6 and g 3.
void Converter::ButtonRule(std::uint32_t item) {
  const std::uint32_t q = U32(item + kItemQ);
  if ((flags_ & ITEM_FLAG_INTERACTIVE) != 0) {
    MakeConvertedTextItem(item, 0, 0, q);
    if ((flags_ & FRAME_STYLE_BEVEL) != 0) {
      GrowConvertedBox(item, -1);
      SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
    }
    return;
  }
  // An item with children loses the disabled flag before it becomes a frame.
  if (old_[item + kItemChild] != kNone) flags_ &= ~ITEM_FLAG_DISABLED;
  const bool framed = (flags_ & FRAME_STYLE_BEVEL) != 0;
  std::int32_t v = static_cast<std::int32_t>(U32(item + kItemP));
  std::int32_t g = 0;
  if (v == 0) {
    if (framed) {
      v = 1;
      g = -1;
    }
  } else if (v == 1) {
    if (framed) {
      v = 3;
    } else {
      g = -2;
    }
  } else if (v > 1) {
    if (framed) v += 2;
    g = v - 3;
  }
  if (v != 0) flags_ |= FRAME_STYLE_BEVEL;
  kind_ = ITEM_KIND_GROUP_FRAME;
  fixedSize_ = 84;
  GrowConvertedBox(item, g);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
  SetInteger(ATTR_NAME, 0);
  SetInteger(ATTR_FRAME_BORDER, v);
}

// Subtypes 0, 1, 16 and 17: a number typed in, integer or fixed point, with
// the old subtype choosing its shown form.
void Converter::ConvertNumberField(const Block& b, std::uint32_t q) {
  const std::uint16_t u = b.unsignedBit;
  kind_ = ITEM_KIND_NUMBER_FIELD;
  fixedSize_ = 102;
  std::uint16_t t = ATTR_TYPE_INTEGER;
  std::uint32_t r = 0;
  std::uint32_t qq = 0;
  if (b.subtype == 1) r = 3;
  if (b.subtype == 16) {
    r = 4;
    qq = 0x23;
  }
  if (b.subtype == 17) {
    t = AttrFixedType(8);
    r = 1;
    qq = 0x23;
  }
  SetConvertedText(b.text);
  // The variable and both limits share type t and sign u, so that they are read in the same form;
  // the limits differ in being literals.
  SetDialValue(ATTR_VALUE, static_cast<std::uint16_t>(ATTR_SOURCE_VARIABLE + t + u), b.vr);
  SetDialValue(ATTR_MINIMUM, static_cast<std::uint16_t>(ATTR_SOURCE_LITERAL + t + u), b.e6);
  SetDialValue(ATTR_MAXIMUM, static_cast<std::uint16_t>(ATTR_SOURCE_LITERAL + t + u), b.e10);
  // Packs three parts into one number: qq from bit 16, r from bit 8 and the block's e1 in the low
  // byte. Subtype 16 with e1 = 5 gives 0x230405.
  SetDialValue(ATTR_NUMBER_FORMAT, ATTR_LITERAL_INTEGER, (qq << 16) + (r << 8) + b.e1);
  SetConvertedSlot8(q);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtypes 2 and 3: a slider across or up, its steps a hundredth and a
// tenth of its range.
void Converter::ConvertSlider(const Block& b, std::uint32_t q) {
  const std::uint16_t u = b.unsignedBit;
  kind_ = b.subtype == 2 ? ITEM_KIND_HSLIDER : ITEM_KIND_VSLIDER;
  fixedSize_ = 120;
  // The names run against the sizes: big is the hundredth and small the tenth. A range of 250
  // gives steps of 2 and 25; a range of 50 gives 0 for the first, which is raised to 1 so that the
  // slider can still move. A negative range ends up with 1 for both.
  const std::int32_t range = static_cast<std::int32_t>(b.e10 - b.e6);
  const std::int32_t big = range / 100;
  const std::int32_t small = range / 10;
  SetDialValue(ATTR_VALUE, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + u), b.vr);
  SetDialValue(ATTR_MINIMUM, static_cast<std::uint16_t>(ATTR_LITERAL_INTEGER + u), b.e6);
  SetDialValue(ATTR_MAXIMUM, static_cast<std::uint16_t>(ATTR_LITERAL_INTEGER + u), b.e10);
  SetInteger(ATTR_STEP, big > 1 ? big : 1);
  SetInteger(ATTR_PAGE_STEP, small > 1 ? small : 1);
  SetInteger(ATTR_THUMB_EXTENT, 0);
  SetInteger(ATTR_LEAST_THUMB, b.e1);
  SetConvertedSlot8(q);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtypes 5 and 15: a grid of colour cells, 15 drawn in the plain palette.
void Converter::ConvertColourGrid(const Block& b, std::uint32_t q) {
  kind_ = ITEM_KIND_COLOUR_GRID;
  fixedSize_ = 102;
  SetDialValue(ATTR_GRID_COLUMNS, ATTR_LITERAL_INTEGER, b.e6);
  SetDialValue(ATTR_GRID_ROWS, ATTR_LITERAL_INTEGER, b.e10);
  // Values whose range reaches the variable's top bit are unsigned.
  const std::int32_t product = static_cast<std::int32_t>(b.e10 * b.e6);
  // A grid of 16 by 16 on an 8-bit variable has 256 cells against a top bit of 128, so its values
  // become unsigned; 4 by 4 keeps the block's own sign bit. The mask keeps the shift count within
  // 0 to 31 even for a width of 0.
  const std::int32_t top = static_cast<std::int32_t>(std::uint32_t{1} << ((b.bitWidth - 1u) & 31u));
  const std::uint16_t uu = product >= top ? ATTR_UNSIGNED : b.unsignedBit;
  SetDialValue(ATTR_VALUE, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + uu), b.vr);
  SetInteger(ATTR_GRID_RANGE_END, -1);
  if (b.subtype == 5) {
    flags_ &= ~kPlainPaletteGrid;
  } else {
    flags_ |= kPlainPaletteGrid;
  }
  SetConvertedSlot8(q);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
  // Replaces the colours that ConvertOldItem took from the old item.
  SetInteger(ATTR_TEXT_COLOUR, 15);
  SetInteger(ATTR_FILL_COLOUR, 1);
}

// Subtype 6: a value stepped through a range, each value's text a line of
// the item's text.
void Converter::ConvertCycler(const Block& b, std::uint32_t q) {
  kind_ = ITEM_KIND_CYCLER;
  fixedSize_ = 102;
  SetConvertedSlot8(q);
  SetDialValue(ATTR_VALUE, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + b.unsignedBit), b.vr);
  SetDialValue(ATTR_MINIMUM, ATTR_LITERAL_INTEGER, b.e6);
  SetDialValue(ATTR_MAXIMUM, ATTR_LITERAL_INTEGER, b.e10);
  SetInteger(ATTR_STEP, b.e1);
  // The action may already have put a string into the area, so the text is addressed through s and
  // not assumed to come first. Without a usable text the name slot keeps the literal 0 it was
  // given at the start.
  const std::int32_t s = CopyOldString(b.text);
  if (s >= 0) {
    // The old text box marked its line breaks with backslashes.
    for (char* c = strings_.data() + s; *c != 0; ++c) {
      if (*c == '\\') *c = 13;
    }
    SetDialValue(ATTR_NAME, ATTR_LITERAL_STRING, 102 + static_cast<std::uint32_t>(s));
  }
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtype 7: one line of text typed into a string variable.
void Converter::ConvertTextField(const Block& b, std::uint32_t q) {
  kind_ = ITEM_KIND_TEXT_FIELD;
  fixedSize_ = 96;
  SetConvertedText(b.text);
  // The added constant equals what ReadBlock's packing gives for bit 0 and width 8, so the block's
  // own bit and width play no part for a string variable.
  SetDialValue(ATTR_VALUE, ATTR_VARIABLE_STRING,
               static_cast<std::uint32_t>(static_cast<std::int32_t>(b.byteOffset)) + 0x7000000);
  SetInteger(ATTR_MAX_LENGTH, b.e1);
  SetDialValue(ATTR_FILTER, ATTR_NO_STRING, 0);
  SetConvertedSlot8(q);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtypes 8 and 9: an object or a shape chosen by its name.
void Converter::ConvertNameField(const Block& b, std::uint32_t q) {
  const std::uint16_t u = b.unsignedBit;
  kind_ = b.subtype == 8 ? ITEM_KIND_OBJECT_NAME_FIELD : ITEM_KIND_SHAPE_NAME_FIELD;
  fixedSize_ = 96;
  SetConvertedText(b.text);
  SetDialValue(ATTR_VALUE, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + u), b.vr);
  SetDialValue(ATTR_MINIMUM, static_cast<std::uint16_t>(ATTR_LITERAL_INTEGER + u), b.e6);
  SetDialValue(ATTR_MAXIMUM, static_cast<std::uint16_t>(ATTR_LITERAL_INTEGER + u), b.e10);
  SetConvertedSlot8(q);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtype 10: a box of several lines, each as long in characters as the
// item's width leaves beside the system button (255 when unmeasured).
void Converter::ConvertTextBox(std::uint32_t item, const Block& b, std::uint32_t q) {
  kind_ = ITEM_KIND_TEXT_BOX;
  fixedSize_ = 132;
  SetDialValue(ATTR_VALUE, ATTR_VARIABLE_STRING,
               static_cast<std::uint32_t>(static_cast<std::int32_t>(b.byteOffset)) + 0x7000000);
  SetInteger(ATTR_CAPACITY, static_cast<std::int32_t>(b.e10));
  SetDialValue(ATTR_FILTER, ATTR_NO_STRING, 0);
  SetInteger(ATTR_FIRST_COLUMN, 0);
  SetInteger(ATTR_FIRST_LINE, 0);
  const std::uint16_t font = old_[item + kItemFont];
  const std::int32_t button =
      OldResourceMeasure.systemSpriteWidth != nullptr ? OldResourceMeasure.systemSpriteWidth(50) : 0;
  const std::int32_t character =
      OldResourceMeasure.characterWidth != nullptr ? OldResourceMeasure.characterWidth(font) : 0;
  std::int32_t columns = 255;
  if (character > 0) {
    // With a width of 200, a button of 16 and characters of 8 pixels this is 180 / 8 - 1 = 21
    // columns. A box too narrow for one column falls back to 255, like an unmeasured one.
    columns = (I16(item + kItemWidth) - button - 4) / character - 1;
    if (columns < 1) columns = 255;
  }
  SetInteger(ATTR_MAX_LINE, columns);
  SetInteger(ATTR_CARET, -1);
  SetInteger(ATTR_ANCHOR, -1);
  SetInteger(ATTR_END, -1);
  SetConvertedSlot8(q);
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtype 11: a framed panel that scrolls its children; the byte at the
// block's text counts the children that head it.
void Converter::ConvertScrollPanel(const Block& b, std::uint32_t q) {
  kind_ = ITEM_KIND_SCROLL_PANEL;
  fixedSize_ = 126;
  // Set before the flags are written, because the later frame pass reads the bevel flag from the
  // record to enlarge the panel and shift its children.
  flags_ |= FRAME_STYLE_BEVEL;
  SetConvertedSlot8(q);
  SetDialValue(ATTR_VALUE, ATTR_VARIABLE_INTEGER, b.vr);
  SetDialValue(ATTR_MINIMUM, ATTR_LITERAL_INTEGER, b.e6);
  SetDialValue(ATTR_MAXIMUM, ATTR_LITERAL_INTEGER, b.e10);
  SetInteger(ATTR_STEP, b.e1);
  SetInteger(ATTR_PAGE_STEP, b.e1);
  SetInteger(ATTR_THUMB_EXTENT, 0);
  SetInteger(ATTR_LEAST_THUMB, 8);
  // The count is a signed byte. The block may end exactly at the end of the part, and then there
  // is no byte to read and 0 is used.
  SetInteger(ATTR_HEADER_CHILDREN, b.text < size_ ? static_cast<std::int8_t>(old_[b.text]) : 0);
  if ((flags_ & EFFECT_MASK) != 0) mark_ = true;
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
}

// Subtype 13: a label showing a string variable, placed in its box as the
// block's low bits say.
void Converter::ConvertPlacedLabel(std::uint32_t item, const Block& b, std::uint32_t q) {
  // Starts from top left and lets the block's bits change each axis. Bit 0x2 (right) wins over 0x1
  // (left and right together), and 0x8 (bottom) wins over 0x4 (spread). An e1 of 0x9 gives left,
  // right and bottom.
  flags_ |= PLACE_LEFT | PLACE_TOP;
  if ((b.e1 & 0x2) != 0) {
    flags_ |= PLACE_RIGHT;
    flags_ &= ~PLACE_LEFT;
  } else if ((b.e1 & 0x1) != 0) {
    flags_ |= PLACE_LEFT | PLACE_RIGHT;
  }
  if ((b.e1 & 0x8) != 0) {
    flags_ &= ~PLACE_TOP;
    flags_ |= PLACE_BOTTOM;
  } else if ((b.e1 & 0x4) != 0) {
    flags_ |= PLACE_SPREAD;
  }
  MakeConvertedTextItem(item, 0, 0, q);
  SetDialValue(ATTR_NAME, ATTR_INDIRECT_STRING, b.vr);
}

// Subtype 18: a view, its angles scaled by 256 and its distance kept as a
// float.
void Converter::ConvertView(const Block& b, std::uint32_t q) {
  kind_ = ITEM_KIND_VIEW;
  fixedSize_ = 102;
  SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_);
  SetDialValue(ATTR_VALUE, ATTR_VARIABLE_INTEGER, b.vr);
  SetDialValue(ATTR_ELEVATION, ATTR_LITERAL_INTEGER, static_cast<std::uint32_t>(b.e1) * 256);
  SetDialValue(ATTR_AZIMUTH, ATTR_LITERAL_INTEGER, b.e6 * 256);
  const float f = static_cast<float>(static_cast<std::int32_t>(b.e10));
  // The float's bit pattern is copied, not its value converted, since the slot holds a 32-bit
  // word: 100 is stored as 0x42C80000.
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  SetDialValue(ATTR_DISTANCE, ATTR_LITERAL_FLOAT, bits);
  SetDialValue(ATTR_ACTION, ATTR_SOURCE_LITERAL, q);
}

void Converter::ConvertEditItem(std::uint32_t item) {
  Block b{};
  // fixedSize_ is still 0 here, so leaving early means that no record is written for the item.
  if (!ReadBlock(U32(item + kItemP), &b)) return;  // no record
  const std::uint32_t q = U32(item + kItemQ);
  const std::uint16_t u = b.unsignedBit;
  switch (b.subtype) {
    case 0:
    case 1:
    case 16:
    case 17:
      ConvertNumberField(b, q);
      return;
    case 2:
    case 3:
      ConvertSlider(b, q);
      return;
    case 4:
      MakeConvertedKind7Item(item, b.text, 0, q);
      // These follow the call because it sets the three value slots to 0.
      SetDialValue(ATTR_VALUE, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + u), b.vr);
      SetDialValue(ATTR_ON_VALUE, static_cast<std::uint16_t>(ATTR_LITERAL_INTEGER + u), b.e10);
      SetDialValue(ATTR_OFF_VALUE, static_cast<std::uint16_t>(ATTR_LITERAL_INTEGER + u), b.e6);
      return;
    case 5:
    case 15:
      ConvertColourGrid(b, q);
      return;
    case 6:
      ConvertCycler(b, q);
      return;
    case 7:
      ConvertTextField(b, q);
      return;
    case 8:
    case 9:
      ConvertNameField(b, q);
      return;
    case 10:
      ConvertTextBox(item, b, q);
      return;
    case 11:
      ConvertScrollPanel(b, q);
      return;
    case 12:
    case 14:
      SetDialValue(ATTR_FILL_COLOUR, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + u), b.vr);
      // Must precede the call, which writes flags_ into the record.
      if (b.subtype == 14) flags_ |= FRAME_PLAIN_PALETTE;
      MakeConvertedTextItem(item, b.text, 0, q);
      return;
    case 13:
      ConvertPlacedLabel(item, b, q);
      return;
    case 18:
      ConvertView(b, q);
      return;
    case 19:
      flags_ |= PLACE_SCALED;
      MakeConvertedTextItem(item, 0, 0, q);
      SetDialValue(ATTR_NAME, static_cast<std::uint16_t>(ATTR_VARIABLE_INTEGER + u), b.vr);
      return;
    default:
      return;  // an edit subtype the old form never wrote: no record
  }
}

void Converter::ConvertType(std::uint32_t item, int i) {
  const std::int16_t type = I16(item + kItemType);
  const std::uint32_t p = U32(item + kItemP);
  const std::uint32_t q = U32(item + kItemQ);
  auto dialogueRecord = [&](std::uint16_t kind, std::int32_t options) {
    kind_ = kind;
    fixedSize_ = 90;
    SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, (flags_ & kDialogueKeeps) + ITEM_FLAG_DIALOGUE);
    SetDialValue(ATTR_ACTION, ATTR_LITERAL_INTEGER, static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL));
    // 90 is this record's fixed size, where its strings begin. ConvertOldDialogue adds the
    // dialogue's name before converting item 0, so for that item the name is the first string.
    SetDialValue(ATTR_NAME, ATTR_LITERAL_STRING, 90);
    SetInteger(ATTR_OPTIONS, options);
  };
  switch (type) {
    case 1: {
      if (static_cast<std::int32_t>(p) < 0 || p > size_) return;  // no record
      // The terminator is looked for first so that textWidth is never handed a text that runs past
      // the end of the part.
      const void* end = p < size_ ? std::memchr(old_ + p, 0, size_ - p) : nullptr;
      if (end != nullptr && OldResourceMeasure.textWidth != nullptr) {
        const std::int32_t width =
            OldResourceMeasure.textWidth(reinterpret_cast<const char*>(old_ + p), old_[item + kItemFont]);
        if (width > I16(item + kItemWidth)) flags_ |= PLACE_LEFT;
      }
      MakeConvertedTextItem(item, p, 0, q);
      return;
    }
    case 2:
      if (i == 0) {
        dialogueRecord(ITEM_KIND_MODAL_DIALOGUE, 0);
      } else {
        ButtonRule(item);
      }
      return;
    case 3:
      // The number is negated modulo 2^32, so 5 is stored as -5, while type 7 stores its number
      // unchanged in the same slot.
      MakeConvertedTextItem(item, 0, 0u - p, q);
      return;
    case 4:
      dialogueRecord(ITEM_KIND_POPUP_DIALOGUE, 0);
      return;
    case 5:
      ConvertEditItem(item);
      return;
    case 6:
      dialogueRecord(ITEM_KIND_MODAL_DIALOGUE, 1);
      mark_ = true;
      return;
    case 7:
      MakeConvertedTextItem(item, 0, p, q);
      return;
    default:
      kind_ = ITEM_KIND_GROUP_FRAME;
      fixedSize_ = 84;
      SetDialValue(ATTR_FRAME_BORDER, ATTR_LITERAL_STRING, 2);
      SetDialValue(ATTR_FLAGS, ATTR_LITERAL_INTEGER, flags_ & kPlainItemKeeps);
      return;
  }
}

// Builds the parts common to the item types, lets ConvertType fill in the rest and appends the
// result to the buffer. Returns -1 when the buffer is full and 0 otherwise, also when the type
// gave no record. The slots start as literal 0, so one that the type doesn't set still has a
// defined value.
int Converter::ConvertOldItem(std::uint32_t item, int i, int parent) {
  record_.fill(0);
  for (int k = 1; k <= ATTRIBUTE_SLOT_LIMIT; ++k) SetDialValue(k, ATTR_LITERAL_INTEGER, 0);
  const std::uint8_t sibling = old_[item + kItemSibling];
  const std::uint8_t child = old_[item + kItemChild];
  flags_ = U32(item + kItemFlags);
  WriteU16LE(record_.data() + ITEM_FIELD_NEXT_SIBLING, sibling == kNone ? NO_DIALOGUE_ITEM : sibling);
  WriteU16LE(record_.data() + ITEM_FIELD_FIRST_CHILD, child == kNone ? NO_DIALOGUE_ITEM : child);
  const std::uint16_t parentNumber = parent == kNone ? NO_DIALOGUE_ITEM : static_cast<std::uint16_t>(parent);
  WriteU16LE(record_.data() + ITEM_FIELD_LINK, (flags_ & kFlagLinked) != 0 ? parentNumber : static_cast<std::uint16_t>(i));
  WriteU16LE(record_.data() + ITEM_FIELD_ID, static_cast<std::uint16_t>(i));
  WriteU16LE(record_.data() + ITEM_FIELD_NEXT_TAB, NO_DIALOGUE_ITEM);
  WriteU16LE(record_.data() + ITEM_FIELD_PREVIOUS_TAB, NO_DIALOGUE_ITEM);

  if ((flags_ & ITEM_FLAG_DRAGS_DIALOGUE) != 0) flags_ |= ITEM_FLAG_INTERACTIVE;
  const std::int32_t x = I16(item + kItemX);
  const std::int32_t y = I16(item + kItemY);
  // -32768 marks a position to be centred. A negative co-ordinate leads to it, and so does 0 for
  // the dialogue itself, while a child at 0 stays at 0.
  SetInteger(ATTR_X, x < 0 || (i == 0 && x == 0) ? -32768 : x);
  SetInteger(ATTR_Y, y < 0 || (i == 0 && y == 0) ? -32768 : y);
  SetInteger(ATTR_WIDTH, I16(item + kItemWidth));
  SetInteger(ATTR_HEIGHT, I16(item + kItemHeight));
  const std::uint8_t colour = old_[item + kItemColour];
  const std::uint8_t fill = old_[item + kItemFill];
  SetInteger(ATTR_TEXT_COLOUR, colour == 16 || colour == 17 ? 1 : colour);
  SetInteger(ATTR_FILL_COLOUR, fill == 16 ? 7 : fill == 17 ? 13 : fill);
  SetInteger(ATTR_FONT, old_[item + kItemFont]);
  flags_ &= ~kFlagsDropped;

  kind_ = ITEM_KIND_ROOT;
  fixedSize_ = 0;
  ConvertType(item, i);
  fixedSizes_[i] = fixedSize_;
  if (fixedSize_ > 0) {
    // Padding the strings to an even length keeps the records at even distances from one another,
    // as the fixed sizes are even too.
    if ((stringsLength_ & 1) != 0) strings_[stringsLength_++] = 0;
    // The 4 extra bytes are held back for the two end words written without a check of their own:
    // one closing the dialogue and one closing the part.
    if (std::uint64_t{stringsLength_} + write_ + fixedSize_ + 4 > capacity_) return -1;
    WriteU16LE(record_.data() + ITEM_FIELD_KIND, kind_);
    WriteU16LE(record_.data() + ITEM_FIELD_SIZE, static_cast<std::uint16_t>(fixedSize_ + stringsLength_));
    addresses_[i] = write_;
    std::memcpy(buffer_ + write_, record_.data(), fixedSize_);
    std::memcpy(buffer_ + write_ + fixedSize_, strings_.data(), stringsLength_);
    write_ += fixedSize_ + stringsLength_;
  }
  stringsLength_ = 0;
  return 0;
}

// Records the parent of every item that can be reached from item i and returns how many there are.
// Siblings get the same parent, children get i. If item 0 has child 1 and that has sibling 2,
// items 1 and 2 get parent 0 and the count is 3.
int Converter::MarkOldItemParents(int parent, int i, int depth) {
  // Links come from the file: an item reached twice, or a chain deeper than
  // a dialogue can hold, is not followed again.
  if (reached_[i] || depth > kItemsPerDialogue) return 0;
  const std::uint32_t item = DialogueItem(i);
  if (item == 0) return 0;
  // Marked before the links are followed, so a loop that leads back here stops.
  reached_[i] = true;
  parents_[i] = static_cast<std::uint8_t>(parent);
  int count = 1;
  const std::uint8_t sibling = old_[item + kItemSibling];
  const std::uint8_t child = old_[item + kItemChild];
  if (sibling != kNone) count += MarkOldItemParents(parent, sibling, depth + 1);
  if (child != kNone) count += MarkOldItemParents(i, child, depth + 1);
  return count;
}

// Converts directory entry d and returns its number of items, or a negative code: -1 when the
// buffer is full, which Convert answers with a larger one, and -2 for an unusable root or -3 for
// items outside the table, which end the conversion.
int Converter::ConvertOldDialogue(std::uint32_t d) {
  const std::uint32_t entry = kDirectoryOffset + kEntrySize * d;
  // An attempt that ran out of room can leave strings behind, and the name must come first in item
  // 0's strings.
  stringsLength_ = 0;
  const char* name = reinterpret_cast<const char*>(old_ + entry + kEntryName);
  std::size_t nameLength = 0;
  while (nameLength < kEntrySize - kEntryName && name[nameLength] != 0) ++nameLength;
  AddConvertedString(name, nameLength);

  parents_.fill(kNone);
  reached_.fill(false);
  addresses_.fill(0);
  fixedSizes_.fill(0);
  mark_ = false;
  root_ = U16(entry);
  if (Item(root_) == 0) return -3;

  const int n = MarkOldItemParents(kNone, 0, 0);
  int highest = -1;
  for (int i = 0; i < kItemsPerDialogue; ++i) {
    if (parents_[i] != kNone) highest = i;
  }
  // Numbers between reached items are converted as well, so record numbers stay equal to the old
  // links. Reaching items 0, 1 and 5 gives n = 3 and highest = 5, so m is 6. For a root alone
  // highest stays -1 and n supplies the 1.
  const int m = n > highest + 1 ? n : highest + 1;
  if (DialogueItem(m - 1) == 0) return -3;  // the table ends inside the dialogue

  const std::uint32_t start = write_;
  for (int i = 0; i < m; ++i) {
    if (ConvertOldItem(DialogueItem(i), i, parents_[i]) < 0) return -1;
  }
  std::uint8_t* root = Record(0);
  // The root must be a dialogue with room for its size and options.
  if (root == nullptr || addresses_[0] != start || fixedSizes_[0] < 90 ||
      (RecordValue(root, ATTR_FLAGS) & ITEM_FLAG_DIALOGUE) == 0) {
    return -2;
  }
  if (mark_) SetRecordValue(root, ATTR_OPTIONS, RecordValue(root, ATTR_OPTIONS) | 5);
  // Written before the length is taken, so the size stored in the root's value slot includes the
  // end word.
  WriteU16LE(buffer_ + write_, DIALOGUE_END_WORD);
  write_ += 2;
  SetRecordValue(root, ATTR_VALUE, write_ - start);

  // Frames take two pixels of their items' room on every side.
  for (int i = 0; i < m; ++i) {
    // An item inside a framed parent moves by 2, and a framed item grows by 4 and moves back by 2.
    // With both, x 10 and width 50 become 10 and 54; an unframed child moves to 12. The root grows
    // but is not moved.
    std::uint8_t* r = Record(i);
    if (r == nullptr) continue;
    const int p = parents_[i];
    const std::uint8_t* parentRecord = p == kNone ? nullptr : Record(p);
    if (parentRecord != nullptr && (RecordValue(parentRecord, ATTR_FLAGS) & kFlagFrames) != 0) {
      SetRecordValue(r, ATTR_X, RecordValue(r, ATTR_X) + 2);
      SetRecordValue(r, ATTR_Y, RecordValue(r, ATTR_Y) + 2);
    }
    if ((RecordValue(r, ATTR_FLAGS) & kFlagFrames) != 0) {
      SetRecordValue(r, ATTR_WIDTH, RecordValue(r, ATTR_WIDTH) + 4);
      SetRecordValue(r, ATTR_HEIGHT, RecordValue(r, ATTR_HEIGHT) + 4);
      if (i > 0) {
        for (int k : {ATTR_X, ATTR_Y}) {
          const std::int32_t v = static_cast<std::int32_t>(RecordValue(r, k));
          // A centred position stays centred.
          if (v >= 0) SetRecordValue(r, k, static_cast<std::uint32_t>(v >= 2 ? v - 2 : 0));
        }
      }
    }
  }

  if (mark_) {
    for (int i = 0; i < m; ++i) {
      std::uint8_t* r = Record(i);
      if (r == nullptr) continue;
      if ((RecordDescriptor(r, ATTR_ACTION) & 1) != 0 && RecordValue(r, ATTR_ACTION) != 0 &&
          (RecordValue(r, ATTR_FLAGS) & EFFECT_MASK) == 0) {
        SetRecordValue(r, ATTR_FLAGS, RecordValue(r, ATTR_FLAGS) | EFFECT_MASK);
      }
    }
  }

  // The input chain: the editable items in item order, closed into a ring.
  int first = -1;
  int previous = -1;
  for (int i = 0; i < m; ++i) {
    std::uint8_t* r = Record(i);
    if (r == nullptr) continue;
    if (!IsTextEntryKind(ReadU16LE(r + ITEM_FIELD_KIND))) continue;
    // Editable items 2, 5 and 7 are linked 2 to 5 to 7 and back to 2, and the root points at 2. A
    // single editable item keeps NO_DIALOGUE_ITEM in its own links, and the root still points at
    // it.
    if (previous >= 0) {
      WriteU16LE(r + ITEM_FIELD_PREVIOUS_TAB, static_cast<std::uint16_t>(previous));
      WriteU16LE(Record(previous) + ITEM_FIELD_NEXT_TAB, static_cast<std::uint16_t>(i));
    } else {
      first = i;
    }
    previous = i;
  }
  if (first >= 0) {
    if (previous != first) {
      WriteU16LE(Record(first) + ITEM_FIELD_PREVIOUS_TAB, static_cast<std::uint16_t>(previous));
      WriteU16LE(Record(previous) + ITEM_FIELD_NEXT_TAB, static_cast<std::uint16_t>(first));
    }
    WriteU16LE(root + ITEM_FIELD_NEXT_TAB, static_cast<std::uint16_t>(first));
  }
  return m;
}

// Leaves `out` untouched unless the conversion succeeds. Each attempt writes the header and all
// the dialogues anew, because a larger buffer starts without contents.
bool Converter::Convert(ConvertedResources* out) {
  if (old_ == nullptr || out == nullptr || size_ < kDirectoryOffset) return false;
  if (!TagMatches(old_ + PART_HEADER_TAG, PartKindTag(PART_KIND_OLD_RESOURCE)) || old_[PART_HEADER_VERSION] >= 4) {
    return false;
  }
  count_ = I16(kCountOffset);
  if (count_ < 0) return false;
  const std::uint64_t items = kDirectoryOffset + std::uint64_t{kEntrySize} * static_cast<std::uint32_t>(count_);
  if (items > size_) return false;
  items_ = static_cast<std::uint32_t>(items);

  // The first guess is about two and a half times the old size plus 4096: 10000 bytes give 24960 +
  // 4096 = 29056.
  std::uint64_t capacity = ((std::uint64_t{639} * size_) >> 8) + 4096;
  // Keeps the capacity within the signed 32-bit size that AllocateMemory is given.
  constexpr std::uint64_t kLargest = 0x40000000;
  for (;;) {
    if (capacity > kLargest) return false;
    capacity_ = static_cast<std::uint32_t>(capacity);
    buffer_ = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(capacity_)));
    if (buffer_ == nullptr) return false;
    std::memcpy(buffer_, old_, PART_HEADER_SIZE);
    buffer_[PART_HEADER_VERSION] = 4;
    buffer_[PART_HEADER_VERSION + 1] = 0;
    WriteU32LE(buffer_ + PART_HEADER_NAME_LIST, 0);
    std::memcpy(buffer_ + PART_HEADER_TAG, PartKindTag(PART_KIND_RESOURCE), 4);
    write_ = PART_HEADER_SIZE;
    int result = 0;
    std::int32_t d = 0;
    for (; d < count_; ++d) {
      result = ConvertOldDialogue(static_cast<std::uint32_t>(d));
      if (result < 0) break;
    }
    if (result >= 0) break;
    FreeMemory(buffer_);
    buffer_ = nullptr;
    if (result != -1) return false;
    // Out of room: again with 1024 more bytes for each dialogue still to
    // convert, and at least half as much again, so that a part that grows
    // much is not converted over and over.
    const std::uint64_t more = std::uint64_t{1024} * static_cast<std::uint32_t>(count_ - d);
    // From 29056 bytes with three dialogues left, 3072 is less than half the capacity, so 14528 is
    // added and the next attempt has 43584.
    capacity += more > capacity / 2 ? more : capacity / 2;
  }
  WriteU16LE(buffer_ + write_, DIALOGUE_END_WORD);
  out->buffer = buffer_;
  out->capacity = capacity_;
  out->used = write_ + 2;
  return true;
}

}  // namespace

bool ConvertOldResources(const std::uint8_t* old, std::uint32_t size, ConvertedResources* out) {
  // The working state is a few kilobytes: kept off the caller's stack.
  auto converter = std::make_unique<Converter>(old, size);
  if (!converter->Convert(out)) return false;
  // Old data whose fields contradict one another can give records the new
  // form cannot chain: such a part is a failed conversion, never a bank.
  if (CountDialogues(out->buffer, out->used) < 0) {
    // The result is cleared after this, so the caller is not left with a pointer to freed memory.
    FreeMemory(out->buffer);
    *out = ConvertedResources{};
    return false;
  }
  return true;
}
