/*
 * Moves object records within the object tree by rewriting their child, sibling and parent links
 * and their stored position. InsertObjectByBounds searches from the top level downwards, using
 * RebaseObjectPosition and ObjectBounds to test whether a candidate's box holds the object, and
 * links it under the deepest one found. Rotation records are looked up through the object index,
 * so the index decides whether a rotation is seen at all. A linked object has to go through
 * UnlinkObject first, because insertion clears its sibling link and would cut off the siblings
 * behind it.
 */
#include "world/object_tree_edits.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/fixed_math.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "world/object_index.h"
#include "world/object_tree.h"
#include "world/part_banks.h"
#include "world/sprite_bank.h"

namespace {

constexpr std::size_t ROTATION_FIELDS = 30;  // angles at 4, 6, 8; centre at 18, 22, 26
// However the links stand, no chain is walked further than the objects a
// world can hold.
constexpr int WALK_LIMIT = OBJECT_NUMBER_LIMIT;

// Sums are formed in 64 bits and reduced to the low 32 here, so an overflow wraps instead of being
// undefined signed arithmetic: 2147483647 + 1 becomes -2147483648.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

void LinkOffset(std::uint8_t* from, std::size_t field, const std::uint8_t* to) {
  WriteU32LE(from + field, to == nullptr ? 0 : static_cast<std::uint32_t>(static_cast<std::int32_t>(to - from)));
}

void SetParent(std::uint8_t* o, const std::uint8_t* parent) {
  std::uint32_t a = 0;
  // An address with no 32-bit form is stored as 0, which reads back as no parent.
  if (parent != nullptr && !TryAddress32(parent, &a)) a = 0;
  WriteU32LE(o + OBJECT_PARENT, a);
}

void MarkEditedWhileEditing() {
  if (ViewModeByte == VIEW_MODE_WORLD_EDITING) PartModifiedFlags |= PART_MASK_WORLD;
}

void ReadPosition(const std::uint8_t* o, std::int32_t p[3]) {
  for (int i = 0; i < 3; ++i) p[i] = ReadI32LE(o + OBJECT_POSITION + 4 * i);
}
void WritePosition(std::uint8_t* o, const std::int32_t p[3]) {
  for (int i = 0; i < 3; ++i) WriteU32LE(o + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(p[i]));
}
void ReadCentre(const std::uint8_t* rotation, std::int32_t c[3]) {
  for (int i = 0; i < 3; ++i) c[i] = rotation == nullptr ? 0 : ReadI32LE(rotation + 18 + 4 * i);
}

std::uint8_t* LastOfChain(std::uint8_t* first) {
  std::uint8_t* at = first;
  for (int steps = 0; at != nullptr && steps < WALK_LIMIT; ++steps) {
    std::uint8_t* next = NextSiblingOf(at);
    if (next == nullptr) return at;
    at = next;
  }
  return at;
}

// Makes the object the last child of `parent` (the first when it has none).
void AppendChild(std::uint8_t* parent, std::uint8_t* object) {
  std::uint8_t* first = FirstChildOf(parent);
  if (first == nullptr) {
    LinkOffset(parent, OBJECT_CHILD, object);
  } else {
    LinkOffset(LastOfChain(first), OBJECT_SIBLING, object);
  }
  SetParent(object, parent);
}

}  // namespace

const std::uint8_t* IndexedRotationRecord(const std::uint8_t* object) {
  const std::uint16_t n = ObjectNumberOf(object);
  // The index may hold another record under this number, or none; that record's rotation must not
  // be taken for this object's.
  if (ObjectHead(n) != object) return nullptr;
  return ObjectRecordOfKind(n, SLOT_ROTATION, ROTATION_FIELDS);
}

// The sibling link is read before it is cleared, because the predecessor has to take it over. A
// first child is unhooked at its parent. Otherwise the chain is searched for the record that
// points here, from the parent's first child or, without a parent, from object 0. When no
// predecessor turns up, the object's own link is still cleared.
void UnlinkObject(std::uint8_t* object) {
  if (object == nullptr || !InWorldBank(object, OBJECT_RECORD_SIZE)) return;
  std::uint8_t* parent = ParentOf(object);
  std::uint8_t* next = NextSiblingOf(object);
  if (parent != nullptr && FirstChildOf(parent) == object) {
    LinkOffset(parent, OBJECT_CHILD, next);
  } else {
    std::uint8_t* at = parent != nullptr ? FirstChildOf(parent) : ObjectHead(0);
    for (int steps = 0; at != nullptr && steps < WALK_LIMIT; ++steps) {
      std::uint8_t* following = NextSiblingOf(at);
      if (following == object) {
        LinkOffset(at, OBJECT_SIBLING, next);
        break;
      }
      at = following;
    }
  }
  WriteU32LE(object + OBJECT_SIBLING, 0);
  MarkEditedWhileEditing();
}

