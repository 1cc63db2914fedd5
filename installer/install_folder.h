// The folder an installation goes into: which folders may be chosen, and
// what of a folder's contents an installation may remove or rename.
//
// An install script may come from anywhere, and the folder it proposes is
// taken with one Return. So a folder that holds the user's home (the home
// folder, the root, a folder above the home) or the viewer's settings is
// never an install folder, and a script removes or renames only what this
// run put in place: a file it installed, a folder it made and what lies in
// one. Everything else in the chosen folder (the user's own files, what an
// earlier installation left) stays as it is.
#pragma once

#include <string>

#include "installer/install_state.h"

// The folder offered when the script proposes none that may be chosen: the
// folder "program" in the user's data folder (%D). "" when even that one may
// not be chosen.
std::string SafeInstallFolder(const InstallState& state);

// Why `folder` (Windows-style or Linux, relative to the current folder) may
// not be an install folder, to follow "it" ("holds your home folder"), or ""
// when it may. A folder that cannot be mapped is left to its creation to
// report.
std::string InstallFolderProblem(const char* folder);

// Why the folder an install script proposes may not be offered, as
// InstallFolderProblem, or because it lies in a hidden folder of the home
// (~/.ssh, ~/.config/autostart) other than the user's data folder: what is
// put there changes what other programs do, and the proposal is taken with
// one Return. A folder the user types there is the user's to choose.
std::string ProposedFolderProblem(const InstallState& state, const char* folder);

// Whether `path` (Windows-style or Linux) names the folder the user chose,
// however it is spelt.
bool IsChosenFolder(const InstallState& state, const char* path);

// The real Linux path of what `path` names: its folder with every link
// followed, then its name as the folder spells it. "" when its folder is not
// there.
std::string RealFilePath(const char* path);

// Whether this run may remove what the real path `real` names, rename it, or
// rename another file onto it: a file it installed, a folder it made or
// anything in one. True also when nothing is there.
bool MayChangeFile(const InstallState& state, const std::string& real);

// The list an installation keeps in the folder it installs into: the files
// installations put there, one a line, relative to the folder, each followed
// by a tab and the SHA-256 of what was installed (in hexadecimal; lists
// written before that name the files alone, and are read all the same). A
// copy, a removal or a rename may change a file the list names, as a
// reinstallation or an upgrade does, and no other file that was there before
// this run: a folder of the user's (a script may propose ".ssh", and the
// installer may run in the home folder) keeps its files. The hash tells a
// settings file the user changed from one as it was installed. No script may
// copy, rename or remove the list itself.
constexpr char INSTALLED_LIST_NAME[] = "setara.lst";

// Whether the real path `real` names the list (in any folder).
bool IsInstalledList(const std::string& real);

// Whether a script may put a file at the real path `real`, remove it or
// rename it: nothing is there, this run may change it (MayChangeFile), or
// the list of the chosen folder names it. Never the list itself.
bool MayReplaceFile(InstallState& state, const std::string& real);

// The entry of the chosen folder's list for the real path `real`, or null
// when the list names no such file. Valid until the list next changes.
const ListedFile* ListedFileAt(InstallState& state, const std::string& real);

// The SHA-256 of the file at the real path `real` in hexadecimal, as the
// list records it; "" when it cannot be read.
std::string FileHash(const std::string& real);

// Notes a file this run installed at the real path `real` and, when it lies
// in the chosen folder, writes the folder's list with it and the hash of
// what it now holds.
void RecordInstalledFile(InstallState& state, const std::string& real);

// The list never says what is not so, whatever moment a crash stops the
// installation at: before a file of the chosen folder is replaced by content
// whose hash is `hash`, the list names it with that hash beside the one it
// had (the file holds the one or the other until the step is done), and
// before a rename it names the file under both names. Then
// RecordInstalledFile, NoteMovedFile or SettleListedFile write what came of
// it. A name the list names may hold nothing: a crash between a removal and
// the list's writing leaves that.
void ListBeforeReplacing(InstallState& state, const std::string& real, const std::string& hash);
void ListBeforeMoving(InstallState& state, const std::string& from, const std::string& to);
// After a step that failed: the entry for `real` gets the hash of what it
// holds, or goes when nothing is there.
void SettleListedFile(InstallState& state, const std::string& real);

// Notes what this run put in place, by real Linux path.
void NoteInstalledFile(InstallState& state, const std::string& real);
void NoteCreatedFolder(InstallState& state, const std::string& real);

// Notes that `from` was renamed to `to` (empty: removed), so that the name
// that now holds what this run installed is the one it may change; the
// chosen folder's list is written to match (a name renamed over loses its
// entry, the moved one keeps its hash).
void NoteMovedFile(InstallState& state, const std::string& from, const std::string& to);
