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

#include "platform/file_io.h"

// The private folder (absolute Linux path, no trailing slash), created on
// first use; null when it cannot be made.
const char* TemporaryFolder();

// Creates a new empty file named `stem` (up to 3 characters, upper-cased)
// plus 5 random characters and ".TMP" in the private folder, open for reading
// and writing; its path (absolute, usable with the file calls) goes to `out`.
// NO_FILE when it cannot be made or the path does not fit `size`.
FileHandle CreateTemporaryFile(const char* stem, char* out, std::size_t size);
