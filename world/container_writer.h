// The whole-world writer: the loaded world, or a chosen set of its parts, as
// one new world container whose configuration names the members.
#pragma once

#include <cstdint>

#include "world/part_banks.h"

// The selection is a set of PART_MASK_ bits (world/part_banks.h).

// Every binary block a world can load is saved with it.
constexpr int SAVED_BINARY_BLOCKS = BINARY_BLOCK_COUNT;

// One part bank as the writer sees it: its image and used length (null or 0
// when the part is not loaded). The writer updates the header in place.
struct SavedPartBank {
  std::uint8_t* data;
  std::int32_t used;
};

struct SavedBinaryBlock {
  char name[14];  // its file name, at most 13 characters
  std::uint8_t* data;
  std::int32_t length;
};

// A loaded library module: its path and its slot flags (the two low bits set
// mean it does not belong to the world; flags & 0x0C says how it was named).
struct SavedLibrary {
  const char* path;
  std::uint32_t flags;
};

// Everything the writer needs from the loaded world, filled by the part banks.
struct WorldPartsForSaving {
  SavedPartBank configuration;
  SavedPartBank preferences;  // read only: its kind-10 and kind-15 records
  SavedPartBank world;
  SavedPartBank shapes;
  SavedPartBank palette;
  SavedPartBank messages;
  SavedPartBank sounds;
  SavedPartBank resources;
  SavedPartBank sprites;
  SavedBinaryBlock blocks[SAVED_BINARY_BLOCKS];
  const SavedLibrary* libraries;  // loaded modules in slot order
  int libraryCount;
  // The sprite directory holds memory addresses while loaded: these turn them
  // into offsets from the part's start for writing, and back (either may be
  // null when there is nothing to convert).
  void (*spriteOffsetsToFile)(std::uint8_t* bank, std::int32_t used);
  void (*spriteOffsetsToMemory)(std::uint8_t* bank, std::int32_t used);
  // Where the configuration was read from (null: nowhere). When that is a
  // member of a container, every other member of that container that the
  // save does not write anew (files the configuration names, files scripts
  // read, pictures) goes into the new container as it is.
  const char* configurationPath;
};

// Where the writer gets the loaded world; null (the default) saves nothing.
// Returns the provider it replaces, so that a caller can put it back.
using WorldPartsProvider = WorldPartsForSaving* (*)();
WorldPartsProvider SetWorldPartsProvider(WorldPartsProvider provider);

// Writes the selected parts (low 16 bits of `mask`) as the container `path`,
// with the members of the world's own container that it does not write anew:
// through "___ZWD__.ZWD" in the same folder, renamed into place only when
// complete and read back whole (every member the configuration names in the
// container listed), the old container kept as its "1" backup (with `report`
// nonzero). Returns the container's length, or -1 (reported, cancelled,
// nothing selected, more than 32 members, or a new file that would not open:
// the target as it was).
std::int32_t SaveWorldParts(const char* path, std::uint32_t mask, std::uint8_t report);

// One member of a container written whole from memory.
struct ContainerMember {
  const char* name;  // at most 13 characters are kept
  const std::uint8_t* data;
  std::uint32_t size;
};

// Writes the members, in order, as the container `path`: through a new file
// beside it that takes the target's name only when complete and on the disk,
// the old container becoming the "1" backup and the old "1" backup the "2".
// Returns the container's length, or -1 (reported; the target as it was).
std::int32_t SaveMemberContainer(const char* path, const ContainerMember* members, int count,
                                 std::uint8_t report);
