// Whether the user may make and replace files in a folder.
//
// The viewer's own saves ask before their dialogue shows: a folder the user
// cannot write into is said at once, with its cause, rather than after the
// user has picked a name there.
#pragma once

#include <string>

// 0 when the user may make files in the Linux folder `folder`; else the
// errno value that says why not (ENOENT for a folder that is not there,
// EACCES, EROFS).
int FolderWriteError(const std::string& folder);
