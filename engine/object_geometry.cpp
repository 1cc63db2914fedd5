/*
 * Works out where objects and their points lie in the world, and walks the display list to pick
 * objects and to sort groups by their boxes. Shape points are found in object space, with
 * animation and bends applied, and GetObjectWorldPosition then carries a point up the chain of
 * parents; FireObject joins the two to launch one object from another. Picking and binning follow
 * 32-bit links between display-list groups, resolved through the bounds of the buffer. Step limits
 * end chains and lists that loop back on themselves.
 */
#include "engine/object_geometry.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/viewer_mode.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/base/fixed_math.h"
#include "engine/frame_phases.h"
#include "engine/object_motion.h"
#include "include/driver_records.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "world/insert_world_bytes.h"
#include "world/object_index.h"
#include "world/shape_store.h"
#include "engine/display_list_buffers.h"

namespace {

std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// Sums and differences go through unsigned arithmetic because signed overflow is undefined:
// 2147483647 plus 1 comes out as -2147483648.
std::int32_t Add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

// A rotation record whose three words at bytes 4, 6 and 8 are all zero counts as none, so callers
// skip the matrix work for it.
const std::uint8_t* TurningRotationOf(int n) {
  const std::uint8_t* r = ObjectRecordOfKind(n, SLOT_ROTATION, ROTATION_RECORD_SIZE);
  if (r == nullptr) return nullptr;
  if (ReadU16LE(r + 4) == 0 && ReadU16LE(r + 6) == 0 && ReadU16LE(r + 8) == 0) return nullptr;
  return r;
}

// The smaller of the count the record claims and the whole entries its length holds: with 40 bytes
// after the header and 16-byte entries, a claim of 5 gives 2. A null or short record gives 0, so
// callers can test an index against the result without a null test.
int ListRecordCount(const std::uint8_t* record, std::size_t entrySize) {
  if (record == nullptr) return 0;
  const std::size_t length = ReadU16LE(record + 2);
  if (length < LIST_RECORD_ENTRIES) return 0;
  const std::size_t held = (length - LIST_RECORD_ENTRIES) / entrySize;
  const std::size_t claimed = ReadU16LE(record + 4);
  return static_cast<int>(claimed < held ? claimed : held);
}

// ---- Positions -----------------------------------------------------------------

void GetObjectWorldPosition(std::int32_t p[3], std::uint16_t n, std::uint8_t locks,
                            std::uint16_t angles[3]) {
  // p comes in as a point in the space of object n and goes out in world space, so the caller must
  // set it first. A missing object gives zeros.
  std::uint16_t sums[3] = {0, 0, 0};
  const std::uint8_t* o = ObjectHead(n);
  if (o == nullptr) {
    p[0] = p[1] = p[2] = 0;
    if (angles != nullptr) angles[0] = angles[1] = angles[2] = 0;
    return;
  }
  // l holds the locks for turning and is used up by the first object in the chain that turns;
  // locks itself goes on keeping its axes out of the angle sums for the whole chain.
  std::uint8_t l = locks;
  for (int step = 0; o != nullptr && step < OBJECT_CHAIN_LIMIT; ++step) {
    if (const std::uint8_t* r = TurningRotationOf(ObjectNumberOf(o))) {
      std::int32_t centre[3];
      for (int i = 0; i < 3; ++i) {
        centre[i] = ReadI32LE(r + ROTATION_CENTRE + 4 * i);
        p[i] = Sub(p[i], centre[i]);
      }
      std::uint16_t a[3];
      for (int i = 0; i < 3; ++i) {
        // Bits 4, 2 and 1 lock axes 0, 1 and 2; a locked axis turns by 0.
        const std::uint8_t bit = static_cast<std::uint8_t>(4 >> i);
        a[i] = (l & bit) != 0 ? 0 : ReadU16LE(r + ROTATION_ANGLES + 2 * i);
        // Angles are summed with their sign reversed, modulo 65536: 100 on the object and 50 on
        // its parent give 65386.
        if ((locks & bit) == 0) sums[i] = static_cast<std::uint16_t>(sums[i] - a[i]);
      }
      std::int16_t m[MATRIX_ELEMENTS];
      const std::uint16_t code = RotationMatrixB(a[0], a[1], a[2], m);
      TransformPoint(p, m, code);
      for (int i = 0; i < 3; ++i) p[i] = Add(p[i], centre[i]);
      l = 0;
    }
    // The position is in the parent's space, so it is added after the object's own turn and before
    // the parent's.
    for (int i = 0; i < 3; ++i) p[i] = Add(p[i], ReadI32LE(o + OBJECT_POSITION + 4 * i));
    o = ParentOf(o);
  }
  if (angles != nullptr) {
    for (int i = 0; i < 3; ++i) angles[i] = sums[i];
  }
}

// ---- Shape points ----------------------------------------------------------------

namespace {

constexpr int BEND_STACK_LIMIT = 16;
// Interpolated points name other points; a chain that loops ends here.
constexpr int POINT_NESTING_LIMIT = 8;
constexpr std::uint16_t POINT_ANIMATED_BIT = 0x8000;

struct Bend {
  std::int16_t pivot[3];
  std::uint16_t code;
  std::int16_t matrix[MATRIX_ELEMENTS];
};

// The shape run of the object's shape number (0xFFFF the default shape).
const std::uint8_t* ShapeRunOf(const std::uint8_t* o) {
  // Shape numbers are stored one place up, so that -1 (0xFFFF) reads run 0 and shape 5 reads run
  // 6.
  const std::int16_t shape = ReadI16LE(o + OBJECT_SHAPE);
  if (shape < -1 || shape >= SHAPE_LIMIT) return nullptr;
  return static_cast<const std::uint8_t*>(PointerFrom32(ShapeIndex.runs[shape + 1]));
}

// Point `index` of the shape's point list: its descriptor and data sets, and
// the frame count; null when the list or the point is missing or cut short.
const std::uint8_t* FindShapePoint(const std::uint8_t* o, int index, int* frames) {
  const std::uint8_t* list = ShapeRunOf(o);
  if (!InBank(list, 8, ShapeBankFields) || ReadU16LE(list) != SHAPE_RECORD_POINTS) return nullptr;
  const std::size_t length = ReadU16LE(list + 2);
  if (length < 8 || !InBank(list, length, ShapeBankFields)) return nullptr;
  if (index >= ReadU16LE(list + 4)) return nullptr;
  const int frameCount = ReadU16LE(list + 6);
  std::size_t at = 8;
  for (int i = 0;; ++i) {
    if (at + 2 > length) return nullptr;
    const bool animated = (ReadU16LE(list + at) & POINT_ANIMATED_BIT) != 0;
    // Points differ in size, so the list has to be walked from the start: a plain one takes 8
    // bytes and an animated one with 4 frames takes 26.
    const std::size_t size = 2 + 6 * static_cast<std::size_t>(animated ? frameCount : 1);
    if (at + size > length) return nullptr;
    if (i == index) {
      *frames = animated ? frameCount : 1;
      return list + at;
    }
    at += size;
  }
}

// The 6-byte data set of the point for the object's animation state.
const std::uint8_t* PointData(int n, const std::uint8_t* point, int frames, bool limited) {
  const std::uint16_t descriptor = ReadU16LE(point);
  int f = 0;
  if ((descriptor & POINT_ANIMATED_BIT) != 0 && frames > 0) {
    const int entry = (descriptor >> 3) & 7;
    const std::uint8_t* animation = ObjectRecordOfKind(n, SLOT_ANIMATION, 0);
    if (entry < ListRecordCount(animation, ANIMATION_ENTRY_SIZE)) {
      const std::uint8_t* e = animation + LIST_RECORD_ENTRIES + ANIMATION_ENTRY_SIZE * entry;
      // The high byte is a frame number counted from 1: 0x0300 gives f = 2, whose data begins at
      // byte 2 + 6 * 2 = 14 of the point.
      f = (ReadI16LE(e + 2) >> 8) - 1;
      if (limited) {
        const int first = e[0];
        const int last = e[1];
        if (f < 0) f = 0;
        if (f >= last) f = last - 1;
        // The lower limit is applied last and so wins over the upper one. With first 2 and last 4,
        // f stays within 1 to 3.
        if (f < first - 1) f = first - 1;
      }
    }
    // Never a set beyond the point's own.
    if (f >= frames) f = frames - 1;
    if (f < 0) f = 0;
  }
  return point + 2 + 6 * f;
}

// Bit 2 of the corner number selects the far side in x, bit 1 in y and bit 0 in z: corner 5 is
// size x, 0, size z.
void Corner(const std::uint8_t* o, int k, std::int32_t out[3]) {
  out[0] = (k & 4) != 0 ? ReadI32LE(o + OBJECT_SIZE) : 0;
  out[1] = (k & 2) != 0 ? ReadI32LE(o + OBJECT_SIZE + 4) : 0;
  out[2] = (k & 1) != 0 ? ReadI32LE(o + OBJECT_SIZE + 8) : 0;
}

void ShapePoint(std::uint16_t n, std::uint16_t k, std::int32_t out[3], bool plain, int depth);

// The object-space point before bends; its kind goes to *kind (-1 none).
void UnbentPoint(std::uint16_t n, const std::uint8_t* o, int k, std::int32_t out[3], bool plain,
                 int depth, int* kind) {
  *kind = -1;
  int frames = 0;
  const std::uint8_t* point = FindShapePoint(o, k - 8, &frames);
  if (point == nullptr) return;
  const std::uint8_t* d = PointData(n, point, frames, !plain);
  *kind = ReadU16LE(point) & 7;
  switch (*kind) {
    case 0:
      for (int i = 0; i < 3; ++i) out[i] = ReadI16LE(d + 2 * i);
      break;
    case 1: {
      std::int32_t size[3];
      for (int i = 0; i < 3; ++i) size[i] = ReadI32LE(o + OBJECT_SIZE + 4 * i);
      // Co-ordinates are fractions of the object's size in units of 1/16384: 8192 with size 1000
      // gives 8192 * 1000 >> 14 = 500.
      int shift = 14;
      // Halve big sizes so that the products stay in 32 bits.
      while (!plain && shift > 0 && (size[0] | size[1] | size[2]) >= 32768) {
        for (auto& s : size) s >>= 1;
        --shift;
      }
      for (int i = 0; i < 3; ++i) {
        out[i] = Wrap((std::int64_t{ReadI16LE(d + 2 * i)} * size[i]) >> shift);
      }
      break;
    }
    case 2: {
      const std::uint16_t a = ReadU16LE(d);
      const std::uint16_t b = ReadU16LE(d + 2);
      const int shift = d[4] > 62 ? 62 : d[4];
      const int weight = d[5];
      if ((a & 0x8000) != 0 || (b & 0x8000) != 0 || depth >= POINT_NESTING_LIMIT) break;
      std::int32_t pa[3] = {0, 0, 0};
      std::int32_t pb[3] = {0, 0, 0};
      // The end points come back with their own bends applied unless plain is set, which is why
      // ShapePoint does not bend a point of this kind again.
      ShapePoint(n, a, pa, plain, depth + 1);
      ShapePoint(n, b, pb, plain, depth + 1);
      for (int i = 0; i < 3; ++i) {
        std::int64_t delta = std::int64_t{pb[i]} - pa[i];
        // Weight 0 stands for a factor of 1. From 100 to 200 with weight 3 and shift 2 the result
        // is 100 + (300 >> 2) = 175.
        if (weight != 0) delta *= weight;
        out[i] = Wrap(pa[i] + (delta >> shift));
      }
      break;
    }
    case 3:
      for (int i = 0; i < 3; ++i) out[i] = ReadU16LE(d + 2 * i);
      break;
    default:
      break;
  }
}

void ShapePoint(std::uint16_t n, std::uint16_t k, std::int32_t out[3], bool plain, int depth) {
  out[0] = out[1] = out[2] = 0;
  const std::uint8_t* o = ObjectHead(n);
  if (o == nullptr) return;
  if (k < 8) {
    Corner(o, k, out);
    return;
  }
  Bend bends[BEND_STACK_LIMIT];
  int bendCount = 0;
  if (!plain) {
    const std::uint8_t* record = ObjectRecordOfKind(n, SLOT_BENDS, 0);
    const int count = ListRecordCount(record, BEND_ENTRY_SIZE);
    for (int e = 0; e < count && bendCount < BEND_STACK_LIMIT; ++e) {
      const std::uint8_t* b = record + LIST_RECORD_ENTRIES + BEND_ENTRY_SIZE * e;
      if (ReadU16LE(b + 12) > k || k > ReadU16LE(b + 14)) continue;
      Bend& bend = bends[bendCount++];
      std::int32_t pivot[3];
      // The pivot is fetched plain, so finding it does not look at bends again and a bend cannot
      // depend on itself.
      ShapePoint(n, ReadU16LE(b + 16), pivot, true, depth + 1);
      for (int i = 0; i < 3; ++i) bend.pivot[i] = static_cast<std::int16_t>(pivot[i]);
      bend.code = RotationMatrixB(ReadU16LE(b), ReadU16LE(b + 2), ReadU16LE(b + 4), bend.matrix);
    }
  }
  int kind = -1;
  UnbentPoint(n, o, k, out, plain, depth, &kind);
  if (bendCount == 0 || (kind != 0 && kind != 1 && kind != 3)) return;
  // Bends work on 16-bit co-ordinates, as the renderer's do.
  std::int16_t v[4] = {static_cast<std::int16_t>(out[0]), static_cast<std::int16_t>(out[1]), 0,
                       static_cast<std::int16_t>(out[2])};
  // Of the bends collected for the point, the last in the list is applied first.
  for (int e = bendCount - 1; e >= 0; --e) {
    const Bend& bend = bends[e];
    v[0] = static_cast<std::int16_t>(v[0] - bend.pivot[0]);
    v[1] = static_cast<std::int16_t>(v[1] - bend.pivot[1]);
    v[3] = static_cast<std::int16_t>(v[3] - bend.pivot[2]);
    RotateVector(v, bend.matrix, bend.code);
    v[0] = static_cast<std::int16_t>(v[0] + bend.pivot[0]);
    v[1] = static_cast<std::int16_t>(v[1] + bend.pivot[1]);
    v[3] = static_cast<std::int16_t>(v[3] + bend.pivot[2]);
  }
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[3];
}

}  // namespace

void GetShapePoint(std::uint16_t n, std::uint16_t k, std::int32_t point[3]) {
  ShapePoint(n, k, point, false, 0);
}

// Plain leaves out the bends, the animation entry's frame limits and the halving of big sizes.
void GetShapePointPlain(std::uint16_t n, std::uint16_t k, std::int32_t point[3]) {
  ShapePoint(n, k, point, true, 0);
}

// ---- Firing -------------------------------------------------------------------

void FireObject(std::uint16_t a, std::uint16_t i, std::uint16_t b) {
  // Launches object b from entry i of the fire list of a. The tests come before the first write,
  // so a missing list, entry, object or motion record leaves b as it was.
  const std::uint8_t* fire = ObjectRecordOfKind(a, SLOT_FIRE_LIST, 0);
  std::uint8_t* bo = ObjectHead(b);
  std::uint8_t* bm = MotionRecordOf(b);
  if (i >= ListRecordCount(fire, FIRE_ENTRY_SIZE) || bo == nullptr || bm == nullptr) return;
  const std::uint8_t* entry = fire + LIST_RECORD_ENTRIES + FIRE_ENTRY_SIZE * i;

  std::int32_t p0[3];
  std::int32_t p1[3];
  // The entry names two points of the firing object; the step from the first to the second, in
  // world space, is the launch velocity.
  GetShapePoint(a, ReadU16LE(entry), p0);
  GetObjectWorldPosition(p0, a, 0, nullptr);
  GetShapePoint(a, ReadU16LE(entry + 2), p1);
  GetObjectWorldPosition(p1, a, 0, nullptr);

  std::int32_t v[3];
  for (int k = 0; k < 3; ++k) v[k] = Sub(p1[k], p0[k]);
  const std::uint8_t* o = ObjectHead(a);
  for (int step = 0; o != nullptr && step < OBJECT_CHAIN_LIMIT; ++step) {
    if (const std::uint8_t* m = MotionRecordOf(ObjectNumberOf(o))) {
      // The velocities of the firing object and of its parents are added, so a shot from a moving
      // carrier keeps the carrier's motion.
      for (int k = 0; k < 3; ++k) v[k] = Add(v[k], ReadI32LE(m + MOTION_VELOCITY + 4 * k));
    }
    o = ParentOf(o);
  }

  WriteU32LE(bo + OBJECT_FLAGS, ReadU32LE(bo + OBJECT_FLAGS) &
                                    ~(OBJECT_FLAG_STOPPED | OBJECT_FLAG_DEAD | OBJECT_FLAG_INVISIBLE));
  std::uint32_t speedSquared = 0;
  for (int k = 0; k < 3; ++k) {
    WriteU32LE(bm + MOTION_VELOCITY + 4 * k, static_cast<std::uint32_t>(v[k]));
    // Unsigned products wrap where signed ones would be undefined. For 3, 4, 0 the sum is 25 and
    // the third drive word becomes 5.
    speedSquared += static_cast<std::uint32_t>(v[k]) * static_cast<std::uint32_t>(v[k]);
  }
  WriteU32LE(bm + MOTION_DRIVE, 0);
  WriteU32LE(bm + MOTION_DRIVE + 4, 0);
  WriteU32LE(bm + MOTION_DRIVE + 8,
             static_cast<std::uint32_t>(IntegerSqrt(static_cast<std::int32_t>(speedSquared))));
  WriteU16LE(bm + MOTION_GRAVITY, ReadU16LE(bm + MOTION_INITIAL_GRAVITY));
  WriteU16LE(bm + MOTION_GROUND_VELOCITY, 0);

  std::int32_t place[3];
  for (int k = 0; k < 3; ++k) {
    // The object starts three steps of v beyond the first point: p0 100 and v 20 give 160, and
    // with size 10 and no rotation record its position becomes 155.
    place[k] = static_cast<std::int32_t>(3u * static_cast<std::uint32_t>(v[k]) + static_cast<std::uint32_t>(p0[k]));
  }
  // The rotation belongs to the object that b's motion record names, which is turned to face along
  // v. That rotation's centre, rather than the middle of b's box, is then put at the starting
  // place.
  std::uint8_t* r = ObjectRecordOfKind(ReadU16LE(bm + MOTION_COUPLED), SLOT_ROTATION, ROTATION_RECORD_SIZE);
  if (r != nullptr) {
    std::uint16_t elevation = 0;
    const std::uint16_t heading = VectorAngles(v[0], v[1], v[2], &elevation);
    WriteU16LE(r + ROTATION_ANGLES + 4, ReadU16LE(r + ROTATION_INITIAL_Z));
    WriteU16LE(r + ROTATION_ANGLES + 2, heading);
    WriteU16LE(r + ROTATION_ANGLES, elevation);
    for (int k = 0; k < 3; ++k) place[k] = Sub(place[k], ReadI32LE(r + ROTATION_CENTRE + 4 * k));
  } else {
    for (int k = 0; k < 3; ++k) place[k] = Sub(place[k], ReadI32LE(bo + OBJECT_SIZE + 4 * k) / 2);
  }
  for (int k = 0; k < 3; ++k) WriteU32LE(bo + OBJECT_POSITION + 4 * k, static_cast<std::uint32_t>(place[k]));
}

// ---- Picking --------------------------------------------------------------------

namespace {
constexpr int PICK_DEPTH_LIMIT = 256;

// State of one pick. Later hits overwrite object and facet, so the last one in the order of the
// walk remains.
struct PickWalk {
  DisplayListBounds bounds;
  int pointSize;
  std::int32_t px, py;
  std::uint16_t leaveOut;
  // Set by a hit on a keep-spans entry: the next entry that would be tested is passed over.
  bool skip;
  std::uint16_t object;
  std::uint16_t facet;
  std::size_t groupsLeft;  // a list that loops ends when every group could have been seen
};

struct Pt {
  std::int32_t x, y;
};

// The even-odd test of the pick point against m points read by `at`:
// inside once crossings lie on both sides, or one lies on the point.
template <typename PointAt>
bool InsidePolygon(PointAt at, int m, std::int32_t px, std::int32_t py) {
  bool left = false;
  bool right = false;
  for (int i = 0; i < m; ++i) {
    const Pt a = at(i);
    const Pt b = at((i + 1) % m);
    const std::int32_t lo = a.y < b.y ? a.y : b.y;
    const std::int32_t hi = a.y < b.y ? b.y : a.y;
    if (py < lo || py > hi) continue;
    // A level edge has no single crossing and would divide by zero below; it counts just when the
    // point lies on it.
    if (a.y == b.y) {
      const std::int32_t xl = a.x < b.x ? a.x : b.x;
      const std::int32_t xh = a.x < b.x ? b.x : a.x;
      if (px >= xl && px <= xh) return true;
      continue;
    }
    const std::int32_t product = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.x - b.x) *
                                                           static_cast<std::uint32_t>(py - b.y));
    // For the edge 0, 0 to 10, 20 and py 10: product is -10 * -10 = 100, 100 / -20 = -5, and the
    // crossing is 10 - 5 = 5.
    const auto crossing = static_cast<std::int16_t>(b.x + product / (a.y - b.y));
    if (crossing == px) return true;
    if (crossing < px) left = true;
    else right = true;
    if (left && right) return true;
  }
  return false;
}

