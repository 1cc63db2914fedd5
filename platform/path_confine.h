// Keeping a file name inside given folders.
//
// Worlds come from anywhere, so a name a world hands over (a script's file
// name) may only reach files inside the folders the viewer allows it. The
// name is mapped as every other path is (platform/path_map.h) and then judged
// by where it really leads: its folder with every link followed must be one
// of the allowed folders (each also with its links followed) or lie below
// one, and the name itself must not be a link or a folder. So neither "..",
// nor a drive letter, nor an absolute path, nor a link planted in the folder
// can carry it outside.
#pragma once

#include <string>
#include <vector>

// Maps `path` (a Windows-style path of up to MAX_PATH_TEXT characters)
// and answers 0 with the real Linux path of the file in `out` when it lies
// inside one of the `count` folders (Windows-style or Linux paths; a null or
// unmappable folder allows nothing). Otherwise an errno value: EACCES for a
// file outside them, for a link and for a folder, the errors of MapPath,
// ENOENT when the file's folder does not exist.
int MapPathInside(const char* path, const char* const* folders, int count, std::string* out);

// The real path of a Linux folder (every link followed), or "" when there is
// no such folder.
std::string RealFolder(const std::string& folder);

// Whether the real folder `folder` is `root` or lies below it (both real
// Linux paths; an empty root holds nothing).
bool FolderInside(const std::string& folder, const std::string& root);

// Whether the real folder `folder` holds the user's home: the root, the home
// folder ($HOME, or the account's own) or a folder above it. Such a folder
// holds every private file of the user (keys, mail, the viewer's settings
// with the station link's key): a world's folder there lends the world
// nothing of its own, and nothing is ever installed there.
bool HoldsHome(const std::string& folder);

// The user's home folders, real: $HOME's and the account's own (the same
// one, as a rule); none that is not there.
std::vector<std::string> HomeFolders();
