// Geometry and object tree built-ins: directions and distances between
// objects, positions and angles carried to the world, references to an
// object's position, size, flags and shape, walks of the tree and re-linking.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/camera.h"
#include "engine/base/fixed_math.h"
#include "engine/object_geometry.h"
#include "engine/viewpoint_record.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"
#include "world/object_index.h"
#include "world/object_tree_edits.h"

namespace {

// Elevation and heading of the direction from object b to object a, each
// turned by b's own x and y angles and those of its chain.
void Direction(std::uint16_t a, std::uint16_t b, std::uint16_t* elevation, std::uint16_t* heading) {
  std::uint16_t bx = 0, by = 0;
  if (const std::uint8_t* r = ObjectRecordOfKind(b, SLOT_ROTATION, ROTATION_RECORD_SIZE)) {
    bx = ReadU16LE(r + ROTATION_ANGLES);
    by = ReadU16LE(r + ROTATION_ANGLES + 2);
  }
  std::int32_t ca[3], cb[3];
  std::uint16_t sums[3];
  WorldCentre(a, ca, nullptr);
  WorldCentre(b, cb, sums);
  // The casts keep the low 16 bits, so a sum past 0xFFFF wraps: 0xC000 + 0x8000 gives 0x4000.
  bx = static_cast<std::uint16_t>(bx + sums[0]);
  by = static_cast<std::uint16_t>(by + sums[1]);
  std::int64_t d[3];
  // Widened first, since two 32-bit co-ordinates can lie up to 0xFFFFFFFF apart, more than a
  // 32-bit difference can hold.
  for (int i = 0; i < 3; ++i) d[i] = static_cast<std::int64_t>(ca[i]) - cb[i];
  // Far-apart centres halve together, which keeps the direction.
  while (std::llabs(d[0]) > 0x3FFFFFFF || std::llabs(d[1]) > 0x3FFFFFFF || std::llabs(d[2]) > 0x3FFFFFFF) {
    // Halving all three at once keeps their ratio, apart from rounding. The widest gap,
    // 0xFFFFFFFF, becomes 0x7FFFFFFF and then 0x3FFFFFFF, so two rounds are the most it takes, and
    // the 32-bit casts below lose nothing.
    for (auto& v : d) v /= 2;
  }
  std::uint16_t e = 0;
  const std::uint16_t h = VectorAngles(static_cast<std::int32_t>(d[0]), static_cast<std::int32_t>(d[1]),
                                       static_cast<std::int32_t>(d[2]), &e);
  *elevation = static_cast<std::uint16_t>(e + bx);
  *heading = static_cast<std::uint16_t>(h + by);
}

void PopDirection(std::uint16_t* elevation, std::uint16_t* heading) {
  // The object the direction starts from is the last argument, so it comes off first; swapping the
  // two pops would reverse the direction.
  const std::uint16_t b = PopObjectNumber();
  const std::uint16_t a = PopObjectNumber();
  Direction(a, b, elevation, heading);
}

// The differences between the world centres of the two popped objects.
void PopCentreDifference(std::int64_t d[3]) {
  const std::uint16_t b = PopObjectNumber();
  const std::uint16_t a = PopObjectNumber();
  std::int32_t ca[3], cb[3];
  WorldCentre(a, ca, nullptr);
  WorldCentre(b, cb, nullptr);
  for (int i = 0; i < 3; ++i) d[i] = static_cast<std::int64_t>(ca[i]) - cb[i];
}

std::int32_t Manhattan(const std::int64_t d[3]) {
  // Three gaps of up to 0xFFFFFFFF add up past 32 bits, so the sum is made in 64 bits and narrowed
  // at the end. Gaps of 3, -4 and 5 give 12.
  return Saturate(std::llabs(d[0]) + std::llabs(d[1]) + std::llabs(d[2]));
}

// Pops x, y, z after the object number and carries the point to the world.
std::uint16_t PopWorldPoint(std::int32_t p[3], std::uint16_t sums[3]) {
  const std::uint16_t n = PopObjectNumber();
  // z was pushed last, so the loop runs from 2 down to 0. The point is then replaced in place by
  // its world co-ordinates; a caller that needs no angles passes null for sums.
  for (int i = 2; i >= 0; --i) p[i] = static_cast<std::int32_t>(PopInteger());
  WorldPointAndAngles(p, n, sums);
  return n;
}

void PushPoint(const std::int32_t p[3]) {
  for (int i = 2; i >= 0; --i) PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(p[i]));
}
void PushAngles(const std::uint16_t sums[3]) {
  for (int i = 2; i >= 0; --i) PushEntry(SCRIPT_TYPE_FIXED, FixedDegrees(sums[i]));
}

