/*
 * Walks the dialogues of a resource part and decodes single attributes, checking each read against
 * the byte count the caller gives. ResourceLiteralInt is the base: ResourceDialogueLength uses it
 * to get a dialogue's flags and declared size, then checks the chain of records. The part walks
 * start behind the part header and step by that length until they meet the end word. Nothing is
 * kept between calls, so returned pointers last only as long as the caller's buffer.
 */
#include "world/resource_dialogues.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "little_endian.h"
#include "part_header.h"

namespace {

// The fields each item kind holds beyond the ten every record has.
constexpr std::int8_t kExtraFields[ITEM_KIND_COUNT] = {0, 2, 2, 2, 0, 1, 0, 3, 3, 3, 3, 4, 7, 7, 4,
                                                       7, 9, 4, 4, 2, 3, 0, 0, 0, 2, 3, 2, 2, 3};

// Clamps before casting, because converting an out-of-range double to an integer is undefined in
// C++; NaN becomes 0.
std::int32_t Truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

int ResourceFieldCount(std::uint16_t kind) {
  return 10 + (kind < ITEM_KIND_COUNT ? kExtraFields[kind] : 0);
}

bool ResourceLiteralInt(const std::uint8_t* record, std::size_t available, int n, std::int32_t* value) {
  if (record == nullptr || n < 1 || available < DIALOGUE_RECORD_HEAD) return false;
  const std::size_t at = AttributeSlotOffset(n);
  const std::size_t size = ReadU16LE(record + 2);
  // An attribute slot is six bytes, a descriptor word and a 32-bit value, and must fit both the
  // buffer and the record's own size.
  if (at + 6 > available || at + 6 > size) return false;
  const std::uint16_t descriptor = ReadU16LE(record + at);
  const std::uint32_t raw = ReadU32LE(record + at + 2);
  if ((descriptor & ATTR_SOURCE_MASK) != ATTR_SOURCE_LITERAL) return false;
  const std::uint16_t type = descriptor & ATTR_TYPE_MASK;
  if (type == ATTR_TYPE_INTEGER) {
    *value = static_cast<std::int32_t>(raw);
  } else if (type == ATTR_TYPE_FLOAT) {
    float f;
    std::memcpy(&f, &raw, sizeof f);
    *value = Truncated(f);
  } else if (type >= ATTR_TYPE_FIXED_FIRST) {
    // The low four type bits plus one give the number of fraction bits. With 7 there, raw 0x180 is
    // 384 / 256 = 1.5, stored as 1; a signed -384 gives -1.
    const int fraction = (type & 15) + 1;
    const double scale = static_cast<double>(std::uint32_t{1} << fraction);
    const double v = (descriptor & ATTR_UNSIGNED) != 0 ? static_cast<double>(raw)
                                               : static_cast<double>(static_cast<std::int32_t>(raw));
    *value = Truncated(v / scale);
  } else {
    return false;
  }
  return true;
}

std::uint32_t ResourceDialogueLength(const std::uint8_t* dialogue, std::size_t available) {
  std::int32_t flags = 0;
  std::int32_t length = 0;
  // The signed lower bound comes before the cast, so a negative size cannot pass as a huge
  // unsigned one.
  if (!ResourceLiteralInt(dialogue, available, ATTR_FLAGS, &flags) ||
      (static_cast<std::uint32_t>(flags) & ITEM_FLAG_DIALOGUE) == 0 ||
      !ResourceLiteralInt(dialogue, available, ATTR_VALUE, &length) ||
      length < static_cast<std::int32_t>(DIALOGUE_RECORD_HEAD + 2) ||
      static_cast<std::uint32_t>(length) > available) {
    return 0;
  }
  const std::uint32_t end = static_cast<std::uint32_t>(length);
  std::uint32_t at = 0;
  while (end - at >= 2) {
    if (ReadU16LE(dialogue + at) == DIALOGUE_END_WORD) return end;
    if (end - at < DIALOGUE_RECORD_HEAD) return 0;
    const std::uint16_t size = ReadU16LE(dialogue + at + 2);
    // The minimum size makes each step advance, and the upper one keeps `end - at` from wrapping
    // below zero.
    if (size < DIALOGUE_RECORD_HEAD || size > end - at) return 0;
    at += size;
  }
  return 0;
}

std::int16_t CountDialogues(const std::uint8_t* part, std::uint32_t size) {
  if (part == nullptr || size < PART_HEADER_SIZE + 2) return -1;
  std::uint32_t at = PART_HEADER_SIZE;
  std::int32_t count = 0;
  for (;;) {
    if (size - at < 2) return -1;
    if (ReadU16LE(part + at) == DIALOGUE_END_WORD) return static_cast<std::int16_t>(count);
    const std::uint32_t length = ResourceDialogueLength(part + at, size - at);
    // Stopping at the largest 16-bit count keeps the cast above from turning a count negative,
    // which would read as an error.
    if (length == 0 || count == std::numeric_limits<std::int16_t>::max()) return -1;
    ++count;
    at += length;
  }
}

const char* ResourceDialogueName(const std::uint8_t* dialogue, std::uint32_t length) {
  if (dialogue == nullptr || length < AttributeSlotOffset(ATTR_NAME) + 6) return nullptr;
  const std::size_t at = AttributeSlotOffset(ATTR_NAME);
  const std::uint16_t size = ReadU16LE(dialogue + 2);
  if (at + 6 > size || ReadU16LE(dialogue + at) != ATTR_LITERAL_STRING) return nullptr;
  const std::uint32_t offset = ReadU32LE(dialogue + at + 2);
  // The text offset counts from the start of the dialogue, and the string with its NUL must end
  // inside the first record.
  if (offset >= size || offset >= length) return nullptr;
  const std::uint8_t* text = dialogue + offset;
  if (std::memchr(text, 0, size - offset) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(text);
}

const std::uint8_t* ResourceDialogueAt(const std::uint8_t* part, std::uint32_t size, int index,
                                       std::uint32_t* length) {
  if (part == nullptr || index < 0 || size < PART_HEADER_SIZE + 2) return nullptr;
  std::uint32_t at = PART_HEADER_SIZE;
  for (int i = 0;; ++i) {
    if (size - at < 2 || ReadU16LE(part + at) == DIALOGUE_END_WORD) return nullptr;
    const std::uint32_t n = ResourceDialogueLength(part + at, size - at);
    if (n == 0) return nullptr;
    if (i == index) {
      // Written only on success; a caller's variable is unchanged when null is returned.
      if (length != nullptr) *length = n;
      return part + at;
    }
    at += n;
  }
}

std::uint32_t ResourceDialoguesEnd(const std::uint8_t* part, std::uint32_t size) {
  if (part == nullptr || size < PART_HEADER_SIZE + 2) return 0;
  std::uint32_t at = PART_HEADER_SIZE;
  for (;;) {
    if (size - at < 2) return 0;
    // Real offsets start at PART_HEADER_SIZE, so 0 is free to mean a broken chain.
    if (ReadU16LE(part + at) == DIALOGUE_END_WORD) return at;
    const std::uint32_t n = ResourceDialogueLength(part + at, size - at);
    if (n == 0) return 0;
    at += n;
  }
}