std::int32_t SquaredSum(std::int32_t dx, std::int32_t dy) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(dx) * static_cast<std::uint32_t>(dx) +
                                   static_cast<std::uint32_t>(dy) * static_cast<std::uint32_t>(dy));
}

bool EntryHit(const std::uint8_t* entry, const PickWalk& w) {
  const std::uint8_t flags = entry[2];
  const int m = ReadU16LE(entry + 4) & POLYGON_COUNT_MASK;
  auto point = [&](int i) {
    const std::uint8_t* p = entry + sizeof(PolygonEntry) + static_cast<std::size_t>(w.pointSize) * i;
    return Pt{ReadI16LE(p), ReadI16LE(p + 2)};
  };
  if (m == 0) return false;
  const Pt first = point(0);
  if ((flags & POLYGON_CURVED) != 0) {
    // Two points make a circle with the radius in the second one's x; three make one through the
    // second point. The rim itself is a miss: radius 5 and a distance of 3, 4 compare 25 < 25.
    if (m == 2) return SquaredSum(first.x - w.px, first.y - w.py) < SquaredSum(point(1).x, 0);
    if (m == 3) {
      const Pt second = point(1);
      return SquaredSum(first.x - w.px, first.y - w.py) < SquaredSum(second.x - first.x, second.y - first.y);
    }
    return false;
  }
  if (m == 1) return std::abs(first.x - w.px) <= 1 && std::abs(first.y - w.py) <= 1;
  if (m == 2) {
    // The line widened by a pixel to each side and lengthened by one at each
    // end, across and along its main direction.
    const Pt last = point(1);
    const std::int32_t dx = last.x - first.x;
    const std::int32_t dy = last.y - first.y;
    Pt quad[4];
    if (std::abs(dx) >= std::abs(dy)) {
      // For a line from 10, 10 to 20, 10 the box is x 9 to 21 and y 9 to 11; s keeps the
      // lengthening outward when the line runs the other way.
      const std::int32_t s = dx < 0 ? -1 : 1;
      quad[0] = {first.x - s, first.y - 1};
      quad[1] = {last.x + s, last.y - 1};
      quad[2] = {last.x + s, last.y + 1};
      quad[3] = {first.x - s, first.y + 1};
    } else {
      const std::int32_t s = dy < 0 ? -1 : 1;
      quad[0] = {first.x - 1, first.y - s};
      quad[1] = {last.x - 1, last.y + s};
      quad[2] = {last.x + 1, last.y + s};
      quad[3] = {first.x + 1, first.y - s};
    }
    return InsidePolygon([&quad](int i) { return quad[i]; }, 4, w.px, w.py);
  }
  return InsidePolygon(point, m, w.px, w.py);
}

