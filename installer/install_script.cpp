#include "installer/install_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "installer/file_version.h"
#include "installer/helper_apps.h"
#include "installer/ini_editor.h"
#include "installer/install_dialogs.h"
#include "installer/install_messages.h"
#include "installer/install_state.h"
#include "installer/install_window.h"
#include "installer/netscape_locate.h"
#include "platform/dialog.h"
#include "platform/path_map.h"

namespace {

constexpr char kLineTooLong[] = "Install script line too long";
constexpr char kOutsideTargets[] = "Refusing a path outside the installation folder : ";
constexpr char kFolderChosen[] =
    "Refusing to change the installation folder after it was chosen : ";
constexpr char kRestartByHand[] =
    "Setara does not restart the system: restart it yourself for the changes to take effect.";

// The text of `line` from `position` on, or "" when the line is shorter.
const char* From(const char* line, std::size_t position) {
  std::size_t n = std::strlen(line);
  return position <= n ? line + position : line + n;
}

bool StartsWith(const char* line, const char* keyword) {
  return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

void LogJoined(const char* a, const char* b) { AddLogLine((std::string(a) + b).c_str()); }

void EndOfScript() {
  InstallWindow& window = MainInstallWindow();
  const InstallState& state = Installer();
  if (window.restartAllowed && InstallerQuestion(InstallText(IDS_RESTART_QUESTION), state.title)) {
    // The system is never restarted from here; the user is told to do it.
    InstallerMessage(kRestartByHand, state.title);
  }
  EndInstallWindow(DIALOG_ID_OK);
  RepaintInstallWindow();
}

void Finish() {
  MainInstallWindow().done = true;
  EndOfScript();
}

void CancelInstallation() {
  EndInstallWindow(DIALOG_ID_CANCEL);
  MainInstallWindow().done = true;
}

// A script that reaches outside the folder the user chose is not run on:
// the user is told which path it tried, and the installation ends cancelled.
void RefuseScript(const char* why, const char* path) {
  std::string text = std::string(why) + path;
  AddLogLine(text.c_str());
  InstallerMessage(text.c_str(), Installer().title);
  CancelInstallation();
}

// Whether `path` lies inside the install folder; refuses the script if not.
bool InsideOrRefuse(const InstallState& state, const char* path) {
  if (IsInsideInstallFolder(state, path)) return true;
  RefuseScript(kOutsideTargets, path);
  return false;
}

// Moves to the next option's section; the script ends after the last.
bool NextOption(InstallState& state) {
  ++state.optionIndex;
  if (state.optionIndex >= state.optionCount) {
    Finish();
    return false;
  }
  return true;
}

void DeclareOption(InstallState& state, const char* rest) {
  char caption[INSTALL_PATH_SIZE], section[INSTALL_PATH_SIZE];
  NextToken(&rest, caption, sizeof caption);
  NextToken(&rest, section, sizeof section);
  if (char* mark = std::strchr(section, '?')) {
    std::size_t room = sizeof section - static_cast<std::size_t>(mark - section);
    CopyText(mark, room, state.platformWord);
  }
  if (section[0] == 0) return;
  int slot = state.optionCount < INSTALL_OPTION_SLOTS ? state.optionCount : INSTALL_OPTION_SLOTS - 1;
  CopyText(state.options[slot].caption, sizeof state.options[slot].caption, caption);
  CopyText(state.options[slot].section, sizeof state.options[slot].section, section);
  if (state.optionCount < INSTALL_OPTION_SLOTS) ++state.optionCount;
}

void HeaderLine(InstallState& state, const char* raw, const char* line) {
  if (StartsWith(line, "path")) {
    if (state.folderChosen) {
      RefuseScript(kFolderChosen, From(line, 5));
      return;
    }
    CopyText(state.installDir, sizeof state.installDir, From(line, 5));
  } else if (StartsWith(line, "title")) {
    const char* rest = line + 5;
    char title[INSTALL_PATH_SIZE];
    NextToken(&rest, title, sizeof title);
    CopyText(state.title, sizeof state.title, title);
  } else if (raw[0] == '[') {
    std::size_t n = std::strlen(raw);
    std::string name = n >= 2 ? std::string(raw + 1, n - 2) : std::string();
    if (name.empty() || state.optionIndex >= INSTALL_OPTION_SLOTS) return;
    const InstallOption& option = state.options[state.optionIndex];
    if (std::strncmp(option.section, name.c_str(), name.size()) != 0) return;
    if (option.selected) {
      state.inSection = true;
    } else {
      NextOption(state);
    }
  } else if (StartsWith(line, "dialog")) {
    if (!RunOptionsDialog(state) || !RunInstallDirDialog(state)) {
      CancelInstallation();
      return;
    }
    std::size_t n = std::strlen(state.installDir);
    if (n > 0 && state.installDir[n - 1] == '\\') state.installDir[n - 1] = 0;
    // A folder typed without its place is taken from the current folder, so
    // that it stays the same folder whatever "cd" the script does.
    if (!MakeAbsoluteFolder(state.installDir, sizeof state.installDir)) {
      InstallerMessage(InstallText(IDS_CANNOT_CREATE_DIRECTORY), state.installDir);
      CancelInstallation();
      return;
    }
    state.folderChosen = true;
    AddLogLine(state.installDir);
    MakeDirectories(state.installDir);
  } else if (StartsWith(line, "option")) {
    DeclareOption(state, line + 6);
  }
}

void CopyLine(InstallState& state, const char* rest) {
  char source[INSTALL_PATH_SIZE], destDir[INSTALL_PATH_SIZE], destName[INSTALL_PATH_SIZE];
  NextToken(&rest, source, sizeof source);
  NextToken(&rest, destDir, sizeof destDir);
  NextToken(&rest, destName, sizeof destName);
  ++state.filesDone;
  if (destName[0] == 0) CopyText(destName, sizeof destName, source);

  // The source is a file of the installation source, the target a plain
  // name in the install folder.
  const char* target = destName;
  if (!IsPlainRelativePath(source)) {
    RefuseScript(kOutsideTargets, source);
    return;
  }
  const std::string targetPath = std::string(destDir) + "\\" + destName;
  if (!IsPlainRelativePath(target) || std::strpbrk(target, "\\/") != nullptr ||
      !IsInsideInstallFolder(state, destDir) || !IsInsideInstallFolder(state, targetPath.c_str())) {
    RefuseScript(kOutsideTargets, targetPath.c_str());
    return;
  }

  // The current version is looked for in the install folder alone: one found
  // in the system's folders would be removed once the copy is in place, and
  // the script reaches nothing outside the folder the user chose.
  char currentDir[INSTALL_PATH_SIZE];
  std::uint32_t found = FindInstalledFile(false, target, "", "", state.installDir, currentDir, sizeof currentDir);
  if ((found & VFF_BUFFTOOSMALL) != 0 ||
      ((found & VFF_FILEINUSE) != 0 && (found & VFF_CURNEDEST) == 0)) {
    InstallerMessage(source, InstallText(IDS_CANNOT_COPY));
    FatalInstallerExit();
  }
  // Without a current version, the destination itself is compared against,
  // so that no file of the installation source is ever touched.
  if (std::strlen(currentDir) < 2) CopyText(currentDir, sizeof currentDir, destDir);

  char message[INSTALL_PATH_SIZE * 3 + 32];
  std::snprintf(message, sizeof message, "Updating %s to %s\\%s", source, destDir, target);
  AddLogLine(message);

  char temporary[INSTALL_PATH_SIZE];
  std::uint32_t result = InstallVersionedFile(source, target, state.sourceDir, destDir, currentDir,
                                              temporary, sizeof temporary);
  static const struct {
    std::uint32_t bit;
    int text;
  } kResults[] = {
      {VIF_SRCOLD, IDS_EXISTING_NEWER},         {VIF_WRITEPROT, IDS_WRITE_PROTECTED},
      {VIF_TEMPFILE, IDS_CANNOT_DELETE_TEMPORARY}, {VIF_OUTOFSPACE, IDS_OUT_OF_SPACE},
      {VIF_ACCESSVIOLATION, IDS_ACCESS_VIOLATION}, {VIF_CANNOTCREATE, IDS_CANNOT_CREATE_FILE},
      {VIF_CANNOTDELETE, IDS_CANNOT_DELETE_OLD}, {VIF_CANNOTRENAME, IDS_CANNOT_RENAME_OLD},
      {VIF_OUTOFMEMORY, IDS_OUT_OF_MEMORY},      {VIF_CANNOTREADSRC, IDS_CANNOT_READ_SOURCE},
      {VIF_CANNOTREADDST, IDS_CANNOT_READ_DESTINATION},
  };
  for (const auto& entry : kResults) {
    if ((result & entry.bit) != 0) {
      LogJoined(InstallText(entry.text), source);
      break;
    }
  }
  if ((result & VIF_TEMPFILE) != 0 && temporary[0] != 0) RemoveInstallFile(temporary);
}

void BodyLine(InstallState& state, const char* raw, const char* line) {
  if (raw[0] == '[') {
    if (!NextOption(state)) return;
    AddLogLine(InstallText(IDS_SEARCHING));
    state.inSection = false;
    HeaderLine(state, raw, line);
    return;
  }
  if (StartsWith(line, "comment")) {
    AddLogLine(From(line, 8));
    return;
  }
  char a[INSTALL_PATH_SIZE], b[INSTALL_PATH_SIZE], c[INSTALL_PATH_SIZE], d[INSTALL_PATH_SIZE];
  const char* rest = nullptr;
  if (StartsWith(line, "copy")) {
    CopyLine(state, line + 4);
  } else if (StartsWith(line, "delete")) {
    rest = line + 6;
    NextToken(&rest, a, sizeof a);
    if (InsideOrRefuse(state, a)) RemoveInstallFile(a);
  } else if (StartsWith(line, "disk")) {
    if (state.askDisk) InstallerMessage(From(line, 4), state.title);
  } else if (StartsWith(line, "files")) {
    state.filesTotal = std::strtol(From(line, 5), nullptr, 10);
    state.filesDone = 0;
  } else if (StartsWith(line, "rename")) {
    rest = line + 6;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    char message[INSTALL_PATH_SIZE * 2 + 32];
    std::snprintf(message, sizeof message, "renaming %s to %s", a, b);
    AddLogLine(message);
    if (InsideOrRefuse(state, a) && InsideOrRefuse(state, b)) RenameInstallFile(a, b);
  } else if (StartsWith(line, "register")) {
    rest = line + 8;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    RegisterProgramGroup(a, b, c);
  } else if (StartsWith(line, "cd")) {
    AddLogLine(line);
    if (InsideOrRefuse(state, From(line, 3))) SetCurrentFolder(From(line, 3));
  } else if (StartsWith(line, "mkdir")) {
    AddLogLine(line);
    if (InsideOrRefuse(state, From(line, 6))) MakeDirectories(From(line, 6));
  } else if (StartsWith(line, "profile")) {
    rest = line + 7;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    NextToken(&rest, d, sizeof d);
    char option[INSTALL_PATH_SIZE];
    NextToken(&rest, option, sizeof option);
    // Only files of the Windows directory itself.
    if (!IsPlainRelativePath(a) || std::strpbrk(a, "\\/") != nullptr) {
      RefuseScript(kOutsideTargets, a);
      return;
    } else if (b[0] != 0 && c[0] != 0) {
      EditIniFile(a, b, c, d, std::strncmp(option, "overwrite", 9) == 0, false);
    }
  } else if (StartsWith(line, "device")) {
    rest = line + 6;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    if (a[0] != 0) EditIniFile("system.ini", "386Enh", "device", a, std::strncmp(b, "overwrite", 9) == 0, true);
  } else if (StartsWith(line, "find_netscape")) {
    if (!FindNetscape(state)) CancelInstallation();
  } else if (StartsWith(line, "netscape32") || StartsWith(line, "netscape16")) {
    rest = line + 10;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    if (line[8] == '3') {
      RegisterNetscape32(a, b, c);
    } else {
      RegisterNetscape16(a, b, c);
    }
  } else if (StartsWith(line, "emosaic")) {
    rest = line + 7;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    NextToken(&rest, d, sizeof d);
    RegisterEmosaic(a, b, c, d);
  } else {
    return;
  }
  RepaintInstallWindow();
}

[[noreturn]] void BrokenLine() {
  InstallerMessage(kLineTooLong, Installer().title);
  FatalInstallerExit();
}

}  // namespace

bool ExpandMacros(const char* line, char* out, std::size_t size) {
  const InstallState& state = Installer();
  std::string result;
  for (const char* p = line; *p != 0;) {
    if (*p != '%') {
      result.push_back(*p++);
      continue;
    }
    char letter = p[1];
    if (letter == 0) break;
    const char* value = nullptr;
    switch (letter) {
      case '1': value = state.browserBits; break;
      case 'A': value = state.installDir; break;
      case 'N': value = state.browserDir; break;
      case 'S': value = state.systemDir; break;
      case 'W': value = state.windowsDir; break;
      default: break;
    }
    if (value == nullptr) {
      p += 2;
      continue;
    }
    const char* close = std::strchr(p + 2, '%');
    result += value;
    if (close == nullptr) break;
    p = close + 1;
  }
  if (result.size() + 1 > size) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

void NextToken(const char** cursor, char* out, std::size_t size) {
  const char* p = *cursor;
  while (*p == ' ') ++p;
  std::string token;
  if (*p == '"') {
    ++p;
    while (*p != 0 && *p != '"') token.push_back(*p++);
    if (*p == '"') ++p;
  } else {
    while (*p != 0 && *p != ' ') token.push_back(*p++);
  }
  *cursor = p;
  CopyText(out, size, token.c_str());
}

void MakeDirectories(const char* path) {
  std::size_t n = std::strlen(path);
  for (std::size_t i = 0; i <= n; ++i) {
    if (i < n && path[i] != '\\') continue;
    if (i <= 2 || path[i - 1] == ':') continue;
    std::string prefix(path, i);
    if (SetCurrentFolder(prefix.c_str())) continue;
    if (CreateInstallFolder(prefix.c_str())) continue;
    InstallerMessage(InstallText(IDS_CANNOT_CREATE_DIRECTORY), prefix.c_str());
    FatalInstallerExit();
  }
}

void RunScriptLine(const char* raw) {
  InstallState& state = Installer();
  char line[INSTALL_PATH_SIZE];
  if (!ExpandMacros(raw, line, sizeof line)) BrokenLine();
  if (raw[0] == ';') return;
  if (StartsWith(line, "display")) {
    AddLogLine(From(line, 8));
    return;
  }
  if (state.inSection) {
    BodyLine(state, raw, line);
  } else {
    HeaderLine(state, raw, line);
  }
}

void RunScriptStep() {
  InstallWindow& window = MainInstallWindow();
  if (window.done) return;
  if (window.script == nullptr) {
    RepaintInstallWindow();
    return;
  }
  // Room for the longest line and both characters of a CRLF line end: the
  // limit counts the line without its end, whichever end it has.
  char raw[INSTALL_LINE_LIMIT + 3];
  if (std::fgets(raw, sizeof raw, window.script) == nullptr) {
    window.done = true;
    EndOfScript();
    return;
  }
  std::size_t n = std::strlen(raw);
  if (n > 0 && raw[n - 1] == '\n') {
    raw[--n] = 0;
    if (n > 0 && raw[n - 1] == '\r') raw[--n] = 0;
  }
  if (n > INSTALL_LINE_LIMIT) BrokenLine();
  RunScriptLine(raw);
}
