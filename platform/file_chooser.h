// The platform's open and save dialog (GTK file chooser).
//
// Tests answer it without a person through SetFileChooserHook; end-to-end
// tests under Xvfb can drive the real dialog with xdotool (its window title is
// the request's title).
#pragma once

#include <cstddef>

struct FileChooserRequest {
  const char* title;
  bool save;                  // a save dialog, else an open dialog
  const char* filterName;     // e.g. "WLD Files"
  const char* filterPattern;  // e.g. "*.WLD", matched ignoring case; "*.*" all
  const char* initialFolder;  // Linux folder to start in, or null
  const char* initialName;    // proposed file name (only its bare name is used), or null
  const char* shortcutFolder = nullptr;  // Linux folder offered in the side bar, or null
  const char* otherShortcutFolder = nullptr;  // a second one, or null
  // The name of the world that asks (a world's dialog), or null for the
  // viewer's own. A world's dialog says above its title who asks, takes no
  // row the toolkit selected by itself (a Return with nothing the user
  // chose ends it as a cancel), and takes a new name typed in a folder that
  // is there.
  const char* askedBy = nullptr;
};

// Runs the dialog modally. True with the chosen file's Linux path in `out`;
// false when cancelled, when no display can be opened, when a save dialog's
// folder to start in is not a folder, or when the path does not fit `size`.
// An open dialog takes only a file that is there ("require an existing
// path"), a world's also a new name in a folder that is there: a name typed
// for anything else is said, and the dialog stays.
bool RunFileChooser(const FileChooserRequest& request, char* out, std::size_t size);

// When set, RunFileChooser calls the hook instead of showing the dialog and
// returns its answer. Null removes it.
using FileChooserHook = bool (*)(const FileChooserRequest& request, char* out, std::size_t size);
void SetFileChooserHook(FileChooserHook hook);

// True when `name` matches the chooser pattern (fnmatch ignoring case; "*.*"
// and "*" match every name).
bool ChooserPatternMatches(const char* pattern, const char* name);