// The break at level 0 leaves out the start object's siblings, while deeper levels walk their
// chain. An object with one child that has one child itself gives 2.
std::int16_t SubtreeDepth(const std::uint8_t* object, int level) {
  int result = level;
  // Deeper than any tree the placement cares about: the answer is already
  // beyond the limit, and a looping chain ends here.
  if (level > 2 * OBJECT_TREE_DEPTH_LIMIT) return static_cast<std::int16_t>(result);
  const std::uint8_t* at = object;
  for (int steps = 0; at != nullptr && steps < WALK_LIMIT; ++steps) {
    if (const std::uint8_t* child = FirstChildOf(at)) result = std::max<int>(result, SubtreeDepth(child, level + 1));
    if (level == 0) break;
    at = NextSiblingOf(at);
  }
  return static_cast<std::int16_t>(result);
}

void ObjectBounds(const std::uint8_t* object, const std::uint8_t* rotation, std::int32_t* minX,
                  std::int32_t* maxX, std::int32_t* minY, std::int32_t* maxY, std::int32_t* minZ,
                  std::int32_t* maxZ) {
  std::int32_t position[3];
  std::int32_t size[3];
  ReadPosition(object, position);
  for (int i = 0; i < 3; ++i) size[i] = ReadI32LE(object + OBJECT_SIZE + 4 * i);
  std::int32_t low[3];
  std::int32_t high[3];
  if (rotation == nullptr) {
    for (int i = 0; i < 3; ++i) {
      low[i] = position[i];
      high[i] = Wrap(std::int64_t{position[i]} + size[i]);
    }
  } else {
    std::int16_t m[MATRIX_ELEMENTS];
    const std::uint16_t code =
        RotationMatrixB(ReadU16LE(rotation + 4), ReadU16LE(rotation + 6), ReadU16LE(rotation + 8), m);
    std::int32_t centre[3];
    ReadCentre(rotation, centre);
    for (int corner = 0; corner < 8; ++corner) {
      std::int32_t p[3];
      for (int i = 0; i < 3; ++i) {
        // Bits 2, 1 and 0 of the corner number choose the far side on x, y and z: corner 5 takes
        // the full size on x and z and 0 on y.
        const std::int64_t c = (corner >> (2 - i)) & 1 ? size[i] : 0;
        p[i] = Wrap(c - centre[i]);
      }
      TransformPoint(p, m, code);
      for (int i = 0; i < 3; ++i) {
        const std::int32_t v = Wrap(std::int64_t{p[i]} + position[i] + centre[i]);
        low[i] = corner == 0 ? v : std::min(low[i], v);
        high[i] = corner == 0 ? v : std::max(high[i], v);
      }
    }
  }
  *minX = low[0], *maxX = high[0];
  *minY = low[1], *maxY = high[1];
  *minZ = low[2], *maxZ = high[2];
}

