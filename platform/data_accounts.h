// The accounts of the worlds' data folders: what each holds (its files'
// bytes and its entries, files and folders alike) and what all of them hold
// together, so that no world's saves fill the disk.
//
// The folders are measured once, the first time the viewer changes anything
// below "worlds", and from then on each change is booked as the viewer makes
// it: a folder or file made, every write that makes a file longer (of every
// file being written, so that streams written side by side share one room),
// a file removed or renamed over another. A change that would take an
// account past its bound is refused (EDQUOT) before it is made, and said once
// on standard error so that the user learns why a world cannot save.
//
// The accounts are kept in files beside the data folders, so that every
// viewer and plug-in writing into them at the same time books into the same
// accounts; a change and its booking are made together under their lock, so
// that no other process's change to the same names comes between them. The
// first process to start when none of the others runs measures them afresh;
// room one of them booked ahead of its writes and never used is let go when
// another finds it gone (killed or crashed).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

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

// What an account holds, or a change to it: bytes and entries.
struct DataUse {
  std::int64_t bytes = 0;
  int entries = 0;
};

// Books `entries` new entries and `bytes` more bytes in the accounts of the
// data folder `folderName` and of all of them: 0, or EDQUOT with nothing
// booked. BookDataChange books a change already made (either way) and
// refuses nothing.
int BookDataRoom(const std::string& folderName, std::int64_t bytes, int entries);
void BookDataChange(const std::string& folderName, std::int64_t bytes, int entries);

// What a metered file's writes booked ahead and never used, to be let go
// when the change that ends the file is booked (EndDataMeter).
struct DataMeterEnd {
  std::string folder;
  std::int64_t ahead = 0;
  int slot = -1;  // where the process's record keeps it
};

// Makes a change in the data folder `folderName` and books it, both under
// the accounts' lock: `change` runs only when the accounts have room for
// `bytes` more bytes and `entries` more entries (else EDQUOT, nothing run)
// and answers what it changed, which is booked, with what the writes of a
// file whose metering `ended` booked ahead let go (null: none). 0 or EDQUOT.
int ChangeDataFolder(const std::string& folderName, std::int64_t bytes, int entries, const DataMeterEnd* ended,
                     const std::function<DataUse()>& change);

// The same for the change that makes a new file of the folder (room for
// one more entry needed), `make` answering its descriptor in *file (-1:
// none made): in the same step the file is metered (as MeterDataFile, its
// position at its start) and room is booked ahead of its writes.
int MakeDataFile(const std::string& folderName, const std::function<DataUse(int* file)>& make);

// Within a change of the data folder `folderName` (ChangeDataFolder,
// MakeDataFile), before it removes, or moves out of the data folders, the
// file `st` that a writer now gone never finished (see IsAbandonedNewFile):
// the room that writer's record still holds for the file beyond its size is
// let go in the same step, the bytes answered for the change to book with
// the file's own. Once the file is gone nobody could tell what it held. 0
// outside a change and for a file no record holds.
std::int64_t LetGoOfGoneWriter(const std::string& folderName, const struct stat& st);
// Whether the accounts have room for `entries` more entries of the data
// folder `folderName`, booking nothing.
bool DataEntriesLeft(const std::string& folderName, int entries);

// The bytes the data folder `folderName` may still take: what is left of
// its own bound and of that of all folders, the less.
std::int64_t DataBytesLeft(const std::string& folderName);

// Makes sure the accounts of the user data folder of now are measured,
// before anything there changes (so that no change is counted twice).
void OpenDataAccounts();

// From now on every write to the open file `file` of the data folder
// `folderName` is booked before it is made (BookDataWrite), the file's size
// now counted as held already. The meter keeps the file's position (as
// DataFilePosition says) and the room booked ahead of its writes, so that a
// write within that room costs no more than the write.
void MeterDataFile(int file, const std::string& folderName);
// Books a write of `n` bytes at the file's position and moves the position
// past them: 0 (also for a file that is not metered), or EDQUOT when it
// would make the file longer than the accounts have room for.
int BookDataWrite(int file, std::int64_t n);
// The position of the metered file `file` as its meter keeps it, or -1 (not
// metered, or not known since a call whose outcome it cannot tell).
std::int64_t DataFilePosition(int file);
// The size of the metered file `file` (the file is its writer's alone), or
// -1 when not metered.
std::int64_t DataFileSize(int file);
// Tells the meter of `file` where its position is now; -1: not known.
void SetDataFilePosition(int file, std::int64_t at);
// Ends the metering (before the file is closed): the bytes booked for the
// file's growth since MeterDataFile. The room booked ahead of its writes is
// let go by the caller's next ChangeDataFolder, with *ended.
std::int64_t EndDataMeter(int file, DataMeterEnd* ended);

// What the accounts hold now of the data folder `folderName`, or of all of
// them for "", measuring them first if need be (and letting go of what
// processes that are gone booked ahead).
DataUse BookedDataUse(const std::string& folderName);
// The same measured afresh on the disk, the accounts left as they are (the
// fuzz targets and tests compare the two).
DataUse MeasuredDataUse(const std::string& folderName);
// Every data folder's use measured so, by the folder's name.
std::map<std::string, DataUse> MeasuredDataFolders();

// Which bound the last change this process was refused (EDQUOT) met: none
// yet, a data folder's own (its name into *folderName when given), or that of
// all data folders together. For telling the user why a save failed.
enum class DataBoundMet { NONE, FOLDER, ALL };
DataBoundMet LastDataBoundMet(std::string* folderName);
