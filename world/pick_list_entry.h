// The lists of named things the world database offers the user to choose
// from (dialogues of a resource file, sounds of a sound file): arrays of
// 9-byte entries ended by one whose name is 0, run by the dialogue system's
// pick list.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct PickListEntry {
  std::uint32_t name;  // address of a NUL-terminated text; 0 ends the array
  std::int32_t index;  // the caller's own number
  std::uint8_t flags;  // chosen
};
#pragma pack(pop)
static_assert(sizeof(PickListEntry) == 9);

// The pick list as the world database reaches it; the program joins it to
// the dialogue system. The array on OK (the chosen entries), null on cancel;
// a null slot chooses nothing.
struct PickListCalls {
  PickListEntry* (*run)(const char* title, PickListEntry* entries, std::uint32_t options);
};
extern PickListCalls PickList;
