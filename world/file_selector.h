// The file selector: the platform's open or save dialog for a pattern.
#pragma once

#include <cstdint>

// Runs the file selector (see RunFileSelector); `flags` is accepted and not
// used. Returns a static 256-character buffer holding the chosen path, or null
// when the user cancelled or a selector is already running.
char* SelectFile(const char* pattern, const char* name, const char* title, std::uint32_t flags);

// The body of SelectFile. The filter is "<EXT> Files" with the pattern from
// its last "*" on, or "All Files" when the pattern has no "*"; a folder
// written before "\*" is where the dialog starts; a title containing "Save"
// gives the save dialog. The view runs no frames meanwhile, and the open
// dialogue's name is "UNKNOWN" afterwards.
char* RunFileSelector(const char* pattern, const char* name, const char* title);
