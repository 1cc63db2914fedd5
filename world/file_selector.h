// The file selector: the platform's open or save dialog for a pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs the file selector (see RunFileSelector); `flags` is accepted and not
// used. Returns a static buffer holding the chosen path (any length Linux
// allows), or null when the user cancelled or a selector is already running.
char* SelectFile(const char* pattern, const char* name, const char* title, std::uint32_t flags);

// SelectFile as the service record hands it to libraries, whose result
// buffer holds 256 characters: a longer path is refused with the file-error
// alert and null, never handed over cut.
constexpr std::size_t LIBRARY_SELECTED_FILE_SIZE = 256;
char* SelectFileForLibrary(const char* pattern, const char* name, const char* title, std::uint32_t flags);

// Whether a selector with this title is the save dialog (its title says
// "Save"); any other is the open dialog.
bool IsSaveSelectorTitle(const char* title);

// The Windows-style form of the real Linux folder `folder` that a selector
// pattern takes it in ("<form>\\*.EXT"): false when there is none, or when
// that form would map back to another folder (a Linux name with a backslash
// in it would show another), so that a dialogue never starts elsewhere than
// it was asked to.
bool SelectorFolderForm(const std::string& folder, char* out, std::size_t size);

// The body of SelectFile. The filter is "<EXT> Files" with the pattern from
// its last "*" on, or "All Files" when the pattern has no "*"; a folder
// written before "\*" or "/*" is where the dialog starts; a title containing "Save"
// gives the save dialog. `shortcut` (a Linux folder, or null) is offered in
// the dialog's side bar, one click away, and `otherShortcut` beside it.
// `askedBy` names the world that asks, for a world's dialogue
// (platform/file_chooser.h says what that changes); null for the viewer's
// own. The view runs no frames meanwhile, and the open dialogue's name is
// "UNKNOWN" afterwards. `picked`, when given, receives the chosen file's Linux path
// as the dialog gave it, for a caller that checks and writes that very file.
char* RunFileSelector(const char* pattern, const char* name, const char* title, const char* shortcut = nullptr,
                      const char* otherShortcut = nullptr, std::string* picked = nullptr, const char* askedBy = nullptr);

// A world's file `file` as the program's questions name it to the user: the
// file's name (its container's for a member), cut to WORLD_NAME_SHOWN
// characters with "…" and control characters shown as "?", so that the
// world's author, who chose the name, cannot word the question with it.
constexpr std::size_t WORLD_NAME_SHOWN = 40;
std::string ShownWorldName(const std::string& file);

// The running world as its dialogues and questions name it to the user.
std::string AskingWorldName();
