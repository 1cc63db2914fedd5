// A library whose initialisation loads another library (the file reader,
// through its service slot) and then reads the index of the slot it is being
// loaded into, which it keeps in its status word's data.
#include "libclient/client_layer.h"

std::int16_t NestedLoadResult = 0;
std::int16_t OwnIndexAfterNestedLoad = -1;

std::int16_t LibraryInit() {
  NestedLoadResult = SvcEnsureFileReaderLibrary();
  auto* index = static_cast<std::int16_t*>(LiveServiceRecord()->slot[ServiceSlot::LibraryIndexPointer]);
  OwnIndexAfterNestedLoad = index != nullptr ? *index : -1;
  // Accepted only when the viewer still names this library's slot.
  return OwnIndexAfterNestedLoad == 0 && NestedLoadResult == 0 ? 0 : -1;
}

std::int16_t LibraryExit() { return 0; }
