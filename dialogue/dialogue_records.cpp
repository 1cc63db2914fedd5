// Dialogue records and typed attributes.
#include "dialogue/dialogue_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/system_messages.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "render/draw_2d.h"
#include "sysdata/worlds_dialogues.h"
#include "world/part_banks.h"
#include "part_header.h"

// Reads and writes the typed attributes of packed dialogue records, and finds dialogues and items
// by name or id. An attribute's slot holds a type, a source and a 32-bit value: the value itself,
// the place of a field in the current variable block, or the place of an address stored in that
// block. Getters go through GetItemAttr, setters through WritableType and StoreAttr, and both
// reach fields outside the record by VariableField, which checks the bounds. The current block,
// its size and its loans are shared globals, so a caller sets them, by DialogueBlockScope or by a
// push and pop, before it touches such attributes. The bank search checks a dialogue's structure
// before it compares its name.
const char* DialogueErrorText = nullptr;
int DialogueErrorNumber = 0;
std::uint8_t* DialogueVariableBlock = nullptr;
// 0 means the size is not known; MeasureVariableBlock then works it out from the memory the block
// lies in.
std::uint32_t DialogueVariableBlockSize = 0;
DialogueLoans DialogueVariableLoans;

// The initialisers save the three globals before the body replaces them, so scopes may nest: each
// puts back what it found when it ends.
DialogueBlockScope::DialogueBlockScope(std::uint8_t* block, std::uint32_t size, const DialogueLoans* loans)
    : block_(DialogueVariableBlock), size_(DialogueVariableBlockSize), loans_(DialogueVariableLoans) {
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = size;
  DialogueVariableLoans = loans != nullptr ? *loans : DialogueLoans{};
  // IndirectRoom honours loans only when their block equals the current one, so the copy is tied
  // to this block, even when the list is empty.
  DialogueVariableLoans.block = block;
}

DialogueBlockScope::~DialogueBlockScope() {
  DialogueVariableBlock = block_;
  DialogueVariableBlockSize = size_;
  DialogueVariableLoans = loans_;
}

namespace {
bool NoScriptExtent(std::uint32_t, bool, DialogueExtent*) { return false; }
}  // namespace

// Called without a null test, so a replacement must be a real function. Until one is set, no
// address counts as script memory.
bool (*FindDialogueScriptExtent)(std::uint32_t, bool, DialogueExtent*) = NoScriptExtent;

// A size other than 0 is taken as given. Otherwise the result is the bytes from `block` to the end
// of the memory around it: 40 bytes into a script extent of 100 gives 60. 0 means the block cannot
// be used.
std::uint32_t MeasureVariableBlock(const std::uint8_t* block, std::uint32_t size) {
  if (block == nullptr) return 0;
  if (size != 0) return size;
  std::uint32_t address = 0;
  // Script memory is looked up by 32-bit address, so a block without one cannot be measured.
  if (!TryAddress32(block, &address)) return 0;
  DialogueExtent e;
  std::size_t room = 0;
  if (FindDialogueScriptExtent(address, false, &e)) {
    room = e.size - static_cast<std::size_t>(block - e.start);
  } else {
    void* start = nullptr;
    std::size_t bytes = 0;
    if (!LowArenaBlockAround(block, &start, &bytes)) return 0;
    room = bytes - static_cast<std::size_t>(block - static_cast<const std::uint8_t*>(start));
  }
  // The room is a size_t and may be wider than the result, so it is capped rather than cut to its
  // low 32 bits.
  return room > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(room);
}