void StorePoint(const ScriptTarget* t, const std::int32_t p[3]) {
  for (int i = 0; i < 3; ++i) StoreThroughTarget(t[i], SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(p[i]));
}
void StoreAngles(const ScriptTarget* t, const std::uint16_t sums[3]) {
  for (int i = 0; i < 3; ++i) StoreThroughTarget(t[i], SCRIPT_TYPE_FIXED, FixedDegrees(sums[i]));
}

// Drops the arguments below the references when these are refused, so the
// stack stays as the compiler expects.
void DropArguments(int count) {
  // Lowers the depth without looking at the entries' types, and stops at an empty stack. A handler
  // passes 4, for example, for x, y, z and an object number.
  for (int i = 0; i < count && ScriptMachine.valueDepth > 0; ++i) --ScriptMachine.valueDepth;
}

void PositionReference(int axis) {
  std::uint8_t* o = PopObjectHead();
  if (o == nullptr) return PushFieldReference(REF_READ_ONLY_LONG, nullptr);
  PushFieldReference(IsMovableObject(o) ? REF_WRITABLE_LONG : REF_READ_ONLY_LONG, o + OBJECT_POSITION + 4 * axis);
}

void SizeReference(int axis) {
  std::uint8_t* o = PopObjectHead();
  if (o == nullptr) return PushFieldReference(REF_READ_ONLY_LONG, nullptr);
  // The presence of an initial-size record alone decides whether a script may change the size; its
  // contents are not read.
  const bool writable = ObjectSlotRecord(ObjectNumberOf(o), SLOT_INITIAL_SIZE) != nullptr;
  PushFieldReference(writable ? REF_WRITABLE_LONG : REF_READ_ONLY_LONG, o + OBJECT_SIZE + 4 * axis);
}

void FieldReference(std::uint16_t type, std::size_t at) {
  std::uint8_t* o = PopObjectHead();
  PushFieldReference(type, o == nullptr ? nullptr : o + at);
}

using Link = std::uint8_t* (*)(const std::uint8_t*);

void OneLink(Link link) {
  const std::uint8_t* o = PopObjectHead();
  PushObjectNumber(o == nullptr ? 0 : NumberOrZero(link(o)));
}

// n steps along a link; 0 when the chain is shorter.
void Steps(Link link) {
  const auto n = static_cast<std::int32_t>(PopInteger());
  const std::uint8_t* o = PopObjectHead();
  // A negative or oversized count is treated like a missing object. A count of 0 skips the loop
  // and gives the object itself; with ParentOf, 2 gives the parent's parent.
  if (n < 0 || n > OBJECT_WALK_LIMIT) o = nullptr;
  for (std::int32_t i = 0; i < n && o != nullptr; ++i) o = link(o);
  PushObjectNumber(NumberOrZero(o));
}

bool RunHasError() { return ScriptMachine.status < 0; }

// Takes the object out of the tree with its position turned into world
// co-ordinates, ready to be linked anew.
void DetachAtWorldPosition(std::uint8_t* o) {
  std::int32_t p[3] = {0, 0, 0};
  // The world position depends on the parent chain, so it is worked out while the object is still
  // linked.
  GetObjectWorldPosition(p, ObjectNumberOf(o), 0, nullptr);
  UnlinkObject(o);
  // The object now stands in no chain; the caller must link it again, as Relink and HandleAdopt
  // do.
  for (int i = 0; i < 3; ++i) WriteU32LE(o + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(p[i]));
}

void Relink(std::uint16_t n) {
  // Object 0 starts the top-level chain and must stay in place; 0xFFFF marks no object. After a
  // run error the tree is left alone.
  if (n == 0 || n == 0xFFFF || RunHasError()) return;
  std::uint8_t* o = ObjectHead(n);
  if (o == nullptr) return;
  DetachAtWorldPosition(o);
  InsertObjectByBounds(o);
}

