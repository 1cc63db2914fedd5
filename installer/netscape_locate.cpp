/*
 * Finds the browser's program, has the user confirm it, and records its folder and kind for the
 * install script. FindNetscape drives it: LocateNetscape guesses a path from the registry or the
 * INI files, a modal dialog lets the user correct the guess, and GetExeKind then reads the chosen
 * file's headers. One LocationCall carries the path through all of this, holding the guess on the
 * way in and the field's text on the way out. While the dialog is open, a change to the path field
 * is judged by NetscapeLocationStatus, which decides whether OK can be pressed.
 */
#include "installer/netscape_locate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "installer/file_version.h"
#include "installer/install_messages.h"
#include "platform/dialog.h"
#include "platform/file_chooser.h"
#include "platform/path_map.h"
#include "platform/plain_files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/regular_file.h"
#include "platform/text_case.h"

namespace {

constexpr char kNotFound[] = "Netscape Not Found";
constexpr char kConfirm[] = "Confirm Netscape Location";
constexpr char kTooOld[] = "Invalid Netscape Version, 2.0 or later required";
constexpr char kInvalidLocation[] = "Invalid Netscape Location";

// Folders below folders: deep enough for any browser installation, and an
// end to the walk whatever the disk holds.
constexpr int kMaxSearchDepth = 16;

// Callers append a file name straight to the result, so they count on the directory part ending in
// a backslash.
std::string DriveAndDirectory(const char* path) {
  PathParts parts = SplitPath(path);
  return parts.drive + parts.directory;
}

// Little-endian: the bytes 80 00 00 00 give 0x80, that is 128. The top byte is widened to unsigned
// before its shift, since 0x80 or more shifted by 24 does not fit a signed int.
std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

// Depth-first, but the files of a folder are tried before its subfolders, so a match directly in
// the starting folder wins over deeper ones. `folder` must be empty (the current folder) or end in
// a backslash, because names are appended to it as they are. A folder that cannot be mapped or
// listed counts as holding no match.
bool SearchFolder(const std::string& folder, const char* name, int depth, std::string* found) {
  if (depth > kMaxSearchDepth) return false;
  std::string mapped = MappedPath(folder.empty() ? "." : folder.c_str());
  if (mapped.empty()) return false;
  std::vector<std::string> names;
  if (FolderNames(mapped.c_str(), &names) != 0) return false;
  // Two looks at each name: `entries` lets a link to a file match as that file, while `links`
  // shows the link itself, so the descent can skip it. A failed look becomes NONE, which neither
  // loop below accepts.
  std::vector<PathFacts> entries(names.size()), links(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string at = mapped + (mapped.back() == '/' ? "" : "/") + names[i];
    if (LookAtPath(at.c_str(), true, &entries[i]) != 0) entries[i].kind = PathKind::NONE;
    if (LookAtPath(at.c_str(), false, &links[i]) != 0) links[i].kind = PathKind::NONE;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string path = folder + names[i];
    // A path must leave room for its terminating zero in a buffer of INSTALL_PATH_SIZE; longer
    // ones are passed over and the search goes on.
    if (path.size() >= INSTALL_PATH_SIZE) continue;
    if (entries[i].kind == PathKind::FILE && EqualIgnoringCase(names[i].c_str(), name)) {
      *found = path;
      return true;
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Links to folders are not followed, so a loop of links cannot trap the walk.
    if (links[i].kind != PathKind::FOLDER) continue;
    std::string sub = folder + names[i] + "\\";
    if (sub.size() >= INSTALL_PATH_SIZE) continue;
    if (SearchFolder(sub, name, depth + 1, found)) return true;
  }
  return false;
}

// The dialog's user data. FindNetscape keeps it on its stack, which is enough because the dialog
// is modal.
struct LocationCall {
  InstallState* state;
  char path[INSTALL_PATH_SIZE];
};

// Copies the field into call.path first, so the status and the OK button are judged on the text
// now shown.
void UpdateStatus(Dialog& dialog, LocationCall& call) {
  CopyText(call.path, sizeof call.path, DialogItemText(dialog, NETSCAPE_PATH_ID));
  bool acceptable = false;
  SetDialogItemText(dialog, NETSCAPE_STATUS_ID, NetscapeLocationStatus(call.path, &acceptable));
  EnableDialogItem(dialog, DIALOG_ID_OK, acceptable);
}

// The file chooser of Browse, started on `path`. True with the accepted
// choice in `chosen`.
bool ChooseProgram(const char* path, const char* title, std::string* chosen) {
  PathParts parts = SplitPath(path);
  // The pick is expected to have the current base name with .exe. When the path is a pattern such
  // as C:\NAV\*.exe this becomes the literal *.exe, and an ordinary pick is then accepted through
  // the NETSCAPE.EXE check below.
  std::string expected = parts.name + ".exe";
  std::string folder = MappedPath((parts.drive + parts.directory).c_str());
  std::string initialName = parts.name + parts.extension;
  FileChooserRequest request{"Open", false, "Programs (*.exe)", "*.exe",
                             folder.empty() ? nullptr : folder.c_str(),
                             initialName.empty() ? nullptr : initialName.c_str()};
  char linuxPath[4096];
  if (!RunFileChooser(request, linuxPath, sizeof linuxPath)) return false;
  char windowsPath[INSTALL_PATH_SIZE];
  if (!UnmapPath(linuxPath, windowsPath, sizeof windowsPath)) return false;
  PathParts picked = SplitPath(windowsPath);
  if (EqualIgnoringCase((picked.name + picked.extension).c_str(), expected.c_str())) {
    *chosen = windowsPath;
    return true;
  }
  // Another file was picked: a NETSCAPE.EXE in the same folder is taken in its place. Without one
  // the user gets a message and the caller leaves the field unchanged.
  std::string sibling = picked.drive + picked.directory + "NETSCAPE.EXE";
  if (IsExistingFile(sibling.c_str())) {
    *chosen = sibling;
    return true;
  }
  InstallerMessage(kInvalidLocation, title);
  return false;
}

void LocationProc(Dialog& dialog, DialogEvent event, int id) {
  auto* call = static_cast<LocationCall*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogCaption(dialog, call->state->title);
    // The status text and the state of OK are set only in answer to a Change of the path field, so
    // notices are switched on before the field is first filled.
    SetDialogChangeNotify(dialog, true);
    SetDialogItemText(dialog, NETSCAPE_PATH_ID, call->path);
    return;
  }
  if (event == DialogEvent::Change) {
    if (id == NETSCAPE_PATH_ID) UpdateStatus(dialog, *call);
    return;
  }
  if (id == NETSCAPE_BROWSE_ID) {
    CopyText(call->path, sizeof call->path, DialogItemText(dialog, NETSCAPE_PATH_ID));
    PathParts parts = SplitPath(call->path);
    if (parts.name.empty() && parts.extension.empty()) {
      std::string withPattern = std::string(call->path) + "*.exe";
      CopyText(call->path, sizeof call->path, withPattern.c_str());
    }
    std::string chosen;
    if (ChooseProgram(call->path, call->state->title, &chosen)) {
      SetDialogItemText(dialog, NETSCAPE_PATH_ID, chosen.c_str());
    }
    return;
  }
  // Enter does nothing while OK is disabled, as with a disabled button.
  if (id == DIALOG_ID_OK && !IsDialogItemEnabled(dialog, DIALOG_ID_OK)) return;
  if (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL) {
    CopyText(call->path, sizeof call->path, DialogItemText(dialog, NETSCAPE_PATH_ID));
    EndDialog(dialog, id);
  }
}

const DialogControl kLocationControls[] = {
    {NETSCAPE_STATUS_ID, DialogControlKind::StaticText, "", 8, 8, 240, 10},
    {NETSCAPE_PATH_ID, DialogControlKind::Edit, "", 8, 22, 240, 14},
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 86, 44, 50, 14},
    {DIALOG_ID_CANCEL, DialogControlKind::PushButton, "Cancel", 142, 44, 50, 14},
    {NETSCAPE_BROWSE_ID, DialogControlKind::PushButton, "Browse", 198, 44, 50, 14},
};

