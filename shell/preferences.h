// The viewer's preferences: section "preferences" of Orvane.INI in the
// Windows directory.
#pragma once

// Reads `key` (or `fallback` when it is missing) into one static buffer of 64
// bytes, values cut to 63 characters, and returns it: the next read
// overwrites it, so callers use or copy the value at once.
const char* ReadPreference(const char* key, const char* fallback);

// Writes key = value; false when the file cannot be written.
bool WritePreference(const char* key, const char* value);

// The library loader's trust policy from the preferences, applied at start-up:
// "libraryfolders" lists the folders (separated by ';') whose libraries are
// trusted besides the program folder; "worldlibraries" = yes lets a world
// bring libraries of its own, which plug-in mode never does.
void ApplyLibraryTrustPreferences(bool pluginMode);
