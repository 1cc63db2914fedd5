// Tree edits of the world database: the links are rewritten in place;
// containment does not yet take the object's rotation into account.
#include "world/object_tree_edits.h"

#include <cstdint>

#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "world/object_tree.h"

void (*ObjectWorldPosition)(std::int32_t* position, std::uint16_t object, std::uint8_t lock,
                            std::uint16_t* angles) = nullptr;

namespace {

void LinkOffset(std::uint8_t* from, std::size_t field, const std::uint8_t* to) {
  WriteU32LE(from + field, to == nullptr ? 0 : static_cast<std::uint32_t>(static_cast<std::int32_t>(to - from)));
}

void SetParent(std::uint8_t* o, std::uint8_t* parent) {
  std::uint32_t a = 0;
  if (parent != nullptr && !TryAddress32(parent, &a)) a = 0;
  WriteU32LE(o + OBJECT_PARENT, a);
}

bool Contains(std::uint8_t* candidate, std::uint8_t* o) {
  for (int i = 0; i < 3; ++i) {
    const std::int64_t min = ReadI32LE(o + OBJECT_POSITION + 4 * i);
    const std::int64_t max = min + ReadI32LE(o + OBJECT_SIZE + 4 * i);
    if (min < 0 || max > ReadI32LE(candidate + OBJECT_SIZE + 4 * i)) return false;
  }
  return true;
}

}  // namespace

void UnlinkObject(std::uint8_t* object) {
  std::uint8_t* parent = ParentOf(object);
  std::uint8_t* next = NextSiblingOf(object);
  if (parent != nullptr && FirstChildOf(parent) == object) {
    LinkOffset(parent, OBJECT_CHILD, next);
  } else {
    std::uint8_t* at = parent != nullptr ? FirstChildOf(parent) : ObjectHead(0);
    for (int steps = 0; at != nullptr && steps < 32700; ++steps) {
      if (NextSiblingOf(at) == object) {
        LinkOffset(at, OBJECT_SIBLING, next);
        break;
      }
      at = NextSiblingOf(at);
    }
  }
  WriteU32LE(object + OBJECT_SIBLING, 0);
}

void RebaseObjectPosition(int /*level*/, std::uint8_t* target, std::uint8_t* object) {
  std::int32_t origin[3] = {0, 0, 0};
  if (ObjectWorldPosition != nullptr) ObjectWorldPosition(origin, ObjectNumberOf(target), 0, nullptr);
  for (int i = 0; i < 3; ++i) {
    const std::int32_t p = ReadI32LE(object + OBJECT_POSITION + 4 * i);
    WriteU32LE(object + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(p - origin[i]));
  }
}

void InsertObjectByBounds(std::uint8_t* object) {
  std::uint8_t* root = ObjectHead(0);
  if (root == nullptr) return;
  std::int32_t world[3];
  for (int i = 0; i < 3; ++i) world[i] = ReadI32LE(object + OBJECT_POSITION + 4 * i);
  auto restore = [&] {
    for (int i = 0; i < 3; ++i) WriteU32LE(object + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(world[i]));
  };
  std::uint8_t* container = root;
  std::uint8_t* candidate = FirstChildOf(root);
  for (int steps = 0; candidate != nullptr && steps < 32700; ++steps) {
    RebaseObjectPosition(0, candidate, object);
    const bool inside = candidate != object && Contains(candidate, object);
    restore();
    if (inside) {
      container = candidate;
      candidate = FirstChildOf(candidate);
    } else {
      candidate = NextSiblingOf(candidate);
    }
  }
  RebaseObjectPosition(0, container, object);
  LinkOffset(object, OBJECT_SIBLING, FirstChildOf(container));
  LinkOffset(container, OBJECT_CHILD, object);
  SetParent(object, container);
}
