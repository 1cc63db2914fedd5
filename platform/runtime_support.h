// Standard library services the viewer hands to libraries in a safer form.
#pragma once

#include <cstddef>
#include <cstdio>

// Creates a new empty file with an unpredictable name in /tmp, only this user
// may open, and writes its name into `buffer` (at least 20 bytes, the standard
// temporary-name size). The file exists when this returns, so no other
// program can slip one in under that name. False when none could be made.
bool CreateTemporaryFileName(char* buffer, std::size_t size);

// The C library's file calls as a library makes them, each through the file
// calls' test seam: fopen, freopen, tmpfile, remove (a file, or an empty
// folder) and rename with the new name first, as the library's table orders
// its arguments.
std::FILE* RuntimeOpenStream(const char* path, const char* mode);
std::FILE* RuntimeReopenStream(const char* path, const char* mode, std::FILE* stream);
std::FILE* RuntimeTemporaryStream();
int RuntimeRemove(const char* path);
int RuntimeRenameNewFirst(const char* newName, const char* oldName);
