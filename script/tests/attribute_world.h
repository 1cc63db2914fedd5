// A world for the attribute built-ins' tests: object 1 carries a record of
// every kind those built-ins read, each with recognisable values; object 2 is
// bare. Set-up copies initial values over current ones, so the initial halves
// hold the values the tests expect to find in both.
#pragma once

#include <string>

#include "script/tests/object_builtin_world.h"

namespace attribute_world {

inline Bytes Body(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

// A record of `length` bytes whose body bytes count up from `first`.
inline Bytes CountingRecord(std::uint16_t kind, std::size_t length, std::uint8_t first = 1) {
  Bytes body(length - 4);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(first + i);
  return Record(kind, body);
}

// A list record: u16 count, then the entries' bytes counting up.
inline Bytes ListRecord(std::uint16_t kind, int count, std::size_t entrySize, std::uint8_t first = 1) {
  Bytes body(2 + count * entrySize);
  WriteU16LE(body.data(), static_cast<std::uint16_t>(count));
  for (std::size_t i = 2; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(first + i);
  return Record(kind, body);
}

inline Bytes ColourRecord(std::uint16_t kind, std::initializer_list<std::uint8_t> colours) {
  return Record(kind, Bytes(colours));
}

// Objects 1 (with records) and 2 (without) at the top level.
inline std::vector<TestObject> AttributeObjects() {
  TestObject one = Solid(1, {0, 0, 0}, {100, 100, 100});
  one.records = {
      ColourRecord(SLOT_COLOURS, {10, 11, 12, 13, 14}),
      ColourRecord(SLOT_INITIAL_COLOURS, {10, 11, 12, 13, 14}),
      RotationRecordBytes(),
      ListRecord(SLOT_ANIMATION, 2, 14, 0x20),
      // Animated colours: 4 colours a frame, 2 frames.
      Record(SLOT_ANIMATED_COLOURS, Body({4, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8})),
      // Fire list: entry 1 from shape point 9 towards 10.
      Record(SLOT_FIRE_LIST, Body({1, 0, 9, 0, 10, 0})),
      Record(SLOT_TEXT, Body({'H', 'e', 'l', 'l', 'o', 0})),
      CountingRecord(SLOT_LIGHT, 68),
      CountingRecord(SLOT_INITIAL_SIZE, 16),
      ListRecord(SLOT_BENDS, 2, 18, 0x30),
      CountingRecord(SLOT_LABEL, 20),
      BoxRecordBytes({{{40, 50, 60}, {1, 2, 3}}}),
      CountingRecord(SLOT_INITIAL_POSITION, 16),
      MotionRecordBytes(),
      ListRecord(SLOT_TEXTURE, 2, 26, 0x40),
      CountingRecord(SLOT_SORTING_BOX, 28),
      // Texture images 5, 7 and -3.
      Record(SLOT_TEXTURE_MAP, Body({3, 0, 5, 0, 7, 0, 0xFD, 0xFF})),
      // Sounds 4 and 9.
      Record(SLOT_SOUNDS, Body({2, 0, 4, 0, 9, 0})),
  };
  TestObject root = WorldRoot({});
  for (int i = 0; i < 3; ++i) root.size[i] = 1000000;
  return {root, one, Solid(2, {500, 0, 0}, {10, 10, 10})};
}

}  // namespace attribute_world

class AttributeBuiltins : public ObjectBuiltins {
 protected:
  void SetUp() override {
    ObjectBuiltins::SetUp();
    Build(attribute_world::AttributeObjects());
  }
};
