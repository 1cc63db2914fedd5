// Plain file access for the world store: whole-file handles with checked
// reads, writes, closes and renames. Paths may use "\" or "/" as separators.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlainFile;

// Opens an existing file for reading; null when it cannot be opened.
PlainFile* OpenPlainFileForReading(const char* path);

// Creates a new file for writing in `folder` (empty means the current folder)
// under a name that did not exist before, starting with `prefix`. The file is
// created exclusively, so an existing file or link of that name is never
// followed or truncated. The full path goes to `path_out` (capacity bytes,
// NUL-ended). Null when no file can be created.
PlainFile* CreateUniquePlainFile(const char* folder, const char* prefix, char* path_out,
                                 std::size_t capacity);

// Creates (or truncates) a named file for writing; null on failure.
PlainFile* CreatePlainFile(const char* path);

// Reads up to `size` bytes; returns the count read (short only at the end of
// the file), or -1 on a read error.
std::int64_t ReadPlainFile(PlainFile* file, void* buffer, std::size_t size);

// Writes all `size` bytes; false when any of them could not be written.
bool WritePlainFile(PlainFile* file, const void* buffer, std::size_t size);

// Moves to an absolute position; false on failure.
bool SeekPlainFile(PlainFile* file, std::int64_t position);

// The current position, or -1.
std::int64_t PlainFilePosition(PlainFile* file);

// The file's size in bytes, or -1.
std::int64_t PlainFileSize(PlainFile* file);

// Closes the file (null is allowed); false when the close reported an error,
// so a write that only failed when the data reached the disk is not lost.
bool ClosePlainFile(PlainFile* file);

// Removes a file; false when it could not be removed.
bool RemovePlainFile(const char* path);

// Gives `from` the name `to`, replacing an existing file `to` (a link named
// `to` is replaced itself, never followed); false on failure.
bool RenamePlainFile(const char* from, const char* to);

// Whether a file exists and can be opened for reading.
bool PlainFileExists(const char* path);

// Whether an existing file may not be written by this program.
bool PlainFileIsReadOnly(const char* path);
