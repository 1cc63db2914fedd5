// Ordinary files opened for copying, for code that has no part of the
// platform's path mapping (the file-reader library): Linux paths only.
//
// A name handed over from outside may stand for a device that never ends
// (/dev/zero), a pipe that never answers or a file far larger than anything
// a world holds; these calls open only regular files, never wait at the open,
// and copy no more than the caller's limit.
#pragma once

#include <cstdint>

#include "platform/file_replace.h"

// The file at `path` open for reading, or NO_FILE (errno: EISDIR for a
// folder, EINVAL for a device, pipe or socket, or the open's own error).
FileHandle OpenRegularFile(const char* path);

// Its size in bytes, or -1.
std::int64_t RegularFileSize(FileHandle file);

// Copies the whole file, from its start, into the replacement's new file:
// 0, or -1 when a transfer fails or the file holds more than `limit` bytes
// (EFBIG), in which case nothing past the limit was written.
int CopyRegularFile(FileHandle file, FileReplacement* replacement, std::int64_t limit);

void CloseRegularFile(FileHandle file);
