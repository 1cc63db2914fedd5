// Stand-ins for the object geometry services until they are built with the
// engine: the world position of a point, and a binning that appends the
// second tree's groups to the first tree's top level.
#include "engine/object_geometry.h"

#include "little_endian.h"
#include "platform/address_space.h"
#include "render/render_state.h"

void GetObjectWorldPosition(std::int32_t p[3], std::uint16_t n, std::uint8_t locks, std::uint16_t angles[3]) {
  std::uint16_t sums[3] = {0, 0, 0};
  const std::uint8_t* o = ObjectRecordByNumber(n);
  if (o == nullptr) {
    p[0] = p[1] = p[2] = 0;
    if (angles != nullptr) angles[0] = angles[1] = angles[2] = 0;
    return;
  }
  std::uint8_t l = locks;
  for (int guard = 0; o != nullptr && guard < 4096; ++guard) {
    if (const std::uint8_t* r = TurningRotation(ReadU16LE(o + OBJ_NUMBER))) {
      for (int i = 0; i < 3; ++i) p[i] = SubWrapped(p[i], ReadI32LE(r + 18 + 4 * i));
      const std::uint16_t a = (l & 4) != 0 ? 0 : ReadU16LE(r + 4);
      const std::uint16_t b = (l & 2) != 0 ? 0 : ReadU16LE(r + 6);
      const std::uint16_t c = (l & 1) != 0 ? 0 : ReadU16LE(r + 8);
      if ((locks & 4) == 0) sums[0] = static_cast<std::uint16_t>(sums[0] - a);
      if ((locks & 2) == 0) sums[1] = static_cast<std::uint16_t>(sums[1] - b);
      if ((locks & 1) == 0) sums[2] = static_cast<std::uint16_t>(sums[2] - c);
      std::int16_t m[MATRIX_ELEMENTS];
      TransformPoint(p, m, RotationMatrixB(a, b, c, m));
      for (int i = 0; i < 3; ++i) p[i] = AddWrapped(p[i], ReadI32LE(r + 18 + 4 * i));
      l = 0;
    }
    for (int i = 0; i < 3; ++i) p[i] = AddWrapped(p[i], ReadI32LE(o + OBJ_POSITION + 4 * i));
    const auto* up = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(o + OBJ_PARENT)));
    o = ObjectRecordInWorld(up) ? up : nullptr;
  }
  if (angles != nullptr) {
    angles[0] = sums[0];
    angles[1] = sums[1];
    angles[2] = sums[2];
  }
}

void BinObjectsByBounds(std::uint8_t* tree, std::uint8_t* items) {
  if (tree == nullptr || items == nullptr) return;
  std::uint8_t* last = tree;
  for (int guard = 0; guard < 100000; ++guard) {
    auto* next = static_cast<std::uint8_t*>(PointerFrom32(ReadU32LE(last + 10)));
    if (next == nullptr) break;
    last = next;
  }
  WriteU32LE(last + 10, Address32(items));
  WriteU32LE(items + 14, Address32(last));
}
