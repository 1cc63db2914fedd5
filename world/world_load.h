// Whole-world operations: load a world into the part banks, save it as one
// container, and reset to the default world built from the built-in parts.
//
// Every one of them ends in one consistent state: the world loaded and set
// up, or the default world in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/path_map.h"

// A world's path, as long as Linux allows.
constexpr std::size_t WORLD_PATH_SIZE = PATH_BUFFER_SIZE;

// The path given to the last LoadWorld or SaveWorld (for a compressed world,
// the compressed file's path); empty after a reset.
extern char CurrentWorldPath[WORLD_PATH_SIZE];

// Counts the worlds put in place: loaded, reset to the default, saved under
// a new name. What was looked up of the disk about the running world's
// places (engine/world_file_access.h) is looked up again when it moves, so
// that a world opened again is seen as it lies now.
extern std::uint32_t WorldsPlaced;

// The chain of worlds running now. The world the user opens (on the command
// line, with the Open or New command) starts one; every world loaded after
// it by a world (`loadzwd`, a container a world names) belongs to it, and
// all of them keep the data folder of the first (engine/world_file_access.h),
// so that a world never wins a new, empty one by loading a copy of itself.
// WorldChainStart is the path the chain started with ("" for a new world),
// or null when none was started and the world loaded now stands alone.
void StartWorldChain(const char* worldPath);
void EndWorldChain();
const char* WorldChainStart();

// While off, the configured-part loaders copy the built-in world, shapes and
// palette instead of reading files. LoadWorld turns it on, a reset off.
extern std::uint8_t WorldNamed;

// Command codes of the commands below.

// The selection of a whole-world save: every part but the fonts, the system
// resources and the preferences (only the low 16 bits count).
constexpr std::uint32_t SAVE_WORLD_MASK = 0xFFFFEB0F;
// What stays marked modified after a whole-world save.
constexpr std::uint16_t SAVE_WORLD_KEEPS_MODIFIED = 0x56F0;
// File-selector flags of the open and save commands.
constexpr std::uint32_t WORLD_SELECT_FLAGS = 0x40001000;
// The pointer image shown while a whole-world operation works.
constexpr std::int16_t BUSY_POINTER_IMAGE = -68;

// Loads the world at `path`: a container (.ZWD), a configuration part, a
// member path, or a compressed world (.ZWC). 0, or -1 with the default world
// in place (a null path changes nothing).
std::int32_t LoadWorld(const char* path);

// Saves the world as the container `path` (".ZWD" appended when its file
// name has no dot). 0, or -1 with the old file and its backups untouched.
std::int32_t SaveWorld(const char* path);

// Builds the default world. 0, or -1 when its banks cannot be allocated.
std::int16_t ResetToDefaultWorld();

// Command 320: offers to save changes, asks for a world and loads it, which
// starts a chain.
std::int32_t OpenWorldCommand();
// Asks for a target and saves the world there.
std::int32_t SaveWorldAs();
// Command 326 (also the shell's Close): offers to save changes, then resets,
// starting a chain. 0, or -1 when the user cancels or the default world
// cannot be built.
std::int32_t NewWorld();

// When `path` names a compressed world (".ZWC", any letter case): unpacks it,
// copies `path` to `saved`, puts the unpacked file's path into `path` and
// returns 0xFFFF. Otherwise 0 and `path` is unchanged. Both buffers hold
// WORLD_PATH_SIZE bytes.
std::uint16_t UnpackCompressedWorld(char* path, char* saved);
// Deletes the file `path` names and copies `saved` back into it.
void RemoveUnpackedWorld(char* path, const char* saved);

// Unloads the world's libraries (slots 99 down to 0 that are not configured)
// and loads again those the preferences name. 0.
std::int32_t UnloadWorldLibraries();

// Frees every bank, the binary blocks included (at shutdown).
void FreeAllPartBanks();