// Tests the entries of one polygon record whose "before children" flag is
// `before`.
void TestEntries(const std::uint8_t* record, std::uint16_t object, bool before, PickWalk& w) {
  if (record == nullptr) return;
  const std::size_t length = ReadU16LE(record + 2);
  if (length < 6) return;
  const int count = ReadU16LE(record + 4);
  std::size_t at = 6;
  for (int e = 0; e < count; ++e) {
    if (at + sizeof(PolygonEntry) > length) return;
    const std::uint8_t* entry = record + at;
    const std::size_t size = PolygonEntrySize(entry, w.pointSize);
    if (at + size > length) return;
    at += size;
    if (((entry[2] & POLYGON_BEFORE_CHILDREN) != 0) != before) continue;
    if (entry[3] == 0 && (ViewFlags & VIEW_FLAG_COLOUR_0_FACETS) == 0) continue;
    if (w.skip) {
      w.skip = false;
      continue;
    }
    if (!EntryHit(entry, w)) continue;
    bool record = true;
    if ((entry[2] & POLYGON_KEEP_SPANS) != 0) {
      w.skip = true;
      record = (ViewFlags & VIEW_FLAG_COLOUR_0_FACETS) != 0;
    }
    if (record) {
      w.object = object;
      w.facet = ReadU16LE(entry);
    }
  }
}

