// Where the viewer's own saves go: Save World As, the save question at a
// close or before another world opens, the part saves, Save Settings.
//
// A world words and names much of what the viewer shows (its messages, its
// configuration's member names) and can mark itself changed at any time, so
// none of that decides where one of these saves lands. The target is always
// the user's pick in a save dialogue whose folder, proposed name and filter
// are the program's own: the folder of the world the user opened, or that
// world's data folder where the world does not lie in a folder of its own;
// a bare name of the kind being saved. One Return there writes nothing but
// such a file in that folder; anywhere else the user typed or browsed to.
// A file already there is replaced only after the question the write asks
// (world/part_store.h, ConfirmOverwrite).
#pragma once

#include <string>

// The real Linux folder the viewer's own save dialogues start in: the folder
// of the world the user opened (the chain's first world, world/world_load.h;
// a member stands for its container) when it is a folder of its own
// (platform/path_confine.h, HoldsUsersOwnFiles) and neither the settings
// folder, the program folder, nor a hidden folder of the home (or one
// below them); else that world's data folder, made now. "" when there is no
// such folder and none can be made.
std::string OwnSaveFolder();

// The real Linux folder the viewer's Open World dialogue starts in: the
// folder of the world the user opened, wherever it lies; OwnSaveFolder()
// when there is none.
std::string OwnOpenFolder();

// The extension (without its dot) of the viewer's saved worlds.
const char* WorldSaveExtension();

// The bare name a save proposes for a file now named `name` (its last
// component, up to its first dot, of letters, digits, '_' and '-' only, at
// most eight; "NOTNAMED" when nothing is left) with `extension` (without its
// dot). Never a hidden name, never one with a folder in it.
std::string ProposedSaveName(const char* name, const char* extension);

// Runs the save dialogue of one of the viewer's own saves: `title` (one
// without "Save" in it is replaced by "Save"), the filter and the proposed
// name of `extension`'s kind, the proposed stem from `name`, in
// OwnSaveFolder(). The user's pick, with ".<extension>" added when its name
// has no dot, as a Windows-style path in a static buffer; null when the user
// cancelled, or when the pick is no file to save over (a link, a folder, a
// device, a folder that is not there), which is said in a box first.
const char* ChooseOwnSaveTarget(const char* title, const char* name, const char* extension);