const DialogTemplate kLocationTemplate = {NETSCAPE_LOCATION_DIALOG_ID, "", "MS Sans Serif", 8,
                                          256, 66, kLocationControls, std::size(kLocationControls)};

}  // namespace

// Tests run from the most general failure to the finest distinction, and once the file is open
// each branch only sets `kind`, so the one close at the end serves them all.
int GetExeKind(const char* path) {
  std::string mapped = MappedPath(path);
  const FileHandle file = mapped.empty() ? NO_FILE : OpenRegularFile(mapped.c_str());
  if (file == NO_FILE) return -5;
  int kind;
  const std::int64_t size = RegularFileSize(file);
  unsigned char header[64] = {};
  const std::int32_t n = size < 0 ? -1 : ReadFile(file, header, sizeof header);
  if (size < 0) {
    kind = -4;
  } else if (n < 0) {
    // Five bytes are needed because the class byte follows the four of the signature; 1 is 32-bit
    // and 2 is 64-bit, and both are accepted.
    kind = -3;
  } else if (n >= 5 && std::memcmp(header, "\177ELF", 4) == 0 && (header[4] == 1 || header[4] == 2)) {
    // A program of this platform: it takes the plug-in built beside it,
    // the one a 32-bit browser takes.
    kind = 1;
  } else if (n < 2 || header[0] != 'M' || header[1] != 'Z') {
    kind = -2;
  } else if (n < 64) {
    kind = -1;
  } else {
    // The DOS header holds the position of the newer header at byte 60. The sum is made in 64 bits
    // so that a huge offset cannot wrap round and pass: an offset of 128 needs a file of at least
    // 376 bytes.
    std::uint32_t offset = Read32(header + 60);
    unsigned char signature[4];
    if (static_cast<std::int64_t>(offset) + 248 > size || SeekFile(file, offset, FILE_SEEK_SET) < 0 ||
        ReadFile(file, signature, 4) != 4) {
      kind = -1;
    } else {
      // A signature other than PE, such as NE, counts as 16-bit.
      kind = std::memcmp(signature, "PE\0\0", 4) == 0 ? 1 : 2;
    }
  }
  CloseRegularFile(file);
  return kind;
}