const std::uint8_t* FirstPolygonRecord(const DisplayListBounds& bounds, const std::uint8_t* group) {
  DisplayRecordWalk walk(bounds, group);
  while (const std::uint8_t* r = walk.Next()) {
    if (ReadU16LE(r) == DRAW_POLYGONS) return r;
  }
  return nullptr;
}

void PickList(const std::uint8_t* group, PickWalk& w, int depth) {
  // Clears a skip left by the parent's entries, so it does not reach into this list.
  w.skip = false;
  for (; group != nullptr && w.groupsLeft > 0; group = w.bounds.GroupAt(ReadU32LE(group + GROUP_NEXT))) {
    --w.groupsLeft;
    const std::uint16_t object = ReadU16LE(group + GROUP_OBJECT_NUMBER);
    if (object == w.leaveOut) continue;
    const std::uint8_t* polygons = FirstPolygonRecord(w.bounds, group);
    // Entries marked for before the children, then the children, then the rest: hits must come in
    // drawing order for the last to win.
    TestEntries(polygons, object, true, w);
    if (depth < PICK_DEPTH_LIMIT) {
      PickList(w.bounds.GroupAt(ReadU32LE(group + GROUP_FIRST_CHILD)), w, depth + 1);
    }
    TestEntries(polygons, object, false, w);
  }
}

}  // namespace