// The point carried down the chain is the object's rotation centre, or its plain position without
// a rotation record. With no rotations, a position of 100, a target at 30 and the target's parent
// at 20 give 100 - 20 - 30 = 50. The result overwrites the stored position, so a caller that is
// just testing a target must restore it.
void RebaseObjectPosition(int level, std::uint8_t* target, std::uint8_t* object) {
  if (level != 0 || target == nullptr || object == nullptr) return;
  const std::uint8_t* own = IndexedRotationRecord(object);
  std::int32_t w[3];
  std::int32_t ownCentre[3];
  ReadPosition(object, w);
  ReadCentre(own, ownCentre);
  for (int i = 0; i < 3; ++i) w[i] = Wrap(std::int64_t{w[i]} + ownCentre[i]);

  // The target's ancestors, the target last; undone from the top down.
  const std::uint8_t* chain[OBJECT_CHAIN_LIMIT];
  int count = 0;
  for (const std::uint8_t* a = target; a != nullptr && count < OBJECT_CHAIN_LIMIT; a = ParentOf(a))
    chain[count++] = a;
  while (count > 0) {
    const std::uint8_t* a = chain[--count];
    std::int32_t position[3];
    ReadPosition(a, position);
    const std::uint8_t* rotation = IndexedRotationRecord(a);
    if (rotation == nullptr) {
      for (int i = 0; i < 3; ++i) w[i] = Wrap(std::int64_t{w[i]} - position[i]);
      continue;
    }
    std::int32_t k[3];
    ReadCentre(rotation, k);
    std::int32_t d[3];
    for (int i = 0; i < 3; ++i) d[i] = Wrap(std::int64_t{w[i]} - position[i] - k[i]);
    std::int16_t m[MATRIX_ELEMENTS];
    const std::uint16_t code = RotationMatrix(static_cast<std::uint16_t>(-ReadU16LE(rotation + 4)),
                                              static_cast<std::uint16_t>(-ReadU16LE(rotation + 6)),
                                              static_cast<std::uint16_t>(-ReadU16LE(rotation + 8)), m);
    TransformPoint(d, m, code);
    // The centre is added back but the ancestor's position is not, which leaves the point in that
    // ancestor's own co-ordinates, ready for the next one down.
    for (int i = 0; i < 3; ++i) w[i] = Wrap(std::int64_t{k[i]} + d[i]);
  }
  for (int i = 0; i < 3; ++i) w[i] = Wrap(std::int64_t{w[i]} - ownCentre[i]);
  WritePosition(object, w);
}

void InsertObjectByBounds(std::uint8_t* object) {
  std::uint8_t* root = ObjectHead(0);
  if (object == nullptr || root == nullptr || object == root || !InWorldBank(object, OBJECT_RECORD_SIZE))
    return;
  MarkEditedWhileEditing();
  WriteU32LE(object + OBJECT_SIBLING, 0);
  // Keeps room for the object's own generations: with two below it, allowed is 30 and a candidate
  // at depth 30 is refused.
  const int allowed = OBJECT_TREE_DEPTH_LIMIT - SubtreeDepth(object, 0);
  int depth = 0;
  std::uint8_t* container = nullptr;
  bool secondPass = false;
  std::uint8_t* candidate = NextSiblingOf(root) != nullptr ? NextSiblingOf(root) : root;

  if ((ReadU32LE(object + OBJECT_OPTIONS) & OPTION_ABSOLUTE) != 0) {
    LinkOffset(LastOfChain(candidate), OBJECT_SIBLING, object);
    SetParent(object, nullptr);
    return;
  }

  std::int32_t world[3];
  ReadPosition(object, world);
  const std::uint8_t* own = IndexedRotationRecord(object);
  for (int steps = 0; steps < 4 * WALK_LIMIT; ++steps) {
    bool contains = false;
    if (candidate != object) {
      // Rewrites the object's position in place, so the branches below put `world` back before the
      // next candidate is tried.
      RebaseObjectPosition(0, candidate, object);
      std::int32_t low[3];
      std::int32_t high[3];
      ObjectBounds(object, own, &low[0], &high[0], &low[1], &high[1], &low[2], &high[2]);
      contains = depth < allowed &&
                 (ReadU32LE(candidate + OBJECT_OPTIONS) & OPTION_NO_INSERT_INSIDE) == 0;
      for (int i = 0; i < 3 && contains; ++i)
        contains = low[i] >= 0 && high[i] <= ReadI32LE(candidate + OBJECT_SIZE + 4 * i);
    }
    if (contains) {
      std::uint8_t* child = FirstChildOf(candidate);
      if (child == nullptr) {
        LinkOffset(candidate, OBJECT_CHILD, object);
        SetParent(object, candidate);
        return;  // the position stays rebased
      }
      ++depth;
      // If none of this candidate's children holds the object, the search ends at the end of their
      // chain and the object is appended here.
      container = candidate;
      WritePosition(object, world);
      candidate = child;
      continue;
    }
    WritePosition(object, world);
    if (std::uint8_t* next = NextSiblingOf(candidate)) {
      candidate = next;
      continue;
    }
    if (container != nullptr) break;
    if (secondPass) break;
    // Nothing on the top level holds it: it goes among the root's
    // descendants.
    secondPass = true;
    container = root;
    candidate = FirstChildOf(root) != nullptr ? FirstChildOf(root) : root;
    if (candidate == root) break;
  }
  if (container == nullptr) container = root;
  // The position is in world co-ordinates again by now and is turned once more for the final
  // container.
  RebaseObjectPosition(0, container, object);
  AppendChild(container, object);
}
