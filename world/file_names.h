// File names: splitting a path into folder and name with the world's rules for
// container members, and matching a name against a wildcard pattern.
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"

// The folder of the loaded configuration (with its trailing backslash), set
// by the code that loads the configuration bank; bare part names live there.
// Null counts as the empty folder.
extern const char* ConfigurationBankFolder;

// Writes the folder part (with its trailing separator, spelt as given) and
// the file-name part (upper-cased) of `path` into PATH_BUFFER_SIZE buffers
// (platform/path_map.h); either output may be null. A path through ".YCA\" (or else ".YAS\") is split
// as if it ended at that file; ".ZWD\" and ".YVS\" member paths are not cut.
// A name without folder gets the current folder when it ends in ".CFG" or
// ".ZWD" (and is longer than four characters), otherwise the configuration's
// folder. Backslash, colon and slash all separate.
void SplitPath(const char* path, char* folder, char* name);

// Whether `path` addresses a member of a world container or of a text-form
// world: it holds the ".ZWD\" or the ".YVS\" marker (messages 104 and 106),
// in any letter case.
bool IsWorldMemberPath(const char* path);

// 0 when `name` matches `pattern`, nonzero otherwise. The any-run wildcard
// (first character of message 318, "*" when that is empty) never crosses a
// dot; the any-character wildcard (message 319, else "?") matches nothing at a
// dot or the name's end; a dot in the pattern also matches the end of the
// name; letters match ignoring case.
std::int16_t MatchWildcard(const char* name, const char* pattern);

// The first character of system message `number`, or `fallback` when that
// message is empty.
char MessageCharacter(MessageNumber number, char fallback);
