// Finding the browser's program, confirming it with the user and telling its
// kind: the "find_netscape" keyword.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/install_state.h"

constexpr int NETSCAPE_LOCATION_DIALOG_ID = 145;
constexpr int NETSCAPE_STATUS_ID = 1007;
constexpr int NETSCAPE_PATH_ID = 1002;
constexpr int NETSCAPE_BROWSE_ID = 3;

// The kind of a program file: 1 32-bit (or a program of this platform), 2
// 16-bit, negative when it cannot be told (see NetscapeKindMessage).
int GetExeKind(const char* path);
const char* NetscapeKindMessage(int kind);

// The product version of a program: true with its two halves.
bool GetProductVersion(const char* path, std::uint32_t* high, std::uint32_t* low);

// True when the path names an existing file (names compared ignoring case).
bool FindFileByShortName(const char* path);

// Looks for a file called `name` in the folder of `pattern` ("dir\*.*") and
// below; true with its path in `result`.
bool SearchFileRecursive(char* result, std::size_t size, const char* pattern, const char* name);

// The best candidate for the browser's program in `candidate` (260 bytes);
// true when it exists.
bool LocateNetscape(char* candidate);

// The status the location dialog shows for a path, and whether OK may be
// pressed.
const char* NetscapeLocationStatus(const char* path, bool* acceptable);

// "find_netscape": true with browserDir and browserBits set; false when the
// user cancelled or the program is not usable (its message was shown).
bool FindNetscape(InstallState& state);
