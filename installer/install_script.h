// The install-script interpreter: "setara.dat" run one line per step.
#pragma once

#include <cstddef>
#include <string>

// Runs the next line of the script of the main window (install_window.h).
void RunScriptStep();

// Runs one raw script line (without its line end) as a step would.
void RunScriptLine(const char* raw);

// Expands the macros %1, %A, %D, %N, %S and %W of `line` into `out`. False
// when the result does not fit `size`.
bool ExpandMacros(const char* line, char* out, std::size_t size);

// Reads the next token at `*cursor` into `out` (cut to size - 1) and moves the
// cursor past it. A token in double quotes may hold blanks.
void NextToken(const char** cursor, char* out, std::size_t size);

// A folder that could not be made: the path up to it, and why (an errno
// value).
struct FolderFailure {
  std::string folder;
  int error = 0;
};

// Creates every missing folder of a path (a backslash or a slash separates),
// noting each one made as this run's (installer/install_folder.h). False,
// with what failed in `failure`, when one can be neither entered nor made.
bool MakeDirectories(const char* path, FolderFailure* failure);

// What the user is told of a folder that could not be made: which, and why.
std::string CannotCreateText(const FolderFailure& failure);

// The longest script line, without its line end.
constexpr std::size_t INSTALL_LINE_LIMIT = 259;
