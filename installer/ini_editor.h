// The installer's own INI editing: entries of files in the Windows directory
// rewritten through a temporary copy, so that a key can hold several lines
// ("device" in system.ini) and an existing entry naming the same file is kept.
#pragma once

// Sets `key` = `value` in `section` of the INI file `file` of the Windows
// directory (InstallState::windowsDir). With `overwrite` (and not `multi`) the
// first line of the key with a different value is replaced; otherwise a new
// line is added at the end of the section unless a line of the key already
// holds the same value (with `multi`: names the same file). A missing section
// is added at the end. A missing file is created for a single-line key and
// never for `multi`; nothing is reported. The file is replaced as a whole by
// renaming the finished copy, so it is never left half written.
void EditIniFile(const char* file, const char* section, const char* key, const char* value,
                 bool overwrite, bool multi);

// True when two values name the same file: equal names and extensions,
// ignoring letter case, drive and directory.
bool SameIniValue(const char* existing, const char* value);
