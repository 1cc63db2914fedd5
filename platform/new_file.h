// Creating a file that did not exist before.
#pragma once

#include "platform/file_io.h"

// Creates `path` (a Windows-style path, see platform/path_map.h) for writing
// only when no file, folder or link of that name exists, so that writing to it
// can never reach another file through a link. NO_FILE with errno EEXIST when
// the name is taken, another errno on other failures.
FileHandle CreateNewFile(const char* path);
