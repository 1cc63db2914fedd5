/*
 * Keeps the installer's shared state and answers the path questions its steps ask before they
 * touch the disk. Paths arrive in Windows or Linux form. Comparisons work on a root plus a list of
 * components, while file operations first turn the path into a real one through MappedPath or
 * MapPath and treat a failed mapping as a failure of the operation. The check against the install
 * folder uses both: components first, then what actually stands on disk. ResetInstallState has to
 * run before the record is filled, since it wipes every field.
 */
#include "installer/install_state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/path_map.h"
#include "platform/plain_files.h"
#include "platform/text_case.h"

namespace {

InstallState g_state;

struct TextEntry {
  int id;
  const char* text;
};

const TextEntry kTexts[] = {
    {IDS_INITIALISING, "Initialising Quillon 3-D Viewer Installation, please wait..."},
    {IDS_INSTALL_TITLE, "Quillon 3-D Viewer Install"},
    {IDS_CANNOT_OPEN_SCRIPT,
     "Fatal error - cannot open installation data file. Check that your destination drive is "
     "not full."},
    {IDS_RESTART_QUESTION,
     "Finished installing Quillon 3-D Viewer. You will need to restart Windows for changes to "
     "take effect - restart Windows now?"},
    {IDS_INSTALL_FAILED, "Failed to installed product. Application may not operate correctly."},
    {IDS_CANNOT_COPY, "Cannot copy file"},
    {IDS_WRITE_PROTECTED, "Write protection error on file : "},
    {IDS_OUT_OF_SPACE, "Out of disk space error : "},
    {IDS_ACCESS_VIOLATION, "Access violation error : "},
    {IDS_CANNOT_CREATE_FILE, "Cannot create new file : "},
    {IDS_CANNOT_DELETE_OLD, "Cannot delete old file : "},
    {IDS_CANNOT_RENAME_OLD, "Cannot rename old file : "},
    {IDS_OUT_OF_MEMORY, "Run out of memory for expand and copy : "},
    {IDS_CANNOT_READ_SOURCE, "Cannot read source file : "},
    {IDS_CANNOT_READ_DESTINATION, "Cannot read destination file : "},
    {IDS_CANNOT_CREATE_DIRECTORY, "Cannot create directory"},
    {IDS_CANNOT_DELETE_TEMPORARY, "Cannot delete temporary file : "},
    {IDS_SEARCHING, "Searching for installation data - please wait..."},
    {IDS_EXISTING_NEWER, "Existing file is newer - skipping this file : "},
};

// A path as a root ("C:" or "/") and its components, or false when it has a
// "." or ".." component.
bool Components(const char* path, std::string* root, std::vector<std::string>* parts) {
  std::string full;
  // The order of these cases decides the root: a drive is kept, a leading backslash counts as
  // drive C, and a leading slash is a Linux path. Anything else is appended to the current folder
  // with no separator added, so that folder has to end in its own.
  if (path[0] != 0 && path[1] == ':') {
    full = path;
  } else if (path[0] == '\\') {
    full = std::string("C:") + path;
  } else if (path[0] == '/') {
    full = path;
  } else {
    char current[INSTALL_PATH_SIZE * 2];
    if (!GetCurrentFolder(current, sizeof current)) return false;
    full = std::string(current) + path;
  }
  std::size_t start = 0;
  if (full.size() >= 2 && full[1] == ':') {
    *root = std::string(1, AsciiUpper(full[0])) + ":";
    start = 2;
  } else {
    *root = "/";
  }
  parts->clear();
  std::string part;
  for (std::size_t i = start; i <= full.size(); ++i) {
    // One step past the end acts as a separator, so the last component is checked and stored like
    // the others. Empty components are dropped: "c:\A\\B\" gives root "C:" and the parts A and B.
    char c = i < full.size() ? full[i] : '\\';
    if (c == '\\' || c == '/') {
      if (part == "." || part == "..") return false;
      if (!part.empty()) parts->push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  return true;
}

// Compares whole components, not characters, so "C:\APP2" is not inside "C:\APP" although the text
// starts alike. An empty folder contains nothing; without that test it would resolve to the
// current folder.
bool Inside(const char* path, const char* folder) {
  if (folder[0] == 0) return false;
  std::string pathRoot, folderRoot;
  std::vector<std::string> pathParts, folderParts;
  if (!Components(path, &pathRoot, &pathParts) || !Components(folder, &folderRoot, &folderParts)) {
    return false;
  }
  if (pathRoot != folderRoot || pathParts.size() < folderParts.size()) return false;
  for (std::size_t i = 0; i < folderParts.size(); ++i) {
    if (!EqualIgnoringCase(pathParts[i].c_str(), folderParts[i].c_str())) return false;
  }
  return true;
}

// The Windows-style path of a root and its first `count` components.
std::string Joined(const std::string& root, const std::vector<std::string>& parts, std::size_t count) {
  // The Linux root starts as empty text because each part brings its own slash; with no parts the
  // root itself is returned, so "/" never becomes "".
  std::string path = root == "/" ? std::string() : root;
  for (std::size_t i = 0; i < count; ++i) path += (root == "/" ? "/" : "\\") + parts[i];
  return path.empty() ? root : path;
}

}  // namespace

InstallState& Installer() { return g_state; }

void ResetInstallState(InstallState& state) {
  // Value initialisation zeroes the buffers, counts and flags and empties the lists; only the
  // fields set below start with something else.
  state = InstallState{};
  CopyText(state.title, sizeof state.title, InstallText(IDS_INSTALL_TITLE));
  CopyText(state.platformWord, sizeof state.platformWord, "WINNT");
  state.askDisk = true;
}

// An unknown id gives an empty text, never null, so the result can go straight into a message or a
// measurement.
const char* InstallText(int id) {
  for (const TextEntry& entry : kTexts) {
    if (entry.id == id) return entry.text;
  }
  return "";
}

void CopyText(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = text != nullptr ? std::strlen(text) : 0;
  // Longer text is cut silently, so callers for whom a shortened path would name something else
  // must compare lengths first, as MakeAbsoluteFolder does.
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = 0;
}

// For 0x05650004 the major is 4, the minor 0 and the top byte 5: the first test fails on the
// major, and 5 is below 7, so the word is "WINNT".
const char* PlatformWordOf(std::uint32_t version) {
  unsigned major = version & 0xFF;
  unsigned minor = version >> 8 & 0xFF;
  unsigned top = version >> 24;
  if (major <= 3 && minor <= 10 && top >= 6) return "WIN16";
  return top < 7 ? "WINNT" : "WIN95";
}

// Only a backslash counts here: "C:\SETARA.EXE" gives "C:", and a path without a backslash gives
// an empty folder.
std::string FolderOfPath(const char* path) {
  const char* cut = std::strrchr(path, '\\');
  return cut != nullptr ? std::string(path, static_cast<std::size_t>(cut - path)) : std::string();
}

std::string JoinInstallPath(const char* folder, const char* name) {
  std::string out = folder;
  const char separator = out.empty() || out[0] != '/' ? '\\' : '/';
  // An empty folder adds no separator, so the name stays relative, and a folder that already ends
  // in its separator does not get a second one.
  if (!out.empty() && out.back() != separator) out.push_back(separator);
  return out + name;
}

PathParts SplitPath(const char* path) {
  PathParts parts;
  std::string rest = path != nullptr ? path : "";
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  std::size_t slash = rest.find_last_of("\\/");
  if (slash != std::string::npos) {
    parts.directory = rest.substr(0, slash + 1);
    rest = rest.substr(slash + 1);
  }
  // The dot is looked for only after drive and directory are cut off, so a dot in a folder name is
  // no extension: "C:\A.B\READ.ME.TXT" splits into "C:", "\A.B\", "READ.ME" and ".TXT".
  std::size_t dot = rest.rfind('.');
  if (dot != std::string::npos) {
    parts.extension = rest.substr(dot);
    rest = rest.substr(0, dot);
  }
  parts.name = rest;
  return parts;
}

bool IsInsideInstallFolder(const InstallState& state, const char* path) {
  if (path == nullptr || path[0] == 0 || !Inside(path, state.installDir)) return false;
  std::string root, folderRoot;
  std::vector<std::string> parts, folderParts;
  // Both paths are split again because the number of folder components tells where the part below
  // the install folder begins.
  if (!Components(path, &root, &parts) || !Components(state.installDir, &folderRoot, &folderParts)) {
    return false;
  }
  // The folder is found by its own name: names are matched ignoring letter
  // case, so a script could otherwise name a neighbour whose name differs
  // from the chosen folder's only in case.
  const std::string chosen = MappedPath(state.installDir);
  if (chosen.empty() || MappedPath(Joined(root, parts, folderParts.size()).c_str()) != chosen) return false;
  // Below the chosen folder, every part that is already there is what it
  // seems: a link there could lead anywhere, and a copy onto a link would
  // write through it.
  for (std::size_t n = folderParts.size() + 1; n <= parts.size(); ++n) {
    std::string mapped = MappedPath(Joined(root, parts, n).c_str());
    if (mapped.empty()) return false;
    PathFacts facts;
    // Links are looked at, not followed, and a part that cannot be examined counts as outside.
    if (LookAtPath(mapped.c_str(), false, &facts) != 0 || facts.kind == PathKind::LINK) return false;
    // Nothing can exist below a missing part, so the remaining names need no look; this lets a
    // script name files and folders still to be created.
    if (facts.kind == PathKind::NONE) return true;
  }
  return true;
}

bool MakeAbsoluteFolder(char* folder, std::size_t size) {
  if (folder[0] == 0) return false;
  if ((folder[1] == ':') || folder[0] == '\\' || folder[0] == '/') return true;
  char current[INSTALL_PATH_SIZE * 2];
  if (!GetCurrentFolderPath(current, sizeof current)) return false;
  std::string absolute = JoinInstallPath(current, folder);
  // The length is checked before the buffer is written, so on failure the caller's folder is
  // unchanged.
  if (absolute.size() + 1 > size) return false;
  CopyText(folder, size, absolute.c_str());
  return true;
}

bool IsPlainRelativePath(const char* path) {
  if (path == nullptr || path[0] == 0 || path[0] == '\\' || path[0] == '/') return false;
  if (std::strchr(path, ':') != nullptr) return false;
  std::string part;
  for (const char* p = path;; ++p) {
    // The end of the text closes a part like a separator does, so a trailing ".." is caught before
    // true is returned. Only whole parts count: "A..B" passes, "A\..\B" does not.
    if (*p == 0 || *p == '\\' || *p == '/') {
      if (part == "." || part == "..") return false;
      part.clear();
      if (*p == 0) return true;
    } else {
      part.push_back(*p);
    }
  }
}

std::string MappedPath(const char* path) {
  std::string mapped;
  if (path == nullptr || MapPath(path, &mapped) != 0) return std::string();
  return mapped;
}

namespace {

// What stands at the Windows-style `path`, links followed; kind NONE also
// when the path cannot be mapped or looked at.
PathFacts FactsOf(const char* path) {
  PathFacts facts;
  const std::string mapped = MappedPath(path);
  if (mapped.empty() || LookAtPath(mapped.c_str(), true, &facts) != 0) facts.kind = PathKind::NONE;
  return facts;
}

}  // namespace

bool IsExistingFile(const char* path) { return FactsOf(path).kind == PathKind::FILE; }

bool IsExistingFolder(const char* path) { return FactsOf(path).kind == PathKind::FOLDER; }

// A missing file is not read-only, and only the owner's write bit is considered.
bool IsReadOnlyFile(const char* path) {
  const PathFacts facts = FactsOf(path);
  return facts.kind == PathKind::FILE && (facts.mode & OWNER_WRITE_BIT) == 0;
}

bool RenameInstallFile(const char* from, const char* to) {
  std::string a = MappedPath(from), b = MappedPath(to);
  return !a.empty() && !b.empty() && RenamePath(a.c_str(), b.c_str()) == 0;
}

bool RemoveInstallFile(const char* path) {
  // An empty folder goes as a file does, as the C library's remove takes it.
  std::string mapped = MappedPath(path);
  if (mapped.empty()) return false;
  if (RemovePath(mapped.c_str()) == 0) return true;
  // Only a path reported as a folder gets the second attempt; a folder that still holds something
  // then stays and the result is false.
  if (errno != EISDIR) return false;
  return RemoveEmptyFolder(mapped.c_str()) == 0;
}

int CreateInstallFolder(const char* path) {
  std::string mapped;
  if (path == nullptr) return EINVAL;
  if (const int error = MapPath(path, &mapped); error != 0) return error;
  // The first error is kept in a variable because the looks below can change errno.
  const int error = MakePlainFolder(mapped.c_str());
  if (error == 0) return 0;
  // A name that is taken is no folder made: say what holds it.
  PathFacts facts;
  if (LookAtPath(mapped.c_str(), true, &facts) != 0) return errno;
  // Links are followed in the first look, so a link to a folder counts as an existing folder. The
  // second look does not follow them and so also finds a link whose target is missing; that, or a
  // plain file, gives ENOTDIR. When the name is free, the original error stands.
  if (facts.kind == PathKind::FOLDER) return EEXIST;
  if (LookAtPath(mapped.c_str(), false, &facts) == 0 && facts.kind != PathKind::NONE) return ENOTDIR;
  return error;
}
