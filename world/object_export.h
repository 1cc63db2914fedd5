// Carrying an object subtree from one world to another: "export" writes an
// object with its whole subtree into a world container holding everything
// the objects use (their shapes, the sprites of their textures, their
// sounds, the palette and the world procedures their scripts call), each
// renumbered densely; "import" merges such a file into the running world,
// reusing what the world already has and renumbering every reference of the
// imported objects to the world's numbers.
#pragma once

#include <cstdint>

// Writes object `number` (below 32700) and its subtree as the container
// `path`, replacing it only once the new file is complete (its two previous
// versions stay as the "1" and "2" backups). An export never marks the world
// changed. 0, or -1 (no such object, out of memory, or the file could not be
// written).
std::int32_t ExportObjects(std::uint32_t number, const char* path);

// Merges the objects of an exported container into the world; with
// `mapColours` nonzero the file's colours are taken to the nearest colours
// of the current palette. The new number of the imported top object, or 0
// when nothing was imported. A file that is broken anywhere (sizes, counts,
// links, scripts) is refused with a part error before the world changes; a
// file without a shape part is refused with the out-of-memory alert.
std::uint16_t ImportObjects(const char* path, std::int32_t mapColours);

// Resets the variables of the scripts of the indexed object `number` and its
// subtree to their values at load.
void ResetSubtreeScripts(std::uint16_t number);
