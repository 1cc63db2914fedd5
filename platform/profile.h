// Profile (INI) files with the Windows profile rules.
//
// Sections and keys are matched ignoring letter case, a key only as a whole
// name, the first section and the first key of a name winning. Values lose
// the blanks around them and one pair of matching quotes. A file given by a
// bare name (Orvane.INI, WIN.INI, EMOSAIC.INI) lives in the Windows directory;
// any other name is a path (platform/path_map.h).
#pragma once

#include <cstdint>
#include <string>

// The viewer's own settings file, in the Windows directory.
constexpr char VIEWER_SETTINGS_FILE[] = "Orvane.INI";

// The Windows directory: $ORVANE_WINDOWS_DIR when set (tests), else
// $XDG_CONFIG_HOME/orvane, else $HOME/.config/orvane.
std::string WindowsDirectory();

// The Linux path of profile file `file`.
std::string ProfilePath(const char* file);

// Copies the value of `key` in `section` (or `fallback`, blanks at its end
// removed, or "" for a null fallback) into `out` and returns the number of
// characters copied, cut to size - 1. A null key lists the section's keys and
// a null section the file's sections, each name NUL-terminated and the list
// ended by a further NUL; a list cut short returns size - 2.
std::uint32_t GetProfileString(const char* section, const char* key, const char* fallback,
                               char* out, std::uint32_t size, const char* file);

// The value of `key` read as a decimal number (optional sign; 0 when it does
// not start with a digit), or `fallback` when the key is missing.
std::int32_t GetProfileInt(const char* section, const char* key, std::int32_t fallback,
                           const char* file);

// Whether profile file `file` is there but does not read as settings (it
// holds a NUL or another control byte, as a world container or a program
// does). Such a file is refused whole: every key reads as missing and none is
// written into it.
bool ProfileIsRefused(const char* file);

// Sets `key` in `section` to `value`, adding the section or key when missing;
// a null value removes the key, a null key the whole section. The file and
// the Windows directory are created when missing; the file is replaced as a
// whole (written beside it and renamed) so a failed write never leaves half a
// file. False when the file cannot be written.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* file);

// The value of the preference "path" (section "preferences" of Orvane.INI):
// the installation's folder as the installer wrote it, "" when the key is
// missing or empty. Copied into `out`, cut to size - 1.
void ReadPathPreference(char* out, std::uint32_t size);

// The program folder, without a separator at its end: the folder start-up
// chose for the system's files (platform/library.h, SetSystemFolder), as
// start-up named it; before that choice the folder the preference "path"
// names or, without one, the folder of the running program in the system's
// own path form. Copied into `out`, cut to size - 1.
void ReadProgramFolderSetting(char* out, std::uint32_t size);