namespace {

VariableContext GlobalVariableContext() {
  // The loans go by pointer to the global, so the context is good only until the current block
  // changes; callers fetch it anew each time.
  return {DialogueVariableBlock, 0, DialogueVariableBlockSize, &DialogueVariableLoans};
}
VariableContextSource g_context_source = GlobalVariableContext;

// The slot of attribute n, or null when the record is too short to hold it
// (such an attribute reads as type none).
const std::uint8_t* Slot(const std::uint8_t* record, int n) {
  // Slots of 6 bytes follow a 12-byte head: attribute 9 starts at 66, so the record must be at
  // least 72 bytes long. A negative n is not caught; callers check the range first or pass a
  // constant.
  std::size_t at = 12 + 6 * static_cast<std::size_t>(n);
  if (at + 6 > ItemSize(record)) return nullptr;
  return record + at;
}

// The low four bits of a fixed-point type give 1 to 16 fraction bits; low bits of 7 mean 8.
int FractionBits(int type) { return (type & 15) + 1; }

std::int32_t FromFloat(float f) {
  // Only NaN differs from itself. It becomes 0, and values out of range are clamped below, because
  // casting either to an integer is undefined.
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(f);
}

// Shifts as unsigned, so a negative value is no special case; bits pushed past the top are lost.
std::int32_t ShiftLeft(std::int32_t v, int bits) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << bits);
}

}  // namespace

// Nothing in these functions clears the error on success, so the number and text mean something
// only just after a failure.
void SetDialogueError(MessageNumber message) {
  DialogueErrorNumber = message;
  DialogueErrorText = SystemMessage(message);
}

// Null puts the default source back, so g_context_source can be called without a test.
void SetVariableContextSource(VariableContextSource source) {
  g_context_source = source != nullptr ? source : GlobalVariableContext;
}

std::uint16_t ItemKind(const std::uint8_t* record) { return ReadU16LE(record + ITEM_FIELD_KIND); }
std::uint16_t ItemSize(const std::uint8_t* record) { return ReadU16LE(record + ITEM_FIELD_SIZE); }
std::uint16_t ItemId(const std::uint8_t* record) { return ReadU16LE(record + ITEM_FIELD_ID); }
std::uint16_t ItemField(const std::uint8_t* record, std::size_t field) { return ReadU16LE(record + field); }
void SetItemField(std::uint8_t* record, std::size_t field, std::uint16_t value) {
  WriteU16LE(record + field, value);
}

// ---- Bit fields ------------------------------------------------------------

