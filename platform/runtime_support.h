// Standard library services the viewer hands to libraries in a safer form.
#pragma once

#include <cstddef>

// Creates a new empty file with an unpredictable name in /tmp, only this user
// may open, and writes its name into `buffer` (at least 20 bytes, the standard
// temporary-name size). The file exists when this returns, so no other
// program can slip one in under that name. False when none could be made.
bool CreateTemporaryFileName(char* buffer, std::size_t size);
