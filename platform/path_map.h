// Windows-style paths on Linux files.
//
// The viewer, its worlds and its libraries name files the way the system was
// designed for: drive letters, backslashes, upper-case 8.3 names; a path may
// be as long as Linux allows. A path is mapped to a Linux path just before
// the file is used:
//  - "X:" maps to the root configured for drive X (default: drive C is "/",
//    other drives are unmapped until configured; ORVANE_DRIVE_<X> sets one);
//  - a leading "\" is the root of drive C, a leading "/" the Linux root, any
//    other path is relative to the current folder;
//  - "\" and "/" both separate components; each component is looked up in its
//    folder with its exact spelling first and otherwise ignoring letter case
//    (the first match in byte order, so the choice is stable); a component
//    that does not exist is kept as given, so new files can be created.
#pragma once

#include <cstddef>
#include <string>

// The longest path text the system handles: as long as Linux allows (PATH_MAX
// bytes with the NUL).
constexpr std::size_t MAX_PATH_TEXT = 4095;
// A buffer for one path: one character more than any path the file functions
// take, so that a text cut to fit it is refused as too long, never used cut.
constexpr std::size_t PATH_BUFFER_SIZE = MAX_PATH_TEXT + 2;

// Sets (or with null removes) the Linux folder that drive `letter` maps to.
void SetDriveRoot(char letter, const char* root);
// The folder drive `letter` maps to, or null when it is unmapped.
const char* DriveRoot(char letter);

// The spelling of `name` inside the Linux folder `folder` ("" the current
// folder): exact first, else the first entry (in byte order) equal ignoring
// case, else `name` itself.
std::string ResolveComponent(const std::string& folder, const std::string& name);

// Maps `path` into `out`. Returns 0, or an errno value: EINVAL for a null or
// empty path, ENAMETOOLONG beyond MAX_PATH_TEXT characters, ENOENT for an
// unmapped drive.
int MapPath(const char* path, std::string* out);

// Makes the folder that `path` names the current folder. False when it does
// not exist or cannot be entered.
bool SetCurrentFolder(const char* path);

// The Windows-style form of a Linux path: under a drive root it becomes that
// drive's path with backslashes; a relative path only swaps its separators;
// any other absolute path keeps its slashes (MapPath takes them back as they
// are). False when the result does not fit `size`.
bool UnmapPath(const char* linuxPath, char* out, std::size_t size);

// The last component of `name`: the text after its last "\", "/" or drive
// colon, without the tildes it begins with; "" when that is empty, "." or
// "..". A file name offered by someone
// else is cut so before a dialog proposes it: whatever folders it names, it
// proposes a file in the folder the dialog shows.
std::string BareFileName(const char* name);

// The current folder in Windows style, ending in a backslash. False when it
// does not fit `size`.
bool GetCurrentFolder(char* out, std::size_t size);

// The current folder in this platform's own form ("/home/you/worlds/"),
// ending in "/". False when it does not fit `size`.
bool GetCurrentFolderPath(char* out, std::size_t size);

// A path as a message shows it: a path in this platform's own form (it
// starts with "/") has every separator a "/", the one before a member of a
// world container included, so that a message never mixes the two forms;
// any other path is shown as it was written.
std::string ShownPath(const char* path);

// A path that addresses a member of a world container or text-form world:
// "FOLDER\WORLD.ZWD\MEMBER" (also ".YCA\", ".YVS\", ".YAS\", any letter case).
// Returns the index of the backslash that ends the container part, or -1 for a
// path that is no member path.
int FindMemberSeparator(const char* path);

// Splits a member path into the container path and the member name (either
// output may be null). False, with nothing written, for a path that is no
// member path or parts that do not fit their buffers.
bool SplitMemberPath(const char* path, char* container, std::size_t containerSize, char* member,
                     std::size_t memberSize);
