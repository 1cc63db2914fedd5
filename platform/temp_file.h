// Temporary files in a private folder.
//
// Unpacked worlds, extracted container members and streamed plug-in worlds go
// here. The folder is created once per process with mode 0700 under $TMPDIR
// (else /tmp), so no other user can swap or read the files, and each file is
// created new (never an existing name, never through a link). Names are upper
// case letters and digits only, so the case-insensitive path mapping can
// never confuse two of them.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/file_io.h"

// The private folder (absolute Linux path, no trailing slash), created on
// first use; null when it cannot be made.
const char* TemporaryFolder();

// Creates a new empty file named `stem` (up to 3 characters, upper-cased)
// plus 5 random characters and ".TMP" in the private folder, open for reading
// and writing; its path (absolute, usable with the file calls) goes to `out`.
// NO_FILE when it cannot be made or the path does not fit `size`.
FileHandle CreateTemporaryFile(const char* stem, char* out, std::size_t size);

// CreateTemporaryFile with the extension `extension` in place of "TMP" (its
// letters and digits, at most eight; "TMP" when none), opened for writing as
// a stream. Null when it cannot be
// made or the path does not fit `size`.
std::FILE* CreateTemporaryStream(const char* stem, const char* extension, char* out, std::size_t size);

// Creates a new empty folder (5 random characters) in the private folder, for
// the members of one unpacked archive; its path goes to `out` (no trailing
// slash). False when it cannot be made or does not fit `size`.
bool CreateTemporarySubfolder(char* out, std::size_t size);

// Removes a folder that CreateTemporarySubfolder made, with the files in it.
// Anything else (a folder elsewhere, a path that leaves the private folder)
// is left alone: nothing outside the private folder is ever removed.
void RemoveTemporarySubfolder(const char* path);
