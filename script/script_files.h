// The eight file streams of the scripts (the file keywords).
#pragma once

#include <cstdint>
#include <string>

constexpr int SCRIPT_FILE_COUNT = 8;

// Per stream a nonzero word while it is open (service slot 212).
extern std::uint32_t ScriptFileTable[SCRIPT_FILE_COUNT];

// Closes every open stream, each file taking its new bytes as a close does
// (world set-up).
void CloseScriptFiles();

// The folder of the running world, where the scripts' plain file names lie:
// the folder of its container for a member, "." for a world named without
// a folder.
std::string ScriptWorldFolder();
