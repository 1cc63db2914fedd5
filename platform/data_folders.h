// The worlds' data folders on the disk: reached without following a link,
// and kept within their bounds.
//
// Each world's data folder lies directly below "<user data folder>/worlds"
// (platform/world_files.h names them). Whatever the viewer makes, writes,
// removes or renames there is reached from the user data folder by
// descriptor, one folder at a time, never through a symbolic link: a link
// that another program plants in a data folder never carries a new folder,
// a file, a removal or a rename outside it.
//
// What the folders hold is kept in accounts: one for each data folder (its
// files' bytes and its entries, files and folders alike) and one for all of
// them together. The folders are measured once, the first time the viewer
// changes anything below "worlds", and from then on each change is booked
// as the viewer makes it: a folder or file made, every write that makes a
// file longer (of every file being written, so that streams written side by
// side share one room), a file removed or renamed over another. A change
// that would take an account past its bound is refused (EDQUOT) before it is
// made, and said once on standard error so that the user learns why a world
// cannot save. The accounts are kept in files beside the data folders,
// under a lock, so that every viewer and plug-in writing into them at the
// same time books into the same accounts; the first of them to start when
// none of the others runs measures them afresh.
#pragma once

#include <cstdint>
#include <string>

// The most a world's data folder holds: its files' bytes all together, and
// its files and folders. A world keeps a few saved games and notes there;
// one that would go past these is filling the disk.
constexpr std::int64_t WORLD_DATA_BYTES_LIMIT = std::int64_t{256} << 20;
constexpr int WORLD_DATA_ENTRIES_LIMIT = 4096;
// The most all worlds' data folders hold together (each folder itself one
// entry): room for a few worlds that each fill their own, and no more,
// however many worlds the user opens.
constexpr std::int64_t WORLDS_DATA_BYTES_LIMIT = 4 * WORLD_DATA_BYTES_LIMIT;
constexpr int WORLDS_DATA_ENTRIES_LIMIT = 4 * WORLD_DATA_ENTRIES_LIMIT;
// The most folders a file of a world's data folder lies below, within it.
constexpr int WORLD_DATA_DEPTH_LIMIT = 16;

// Creates `folder` (a Linux path) with the missing folders above it, each
// new one with mode 0700: 0, or an errno value. For the viewer's own folders
// (its settings, its data folder), which are the user's: links there are
// followed. A world's data folder is made by OpenDataFolder.
int MakePrivateFolders(const std::string& folder);

// The user's data folder, without a slash at its end: $ORVANE_DATA_DIR when
// set (tests; a relative one is taken where the viewer started), else
// $XDG_DATA_HOME/orvane, else $HOME/.local/share/orvane.
std::string UserDataFolder();

// A short hash of a name that stays the same from run to run (64-bit
// FNV-1a), for naming what is kept for it in the user data folder.
std::uint64_t NameHash(const std::string& name);

// Whether the Linux path `path` names a data folder or something in one, as
// the path is written (below the user data folder, as it is named or as it
// really lies): the data folder's own name goes to *folderName and the path
// below it ("" for the folder itself) to *below. False for every other path,
// and for one with an empty, "." or ".." component below "worlds".
bool SplitDataPath(const std::string& path, std::string* folderName, std::string* below);

// Opens the folder `below` ("" for the data folder itself) of the data
// folder `folderName`, from the user data folder one component at a time,
// following no link. With `make`, the missing folders (the data folder and
// "worlds" among them) are made with mode 0700, each booked as an entry. A
// descriptor (the caller closes it), or -1 with errno: ELOOP or ENOTDIR where
// a link or a file stands for a folder, EACCES for a bad component, ENOENT,
// EDQUOT.
int OpenDataFolder(const std::string& folderName, const std::string& below, bool make);

// Books `entries` new entries and `bytes` more bytes in the accounts of the
// data folder `folderName` and of all of them: 0, or EDQUOT with nothing
// booked. BookDataChange books a change already made (either way) and
// refuses nothing.
int BookDataRoom(const std::string& folderName, std::int64_t bytes, int entries);
void BookDataChange(const std::string& folderName, std::int64_t bytes, int entries);

// Whether the accounts have room for `entries` more entries of the data
// folder `folderName`, booking nothing.
bool DataEntriesLeft(const std::string& folderName, int entries);

// The bytes the data folder `folderName` may still take: what is left of
// its own bound and of that of all folders, the less.
std::int64_t DataBytesLeft(const std::string& folderName);

// From now on every write to the open file `file` of the data folder
// `folderName` is booked before it is made (BookDataWrite), the file's size
// now counted as held already.
void MeterDataFile(int file, const std::string& folderName);
// Books a write of `n` bytes at the file's position: 0 (also for a file
// that is not metered), or EDQUOT when it would make the file longer than
// the accounts have room for.
int BookDataWrite(int file, std::int64_t n);
// Ends the metering (before the file is closed), letting go of the room
// booked ahead of its writes: the bytes booked for the file's growth since
// MeterDataFile.
std::int64_t UnmeterDataFile(int file);

// Removes the regular file `path` of a data folder; renames the regular
// file `from` of a data folder to `to`, in the same data folder (a file there
// is replaced) or outside every data folder (a file the user chose); each
// booking what changes: 0, or -1 with errno (EACCES for a path outside a data
// folder, a link or a folder; EXDEV for another data folder).
int RemoveDataFile(const std::string& path);
int RenameDataFile(const std::string& from, const std::string& to);

// What the accounts hold now (bytes, entries) of the data folder
// `folderName`, or of all of them for "", measuring them first if need be.
struct DataUse {
  std::int64_t bytes = 0;
  int entries = 0;
};
DataUse BookedDataUse(const std::string& folderName);
// The same measured afresh on the disk, the accounts left as they are (the
// fuzz targets and tests compare the two).
DataUse MeasuredDataUse(const std::string& folderName);

// Which bound the last change this process was refused (EDQUOT) met: none
// yet, a data folder's own (its name into *folderName when given), or that of
// all data folders together. For telling the user why a save failed.
enum class DataBoundMet { NONE, FOLDER, ALL };
DataBoundMet LastDataBoundMet(std::string* folderName);
