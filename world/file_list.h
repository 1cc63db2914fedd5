// Lists of files, folders, worlds and container members matching a pattern,
// for libraries that draw their own file lists.
#pragma once

#include <cstdint>

// Entry markers: each entry is a marker byte, a name of at most 13 characters
// and a NUL. Sorted by byte comparison, folders come first, then worlds, then
// files.
constexpr char FILE_LIST_FOLDER = 0x10;
constexpr char FILE_LIST_WORLD = 0x1F;  // a world that opens like a folder
constexpr char FILE_LIST_FILE = 0x20;   // a file or a container member

constexpr int FILE_LIST_MAX_ENTRIES = 199;

// Bit n allows listing the drive n letters after the first drive letter
// (system message 310). All ones after start-up.
extern std::uint32_t ListDriveMask;

// Allows every drive to be listed.
void ResetFileListMask();

// Lists what matches `pattern` (a folder and a name pattern): the entries are
// written into `buffer` of `size` bytes and the result is a static table of
// up to 199 entry pointers ended by a null pointer, overwritten by the next
// call. A drive whose mask bit is clear gives the empty list.
char** ListFiles(const char* pattern, char* buffer, std::int32_t size);
