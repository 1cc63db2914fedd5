// The files the running world names: its scripts' streams, its load
// keywords, its configuration's binary blocks. Each name is judged by the
// rules of platform/world_files.h for the world loaded now (its data
// folder and its own file; the rest of its folder once the user allows it
// (engine/folder_consent.h); the files of a world's kinds in the program
// folder), and by the one file the user last
// chose for it in a file selector it opened. What those places are on the
// disk is looked up once for the world running (platform/world_files.h,
// RealWorldPlaces) and again after a world is loaded, reset or saved under
// a new name; what each name leads to is looked up every time.
#pragma once

#include <string>

#include "platform/world_files.h"

// The folder of the running world, of its container for a member; "" when
// no world is named.
std::string WorldFolder();

// The running world's data folder (a Linux path; made on its first write):
// that of the chain of worlds the running one belongs to (world/world_load.h,
// WorldChainStart; platform/world_files.h, ChainDataFolder), so that every
// world of the chain keeps the data folder, and the bounds, of the world the
// user opened.
std::string RunningWorldDataFolder();

// The Linux path a name of the running world stands for when it may be used
// so: 0 with *out set, or an errno value. The file the user chose for the
// world answers one use that names it exactly, the one its dialogue was
// for (a read for an open dialogue, a write for a save dialogue), where
// PlaceChosenFile lets it; *chosen (when given) tells when it did.
int WorldFilePath(const char* name, WorldFileUse use, std::string* out, bool* chosen = nullptr);

// Whether the running world may read its file `name` now, as
// WorldFilePath answers, without asking the user anything (a file beside it
// that needs the user's yes counts only once the user gave it).
bool WorldMayReadUnasked(const char* name);

// A part file the running world names for a load keyword or in its
// configuration, as a path the part loaders take: the file the user chose
// for it, a plain name the world wrote into its data folder, or else the
// part store's own resolution (a member of the world's container, a file
// beside it or in the program folder), which must then be readable by the
// world (for a member, its container). 0 or an errno value.
int WorldPartPath(const char* name, std::string* out);

// The folders of a file selector the running world opens (Linux paths;
// SelectorFoldersFor): the one shown first (for a save dialogue its data
// folder; for an open dialogue its data folder when the world saved a file
// there that `pattern` or `offered` names, else `folder` when it is one of
// the world's own, else the world's folder) and the other of the two, one
// click away. A shown folder of "" when there is none to show.
SelectorFolders WorldSelectorFolders(const char* folder, const char* pattern, const char* offered, bool save);

// Whether the file the user picked (a Linux path) in a save dialogue the
// running world opened at `offered` may be written for it (CheckSavePick):
// 0 or an errno value.
int CheckWorldSavePick(const std::string& chosen, const std::string& offered);

// Hands the world the file the user chose in a file selector it opened
// (null: none) for the next use of the kind `use` (READ for an open
// dialogue, WRITE for a save dialogue the user confirmed) that names it.
void GrantChosenFile(const char* path, WorldFileUse use);
