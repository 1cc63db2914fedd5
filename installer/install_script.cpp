#include "installer/install_script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "installer/file_version.h"
#include "installer/helper_apps.h"
#include "installer/ini_editor.h"
#include "installer/install_dialogs.h"
#include "installer/install_folder.h"
#include "installer/install_messages.h"
#include "installer/install_state.h"
#include "installer/install_window.h"
#include "installer/netscape_locate.h"
#include "platform/dialog.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "platform/picture_window.h"
#include "platform/profile.h"
#include "platform/text_case.h"

namespace {

constexpr char kLineTooLong[] = "Install script line too long";
constexpr char kOutsideTargets[] = "Refusing a path outside the installation folder : ";
constexpr char kFolderChosen[] =
    "Refusing to change the installation folder after it was chosen : ";
constexpr char kRestartByHand[] =
    "Setara does not restart the system: restart it yourself for the changes to take effect.";
constexpr char kNotInstalled[] = "Refusing to change a file this installation did not put there : ";
constexpr char kProposalRefused[] = "Refusing the folder the installation script proposes, ";
constexpr char kEnterFolder[] = "Enter the folder to install into, in full, in at most 259 characters.";
constexpr char kKeptSettings[] = "Kept your own settings file ";
constexpr char kViewerSettings[] =
    "Refusing a setting of the viewer's own settings file other than where it is installed, where its window "
    "stands and whether it is running : ";
constexpr char kOddIniName[] = "Refusing a setting whose section or name holds a bracket or \"=\" : ";
constexpr char kBrowserSettings[] = "Refusing to change where the browser's settings are found : ";

// The text of `line` from `position` on, or "" when the line is shorter.
const char* From(const char* line, std::size_t position) {
  std::size_t n = std::strlen(line);
  return position <= n ? line + position : line + n;
}

// A section or key name that reads back as itself: no brackets, no "=", no
// blanks at either end.
bool IsPlainIniName(const char* name) {
  const std::size_t n = std::strlen(name);
  return std::strpbrk(name, "[]=") == nullptr &&
         (n == 0 || (name[0] != ' ' && name[0] != '\t' && name[n - 1] != ' ' && name[n - 1] != '\t'));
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
  // The last lines say where the program went. On a display the window
  // stays with them until the user closes it; without one nobody reads it,
  // and its lines have gone to standard output as they came.
  window.finished = true;
  if (!PictureWindowShown()) EndInstallWindow(DIALOG_ID_OK);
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

// Whether a removal or a rename may touch `path`: a file this run put in
// place or one in a folder it made, or one the folder's list says an
// earlier installation put there (an upgrade removes and renames what the
// version before it installed). A refused step is logged with its reason and
// the script goes on, as it does after any failed removal or rename.
bool MayMoveOrLog(InstallState& state, const char* path, std::string* real) {
  if (!IsInsideInstallFolder(state, path)) {
    LogJoined(kOutsideTargets, path);
    return false;
  }
  *real = RealFilePath(path);
  if (MayReplaceFile(state, *real)) return true;
  LogJoined(kNotInstalled, path);
  return false;
}

// A removal or rename the system refused: said with the system's words. A
// file that is not there is what an upgrade script often names, and is not
// worth a line.
void LogMoveFailure(const char* what, const char* path, int error) {
  if (error == ENOENT || error == 0) return;
  AddLogLine((std::string(what) + path + ": " + std::strerror(error)).c_str());
}

// Whether the file `name` of the settings folder is the viewer's own
// settings file, however its name is spelt.
bool IsViewerSettingsFile(const InstallState& state, const char* name) {
  if (EqualIgnoringCase(name, VIEWER_SETTINGS_FILE)) return true;
  const std::string mapped = MappedPath(JoinInstallPath(state.windowsDir, name).c_str());
  return !mapped.empty() && mapped == MappedPath(JoinInstallPath(state.windowsDir, VIEWER_SETTINGS_FILE).c_str());
}

// Whether a script may write section, key and value into the viewer's own
// settings: "path" of section "preferences" to the folder the user chose, or
// the window's "position" and the "running" mark, whose values the viewer
// reads as no more than a place on the screen and a word it writes itself.
bool IsScriptsViewerSetting(const InstallState& state, const char* section, const char* key, const char* value) {
  if (!EqualIgnoringCase(section, "preferences")) return false;
  if (EqualIgnoringCase(key, "position") || EqualIgnoringCase(key, "running")) return true;
  return EqualIgnoringCase(key, "path") && IsChosenFolder(state, value);
}

// Why a "profile" line may not write its setting, or null when it may.
// `what` is set to what the refusal names.
const char* ProfileRefusal(const InstallState& state, const char* file, const char* section, const char* key,
                           const char* value, std::string* what) {
  // Only files of the Windows directory itself.
  if (!IsPlainRelativePath(file) || std::strpbrk(file, "\\/") != nullptr) {
    *what = file;
    return kOutsideTargets;
  }
  // A bracket or "=" in a name would make a line that reads as another
  // section or key than the one written.
  if (!IsPlainIniName(section) || !IsPlainIniName(key)) {
    *what = std::string(section) + " " + key;
    return kOddIniName;
  }
  // Where the browser keeps its settings is the user's to say: entries for
  // the browser go into the file named there.
  if (EqualIgnoringCase(file, "WIN.INI") && EqualIgnoringCase(section, "Netscape")) {
    *what = file;
    return kBrowserSettings;
  }
  // The viewer's settings say which libraries and worlds it trusts.
  if (IsViewerSettingsFile(state, file) && !IsScriptsViewerSetting(state, section, key, value)) {
    *what = std::string(section) + " " + key + "=" + value;
    return kViewerSettings;
  }
  return nullptr;
}

// Tells the user `text` in a box, and in the log that the final screen and
// standard output show.
void Tell(const InstallState& state, const std::string& text) {
  AddLogLine(text.c_str());
  InstallerMessage(text.c_str(), state.title);
}

// The script's proposal, unless it is a folder no installation may use:
// then the user is told, and the safe folder is offered instead.
void ProposeFolder(InstallState& state, const char* proposed) {
  const std::string problem = ProposedFolderProblem(state, proposed);
  if (problem.empty()) {
    CopyText(state.installDir, sizeof state.installDir, proposed);
    return;
  }
  const std::string safe = SafeInstallFolder(state);
  Tell(state, kProposalRefused + std::string(proposed) + ": it " + problem + "." +
                  (safe.empty() ? " Enter a folder to install into." : " The folder offered instead is " + safe + "."));
  CopyText(state.installDir, sizeof state.installDir, safe.c_str());
}

// Asks for the folder until one may be used and is there. A folder that
// holds the user's home or settings is refused, one that cannot be made is
// named with its cause; each time the user may type another, or cancel.
bool ChooseInstallFolder(InstallState& state) {
  for (;;) {
    if (!RunInstallDirDialog(state)) return false;
    std::size_t n = std::strlen(state.installDir);
    if (n > 1 && (state.installDir[n - 1] == '\\' || state.installDir[n - 1] == '/')) state.installDir[n - 1] = 0;
    // A folder typed without its place is taken from the current folder, so
    // that it stays the same folder whatever "cd" the script does.
    if (!MakeAbsoluteFolder(state.installDir, sizeof state.installDir)) {
      Tell(state, kEnterFolder);
      continue;
    }
    if (const std::string problem = InstallFolderProblem(state.installDir); !problem.empty()) {
      const std::string safe = SafeInstallFolder(state);
      Tell(state, "Cannot install into " + std::string(state.installDir) + ": it " + problem + "." +
                      (safe.empty() ? std::string() : " Choose a folder of its own, such as " + safe + "."));
      CopyText(state.installDir, sizeof state.installDir, safe.c_str());
      continue;
    }
    AddLogLine(state.installDir);
    FolderFailure failure;
    if (MakeDirectories(state.installDir, &failure)) return true;
    Tell(state, CannotCreateText(failure) + " Choose another folder.");
  }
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
    ProposeFolder(state, From(line, 5));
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
    const std::intptr_t options = RunOptionsDialog(state);
    // Without a display nobody can be asked: the installation ends with
    // nothing done, and the end says why.
    if (options == DIALOG_RUN_FAILED) state.noDisplay = true;
    if (options != DIALOG_ID_OK || !ChooseInstallFolder(state)) {
      CancelInstallation();
      return;
    }
    state.folderChosen = true;
  } else if (StartsWith(line, "option")) {
    DeclareOption(state, line + 6);
  }
}

// Installs `source` of the installation source as `name` in `destDir`, at
// the real path `real`, and records it; the log says what happened. False
// when it was not put in place.
bool InstallFile(InstallState& state, const char* source, const char* destDir, const char* name,
                 const std::string& real) {
  // The current version is looked for in the install folder alone: one found
  // in the system's folders would be removed once the copy is in place, and
  // the script reaches nothing outside the folder the user chose.
  char currentDir[INSTALL_PATH_SIZE];
  std::uint32_t found = FindInstalledFile(false, name, "", "", state.installDir, currentDir, sizeof currentDir);
  if ((found & VFF_BUFFTOOSMALL) != 0 ||
      ((found & VFF_FILEINUSE) != 0 && (found & VFF_CURNEDEST) == 0)) {
    InstallerMessage(source, InstallText(IDS_CANNOT_COPY));
    FatalInstallerExit();
  }
  // Without a current version, the destination itself is compared against,
  // so that no file of the installation source is ever touched; so too when
  // the current version lies in another folder and is none of this run's,
  // as it would be removed once the copy is in place.
  if (std::strlen(currentDir) < 2 ||
      !MayChangeFile(state, RealFilePath(JoinInstallPath(currentDir, name).c_str()))) {
    CopyText(currentDir, sizeof currentDir, destDir);
  }

  AddLogLine(("Updating " + std::string(source) + " to " + JoinInstallPath(destDir, name)).c_str());

  ListBeforeReplacing(state, real, FileHash(MappedPath(JoinInstallPath(state.sourceDir, source).c_str())));
  char temporary[INSTALL_PATH_SIZE];
  std::uint32_t result = InstallVersionedFile(source, name, state.sourceDir, destDir, currentDir,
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
  if ((result & ~VIF_CANNOTDELETECUR) != 0) {
    SettleListedFile(state, real);
    return false;
  }
  RecordInstalledFile(state, real);
  ++state.filesChanged;
  return true;
}

// Why a settings file that is there stays, or "" when the one shipped may
// replace it: it is the one shipped, or the folder's list says it holds
// what an installation put there and the user has not changed it since.
std::string WhyKeepSettings(InstallState& state, const char* source, const std::string& targetPath,
                            const std::string& real) {
  if (!IsExistingFile(targetPath.c_str())) return {};
  std::string shipped, kept;
  if (ReadFileText(MappedPath(JoinInstallPath(state.sourceDir, source).c_str()).c_str(), &shipped) == 1 &&
      ReadFileText(MappedPath(targetPath.c_str()).c_str(), &kept) == 1 && shipped == kept) {
    return {};
  }
  const ListedFile* listed = ListedFileAt(state, real);
  if (listed == nullptr) return "it differs from the one shipped";
  if (listed->hash.empty()) {
    // The list of an installation from before hashes were recorded: what
    // the user changed cannot be told from what that version shipped.
    if (!state.unrecordedSaid) {
      AddLogLine(("The installation in " + std::string(state.installDir) +
                  " did not record what it installed: a settings file that differs from the one shipped is kept, "
                  "and the one shipped now put beside it.")
                     .c_str());
      state.unrecordedSaid = true;
    }
    return "it differs from the one shipped";
  }
  // A replacement stopped half-way leaves the one it replaced or the one it
  // put there: neither is the user's.
  const std::string hash = FileHash(real);
  return hash == listed->hash || hash == listed->pending ? std::string() : "you changed it since it was installed";
}

// A settings file ("settings" after the names of its "copy" line) holds what
// the user saved: one the user changed stays, and the one shipped goes
// beside it as NAME.new, so that nothing of either is lost. False when the
// file shipped may simply replace it.
bool KeepSettings(InstallState& state, const char* source, const char* destDir, const char* name,
                  const std::string& targetPath, const std::string& real) {
  const std::string why = WhyKeepSettings(state, source, targetPath, real);
  if (why.empty()) return false;
  const std::string beside = std::string(name) + ".new";
  const std::string besidePath = JoinInstallPath(destDir, beside.c_str());
  const std::string realBeside = RealFilePath(besidePath.c_str());
  std::string shippedNow;
  if (!IsInsideInstallFolder(state, besidePath.c_str()) || !MayReplaceFile(state, realBeside)) {
    LogJoined(kNotInstalled, besidePath.c_str());
  } else if (InstallFile(state, source, destDir, beside.c_str(), realBeside)) {
    shippedNow = ", the one shipped now is " + beside;
  }
  // What it is comes first: a long folder is cut at the log's edge.
  AddLogLine((kKeptSettings + std::string(name) + " (" + why + ")" + shippedNow + ", in " + destDir).c_str());
  return true;
}

void CopyLine(InstallState& state, const char* rest) {
  char source[INSTALL_PATH_SIZE], destDir[INSTALL_PATH_SIZE], destName[INSTALL_PATH_SIZE];
  char kind[INSTALL_PATH_SIZE];
  NextToken(&rest, source, sizeof source);
  NextToken(&rest, destDir, sizeof destDir);
  NextToken(&rest, destName, sizeof destName);
  NextToken(&rest, kind, sizeof kind);
  ++state.filesDone;
  if (destName[0] == 0) CopyText(destName, sizeof destName, source);

  // The source is a file of the installation source, the target a plain
  // name in the install folder.
  const char* target = destName;
  if (!IsPlainRelativePath(source)) {
    RefuseScript(kOutsideTargets, source);
    return;
  }
  const std::string targetPath = JoinInstallPath(destDir, destName);
  if (!IsPlainRelativePath(target) || std::strpbrk(target, "\\/") != nullptr ||
      !IsInsideInstallFolder(state, destDir) || !IsInsideInstallFolder(state, targetPath.c_str())) {
    RefuseScript(kOutsideTargets, targetPath.c_str());
    return;
  }
  const std::string realTarget = RealFilePath(targetPath.c_str());
  if (std::strcmp(kind, "settings") == 0 && KeepSettings(state, source, destDir, target, targetPath, realTarget)) {
    return;
  }
  // A file that was there before this run is replaced only when an
  // installation put it there.
  if (!MayReplaceFile(state, realTarget)) {
    RefuseScript(kNotInstalled, targetPath.c_str());
    return;
  }
  InstallFile(state, source, destDir, target, realTarget);
}

void DeleteLine(InstallState& state, const char* rest) {
  char name[INSTALL_PATH_SIZE];
  NextToken(&rest, name, sizeof name);
  LogJoined("deleting ", name);
  std::string real;
  if (!MayMoveOrLog(state, name, &real)) return;
  errno = 0;
  if (!RemoveInstallFile(name)) {
    const int error = errno;
    // A name the list keeps for a file that is gone (a removal stopped
    // before the list was written) goes from the list now.
    SettleListedFile(state, real);
    LogMoveFailure("Cannot delete ", name, error);
    return;
  }
  NoteMovedFile(state, real, std::string());
  ++state.filesChanged;
}

void RenameLine(InstallState& state, const char* rest) {
  char from[INSTALL_PATH_SIZE], to[INSTALL_PATH_SIZE];
  NextToken(&rest, from, sizeof from);
  NextToken(&rest, to, sizeof to);
  char message[INSTALL_PATH_SIZE * 2 + 32];
  std::snprintf(message, sizeof message, "renaming %s to %s", from, to);
  AddLogLine(message);
  // A file renamed onto another replaces it: that one must be an
  // installation's too.
  std::string realFrom, realTo;
  if (!MayMoveOrLog(state, from, &realFrom) || !MayMoveOrLog(state, to, &realTo)) return;
  ListBeforeMoving(state, realFrom, realTo);
  errno = 0;
  if (!RenameInstallFile(from, to)) {
    const int error = errno;
    SettleListedFile(state, realFrom);
    SettleListedFile(state, realTo);
    LogMoveFailure("Cannot rename ", from, error);
    return;
  }
  NoteMovedFile(state, realFrom, realTo);
  ++state.filesChanged;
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
    DeleteLine(state, line + 6);
  } else if (StartsWith(line, "disk")) {
    if (state.askDisk) InstallerMessage(From(line, 4), state.title);
  } else if (StartsWith(line, "files")) {
    state.filesTotal = std::strtol(From(line, 5), nullptr, 10);
    state.filesDone = 0;
  } else if (StartsWith(line, "rename")) {
    RenameLine(state, line + 6);
  } else if (StartsWith(line, "register")) {
    rest = line + 8;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    AddLogLine(("adding " + std::string(c) + " to the program group " + a).c_str());
    RegisterProgramGroup(a, b, c);
  } else if (StartsWith(line, "cd")) {
    AddLogLine(line);
    if (InsideOrRefuse(state, From(line, 3))) SetCurrentFolder(From(line, 3));
  } else if (StartsWith(line, "mkdir")) {
    AddLogLine(line);
    FolderFailure failure;
    if (InsideOrRefuse(state, From(line, 6)) && !MakeDirectories(From(line, 6), &failure)) {
      Tell(state, CannotCreateText(failure));
      CancelInstallation();
      return;
    }
  } else if (StartsWith(line, "profile")) {
    rest = line + 7;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    NextToken(&rest, d, sizeof d);
    char option[INSTALL_PATH_SIZE];
    NextToken(&rest, option, sizeof option);
    // A setting refused is said in the log and left out; the rest of the
    // installation does not depend on it.
    std::string what;
    if (const char* why = ProfileRefusal(state, a, b, c, d, &what); why != nullptr) {
      LogJoined(why, what.c_str());
    } else if (b[0] != 0 && c[0] != 0) {
      AddLogLine(("setting [" + std::string(b) + "] " + c + "=" + d + " in " + a).c_str());
      EditIniFile(a, b, c, d, std::strncmp(option, "overwrite", 9) == 0, false);
      state.settingsChanged = true;
    }
  } else if (StartsWith(line, "device")) {
    rest = line + 6;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    if (a[0] != 0) {
      AddLogLine(("setting [386Enh] device=" + std::string(a) + " in system.ini").c_str());
      EditIniFile("system.ini", "386Enh", "device", a, std::strncmp(b, "overwrite", 9) == 0, true);
      state.settingsChanged = true;
    }
  } else if (StartsWith(line, "find_netscape")) {
    if (!FindNetscape(state)) CancelInstallation();
  } else if (StartsWith(line, "netscape32") || StartsWith(line, "netscape16")) {
    rest = line + 10;
    NextToken(&rest, a, sizeof a);
    NextToken(&rest, b, sizeof b);
    NextToken(&rest, c, sizeof c);
    AddLogLine(("registering " + std::string(a) + " with the browser").c_str());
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
    AddLogLine(("registering " + std::string(a) + " in EMOSAIC.INI").c_str());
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
      case 'D': value = state.dataDir; break;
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

bool MakeDirectories(const char* path, FolderFailure* failure) {
  InstallState& state = Installer();
  std::size_t n = std::strlen(path);
  for (std::size_t i = 0; i <= n; ++i) {
    if (i < n && path[i] != '\\' && path[i] != '/') continue;
    std::string prefix(path, i);
    // A drive or the root is there to be entered, never made.
    if (prefix.find_first_not_of("\\/") == std::string::npos || prefix.back() == ':') continue;
    if (SetCurrentFolder(prefix.c_str())) continue;
    const int error = CreateInstallFolder(prefix.c_str());
    if (error == 0) {
      NoteCreatedFolder(state, RealFilePath(prefix.c_str()));
      continue;
    }
    failure->folder = prefix;
    // A folder that is there and still cannot be entered is not the user's
    // to enter.
    failure->error = error == EEXIST ? EACCES : error;
    return false;
  }
  return true;
}

std::string CannotCreateText(const FolderFailure& failure) {
  return std::string(InstallText(IDS_CANNOT_CREATE_DIRECTORY)) + " " + failure.folder + ": " +
         std::generic_category().message(failure.error) + ".";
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
  if (!window.scriptOpen) {
    RepaintInstallWindow();
    return;
  }
  if (window.scriptAt >= window.script.size()) {
    window.done = true;
    EndOfScript();
    return;
  }
  std::size_t end = window.script.find('\n', window.scriptAt);
  if (end == std::string::npos) end = window.script.size();
  std::string raw = window.script.substr(window.scriptAt, end - window.scriptAt);
  window.scriptAt = end + 1;
  // The limit counts the line without its end, whichever end it has.
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  // A line is read as far as a zero byte in it.
  raw.resize(std::strlen(raw.c_str()));
  if (raw.size() > INSTALL_LINE_LIMIT) BrokenLine();
  RunScriptLine(raw.c_str());
  // The end follows the last line in the same step, so the window shows
  // that line only once its Exit button closes a finished installation. (A
  // close of the window during the line's dialogs has closed the script.)
  if (!window.done && window.scriptOpen && window.scriptAt >= window.script.size()) {
    window.done = true;
    EndOfScript();
  }
}