// True when `o` is `root` or lies below it.
bool IsDescendant(const std::uint8_t* root, const std::uint8_t* o) {
  if (root == o) return true;
  // Depth-first over first children and next siblings from root's first
  // child, with an explicit stack bounded like every other walk.
  const std::uint8_t* stack[OBJECT_CHAIN_LIMIT];
  int depth = 0, steps = 0;
  const std::uint8_t* at = FirstChildOf(root);
  while (steps++ < OBJECT_WALK_LIMIT) {
    if (at == nullptr) {
      if (depth == 0) return false;
      // The end of a sibling chain leads back to the object whose children it held and on to that
      // one's next sibling. With children A and B under root and A1 under A, the visits run A, A1,
      // B, and the next null at depth 0 ends the walk.
      at = NextSiblingOf(stack[--depth]);
      continue;
    }
    if (at == o) return true;
    if (const std::uint8_t* child = FirstChildOf(at)) {
      if (depth == OBJECT_CHAIN_LIMIT) return false;
      stack[depth++] = at;
      at = child;
    } else {
      at = NextSiblingOf(at);
    }
  }
  return false;
}

}  // namespace

void HandleDirection() {
  std::uint16_t e, h;
  PopDirection(&e, &h);
  PushEntry(SCRIPT_TYPE_FIXED, FixedDegrees(e));
  PushEntry(SCRIPT_TYPE_FIXED, FixedDegrees(h));
}

void HandleAngle() {
  std::uint16_t e, h;
  PopDirection(&e, &h);
  PushEntry(SCRIPT_TYPE_FIXED, FixedDegrees(h));
}

void HandleAngle3d() {
  ScriptTarget target;
  if (!PopWritableTargets(&target, 1)) return DropArguments(2);
  std::uint16_t e, h;
  PopDirection(&e, &h);
  StoreThroughTarget(target, SCRIPT_TYPE_FIXED, FixedDegrees(e));
  PushEntry(SCRIPT_TYPE_FIXED, FixedDegrees(h));
}

void HandleDistanceSquared() {
  std::int64_t d[3];
  PopCentreDifference(d);
  double sum = 0;
  // Summed as double because one square can pass the 64-bit integer range: 0xFFFFFFFF squared is
  // about 1.8e19. No root is taken, so gaps of 3, 4 and 0 give 25, and scripts must compare with
  // squared limits.
  for (auto v : d) sum += static_cast<double>(v) * static_cast<double>(v);
  PushScriptFloatValue(static_cast<float>(sum));
}

void HandleManhattanDistance() {
  std::int64_t d[3];
  PopCentreDifference(d);
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(Manhattan(d)));
}

void HandleViewDistance() {
  const std::uint16_t n = PopObjectNumber();
  std::int32_t c[3];
  WorldCentre(n, c, nullptr);
  const std::int32_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
  std::int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = static_cast<std::int64_t>(c[i]) - eye[i];
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(Manhattan(d)));
}

void HandleWorldPoint() {
  std::int32_t p[3];
  PopWorldPoint(p, nullptr);
  PushPoint(p);
}

void HandleWorldAngles() {
  const std::uint16_t n = PopObjectNumber();
  std::int32_t p[3] = {0, 0, 0};
  std::uint16_t sums[3];
  WorldPointAndAngles(p, n, sums);
  PushAngles(sums);
}

void HandleWorldPointAndAngles() {
  std::int32_t p[3];
  std::uint16_t sums[3];
  PopWorldPoint(p, sums);
  // After both pushes the x angle is on top, followed by the y and z angles and then x, y and z of
  // the point.
  PushPoint(p);
  PushAngles(sums);
}

void HandleAbsolutePosition() {
  ScriptTarget t[3];
  if (!PopWritableTargets(t, 3)) return DropArguments(4);
  std::int32_t p[3];
  PopWorldPoint(p, nullptr);
  StorePoint(t, p);
}

void HandleAbsoluteRotation() {
  ScriptTarget t[3];
  if (!PopWritableTargets(t, 3)) return DropArguments(1);
  const std::uint16_t n = PopObjectNumber();
  std::int32_t p[3] = {0, 0, 0};
  std::uint16_t sums[3];
  WorldPointAndAngles(p, n, sums);
  StoreAngles(t, sums);
}