std::uint32_t PickInDisplayList(const DisplayListBounds& bounds, const std::uint8_t* start,
                                int pointSize, std::int16_t px, std::int16_t py,
                                std::uint16_t leaveOut) {
  if (start == nullptr || bounds.begin == nullptr) return 0;
  // The buffer cannot hold more groups than its size divided by the group header, so that number
  // bounds the walk.
  PickWalk w{bounds, pointSize, px, py, leaveOut, false, 0, 0,
             static_cast<std::size_t>(bounds.end - bounds.begin) / DISPLAY_GROUP_SIZE};
  std::uint32_t address = 0;
  if (!TryAddress32(start, &address)) return 0;
  PickList(bounds.GroupAt(address), w, 0);
  // Object in the low half, facet in the high one: object 7, facet 2 gives 0x00020007. With no hit
  // the result is 0.
  return w.object | (std::uint32_t{w.facet} << 16);
}

void PickObjectAt(std::int16_t x, std::int16_t y, std::uint32_t* result, std::uint16_t leaveOut) {
  if ((ViewFlags & VIEW_FLAG_FIXED_PICK_POINT) != 0) {
    x = static_cast<std::int16_t>(CameraRecord.xwincent);
    y = static_cast<std::int16_t>(CameraRecord.ywincent);
  }
  const std::uint16_t display = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  DisplayModeRecord* mode = display < DRIVERS_PER_CLASS ? DisplayRecords[display] : nullptr;
  if (mode != nullptr && (mode->flags & DISPLAY_MODE_NO_DEPTH_ORDER) != 0) {
    // The list must be in drawing order for the last hit to be the frontmost.
    mode->flags &= ~DISPLAY_MODE_NO_DEPTH_ORDER;
    FrameCalls.sortDisplayList();
    mode->flags |= DISPLAY_MODE_NO_DEPTH_ORDER;
  }
  int pointSize = PolygonPointSize;
  if (pointSize < POLYGON_POINT_SIZE_MIN || pointSize > POLYGON_POINT_SIZE_MAX) pointSize = POLYGON_POINT_SIZE_MIN;
  const std::uint32_t picked =
      PickInDisplayList(DisplayListBufferBounds(FRAME_LIST), DisplayListStarts[FRAME_LIST], pointSize, x, y, leaveOut);
  if (result != nullptr) *result = picked;
}

