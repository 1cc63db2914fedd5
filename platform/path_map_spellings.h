// The names of folders, kept for matching a name in any letter case.
//
// A name that is not in its folder as spelled is matched against the
// folder's names ignoring case (platform/path_map.h). Listing the folder for
// each such name costs as much as the folder is large, and a world that
// makes new files in a full data folder would pay it for every file. So the
// names of the few folders looked at last are kept, and kept true: the
// system reports every name made, removed or moved in a kept folder, by
// whichever process, before the call that made the change returns, and each
// report is applied before the kept names are read again. A folder whose
// changes the system cannot report (a network or user-space file system, or
// when reports are not to be had) is listed anew every time, as is one that
// is no longer the folder its path led to.
//
// Only platform/path_map.cpp includes this header.
#pragma once

#include <sys/stat.h>

#include <string>

// The first name (in byte order) of the folder `folder` ("" the current
// folder) equal to `name` ignoring letter case, or "" when it holds none.
// `found` is the folder as its path was just found (links followed), so that
// kept names are only ever read for that same folder.
std::string CaseBlindSpelling(const std::string& folder, const struct stat& found, const std::string& name);
