// The 3-D pipeline's shared state and its bounded readers of world data.
#include "render/render_state.h"

#include <algorithm>

#include "engine/object_geometry.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/segment_clip.h"
#include "world/insert_world_bytes.h"
#include "world/object_index.h"

ViewPoint PointBuffer[POINT_BUFFER_SIZE];
ViewPoint SecondPointBuffer[POINT_BUFFER_SIZE];
std::uint8_t PointOutcodes[POINT_BUFFER_SIZE];
std::int32_t ObjectSpacePoints[POINT_BUFFER_SIZE][3];
std::uint16_t PointCursor = 0;
std::uint16_t PointLimit = 0;
std::int16_t ScaledOrigin[3];
std::int16_t EdgeMatrix[MATRIX_ELEMENTS];

// 16384 is 1.0 here, so the matrix starts as the identity; RenderView overwrites it before its
// tree walk.
std::int16_t ViewMatrix[MATRIX_ELEMENTS] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
std::int32_t AccumulatedPosition[3];
std::uint16_t ScaleShift = 0;
RotationLevel RotationStack[ROTATION_STACK_LIMIT];
std::uint16_t RotationDepth = 0;
BendLevel BendStack[ROTATION_STACK_LIMIT];
std::uint16_t BendDepth = 0;

std::uint16_t CurrentObject = 0;
std::uint8_t* CurrentObjectRecord = nullptr;
const std::uint8_t* CurrentBendRecord = nullptr;
const std::uint8_t* CurrentAnimationRecord = nullptr;
ShapeView CurrentShape;
ShapeView DefaultShape;
std::uint8_t BoxFlag = 0;
std::uint8_t GroupFlag = 0;
std::uint32_t TriangleCount = 0;

std::uint16_t RecordLength(const std::uint8_t* record) {
  return record == nullptr ? 0 : ReadU16LE(record + 2);
}

// The index entry is the 32-bit address of slot 0 and k steps in words, so slot 3 lies 12 bytes
// further on. The number, the kind and a zero entry are all tested before that address is formed.
std::uint32_t* ObjectSlotWord(int n, int k) {
  if (n < 0 || n >= OBJECT_NUMBER_LIMIT || k < 0) return nullptr;
  if (ObjectIndex.slots[n] == 0 || ObjectIndex.highestKind[n] < k) return nullptr;
  return static_cast<std::uint32_t*>(PointerFrom32(ObjectIndex.slots[n])) + k;
}

// Checks the record's own length word once, so a caller that asked for 14 bytes may read the word
// at offset 12 without another test.
const std::uint8_t* ObjectSlot(int n, int k, std::size_t minimum) {
  const std::uint32_t* word = ObjectSlotWord(n, k);
  if (word == nullptr || *word == 0) return nullptr;
  const auto* record = static_cast<const std::uint8_t*>(PointerFrom32(*word));
  if (RecordLength(record) < minimum) return nullptr;
  return record;
}

bool ObjectRecordInWorld(const std::uint8_t* record) {
  if (record == nullptr) return false;
  const std::uint8_t* bank = *WorldBankFields.buffer;
  if (bank == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(record);
  const auto start = reinterpret_cast<std::uintptr_t>(bank);
  const std::uintptr_t used = *WorldBankFields.used;
  // The size is tested before it is subtracted, since an unsigned difference would wrap to a huge
  // limit. With 100 bytes used and a 68-byte record, offsets 0 to 32 pass.
  return at >= start && used >= OBJECT_RECORD_SIZE && at - start <= used - OBJECT_RECORD_SIZE;
}

// The offset counts from the record that holds it and may be negative. The sum is made on integers
// and tested against the bank before it is returned, so a stray link ends a chain instead of being
// followed.
std::uint8_t* LinkedObject(std::uint8_t* record, std::int32_t offset) {
  if (offset == 0) return nullptr;
  auto* next = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(record) +
                                               static_cast<std::intptr_t>(offset));
  return ObjectRecordInWorld(next) ? next : nullptr;
}