// ---- Binning --------------------------------------------------------------------

namespace {

struct Box {
  std::int64_t lo[3];
  std::int64_t hi[3];
};

const std::uint8_t* GroupObject(const std::uint8_t* group) {
  const auto* o = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(group + GROUP_OBJECT_REFERENCE)));
  return InWorldBank(o, OBJECT_RECORD_SIZE) ? o : nullptr;
}

std::int32_t ObjectField(const std::uint8_t* o, std::size_t field, int axis) {
  return o != nullptr ? ReadI32LE(o + field + 4 * axis) : 0;
}

Box ItemBox(const std::uint8_t* group) {
  const std::uint8_t* o = GroupObject(group);
  const std::uint8_t* sort =
      o != nullptr ? ObjectRecordOfKind(ObjectNumberOf(o), SLOT_SORTING_BOX, SORT_BOX_RECORD_SIZE) : nullptr;
  Box box;
  for (int i = 0; i < 3; ++i) {
    std::int64_t lo = ObjectField(o, OBJECT_POSITION, i);
    std::int64_t size = ObjectField(o, OBJECT_SIZE, i);
    // A sorting box replaces the object's size and shifts its corner: position 1000, offset -50
    // and size 200 give 950 to 1150.
    if (sort != nullptr) {
      lo += ReadI32LE(sort + 4 + 4 * i);
      size = ReadI32LE(sort + 16 + 4 * i);
    }
    box.lo[i] = lo;
    box.hi[i] = lo + size;
  }
  return box;
}

