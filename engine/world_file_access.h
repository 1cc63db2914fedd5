// The files the running world names: its scripts' streams, its load
// keywords, its configuration's binary blocks. Each name is judged by the
// rules of platform/world_files.h for the world loaded now (its data
// folder; the files of a world's kinds in its folder and the program
// folder), and by the one file the user last chose for it in a file
// selector it opened.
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
// world answers one use that names it exactly: a read, or a write when the
// user confirmed it in a save dialog, where PlaceChosenFile lets it;
// *chosen (when given) tells when it did.
int WorldFilePath(const char* name, WorldFileUse use, std::string* out, bool* chosen = nullptr);

// A part file the running world names for a load keyword or in its
// configuration, as a path the part loaders take: the file the user chose
// for it, a plain name the world wrote into its data folder, or else the
// part store's own resolution (a member of the world's container, a file
// beside it or in the program folder), which must then be readable by the
// world (for a member, its container). 0 or an errno value.
int WorldPartPath(const char* name, std::string* out);

// The folder a file selector the running world opens shows first (a Linux
// path; SelectorFolderFor): for a save dialogue its data folder, for an
// open dialogue `folder` when it is one of the world's own, else the
// world's folder. "" when there is none to show.
std::string WorldSelectorFolder(const char* folder, bool save);

// Whether the file the user picked (a Linux path) in a save dialogue the
// running world opened at `offered` may be written for it (CheckSavePick):
// 0 or an errno value.
int CheckWorldSavePick(const std::string& chosen, const std::string& offered);

// Hands the world the file the user chose in a file selector it opened
// (null: none): readable by the next use that names it, writable by it only
// when `saveConfirmed`.
void GrantChosenFile(const char* path, bool saveConfirmed);
