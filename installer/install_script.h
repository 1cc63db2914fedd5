// The install-script interpreter: "setara.dat" run one line per step.
#pragma once

#include <cstddef>

// Runs the next line of the script of the main window (install_window.h).
void RunScriptStep();

// Runs one raw script line (without its line end) as a step would.
void RunScriptLine(const char* raw);

// Expands the macros %1, %A, %N, %S and %W of `line` into `out`. False when
// the result does not fit `size`.
bool ExpandMacros(const char* line, char* out, std::size_t size);

// Reads the next token at `*cursor` into `out` (cut to size - 1) and moves the
// cursor past it. A token in double quotes may hold blanks.
void NextToken(const char** cursor, char* out, std::size_t size);

// Creates every missing folder of a backslash path. A folder that cannot be
// created ends the installer with exit code -1.
void MakeDirectories(const char* path);

// The longest script line, without its line end.
constexpr std::size_t INSTALL_LINE_LIMIT = 259;