// p[0] is the carried origin and p[k] the end of the edge along axis k - 1. Each bit of m adds one
// edge, so m = 5 gives p[0] plus the edges of axes 0 and 2. The corner sums are 64-bit, so they
// can't wrap as the 32-bit co-ordinates do.
void WorldBoxExtents(const std::int32_t origin[3], const std::int32_t size[3], std::uint16_t frame,
                     std::uint8_t locks, std::int64_t lo[3], std::int64_t hi[3]) {
  std::int32_t p[4][3];
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) {
      p[k][i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin[i]) +
                                          (k == i + 1 ? static_cast<std::uint32_t>(size[i]) : 0u));
    }
    GetObjectWorldPosition(p[k], frame, locks, nullptr);
  }
  for (int i = 0; i < 3; ++i) lo[i] = hi[i] = p[0][i];
  for (int m = 1; m < 8; ++m) {
    for (int i = 0; i < 3; ++i) {
      std::int64_t v = p[0][i];
      for (int axis = 0; axis < 3; ++axis) {
        if ((m & (1 << axis)) != 0) v += std::int64_t{p[axis + 1][i]} - p[0][i];
      }
      lo[i] = std::min(lo[i], v);
      hi[i] = std::max(hi[i], v);
    }
  }
}

void ObjectSortBox(const std::uint8_t* object, std::int32_t origin[3], std::int32_t size[3]) {
  const std::uint8_t* sorting = ObjectSlot(ReadU16LE(object + OBJECT_NUMBER), SLOT_SORTING_BOX, 28);
  for (int i = 0; i < 3; ++i) {
    origin[i] = sorting != nullptr ? ReadI32LE(sorting + 4 + 4 * i) : 0;
    size[i] = sorting != nullptr ? ReadI32LE(sorting + 16 + 4 * i) : ReadI32LE(object + OBJECT_SIZE + 4 * i);
  }
}

void TurnedBoxExtents(std::uint8_t* object, std::int64_t lo[3], std::int64_t hi[3]) {
  std::int32_t origin[3];
  std::int32_t size[3];
  ObjectSortBox(object, origin, size);
  const std::uint32_t parent = ReadU32LE(object + OBJECT_PARENT);
  // The parent link is cleared in the live record for the one call below and put back after it, so
  // the object must be writable and nothing may leave between the two writes.
  WriteU32LE(object + OBJECT_PARENT, 0);
  WorldBoxExtents(origin, size, ReadU16LE(object + OBJECT_NUMBER), 0, lo, hi);
  WriteU32LE(object + OBJECT_PARENT, parent);
}

std::uint8_t* ObjectRecordByNumber(int n) {
  auto* record = const_cast<std::uint8_t*>(ObjectSlot(n, 0, OBJECT_RECORD_SIZE));
  return ObjectRecordInWorld(record) ? record : nullptr;
}

const std::uint8_t* TurningRotation(int n) {
  const std::uint8_t* r = ObjectSlot(n, SLOT_ROTATION, 30);
  if (r == nullptr) return nullptr;
  // Three zero angles count as no rotation, which saves PushRotation a stack level.
  if (ReadU16LE(r + 4) == 0 && ReadU16LE(r + 6) == 0 && ReadU16LE(r + 8) == 0) return nullptr;
  return r;
}

const std::uint8_t* FindShapeRecord(const ShapeView& shape, std::uint16_t kind,
                                    std::uint16_t* length) {
  if (shape.run == nullptr) return nullptr;
  std::uint32_t at = 0;
  // Two bytes suffice for the end mark, which has no length word. A length under 4 would not carry
  // the loop past the record's own head, and 0 would repeat it for ever, so it ends the search.
  while (at + 2 <= shape.runLength) {
    const std::uint16_t k = ReadU16LE(shape.run + at);
    if (k == 0xFFFF || at + 4 > shape.runLength) return nullptr;
    const std::uint16_t len = ReadU16LE(shape.run + at + 2);
    if (len < 4 || at + len > shape.runLength) return nullptr;
    if (k == kind) {
      if (length != nullptr) *length = len;
      return shape.run + at;
    }
    at += len;
  }
  return nullptr;
}

void ProjectPoint(std::int32_t x, std::int32_t y, std::int32_t w, std::int16_t* sx,
                  std::int16_t* sy) {
  const ViewProjection view{CameraRecord.xwinsize, CameraRecord.ywinsize, CameraRecord.xwincent,
                            CameraRecord.ywincent};
  ProjectViewPoint({x, y, w}, view, sx, sy);
}