std::int32_t ReadVarBits(const std::uint8_t* block, int bit, int width, std::int16_t byteOffset,
                         bool isUnsigned) {
  if (block == nullptr) return 0;
  if (width > 32) width = 32;
  if (width < 1) width = 1;
  // Whole bytes of `bit` move into the offset, leaving a bit of 0 to 7: bit 11 at offset 4 is bit
  // 3 of byte 5.
  int offset = byteOffset + bit / 8;
  bit %= 8;
  std::uint64_t v = 0;
  // A 32-bit field that starts at bit 5 spans (5 + 32 + 7) / 8 = 5 bytes, which is why the bits
  // are gathered in 64.
  int bytes = (bit + width + 7) / 8;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t{block[offset + i]} << (8 * i);
  v >>= bit;
  std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  v &= mask;
  // Extends the sign from the field's top bit: four bits 1111 read as -1, or as 15 when the
  // attribute is unsigned.
  if (!isUnsigned && width < 64 && (v >> (width - 1)) != 0) v |= ~mask;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

void WriteVarBits(std::uint8_t* block, int bit, int width, std::int16_t byteOffset, std::int32_t value) {
  if (block == nullptr) return;
  if (width > 32) width = 32;
  if (width < 1) width = 1;
  int offset = byteOffset + bit / 8;
  bit %= 8;
  int bytes = (bit + width + 7) / 8;
  // The old bytes are read first so that neighbouring fields in them survive. Writing 5 to the 3
  // bits from bit 2 of 0xFF has mask 0x1C and gives 0xE3 | 0x14 = 0xF7.
  std::uint64_t old = 0;
  for (int i = 0; i < bytes; ++i) old |= std::uint64_t{block[offset + i]} << (8 * i);
  std::uint64_t mask = ((std::uint64_t{1} << width) - 1) << bit;
  // Bits of the value beyond the width are dropped: 9 in a 3-bit field is stored as 1.
  std::uint64_t v = (old & ~mask) | ((std::uint64_t{static_cast<std::uint32_t>(value)} << bit) & mask);
  for (int i = 0; i < bytes; ++i) block[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---- Attributes ------------------------------------------------------------

namespace {

// A literal string's address, or 0 when its offset does not point at a
// NUL-terminated text inside the record.
std::uintptr_t LiteralString(const std::uint8_t* record, std::uint32_t offset) {
  std::uint16_t size = ItemSize(record);
  if (offset >= size) return 0;
  // The search for the NUL stops at the record's own size, so a text cannot run on into the next
  // record.
  if (std::memchr(record + offset, 0, size - offset) == nullptr) return 0;
  return reinterpret_cast<std::uintptr_t>(record + offset);
}

// Where a field lies. A null base means it cannot be reached, and bit and width are then not to be
// used. For an indirect slot the base is the target itself and the offset 0.
struct Field {
  std::uint8_t* base;
  std::int16_t offset;
  int bit;
  int width;
};

// Whether `bytes` bytes from `offset` lie within a block of `size` bytes.
bool WithinBlock(std::uint32_t size, std::int32_t offset, std::int32_t bytes) {
  // Added in 64 bits so that the sum cannot wrap round and pass the test.
  return offset >= 0 && static_cast<std::int64_t>(offset) + bytes <= static_cast<std::int64_t>(size);
}

// The bytes a field of the slot's type takes from its byte offset, the first
// bit counted in.
std::int32_t FieldBytes(int type, int bit, int width) {
  // A float is stored whole, its bit and width ignored. A string counts its first byte only;
  // StringEnds checks the rest.
  if (type == ATTR_TYPE_FLOAT) return 4;
  if (type == ATTR_TYPE_STRING) return 1;
  // Bit 6 with width 4 needs (6 + 4 + 7) / 8 = 2 bytes.
  return bit / 8 + (bit % 8 + (width > 32 ? 32 : width) + 7) / 8;
}

// A string field must end inside the memory it starts in.
bool StringEnds(const std::uint8_t* p, std::size_t room) { return std::memchr(p, 0, room) != nullptr; }

// The bytes from `p` to the end of the memory an indirect slot may name: the
// variable block itself, memory lent with it, or memory that scripts own
// (FindDialogueScriptExtent), writable for a write; 0 when `p` lies in none.
// The addresses come from the block, which a world may fill.
std::size_t IndirectRoom(const std::uint8_t* p, const VariableContext& c, std::uint32_t blockSize, bool write) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  auto block = reinterpret_cast<std::uintptr_t>(c.block);
  if (a >= block && a - block < blockSize) return blockSize - (a - block);
  // PushVariableBlock changes the block but not the loans, so loans that belong to another block
  // must be passed over.
  if (c.loans != nullptr && c.loans->block == c.block && c.block != nullptr) {
    const std::size_t lent = c.loans->RoomAt(p, write);
    if (lent != 0) return lent;
  }
  std::uint32_t address = 0;
  DialogueExtent e;
  if (!TryAddress32(p, &address) || !FindDialogueScriptExtent(address, write, &e)) return 0;
  return e.size - (a - reinterpret_cast<std::uintptr_t>(e.start));
}

// Whether the block an indirect slot names, at `p`, holds the whole field.
bool IndirectTargetAllowed(const std::uint8_t* p, const VariableContext& c, std::uint32_t blockSize,
                           int type, std::int32_t bytes, bool write) {
  const std::size_t room = IndirectRoom(p, c, blockSize, write);
  // A number needs all its bytes within the room; a text also needs its NUL there, or a reader
  // would run past the end.
  if (room == 0 || static_cast<std::size_t>(bytes) > room) return false;
  return type != ATTR_TYPE_STRING || StringEnds(p, room);
}

// Where a variable or indirect slot's field lies; base null when there is no
// usable block, or when the field lies outside it (or, indirect, outside the
// memory the block's address may name).
Field VariableField(std::uint16_t source, std::uint32_t v, int type, bool write) {
  VariableContext c = g_context_source();
  // The top three bits of v are the first bit, the next five the width less one, the low 16 the
  // offset: 0x27000010 is bit 1, width 8, offset 16.
  Field f{nullptr, 0, static_cast<int>(v >> 29), static_cast<int>((v >> 24) & 31) + 1};
  std::uint32_t size = MeasureVariableBlock(c.block, c.blockSize);
  if (size == 0) return f;
  // The sum wraps at 16 bits and is read as signed, so 0x8000 and above turn negative and
  // WithinBlock refuses them. Only the block's first 32768 bytes can be named.
  auto offset = static_cast<std::int16_t>(static_cast<std::uint16_t>((v & 0xFFFF) + c.itemOffset));
  std::int32_t bytes = FieldBytes(type, f.bit, f.width);
  if (source == ATTR_SOURCE_VARIABLE) {
    if (!WithinBlock(size, offset, bytes)) return f;
    if (type == ATTR_TYPE_STRING && !StringEnds(c.block + offset, size - static_cast<std::uint32_t>(offset)))
      return f;
    f.base = c.block;
    f.offset = offset;
    return f;
  }
  // For an indirect slot the block holds a 32-bit address at the offset, so four bytes must fit
  // there whatever the field's type.
  if (!WithinBlock(size, offset, 4)) return f;
  auto* target = static_cast<std::uint8_t*>(PointerFrom32(ReadU32LE(c.block + offset)));
  if (target == nullptr || !IndirectTargetAllowed(target, c, size, type, bytes, write)) return f;
  f.base = target;
  f.offset = 0;
  return f;
}

}  // namespace

// Returns the type and puts the raw bits, or a string's address, in `value`. A null record or an n
// out of range sets an error and leaves `value` untouched, so callers start it at 0.
int GetItemAttr(const std::uint8_t* record, int n, std::uintptr_t* value) {
  if (record == nullptr) {
    SetDialogueError(DIALOGUE_ERROR_NULL_RECORD);
    return 0;
  }
  if (n < FIRST_ATTRIBUTE || n > LAST_ATTRIBUTE) {
    SetDialogueError(DIALOGUE_ERROR_ATTRIBUTE_RANGE);
    return 0;
  }
  const std::uint8_t* slot = Slot(record, n);
  if (slot == nullptr) {
    *value = 0;
    return 0;
  }
  // The slot is a 16-bit word of type, source and flags, then the 32-bit value, whose meaning
  // depends on the source.
  std::uint16_t d = ReadU16LE(slot);
  std::uint32_t v = ReadU32LE(slot + 2);
  int type = d & ATTR_TYPE_MASK;
  std::uint16_t source = d & ATTR_SOURCE_MASK;
  switch (source) {
    case ATTR_SOURCE_LITERAL:
      *value = type == ATTR_TYPE_STRING ? LiteralString(record, v) : v;
      return type;
    case ATTR_SOURCE_VARIABLE:
    case ATTR_SOURCE_INDIRECT: {
      Field f = VariableField(source, v, type, false);
      // A field out of reach keeps its type but reads as 0, which makes a string null; no error is
      // set.
      if (f.base == nullptr) {
        *value = 0;
        return type;
      }
      if (type == ATTR_TYPE_FLOAT) {
        *value = ReadU32LE(f.base + f.offset);
      } else if (type == ATTR_TYPE_STRING) {
        *value = reinterpret_cast<std::uintptr_t>(f.base + f.offset);
      } else {
        *value = static_cast<std::uint32_t>(
            ReadVarBits(f.base, f.bit, f.width, f.offset, (d & ATTR_UNSIGNED) != 0));
      }
      return type;
    }
    // These sources keep the slot's type with a value of 0, while a source not listed gives type
    // 0.
    case 0x0000:
    case 0x3000:
    case 0x4000:
      *value = 0;
      return type;
    default:
      return 0;
  }
}

std::int32_t GetItemAttrInt(const std::uint8_t* record, int n) {
  std::uintptr_t v = 0;
  int type = GetItemAttr(record, n, &v);
  auto raw = static_cast<std::uint32_t>(v);
  if (type == ATTR_TYPE_INTEGER) return static_cast<std::int32_t>(raw);
  if (type == ATTR_TYPE_FLOAT) {
    float f;
    std::memcpy(&f, &raw, 4);
    return FromFloat(f);
  }
  // The shift rounds down, unlike the float case, which cuts towards zero: with 8 fraction bits
  // raw 384 (1.5) gives 1 and -384 gives -2.
  if (type >= ATTR_TYPE_FIXED_FIRST) return static_cast<std::int32_t>(raw) >> FractionBits(type);
  return 0;
}

float GetItemAttrFloat(const std::uint8_t* record, int n) {
  std::uintptr_t v = 0;
  int type = GetItemAttr(record, n, &v);
  auto raw = static_cast<std::uint32_t>(v);
  if (type == ATTR_TYPE_INTEGER) return static_cast<float>(static_cast<std::int32_t>(raw));
  if (type == ATTR_TYPE_FLOAT) {
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
  }
  if (type >= ATTR_TYPE_FIXED_FIRST) {
    // Scaled as a double, which holds any 32-bit value exactly, so rounding happens once, on the
    // way to float. Raw 384 with 8 fraction bits gives 1.5.
    return static_cast<float>(std::ldexp(static_cast<double>(static_cast<std::int32_t>(raw)), -FractionBits(type)));
  }
  return 0.0f;
}

// The pointer leads into the record, the block or the memory an indirect slot names, so it lasts
// no longer than they do. It is null when the text cannot be reached.
const char* GetItemAttrString(const std::uint8_t* record, int n) {
  std::uintptr_t v = 0;
  if (GetItemAttr(record, n, &v) != ATTR_TYPE_STRING) return nullptr;
  return reinterpret_cast<const char*>(v);
}

// The bytes, NUL included, that a new text may take in place of the current one; 0 when there is
// no text to replace.
std::size_t ItemAttrStringRoom(const std::uint8_t* record, int n, std::size_t unbounded) {
  const char* text = GetItemAttrString(record, n);
  if (text == nullptr) return 0;
  const std::uint8_t* slot = Slot(record, n);
  std::uint16_t source = ReadU16LE(slot) & ATTR_SOURCE_MASK;
  // A literal may grow no longer than it is now, as other data may follow it in the record: "OK"
  // gives 3. `unbounded` plays no part in this case.
  if (source == ATTR_SOURCE_LITERAL) return std::strlen(text) + 1;
  VariableContext c = g_context_source();
  const std::uint32_t size = MeasureVariableBlock(c.block, c.blockSize);
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  std::size_t room = 0;
  if (source == ATTR_SOURCE_INDIRECT) {
    // The text a world's block points at is written no further than the
    // memory it lies in, and only where scripts may write.
    room = IndirectRoom(p, c, size, true);
  } else {
    // An address below the block wraps to a huge number and fails the size test.
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(c.block);
    room = c.block != nullptr && at < size ? size - at : 0;
  }
  return std::min(room, unbounded);
}

namespace {

// Stores an already converted value by the slot's source.
std::int16_t StoreAttr(std::uint8_t* record, int n, bool isFloat, std::uint32_t converted) {
  // Takes the slot without a bounds check, so it may be called only after WritableType has
  // accepted the record and n.
  std::uint8_t* slot = record + 12 + 6 * n;
  std::uint16_t d = ReadU16LE(slot);
  std::uint32_t v = ReadU32LE(slot + 2);
  std::uint16_t source = d & ATTR_SOURCE_MASK;
  if (source == ATTR_SOURCE_LITERAL) {
    // Changes the record itself, so whoever reads this record later gets the new value.
    WriteU32LE(slot + 2, converted);
    return 1;
  }
  // There is nowhere to keep the value: it is dropped, yet the write counts as done.
  if (source == ATTR_SOURCE_NONE) return 1;
  if (source != ATTR_SOURCE_VARIABLE && source != ATTR_SOURCE_INDIRECT) return 0;
  Field f = VariableField(source, v, d & ATTR_TYPE_MASK, true);
  if (f.base == nullptr) return 0;
  if (isFloat) {
    WriteU32LE(f.base + f.offset, converted);
  } else {
    WriteVarBits(f.base, f.bit, f.width, f.offset, static_cast<std::int32_t>(converted));
  }
  return 1;
}

// The slot's type when a write may go ahead, else -1.
int WritableType(const std::uint8_t* record, int n) {
  if (record == nullptr) {
    SetDialogueError(DIALOGUE_ERROR_NULL_RECORD);
    return -1;
  }
  if (n < FIRST_ATTRIBUTE || n > LAST_ATTRIBUTE) {
    SetDialogueError(DIALOGUE_ERROR_ATTRIBUTE_RANGE);
    return -1;
  }
  const std::uint8_t* slot = Slot(record, n);
  if (slot == nullptr) return -1;
  std::uint16_t d = ReadU16LE(slot);
  if ((d & ATTR_READ_ONLY) != 0) return -1;
  return d & ATTR_TYPE_MASK;
}

}  // namespace

std::int16_t SetItemAttrInt(std::uint8_t* record, int n, std::int32_t value) {
  int type = WritableType(record, n);
  if (type < 0) return 0;
  if (type == ATTR_TYPE_INTEGER) return StoreAttr(record, n, false, static_cast<std::uint32_t>(value));
  if (type == ATTR_TYPE_FLOAT) {
    float f = static_cast<float>(value);
    std::uint32_t raw;
    std::memcpy(&raw, &f, 4);
    return StoreAttr(record, n, true, raw);
  }
  if (type >= ATTR_TYPE_FIXED_FIRST) {
    // With 8 fraction bits, 3 is stored as 768. Large values lose their top bits here, whereas
    // SetItemAttrFloat clamps them.
    return StoreAttr(record, n, false, static_cast<std::uint32_t>(ShiftLeft(value, FractionBits(type))));
  }
  return 0;
}

std::int16_t SetItemAttrFloat(std::uint8_t* record, int n, float value) {
  int type = WritableType(record, n);
  if (type < 0) return 0;
  if (type == ATTR_TYPE_INTEGER) return StoreAttr(record, n, false, static_cast<std::uint32_t>(FromFloat(value)));
  if (type == ATTR_TYPE_FLOAT) {
    std::uint32_t raw;
    std::memcpy(&raw, &value, 4);
    return StoreAttr(record, n, true, raw);
  }
  if (type >= ATTR_TYPE_FIXED_FIRST) {
    // 1.5 with 8 fraction bits becomes 384. A product too large for the type is clamped by
    // FromFloat.
    float scaled = std::ldexp(value, FractionBits(type));
    return StoreAttr(record, n, false, static_cast<std::uint32_t>(FromFloat(scaled)));
  }
  return 0;
}

// ---- Finding dialogues -------------------------------------------------------

namespace {

// Reads attribute n as a literal integer, whatever block is current.
bool LiteralInt(const std::uint8_t* record, int n, std::uint32_t* out) {
  // The checks and searches below use this instead of GetItemAttrInt, so a dialogue's structure
  // never depends on the block that happens to be current.
  const std::uint8_t* slot = Slot(record, n);
  if (slot == nullptr) return false;
  std::uint16_t d = ReadU16LE(slot);
  if ((d & ATTR_SOURCE_MASK) != ATTR_SOURCE_LITERAL || (d & ATTR_TYPE_MASK) != ATTR_TYPE_INTEGER) return false;
  *out = ReadU32LE(slot + 2);
  return true;
}

const char* LiteralName(const std::uint8_t* record) {
  const std::uint8_t* slot = Slot(record, ATTR_NAME);
  if (slot == nullptr) return nullptr;
  std::uint16_t d = ReadU16LE(slot);
  if ((d & ATTR_SOURCE_MASK) != ATTR_SOURCE_LITERAL || (d & ATTR_TYPE_MASK) != ATTR_TYPE_STRING) return nullptr;
  return reinterpret_cast<const char*>(LiteralString(record, ReadU32LE(slot + 2)));
}

}  // namespace

// Returns the dialogue's length in bytes, end word included, or 0 when its structure does not
// hold. The length is declared in the first record's ATTR_VALUE and proved by walking the records.
std::uint32_t CheckDialogueRun(const std::uint8_t* dialogue, std::size_t available) {
  if (dialogue == nullptr || available < DIALOGUE_RECORD_HEAD + 2) return 0;
  std::uint16_t firstSize = ItemSize(dialogue);
  if (firstSize < DIALOGUE_RECORD_HEAD || firstSize > available) return 0;
  std::uint32_t flags = 0;
  std::uint32_t size = 0;
  if (!LiteralInt(dialogue, ATTR_FLAGS, &flags) || (flags & ITEM_FLAG_DIALOGUE) == 0) return 0;
  // The declared size must fit the memory at hand and leave two bytes after the first record for
  // the end word.
  if (!LiteralInt(dialogue, ATTR_VALUE, &size) || size > available || size < firstSize + 2u) return 0;
  std::uint32_t at = 0;
  while (at + 2 <= size) {
    if (ReadU16LE(dialogue + at) == DIALOGUE_END_WORD) return size;
    if (at + DIALOGUE_RECORD_HEAD > size) return 0;
    std::uint16_t s = ItemSize(dialogue + at);
    // The minimum size makes each step move forward, and the two bytes kept back leave room for
    // the end word. Records of 200 and 120 bytes put it at 320, so the size must be at least 322.
    if (s < DIALOGUE_RECORD_HEAD || at + s + 2 > size) return 0;
    // The first record is of a dialogue kind and no other is: the background
    // root's kind and the dialogue kinds' handlers rely on where they stand.
    std::uint16_t kind = ItemKind(dialogue + at);
    bool dialogueKind = kind >= FIRST_DIALOGUE_KIND && kind <= LAST_DIALOGUE_KIND;
    if (dialogueKind != (at == 0) || kind == 0) return 0;
    at += s;
  }
  return 0;
}

std::uint8_t* FindDialogueInBank(const PartBank* bank, const char* name) {
  if (bank == nullptr || name == nullptr || bank->buffer == nullptr) return nullptr;
  std::uint32_t used = bank->used;
  // The fill count is held to the buffer's capacity, so a wrong one cannot lead the walk outside.
  if (used > bank->capacity) used = bank->capacity;
  std::uint32_t at = PART_HEADER_SIZE;
  while (at + 2 <= used) {
    std::uint8_t* d = bank->buffer + at;
    if (ReadU16LE(d) == DIALOGUE_END_WORD) return nullptr;
    // The run's size is also the step to the next one, so a malformed dialogue ends the search and
    // hides those after it. A plain miss sets no error.
    std::uint32_t size = CheckDialogueRun(d, used - at);
    if (size == 0) {
      SetDialogueError(DIALOGUE_ERROR_NOT_A_DIALOGUE);
      return nullptr;
    }
    const char* own = LiteralName(d);
    // The first match wins when two dialogues share a name; case counts.
    if (own != nullptr && std::strcmp(own, name) == 0) return d;
    at += size;
  }
  return nullptr;
}

bool IsWorldsOwnDialogue(const char* name) {
  if (name == nullptr) return false;
  for (const char* own : WORLDS_OWN_DIALOGUES) {
    if (std::strcmp(own, name) == 0) return true;
  }
  return false;
}

std::uint8_t* FindDialogueRecord(const char* name) {
  if (name == nullptr) return nullptr;
  // A name the system's dialogues hold is the system's: a world's resources
  // bring the world's own dialogues, never a question box or setting sheet
  // of the viewer worded its way. The few the system's dialogue source lists
  // as a world's (its menus, its help pages, the editor's layouts) are the
  // world's to supply, and its own comes first.
  const bool worlds = IsWorldsOwnDialogue(name);
  std::uint8_t* d = FindDialogueInBank(worlds ? &ResourceBank : &SystemResourceBank, name);
  // The other bank is tried only after a miss, so a name in both gives the first bank's copy. An
  // error set by the first search stays even when the second succeeds.
  return d != nullptr ? d : FindDialogueInBank(worlds ? &SystemResourceBank : &ResourceBank, name);
}

// Finds the record as FindDialogueRecord does, but returns null when the dialogue would not fit
// the current display.
std::uint8_t* FindDialogueByName(const char* name) {
  std::uint8_t* d = FindDialogueRecord(name);
  if (d == nullptr) return nullptr;
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  // Without a display mode both sides are 0, so a dialogue with a width or height of 1 or more is
  // refused.
  std::int32_t W = mode != nullptr ? mode->width : 0;
  std::int32_t H = mode != nullptr ? mode->height : 0;
  auto extent = [](std::int32_t pos, std::int32_t size, std::int32_t parent) {
    if (size >= 1) return size;
    // A size below 1 is measured from the parent's far edge: position 100, size -20 and parent
    // 1280 give 1160. With a negative position half the parent is assumed, 640.
    return pos >= 0 ? size - pos + parent : parent / 2;
  };
  std::int32_t w = extent(GetItemAttrInt(d, ATTR_X), GetItemAttrInt(d, ATTR_WIDTH), W);
  std::int32_t h = extent(GetItemAttrInt(d, ATTR_Y), GetItemAttrInt(d, ATTR_HEIGHT), H);
  if (w < 0 || w > W || h < 0 || h > H) return nullptr;
  return d;
}

// The search starts with the dialogue's own record, so its id can match too; with duplicates the
// first is returned.
std::uint8_t* FindItemById(std::uint8_t* dialogue, std::uint16_t id) {
  if (dialogue == nullptr) return nullptr;
  std::uint32_t flags = 0;
  std::uint32_t size = 0;
  if (!LiteralInt(dialogue, ATTR_FLAGS, &flags) || (flags & ITEM_FLAG_DIALOGUE) == 0 ||
      !LiteralInt(dialogue, ATTR_VALUE, &size)) {
    SetDialogueError(DIALOGUE_ERROR_NOT_A_DIALOGUE);
    return nullptr;
  }
  std::uint32_t at = 0;
  while (at + 2 <= size) {
    std::uint8_t* r = dialogue + at;
    if (ReadU16LE(r) == DIALOGUE_END_WORD) return nullptr;
    if (at + DIALOGUE_RECORD_HEAD > size) break;
    if (ItemId(r) == id) return r;
    std::uint16_t s = ItemSize(r);
    // A size smaller than a record's head ends the walk; a size of 0 would otherwise loop for
    // ever.
    if (s < DIALOGUE_RECORD_HEAD) break;
    at += s;
  }
  SetDialogueError(DIALOGUE_ERROR_NOT_FOUND);
  return nullptr;
}

// ---- The pushed variable block ------------------------------------------------

namespace {

// One place to save, not a stack: a second push before the pop overwrites what the first one
// saved. Use DialogueBlockScope where blocks must nest.
std::int16_t g_saved_block_pushed = 0;
std::uint8_t* g_saved_block = nullptr;
std::uint32_t g_saved_block_size = 0;
DialogueLoans g_saved_loans;

}  // namespace

void PushVariableBlock(std::uint8_t* block, std::uint32_t size) {
  g_saved_block = DialogueVariableBlock;
  g_saved_block_size = DialogueVariableBlockSize;
  g_saved_loans = DialogueVariableLoans;
  g_saved_block_pushed = 1;
  size = MeasureVariableBlock(block, size);
  // A block that cannot be measured becomes null, so variable attributes read as 0 until the pop.
  DialogueVariableBlock = size != 0 ? block : nullptr;
  DialogueVariableBlockSize = size;
}

void PushDialogueBlock(std::int16_t d) {
  // An index out of range still pushes, with no block, so the caller's pop stays matched.
  if (d < 0 || d > DialogueCount) return PushVariableBlock(nullptr);
  PushVariableBlock(DialogueIndex[d].variableBlock, DialogueIndex[d].variableBlockSize);
  // Set after the push, which has to save the old loans first.
  DialogueVariableLoans = DialogueIndex[d].loans;
}

void PopVariableBlock() {
  // A pop without a push does nothing; without this test it would put a null block in place of the
  // current one.
  if (g_saved_block_pushed == 0) return;
  DialogueVariableBlock = g_saved_block;
  DialogueVariableBlockSize = g_saved_block_size;
  DialogueVariableLoans = g_saved_loans;
  g_saved_block = nullptr;
  g_saved_block_size = 0;
  g_saved_loans = DialogueLoans{};
  g_saved_block_pushed = 0;
}

// Drops the saved block without restoring it: the current block stays, and a later pop does
// nothing.
void ForgetPushedVariableBlock() {
  g_saved_block_pushed = 0;
  g_saved_block = nullptr;
}