// The bytes of a group: header, records and the end mark; 0 when it does not
// end inside the bounds.
std::size_t GroupBytes(const DisplayListBounds& bounds, const std::uint8_t* group) {
  const std::uint8_t* at = group + DISPLAY_GROUP_SIZE;
  while (bounds.Holds(at, 2)) {
    if (ReadU16LE(at) == DRAW_END) return static_cast<std::size_t>(at + 2 - group);
    if (!bounds.Holds(at, 4)) return 0;
    const std::uint16_t length = ReadU16LE(at + 2);
    // A length below 4 does not cover the record's own header, and 0 would keep the loop in place.
    if (length < 4 || !bounds.Holds(at, length)) return 0;
    at += length;
  }
  return 0;
}

// Overwrites the item's next link, so a caller walking a list must read that link first.
void LinkFirstChild(const DisplayListBounds& bounds, std::uint8_t* node, std::uint8_t* item) {
  const std::uint32_t old = ReadU32LE(node + GROUP_FIRST_CHILD);
  WriteU32LE(item + GROUP_NEXT, old);
  WriteU32LE(item + GROUP_PREVIOUS, 0);
  if (const std::uint8_t* first = bounds.GroupAt(old)) {
    WriteU32LE(const_cast<std::uint8_t*>(first) + GROUP_PREVIOUS, Address32(item));
  }
  WriteU32LE(node + GROUP_FIRST_CHILD, Address32(item));
}

