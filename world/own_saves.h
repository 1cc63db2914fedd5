// Where the viewer's own saves go: Save World, the save question at a close
// or before another world opens, the part saves, Save Settings and the
// system resources.
//
// A world words and names much of what the viewer shows (its messages, its
// configuration's member names) and can mark itself changed at any time, so
// none of that decides where one of these saves lands. Each save starts
// where the user will look for it again:
//  - the world: the file the user opened (or last saved it as), under its
//    own name, in its own folder; the world's data folder only when that
//    folder cannot be written (or is the settings', the program's or a
//    hidden folder of the home), which is said first;
//  - the preferences and the system resources: the file start-up read them
//    from, since start-up reads no other;
//  - a world's part: the part's own file, where it lies in the world's
//    folder (its container's) or its data folder; else the data folder.
// The world's folder and its data folder are in the dialogue's side bar.
// The target is the user's pick in that dialogue, checked once as the file
// it writes; a file already there is replaced only after the question the
// write asks (world/part_store.h, ConfirmOverwrite). After a save the status
// line names the file written.
#pragma once

#include <string>

struct PartBank;

// Where one save dialogue starts.
struct OwnSaveStart {
  std::string folder;  // the real Linux folder shown first; "" none
  std::string name;    // the file name proposed there
  std::string notice;  // said in a box before the dialogue shows; "" nothing
  bool refused = false;  // the notice ends the save: nothing is asked
};

// A checked save target: the real folder and the name of the file written
// there. The writer takes Path() as it is: nothing maps it to another file.
struct OwnSaveTarget {
  std::string folder;  // "" when nothing is to be saved
  std::string name;
  std::string Path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

// The real path of the world file the user has: the one last saved in the
// chain of worlds running now, else the one the user opened (the chain's
// first; a member stands for its container). "" for the built-in world.
std::string UsersWorldFile();

// The world's data folder (the chain's), made now; "" when it cannot be.
std::string OwnDataFolder();

// Where Save World starts.
OwnSaveStart WorldSaveStart();

// Where the save of `bank` (of `extension`'s kind) starts. `readAtStartUp`:
// the bank is one start-up read (the preferences, the system resources),
// saved where start-up reads it again.
OwnSaveStart PartSaveStart(const PartBank& bank, const char* extension, bool readAtStartUp);

// The real Linux folder the viewer's Open World dialogue starts in, and
// the file it proposes there: where the world was last saved, else the
// folder of the world the user opened; the data folder when there is none.
std::string OwnOpenFolder();
std::string OwnOpenName();

// The extension (without its dot) of the viewer's saved worlds.
const char* WorldSaveExtension();

// `path` with ".<extension>" added when its file name has no dot: the one
// place a save's name gets its kind.
std::string WithSaveExtension(const std::string& path, const char* extension);

// The bare name a save proposes for a file now named `name` (its last
// component, up to its first dot, of letters, digits, '_' and '-' only, at
// most eight; "NOTNAMED" when nothing is left) with `extension` (without its
// dot). Never a hidden name, never one with a folder in it.
std::string ProposedSaveName(const char* name, const char* extension);

// Runs the save dialogue of one of the viewer's own saves from `start`
// (its notice said first): `title` (one without "Save" in it is replaced by
// "Save"), the filter of `extension`'s kind. The user's pick, with
// ".<extension>" added when its name has no dot, checked as the file it
// writes; an empty target when the user cancelled, or when the pick is no
// file to save over (a link, a folder, a device, a folder that is not
// there), which is said in a box first.
OwnSaveTarget ChooseOwnSaveTarget(const char* title, const OwnSaveStart& start, const char* extension);

// After a save to `path`: the status line names it. `world`: it was the
// world, which Open World and the next Save World now start from.
void NoteOwnSave(const std::string& path, bool world);