const char* NetscapeKindMessage(int kind) {
  switch (kind) {
    case -5: return "Error Opening NETSCAPE.EXE";
    case -4: return "Error Mapping NETSCAPE.EXE";
    case -3: return "Error Mapping View of NETSCAPE.EXE";
    case -2: return "Error Reading NETSCAPE.EXE - Not a DOS Executable";
    case -1: return "Error Reading Pointer to NETSCAPE.EXE";
    default: return "";
  }
}

bool GetProductVersion(const char* path, std::uint32_t* high, std::uint32_t* low) {
  return ReadFileVersion(path, high, low);
}

bool FindFileByShortName(const char* path) { return IsExistingFile(path); }

// Only the folder of `pattern` matters; its file part is dropped. `result` is left untouched when
// nothing is found or the path with its terminator does not fit.
bool SearchFileRecursive(char* result, std::size_t size, const char* pattern, const char* name) {
  std::string found;
  if (!SearchFolder(DriveAndDirectory(pattern), name, 0, &found) || found.size() + 1 > size) {
    return false;
  }
  CopyText(result, size, found.c_str());
  return true;
}

// A string value in the registry takes precedence over the INI files. On false, `candidate` is
// either empty, when there is no browser INI file, or a folder followed by *.exe, from which
// Browse can start.
bool LocateNetscape(char* candidate) {
  candidate[0] = 0;
  std::uint32_t type = 0;
  std::string data;
  std::string found;
  if (QueryRegistryValue(RegistryHive::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Main",
                         "Install Directory", &type, &data) &&
      type == REGISTRY_SZ) {
    // The stored string may carry its terminating zero, which would otherwise end up in the middle
    // of the joined path.
    data = data.substr(0, data.find('\0'));
    if (data.size() > INSTALL_PATH_SIZE) data.resize(INSTALL_PATH_SIZE);
    found = data + "\\netscape.exe";
  } else {
    char ini[INSTALL_PATH_SIZE];
    GetProfileString("Netscape", "ini", "C:\\NETSCAPE\\NETSCAPE.INI", ini, sizeof ini, "WIN.INI");
    if (!FindFileByShortName(ini)) return false;
    char directory[INSTALL_PATH_SIZE];
    GetProfileString("Main", "Install Directory", "", directory, sizeof directory, ini);
    // Without a directory entry the program is looked for beside its INI file:
    // C:\NETSCAPE\NETSCAPE.INI leads to C:\NETSCAPE\NETSCAPE.EXE.
    found = directory[0] != 0 ? std::string(directory) + "\\NETSCAPE.EXE"
                              : DriveAndDirectory(ini) + "NETSCAPE.EXE";
  }
  CopyText(candidate, INSTALL_PATH_SIZE, found.c_str());
  if (FindFileByShortName(candidate)) return true;
  // The program is not where the settings say, so the folder and those below it are searched.
  std::string folder = DriveAndDirectory(candidate);
  char searched[INSTALL_PATH_SIZE];
  if (SearchFileRecursive(searched, sizeof searched, (folder + "*.*").c_str(), "NETSCAPE.EXE")) {
    CopyText(candidate, INSTALL_PATH_SIZE, searched);
    return true;
  }
  CopyText(candidate, INSTALL_PATH_SIZE, (folder + "*.exe").c_str());
  return false;
}

const char* NetscapeLocationStatus(const char* path, bool* acceptable) {
  *acceptable = false;
  if (!IsExistingFile(path)) return kNotFound;
  std::uint32_t high = 0, low = 0;
  // The major version is the upper 16 bits of `high`: 2.0 is 0x20000, and 0x1FFFF is the last
  // value below it. A file whose version cannot be read gets the same answer as one that is too
  // old.
  if (GetProductVersion(path, &high, &low) && high > 0x1FFFF) {
    *acceptable = true;
    return kConfirm;
  }
  return kTooOld;
}

// The result of LocateNetscape is not needed, as the dialog opens on a failed guess too.
// browserDir is written before the program's kind is known, so it is already changed when an
// unusable program makes this return false; browserBits is set only on success.
bool FindNetscape(InstallState& state) {
  LocationCall call{&state, {}};
  LocateNetscape(call.path);
  if (RunModalDialog(kLocationTemplate, LocationProc, &call, nullptr) != DIALOG_ID_OK) return false;
  // Paths have no short forms here: the path is used as it is.
  std::string directory = DriveAndDirectory(call.path);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  CopyText(state.browserDir, sizeof state.browserDir, directory.c_str());
  int kind = GetExeKind(call.path);
  if (kind < 0) {
    InstallerMessage(NetscapeKindMessage(kind), state.title);
    return false;
  }
  CopyText(state.browserBits, sizeof state.browserBits, kind == 1 ? "32" : "16");
  return true;
}