struct Binning {
  const DisplayListBounds& bounds;
  // Where copies are written. It may be null, and then an item can be linked in one place only.
  std::uint8_t** cursor;
  std::size_t groupsLeft;
};

// The group to link next: the item itself the first time, then copies.
std::uint8_t* Placement(Binning& b, std::uint8_t* item, bool* used) {
  if (!*used) {
    *used = true;
    return item;
  }
  const std::size_t bytes = GroupBytes(b.bounds, item);
  std::uint8_t* at = b.cursor != nullptr ? *b.cursor : nullptr;
  if (bytes == 0 || at == nullptr || !b.bounds.Holds(at, bytes)) return nullptr;
  std::memmove(at, item, bytes);
  *b.cursor = at + bytes - 2;
  return at;
}

}  // namespace

// Sorts the groups of items into the tree by their boxes. A box wholly inside a node goes down
// into its children; one that just overlaps a node is linked under it, and the walk goes on along
// the siblings. Groups already linked serve as nodes for later items, so the order of the items
// matters.
void BinGroupsByBounds(const DisplayListBounds& bounds, std::uint8_t** cursor, std::uint8_t* tree,
                       std::uint8_t* items) {
  if (tree == nullptr || items == nullptr || bounds.begin == nullptr) return;
  Binning b{bounds, cursor, static_cast<std::size_t>(bounds.end - bounds.begin) / DISPLAY_GROUP_SIZE};
  auto group = [&](std::uint32_t address) { return const_cast<std::uint8_t*>(bounds.GroupAt(address)); };
  std::uint32_t itemsAddress = 0;
  std::uint32_t treeAddress = 0;
  if (!TryAddress32(items, &itemsAddress) || !TryAddress32(tree, &treeAddress)) return;
  std::uint8_t* item = group(itemsAddress);
  for (std::size_t guard = b.groupsLeft; item != nullptr && guard > 0; --guard) {
    if (ReadU16LE(item + GROUP_OBJECT_NUMBER) == 0) break;
    // Read now, because linking the item overwrites it.
    std::uint8_t* nextItem = group(ReadU32LE(item + GROUP_NEXT));
    const Box box = ItemBox(item);
    bool used = false;
    std::int64_t acc[3] = {0, 0, 0};
    std::uint8_t* node = group(treeAddress);
    std::uint8_t* last = node;
    std::size_t steps = b.groupsLeft;
    while (node != nullptr && steps-- > 0) {
      last = node;
      const std::uint8_t* o = GroupObject(node);
      bool inside = true;
      bool overlap = true;
      for (int i = 0; i < 3; ++i) {
        // Positions are taken relative to the parent, so acc is their sum along the path: a node
        // at 100 with a child at 50 gives 150 for the child.
        acc[i] += ObjectField(o, OBJECT_POSITION, i);
        const std::int64_t lo = acc[i];
        const std::int64_t hi = acc[i] + ObjectField(o, OBJECT_SIZE, i);
        inside = inside && box.lo[i] >= lo && box.hi[i] <= hi;
        // Boxes that merely touch do not overlap, while a shared face still counts as inside.
        overlap = overlap && box.hi[i] > lo && box.lo[i] < hi;
      }
      if (inside) {
        std::uint8_t* child = group(ReadU32LE(node + GROUP_FIRST_CHILD));
        if (child == nullptr) {
          if (std::uint8_t* placed = Placement(b, item, &used)) LinkFirstChild(bounds, node, placed);
          last = nullptr;
          break;
        }
        node = child;
        continue;
      }
      if (overlap) {
        if (std::uint8_t* placed = Placement(b, item, &used)) LinkFirstChild(bounds, node, placed);
      }
      // Siblings share a parent, so this node's position comes off again; it stays in acc when the
      // walk goes down.
      for (int i = 0; i < 3; ++i) acc[i] -= ObjectField(o, OBJECT_POSITION, i);
      node = group(ReadU32LE(node + GROUP_NEXT));
    }
    // Without this an item that met none of the nodes walked would drop out of the list.
    if (!used && last != nullptr) {
      // Linked nowhere: the last sibling of the last list walked.
      WriteU32LE(last + GROUP_NEXT, Address32(item));
      WriteU32LE(item + GROUP_PREVIOUS, Address32(last));
      WriteU32LE(item + GROUP_NEXT, 0);
    }
    item = nextItem;
  }
}

void BinObjectsByBounds(std::uint8_t* tree, std::uint8_t* items) {
  // Passing the buffer's own cursor lets the copies take up space in the frame list.
  BinGroupsByBounds(DisplayListBufferBounds(FRAME_LIST), &DisplayListCursors[FRAME_LIST], tree, items);
}
