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
// What the folders hold is kept in accounts (platform/data_accounts.h):
// every change made here is booked there as it is made.
#pragma once

#include <string>

#include "platform/data_accounts.h"
// Where the user data folder lies, and the folders of it: every user of the
// data folders names them.
#include "platform/user_data_folder.h"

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

// Removes the regular file `path` of a data folder; renames the regular
// file `from` of a data folder to `to`, in the same data folder (a file there
// is replaced) or outside every data folder (a file the user chose); each
// booking what changes: 0, or -1 with errno (EACCES for a path outside a data
// folder, a link or a folder; EXDEV for another data folder).
int RemoveDataFile(const std::string& path);
int RenameDataFile(const std::string& from, const std::string& to);
