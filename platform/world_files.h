// Where the files a world names may lie.
//
// Worlds come from anywhere, a web page included, so a file name a world
// hands over (a script's stream, a load keyword, a configuration's binary
// block) is judged by where it really leads, every link followed:
//  - reading: everything in the world's data folder and the world's own
//    file (a container's members are read through it). Any other file in
//    the world's folder and the folders below it, whatever that folder is
//    (Downloads, a messenger's folder, a stick, an unpacked game's own), is
//    read only once the user lets this world read there
//    (WorldFilePlaces::besideAllowed), asked when the world first opens
//    such a file that is there; a name that is nowhere is "not found"
//    without a question, and a file the user did not let it read is not
//    there for it either. A world kept in the home folder itself, or above
//    it, where every file is private, reads there only its own file and is
//    never asked. The program folder lends every world its files of the
//    kinds the world system loads (WorldFilePlaces::worldKind). The
//    viewer's settings and data and the data of other worlds are no world's
//    to read wherever they lie;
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
// is read or copied. A file the user picked for the world in a file selector
// is the world's for one use wherever it lies (PlaceChosenFile).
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

// Whether `name` (Windows-style or Linux) is a relative name made only of
// plain names, none empty, "." or "..", without a drive: a name that stays
// below the folder it is taken from. Its names joined with '/' in *out.
bool PlainNameBelow(const char* name, std::string* out);

// The real path of the file of the world `worldPath` (a member path stands
// for its container; its folder's links followed): "" when its folder is
// not there.
std::string RealWorldFile(const char* worldPath);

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
  // worlds, and so may be read where it lies in the program folder; null:
  // none is.
  bool (*worldKind)(const char* name);
  // Whether the user lets the world read the files beside it and below it
  // that are not its own (asked when it first opens one); null: no.
  bool (*besideAllowed)();
};

// What placing a world's files needs to know of the disk about its places,
// looked up once (LookUpWorldFilePlaces) and kept while the places stay the
// same. Nothing a world can do changes these answers: it writes only in its
// data folder, by descriptor, and makes no link. What a name leads to is
// looked up anew each time. A folder not there yet has here the real path
// it will have once made (the real path of the nearest folder above it that
// is there, and the rest of its name), so that a folder made later (the
// viewer's own on its first record, "worlds" with the first data folder) is
// no world's all the same.
struct RealWorldPlaces {
  std::string world;          // the world's folder; "" for none
  std::string worldFile;      // the world's own file; "" for none
  std::string program;        // the program folder; "" for none
  std::string programToRead;  // the program folder, "" when it holds the home folder
  bool worldHoldsHome = false;
  bool worldAmongData = false;  // the world lies in the user data folder's "worlds"
  std::string data;           // the data folder (reached following no link below "worlds")
  // The folders no world reads, wherever they lie: other worlds' data, the
  // viewer's own data, the accounts of the data folders, the settings.
  std::string worlds, viewer, accounts, settings;
};
RealWorldPlaces LookUpWorldFilePlaces(const WorldFilePlaces& places);

// The Linux path a world's file name stands for when the world may use it
// so: 0 with *out set, or an errno value (EACCES for a name outside the
// folders allowed, a link or a folder; ENOENT; EINVAL for a device, pipe or
// socket; EFBIG for a file over the limit, *out set all the same for a
// caller that reads such a file a part at a time; EDQUOT for a write that
// makes folders whose entries and the file's the data folder has no room
// for; ENAMETOOLONG for one deeper in it than WORLD_DATA_DEPTH_LIMIT). A
// write's folders are made here (only once the path is known to lie in the
// data folder, following no link), and its path is the data folder's as the
// places name it, for the writers to reach it the same way; the writer books
// the file's own entry as it makes it (platform/file_replace.h,
// platform/data_folders.h), and is refused (EDQUOT) there when it has no room.
int PlaceWorldFile(const char* name, WorldFileUse use, const WorldFilePlaces& places, std::string* out);
// The same with what LookUpWorldFilePlaces found for `places`.
int PlaceWorldFile(const char* name, WorldFileUse use, const WorldFilePlaces& places, const RealWorldPlaces& real,
                   std::string* out);

// The folders of a file selector that a world opens, as Linux paths: the one
// shown first and the other of the world's two (its own folder and its data
// folder) that the selector offers one click away, "" for none. Saves and
// loads meet: a save dialogue (`save`) shows the data folder (made now),
// where a file the user does not move elsewhere is written; an open
// dialogue shows the data folder when it holds a file the pattern `pattern`
// matches or the bare name `offered`, else `folder` (Windows-style or Linux)
// when it lies in the world's own folder or its data folder, else the
// world's folder (the data folder for a world in a folder that holds the
// user's home). So a world cannot aim the selector at a private file of the
// user's, for one Return to hand it over or replace it: the user goes there.
// A shown folder of "" means the data folder cannot be made.
struct SelectorFolders {
  std::string shown;
  std::string other;
};
SelectorFolders SelectorFoldersFor(const char* folder, const char* pattern, const char* offered,
                                   const WorldFilePlaces& places, bool save);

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
// Linux path) for one use: 0 with *out set, or an errno value. The user's
// pick is the user's consent: a read takes any file CheckWorldReadable
// accepts, wherever it lies, and a write (of a save dialogue, checked by
// CheckSavePick first) a target CheckWorldWriteTarget accepts. In the
// world's data folder the pick is used as any name of the world is there
// (PlaceWorldFile: its room, its count). Never for CHANGE.
int PlaceChosenFile(const std::string& chosen, WorldFileUse use, const WorldFilePlaces& places, std::string* out);

// Whether the file the user picked in a save dialogue the world opened (a
// Linux path) may be written for it. The dialogue started at `offered` (its
// folder and the bare name the world proposed): a pick that is just that,
// taken with one Return, lies in the world's data folder or is refused, so
// the program folder, the settings and the hidden files of the home folder
// are reached only where the user typed or browsed. Then the target must
// pass CheckWorldWriteTarget. 0, EACCES or its error.
int CheckSavePick(const std::string& chosen, const std::string& offered, const WorldFilePlaces& places);
