// The installer's one record of what the install script has set up so far,
// its texts, and the small text helpers every keyword shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t INSTALL_PATH_SIZE = 260;  // every path and line buffer
constexpr int INSTALL_OPTION_SLOTS = 5;

struct InstallOption {
  char caption[64];
  char section[17];
  bool selected;
};

// A file the chosen folder's list names: its name relative to the folder and
// the SHA-256 (64 hexadecimal digits) of what was installed under it, empty
// for a list written before installations recorded that. While a step that
// replaces the file is under way, `pending` is the hash of what the step puts
// there: the file holds the one or the other, whenever the step was stopped.
struct ListedFile {
  std::string name;
  std::string hash;
  std::string pending;
};

struct InstallState {
  char installDir[INSTALL_PATH_SIZE];  // %A
  bool folderChosen;                   // the user confirmed installDir
  char browserDir[INSTALL_PATH_SIZE];  // %N
  char browserBits[3];                 // %1: "", "32" or "16"
  char systemDir[INSTALL_PATH_SIZE];   // %S
  char windowsDir[INSTALL_PATH_SIZE];  // %W
  char dataDir[INSTALL_PATH_SIZE];     // %D: the user's data folder, a Linux path
  char sourceDir[INSTALL_PATH_SIZE];   // the installer's own folder
  char title[64];                      // caption of the installer's messages
  char platformWord[6];                // "WIN16", "WIN95" or "WINNT"
  InstallOption options[INSTALL_OPTION_SLOTS];
  int optionCount;
  int optionIndex;
  bool inSection;
  long filesTotal;
  long filesDone;
  bool askDisk;
  // What this run put in place, as real Linux paths: only these, and what
  // lies in a folder it made, may a script remove or rename
  // (installer/install_folder.h).
  std::vector<std::string> installedFiles;
  std::vector<std::string> createdFolders;
  // The files installations put in the chosen folder, as its list names
  // them, once read; kept up to date with what this run installs, removes
  // and renames.
  bool earlierListRead;
  std::vector<ListedFile> earlierFiles;
  // The log has said that the folder's list records no contents.
  bool unrecordedSaid;
  // What the run changed, for the word on a cancel: files installed,
  // removed or renamed, and settings written.
  long filesChanged;
  bool settingsChanged;
  // The script asked its questions where no display could show them.
  bool noDisplay;
};

// The installer-wide record (one script run per process).
InstallState& Installer();

// Clears the record to its state before start-up: no directories, no
// options, the default title.
void ResetInstallState(InstallState& state);

// The installer's string table.
enum InstallString : int {
  IDS_INITIALISING = 59142,
  IDS_INSTALL_TITLE = 59146,
  IDS_CANNOT_OPEN_SCRIPT = 59148,
  IDS_RESTART_QUESTION = 59149,
  IDS_INSTALL_FAILED = 59150,
  IDS_CANNOT_COPY = 59151,
  IDS_WRITE_PROTECTED = 59152,
  IDS_OUT_OF_SPACE = 59153,
  IDS_ACCESS_VIOLATION = 59154,
  IDS_CANNOT_CREATE_FILE = 59155,
  IDS_CANNOT_DELETE_OLD = 59156,
  IDS_CANNOT_RENAME_OLD = 59157,
  IDS_OUT_OF_MEMORY = 59158,
  IDS_CANNOT_READ_SOURCE = 59159,
  IDS_CANNOT_READ_DESTINATION = 59160,
  IDS_CANNOT_CREATE_DIRECTORY = 59162,
  IDS_CANNOT_DELETE_TEMPORARY = 59163,
  IDS_SEARCHING = 59164,
  IDS_EXISTING_NEWER = 59165,
};
const char* InstallText(int id);

// Copies `text` into a buffer of `size` bytes, cut to size - 1 characters.
void CopyText(char* out, std::size_t size, const char* text);

// The platform word of a system version value (low byte major, next byte
// minor, top byte the platform's marks).
const char* PlatformWordOf(std::uint32_t version);

// The folder part of a path: everything before its last backslash.
std::string FolderOfPath(const char* path);

// `name` in `folder`, joined with the folder's own separator: "/" for a
// Linux path, else a backslash (a path is shown as its user gave it).
std::string JoinInstallPath(const char* folder, const char* name);

// Splits a path as file names are split: drive ("C:"), directory (up to and
// including the last separator), name and extension (from the last dot).
struct PathParts {
  std::string drive, directory, name, extension;
};
PathParts SplitPath(const char* path);

// Whether a script-given path stays inside the install folder the user chose
// (the folder itself or below it). A relative path counts from the current
// folder. Paths with "." or ".." parts never pass, nor paths through a
// symbolic link below the install folder, nor a link itself.
bool IsInsideInstallFolder(const InstallState& state, const char* path);

// Makes a relative folder absolute against the current folder (a Linux
// path), so that it names the same folder after a "cd". False when it is
// empty or the result does not fit `size`.
bool MakeAbsoluteFolder(char* folder, std::size_t size);

// True for a relative path without "." or ".." parts (a file of the
// installation source, a name inside one folder).
bool IsPlainRelativePath(const char* path);

// Files by Windows-style paths of up to 259 characters (platform/path_map.h).
// Each maps the path first and fails for a path that cannot be mapped.
std::string MappedPath(const char* path);  // "" when it cannot be mapped
bool IsExistingFile(const char* path);
bool IsExistingFolder(const char* path);
bool IsReadOnlyFile(const char* path);
bool RenameInstallFile(const char* from, const char* to);
bool RemoveInstallFile(const char* path);
// 0, or the errno value of the failure.
int CreateInstallFolder(const char* path);
