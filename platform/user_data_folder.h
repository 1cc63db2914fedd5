// The user's data folder: where it lies, the names of what is kept in it and
// how its folders are made and opened.
//
// The worlds' data folders (platform/data_folders.h) and their accounts
// (platform/data_accounts.h) both stand on this file and on nothing of each
// other's here; it includes neither, so that either may include it.
#pragma once

#include <cstdint>
#include <string>

// The folder of the user data folder that holds every world's data folder.
constexpr char WORLDS_FOLDER[] = "worlds";

// How a folder below the user data folder is opened: for reading as a
// folder, never through a symbolic link (a link planted there is refused
// with ELOOP or ENOTDIR), and not handed on to programs the viewer starts.
extern const int FOLDER_FLAGS;

// The user's data folder, without a slash at its end: $ORVANE_DATA_DIR when
// set (tests; a relative one is taken where the viewer started), else
// $XDG_DATA_HOME/orvane, else $HOME/.local/share/orvane.
std::string UserDataFolder();

// A short hash of a name that stays the same from run to run (64-bit
// FNV-1a), for naming what is kept for it in the user data folder.
std::uint64_t NameHash(const std::string& name);

// Creates `folder` (a Linux path) with the missing folders above it, each
// new one with mode 0700: 0, or an errno value. For the viewer's own folders
// (its settings, its data folder), which are the user's: links there are
// followed. A world's data folder is made by OpenDataFolder.
int MakePrivateFolders(const std::string& folder);
