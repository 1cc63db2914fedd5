// Colour built-ins: an object's current facet colours (slot 1), the initial
// colours set-up restores them from (slot 2) and its animated-colour table
// (slot 10). Scripts count colours from 1; colour n is byte n - 1 after the
// record's head. The renderer draws with the current colours, so a change
// shows in the next frame.
#include <algorithm>

#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/colour_models.h"
#include "script/reference_types.h"
#include "script/value_stack.h"

namespace {

constexpr std::size_t COLOURS_START = 4;
// Animated colours: u16 colours per frame, u16 frames, then the rows.
constexpr std::size_t ANIMATED_WIDTH = 4;
constexpr std::size_t ANIMATED_FRAMES = 6;
constexpr std::size_t ANIMATED_ROWS = 8;

// A colour list: its first colour and how many the record holds.
struct Colours {
  std::uint8_t* bytes = nullptr;
  int count = 0;
};

Colours ColoursOf(std::uint16_t n, int kind) {
  Colours c;
  std::uint8_t* r = n == 0xFFFF ? nullptr : ObjectRecordOfKind(n, kind, COLOURS_START);
  if (r == nullptr) return c;
  c.bytes = r + COLOURS_START;
  c.count = ReadU16LE(r + 2) - static_cast<int>(COLOURS_START);
  return c;
}

std::int32_t PopNumber() { return static_cast<std::int32_t>(PopInteger()); }

// A range bound: lowered to the last colour, or -1 (SCRIPT_NOT_ADDRESS) below 1.
int RangeIndex(std::int32_t index, int count) {
  if (index < 1) {
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return -1;
  }
  return static_cast<int>(std::min<std::int32_t>(index, count)) - 1;
}

void CountColours(int kind) {
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(ColoursOf(PopObjectNumber(), kind).count));
}

}  // namespace

void HandleColourCount() { CountColours(SLOT_COLOURS); }
void HandleInitialColourCount() { CountColours(SLOT_INITIAL_COLOURS); }

void HandleColour() {
  const Colours c = ColoursOf(PopObjectNumber(), SLOT_COLOURS);
  if (c.bytes == nullptr) {
    DiscardIntegerArguments(1);
    return PushFieldReference(REF_WRITABLE_UCHAR, nullptr);
  }
  const std::int32_t n = PopNumber();
  PushFieldReference(REF_WRITABLE_UCHAR, n >= 1 && n <= c.count ? c.bytes + (n - 1) : nullptr);
}

void HandleInitialColour() {
  const Colours c = ColoursOf(PopObjectNumber(), SLOT_INITIAL_COLOURS);
  const std::int32_t n = PopNumber();
  PushFieldReference(REF_READ_ONLY_UCHAR, c.bytes != nullptr && n >= 1 && n <= c.count ? c.bytes + (n - 1) : nullptr);
}

void HandleSetColour() {
  const Colours c = ColoursOf(PopObjectNumber(), SLOT_COLOURS);
  if (c.bytes == nullptr) return DiscardIntegerArguments(2);
  const std::int32_t n = PopNumber();
  const std::uint32_t value = PopInteger();
  if (n < 1 || n > c.count) {
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return;
  }
  c.bytes[n - 1] = static_cast<std::uint8_t>(value);
}

void HandleSetColours() {
  const Colours c = ColoursOf(PopObjectNumber(), SLOT_COLOURS);
  if (c.bytes == nullptr) return DiscardIntegerArguments(3);
  const std::int32_t j = PopNumber();
  const std::int32_t i = PopNumber();
  const std::uint32_t value = PopInteger();
  const int a = RangeIndex(i, c.count);
  const int b = RangeIndex(j, c.count);
  if (a < 0 || b < 0) return;
  std::fill(c.bytes + std::min(a, b), c.bytes + std::max(a, b) + 1, static_cast<std::uint8_t>(value));
}

void HandleRotateColours() {
  const Colours c = ColoursOf(PopObjectNumber(), SLOT_COLOURS);
  if (c.bytes == nullptr) return DiscardIntegerArguments(3);
  const std::int32_t last = PopNumber();
  const std::int32_t first = PopNumber();
  const std::int32_t count = PopNumber();
  const int a = RangeIndex(first, c.count);
  const int b = RangeIndex(last, c.count);
  if (a < 0 || b < 0) return;
  RotateEntries(c.bytes, a, b, count, 1);
}

void HandleRestoreColours() {
  const std::uint16_t n = PopObjectNumber();
  const std::int32_t j = PopNumber();
  const std::int32_t i = PopNumber();
  const Colours current = ColoursOf(n, SLOT_COLOURS);
  const Colours initial = ColoursOf(n, SLOT_INITIAL_COLOURS);
  if (current.bytes == nullptr || initial.bytes == nullptr) return;
  const int a = RangeIndex(i, current.count);
  const int b = RangeIndex(j, current.count);
  if (a < 0 || b < 0) return;
  // An initial list shorter than the current one gives only what it holds.
  for (int k = std::min(a, b); k <= std::max(a, b) && k < initial.count; ++k) current.bytes[k] = initial.bytes[k];
}

void HandleAnimatedColour() {
  const std::int32_t n = PopNumber();
  const std::int32_t frame = PopNumber();
  const std::uint16_t object = PopObjectNumber();
  std::uint8_t* r = object == 0xFFFF ? nullptr : ObjectRecordOfKind(object, SLOT_ANIMATED_COLOURS, ANIMATED_ROWS);
  std::uint8_t* colour = nullptr;
  if (r != nullptr) {
    const std::int64_t width = ReadU16LE(r + ANIMATED_WIDTH);
    const std::int64_t frames = ReadU16LE(r + ANIMATED_FRAMES);
    if (n >= 1 && n <= width && frame >= 1 && frame <= frames) {
      const std::int64_t at = ANIMATED_ROWS + (frame - 1) * width + (n - 1);
      if (at < ReadU16LE(r + 2)) colour = r + at;
    }
  }
  PushFieldReference(REF_WRITABLE_UCHAR, colour);
}
