// The eight file streams of the scripts (the file keywords).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SCRIPT_FILE_COUNT = 8;

// Per stream a nonzero word while it is open (service slot 212).
extern std::uint32_t ScriptFileTable[SCRIPT_FILE_COUNT];

// Closes every open stream, each file taking its new bytes as a close does
// (world set-up).
void CloseScriptFiles();

// The name the user chose in the last file selection, the text `fselect`
// hands to scripts (read-only to them).
constexpr std::size_t CHOSEN_FILE_NAME_SIZE = 260;
extern char ChosenFileName[CHOSEN_FILE_NAME_SIZE];

// The user pressed a key or a button in the view: a world whose file
// selector the user ended may ask again.
void LetWorldAskAgain();
