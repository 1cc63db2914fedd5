// Stand-in for the bounding-box binning until the object geometry is built:
// the second tree's groups are appended to the first tree's top level.
#include "engine/object_geometry.h"

#include "little_endian.h"
#include "platform/address_space.h"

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
