// Stand-in for the object geometry until it is built: an object's position is
// added along its parent chain, without rotations.
#include "engine/object_geometry.h"

#include "include/little_endian.h"
#include "platform/address_space.h"
#include "world/object_index.h"

void GetObjectWorldPosition(std::int32_t p[3], std::uint16_t n, std::uint8_t, std::uint16_t angles[3]) {
  if (angles != nullptr) angles[0] = angles[1] = angles[2] = 0;
  const std::uint8_t* record = ObjectRecordOf(n);
  for (int depth = 0; record != nullptr && depth < 64; ++depth) {
    for (int axis = 0; axis < 3; ++axis) p[axis] += ReadI32LE(record + 38 + 4 * axis);
    const std::uint32_t parent = ReadU32LE(record + 16);
    record = parent != 0 ? static_cast<const std::uint8_t*>(PointerFrom32(parent)) : nullptr;
  }
}
