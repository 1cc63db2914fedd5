// Files and folders by their Linux path, for the code outside platform/ that
// handles files of the user's machine by name (the installer, the plug-in's
// test browser).
//
// Each call goes through the file calls' test seam (platform/file_faults.h),
// so a test can fail or crash it like any save's call. Reading a whole file is
// ReadFileText (platform/file_replace.h); reading part of one is
// OpenRegularFile (platform/regular_file.h) with ReadFile and SeekFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PathKind { NONE, FILE, FOLDER, LINK, OTHER };

// Of PathFacts::mode: the owner may write, may run.
constexpr unsigned OWNER_WRITE_BIT = 0200;
constexpr unsigned OWNER_RUN_BIT = 0100;

struct PathFacts {
  PathKind kind = PathKind::NONE;  // NONE: nothing stands under the name
  unsigned mode = 0;               // the permission bits (0777 and the rest)
  std::int64_t size = 0;
};

// What stands at `path`, links followed or not: 0 with *facts (kind NONE when
// the name or a folder on its way is missing), or -1 when it cannot be told
// (errno: EACCES, ELOOP, EIO, ...).
int LookAtPath(const char* path, bool followLinks, PathFacts* facts);

// The names of the folder `path` (no "." or ".."), in byte order: 0, or -1.
int FolderNames(const char* path, std::vector<std::string>* names);

// Makes the folder `path` (mkdir): 0, or the errno value (EEXIST when a
// name is taken, whatever holds it).
int MakePlainFolder(const char* path);
// Makes `path` and every folder above it that is missing: 0, or an errno
// value.
int MakePlainFolders(const char* path);
// Removes the folder `path` when it is empty and no link: 0, or -1.
int RemoveEmptyFolder(const char* path);

// rename and unlink: 0, or -1 with errno.
int RenamePath(const char* from, const char* to);
int RemovePath(const char* path);

// Creates the file `path` anew (never an existing file or link) holding the
// `n` bytes at `data`, flushed to the disk: 0, or -1 with nothing left
// under the name.
int WriteNewFile(const char* path, const void* data, std::size_t n);

// The path `path` would have with the part that is there judged by where
// its links lead and "." and ".." in the rest taken as written; relative to
// the current folder. "" when it cannot be told.
std::string WouldBeRealPath(const char* path);
