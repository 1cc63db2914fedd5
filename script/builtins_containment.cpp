// Containment tests: whether the centre of one object lies inside the box of
// another, the box taken in its own (possibly turned) frame through every
// parent of its object.
#include "engine/object_geometry.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/value_stack.h"

namespace {

// Is the centre of `a` (half its size, carried to world co-ordinates) inside
// the box of `b`?
bool BoxInObjectBox(const std::uint8_t* b, const std::uint8_t* a) {
  std::int32_t centre[3];
  for (int i = 0; i < 3; ++i) centre[i] = ReadI32LE(a + OBJECT_SIZE + 4 * i) / 2;
  GetObjectWorldPosition(centre, ObjectNumberOf(a), 0, nullptr);
  return PointInObjectBox(centre, b);
}

}  // namespace

void HandleInsideTest() {
  const std::uint8_t* b = PopObjectHead();
  const std::uint8_t* a = PopObjectHead();
  PushEntry(SCRIPT_TYPE_INTEGER, a != nullptr && b != nullptr && BoxInObjectBox(b, a) ? 1 : 0);
}

void HandleInside() {
  const std::uint8_t* box = PopObjectHead();
  std::uint16_t found = 0;
  if (box != nullptr) {
    int steps = 0;
    for (const std::uint8_t* o = ObjectHead(0); o != nullptr && steps < OBJECT_WALK_LIMIT;
         o = NextSiblingOf(o), ++steps) {
      if (o != box && BoxInObjectBox(box, o)) {
        found = ObjectNumberOf(o);
        break;
      }
    }
  }
  PushObjectNumber(found);
}
