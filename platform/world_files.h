// Where the files a world names may lie.
//
// Worlds come from anywhere, a web page included, so a file name a world
// hands over (a script's stream, a load keyword, a configuration's binary
// block) is judged by where it really leads, every link followed:
//  - reading: everything in the world's data folder; in the world's folder
//    and the folders below it, and in the program folder, only the files of
//    the kinds the world system loads for worlds (WorldFilePlaces::
//    worldKind: parts, containers, pictures, sounds), for a world kept in a
//    downloads folder lies beside every other download, the user's
//    documents and keys among them. A folder that holds the user's home (the
//    root, the home folder, a folder above it) lends a world none of its
//    files but the world's own, and the viewer's settings and the data of
//    other worlds are no world's to read wherever they lie;
//  - writing, renaming and removing: the world's data folder only, one folder
//    per chain of worlds under the user's data folder (ChainDataFolder),
//    made (mode 0700) on its first write. A name in the world's own tree (a
//    plain name, or a path below the world's folder) is written at the same
//    place below the data folder, and read back from there first, so a world
//    that writes its own files reads what it wrote while the files it came
//    with stay as they were. Its folders are made, and its files written,
//    removed and renamed, from the data folder by descriptor, following no
//    link, and within the bounds of platform/data_folders.h.
// Only regular files are read (no devices, pipes or sockets), a file that is
// itself a link is never used, and no file larger than WORLD_FILE_BYTES_LIMIT
// is read or copied.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data_folders.h"

// The most bytes of one file a world reads or copies. The largest worlds
// hold a few megabytes; a name that leads to more is something else.
constexpr std::int64_t WORLD_FILE_BYTES_LIMIT = std::int64_t{64} << 20;

// The data folder of the world whose file is `worldPath` (Windows-style or
// Linux; a member path stands for its container; empty: the unnamed world):
// "<user data folder>/worlds/<the world's file name, made safe>-<a hash of
// its full path>". Not created here.
std::string WorldDataFolder(const char* worldPath);

// The data folder of a chain of worlds that the user started by opening the
// world `worldPath` (the worlds it loads keep it): the data folder that world
// lies in when it lies in one, so that a world a world wrote never gets one
// of its own; else WorldDataFolder(worldPath).
std::string ChainDataFolder(const char* worldPath);

// Makes the data folder `dataFolder` (as WorldDataFolder names it) when it
// is missing, following no link (platform/data_folders.h): 0, or an errno
// value.
int MakeDataFolder(const std::string& dataFolder);

// The viewer's own data folder, "<user data folder>/viewer". Not created.
std::string ViewerDataFolder();

enum class WorldFileUse {
  READ,    // an existing regular file, read
  WRITE,   // a file created or replaced (the data folder is made on demand)
  CHANGE,  // an existing file removed or renamed away
};

struct WorldFilePlaces {
  const char* worldFolder;    // Windows-style or Linux; null or "" for none
  const char* dataFolder;     // Linux path of the world's data folder
  const char* programFolder;  // Windows-style or Linux; null or "" for none
  const char* worldFile;      // the world's own file (its container); null for none
  // Whether a file of this name is of a kind the world system loads for
  // worlds, and so may be read where it lies beside the world or in the
  // program folder; null: none is.
  bool (*worldKind)(const char* name);
};

// The Linux path a world's file name stands for when the world may use it
// so: 0 with *out set, or an errno value (EACCES for a name outside the
// folders allowed, a link or a folder; ENOENT; EINVAL for a device, pipe or
// socket; EFBIG for a file over the limit, *out set all the same for a
// caller that reads such a file a part at a time; EDQUOT for a write whose
// new folders and file the data folder has no room for; ENAMETOOLONG for one
// deeper in it than WORLD_DATA_DEPTH_LIMIT). A write's folders are made here
// (only once the path is known to lie in the data folder, following no
// link), and its path is the data folder's as the places name it, for the
// writers to reach it the same way.
int PlaceWorldFile(const char* name, WorldFileUse use, const WorldFilePlaces& places, std::string* out);

// The folder a file selector that a world opens shows first, as a Linux
// path. A save dialogue (`save`) shows the world's data folder (made now),
// where a file the user does not move elsewhere is written. An open
// dialogue shows `folder` (Windows-style or Linux) when it lies in the
// world's own folder or its data folder; else the world's own folder, or
// its data folder when its folder lends it nothing. So a world cannot aim
// the selector at a private file of the user's, for one Return to hand it
// over or replace it: the user goes there. "" when the data folder cannot
// be made.
std::string SelectorFolderFor(const char* folder, const WorldFilePlaces& places, bool save);

// Whether the Linux file at `path` may be read as a world's file: a regular
// file (not a link) of at most WORLD_FILE_BYTES_LIMIT bytes. 0 or an errno
// value as above.
int CheckWorldReadable(const std::string& path);

// Whether a world's write may replace or create the Linux file at `path`:
// nothing there yet, or a regular file that is not a link (never a folder,
// a device, a pipe, or a link that would lead the write elsewhere). 0,
// EINVAL, or the errno value of a failed look.
int CheckWorldWriteTarget(const std::string& path);

// The Linux path of the file the user picked for the world (`chosen`, a
// Linux path) for one use: 0 with *out set, or an errno value. In the
// world's data folder the pick is used as any name of the world is there
// (PlaceWorldFile: its room, its count), and so is a file to read in the
// world's own folder, which an open dialogue shows with a file selected
// for one Return to take: only the files of a world's kinds. Elsewhere,
// where the user went, a read takes a file CheckWorldReadable accepts and
// a write a target CheckWorldWriteTarget accepts. Never for CHANGE.
int PlaceChosenFile(const std::string& chosen, WorldFileUse use, const WorldFilePlaces& places, std::string* out);

// Whether the file the user picked in a save dialogue the world opened (a
// Linux path) may be written for it. The dialogue started at `offered` (its
// folder and the bare name the world proposed): a pick that is just that,
// taken with one Return, lies in the world's data folder or is refused, so
// the program folder, the settings and the hidden files of the home folder
// are reached only where the user typed or browsed. Then the target must
// pass CheckWorldWriteTarget. 0, EACCES or its error.
int CheckSavePick(const std::string& chosen, const std::string& offered, const WorldFilePlaces& places);