void HandleAbsolutePositionRotation() {
  ScriptTarget t[6];
  if (!PopWritableTargets(t, 6)) return DropArguments(4);
  std::int32_t p[3];
  std::uint16_t sums[3];
  PopWorldPoint(p, sums);
  StorePoint(t, p);
  StoreAngles(t + 3, sums);
}

void HandleOffset() {
  ScriptTarget t[3];
  if (!PopWritableTargets(t, 3)) return DropArguments(2);
  const std::uint32_t k = PopInteger();
  const std::uint16_t n = PopObjectNumber();
  std::int32_t p[3] = {0, 0, 0};
  // The range test comes before the cast, which would turn index 0x10001 into 1. When it fails or
  // the object is missing, the zeros set above are what gets stored.
  if (n != 0xFFFF && k <= 0xFFFF) GetShapePoint(n, static_cast<std::uint16_t>(k), p);
  StorePoint(t, p);
}

void HandleXPosition() { PositionReference(0); }
void HandleYPosition() { PositionReference(1); }
void HandleZPosition() { PositionReference(2); }
void HandleXSize() { SizeReference(0); }
void HandleYSize() { SizeReference(1); }
void HandleZSize() { SizeReference(2); }
void HandleObjectFlags() { FieldReference(REF_WRITABLE_LONG, OBJECT_FLAGS); }
void HandleDisplayFlags() { FieldReference(REF_READ_ONLY_LONG, OBJECT_OPTIONS); }
void HandleAfterPosition() { FieldReference(REF_READ_ONLY_LONG, OBJECT_POSITION + 12); }
void HandleType() { FieldReference(REF_READ_ONLY_USHORT, OBJECT_SHAPE); }

void HandleChild() { OneLink(FirstChildOf); }
void HandleSibling() { OneLink(NextSiblingOf); }
void HandleParent() { OneLink(ParentOf); }
void HandleGrandparent() { Steps(ParentOf); }
void HandleGrandchild() { Steps(FirstChildOf); }
void HandleGrandsibling() { Steps(NextSiblingOf); }

void HandleRelink() { Relink(PopObjectNumber()); }

void HandleMovable() {
  const std::uint32_t f = PopInteger();
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* o = n == 0xFFFF ? nullptr : ObjectHead(n);
  if (o == nullptr) return;
  const std::uint32_t options = ReadU32LE(o + OBJECT_OPTIONS);
  WriteU32LE(o + OBJECT_OPTIONS, f != 0 ? (options | OPTION_ABSOLUTE) : (options & ~OPTION_ABSOLUTE));
  Relink(n);
}

void HandleAdopt() {
  const std::uint16_t c = PopObjectNumber();
  const std::uint16_t p = PopObjectNumber();
  std::uint8_t* parent = p == 0xFFFF ? nullptr : ObjectHead(p);
  std::uint8_t* child = c == 0xFFFF ? nullptr : ObjectHead(c);
  std::uint32_t parentAddress = 0;
  // These tests come before the tree is touched. A parent that is the child itself, or lies in its
  // subtree, would close the links into a ring. Mind the result: SCRIPT_TRUE means refused, 0
  // means adopted.
  if (parent == nullptr || child == nullptr || RunHasError() || c == 0 || IsDescendant(child, parent) ||
      !TryAddress32(parent, &parentAddress)) {
    PushEntry(SCRIPT_TYPE_INTEGER, SCRIPT_TRUE);
    return;
  }
  DetachAtWorldPosition(child);
  RebaseObjectPosition(0, parent, child);
  // Read after the detach: if the child was already this parent's first child, an earlier read
  // would return the child itself, the offset below would be 0 and the rest of the chain would be
  // lost.
  std::uint8_t* former = FirstChildOf(parent);
  // The sibling link is a byte offset from the object that holds it, with 0 for no sibling; a
  // former first child 0x1000 bytes below gives -0x1000.
  WriteU32LE(child + OBJECT_SIBLING,
             former == nullptr ? 0 : static_cast<std::uint32_t>(static_cast<std::int32_t>(former - child)));
  // The parent link, unlike the other two, is a 32-bit address, which is why TryAddress32 had to
  // succeed first.
  WriteU32LE(child + OBJECT_PARENT, parentAddress);
  WriteU32LE(parent + OBJECT_CHILD, static_cast<std::uint32_t>(static_cast<std::int32_t>(child - parent)));
  PushEntry(SCRIPT_TYPE_INTEGER, 0);
}
