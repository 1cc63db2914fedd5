// Fuzz target: any bytes as the lines of an install script's section, run by
// the installer's interpreter in a scratch drive C.
//
// The install folder C:\PROD holds a link to a folder outside it, a link to
// a file outside it, and the user's own files from before the run. Whatever
// the lines, every file outside C:\PROD (and the Windows folder's own
// settings files, which "profile" edits by name) is as it was: a line that
// names a path outside the folder the user chose is refused, and the script
// ends there. Inside it, no line removes or renames a file of the user's:
// a copy may replace one by a file of the installation, and only that one
// may go again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "installer/install_script.h"
#include "installer/install_state.h"
#include "installer/install_window.h"
#include "installer/installer_assembly.h"
#include "platform/dialog.h"
#include "platform/path_map.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
std::string g_started;  // the fuzzer's own current folder, where its corpus lies

int AnswerOk(int, Dialog&) { return DIALOG_ID_OK; }

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scratch drive as every input finds it.
void Lay() {
  std::error_code ignored;
  for (const char* folder : {"PROD", "OUTSIDE", "WORK", "SRC", "WINDOWS", "DATA"}) {
    fs::remove_all(g_root + "/" + folder, ignored);
  }
  for (const char* folder : {"PROD/USERS", "OUTSIDE", "WORK", "SRC/SUB", "WINDOWS/SYSTEM", "DATA"}) {
    fs::create_directories(g_root + "/" + folder);
  }
  Write(g_root + "/KEEP.TXT", "keep");
  Write(g_root + "/OUTSIDE/INSIDE.TXT", "outside");
  Write(g_root + "/SRC/A.DLL", "a");
  Write(g_root + "/SRC/SUB/B.DLL", "b");
  Write(g_root + "/PROD/OWN.TXT", "own");
  Write(g_root + "/PROD/USERS/PAPER.TXT", "paper");
  // Files of the Windows folders that an installed file of the same name
  // must not replace or remove.
  Write(g_root + "/WINDOWS/SYSTEM/SHARED.DLL", "shared");
  Write(g_root + "/WINDOWS/KEPT.DLL", "kept");
  fs::create_directory_symlink(g_root + "/OUTSIDE", g_root + "/PROD/LINK");
  fs::create_symlink(g_root + "/KEEP.TXT", g_root + "/PROD/FILELINK");
}

// Whether everything outside the install folder is as Lay left it.
bool OutsideUntouched() {
  if (Read(g_root + "/KEEP.TXT") != "keep" || Read(g_root + "/OUTSIDE/INSIDE.TXT") != "outside") return false;
  if (Read(g_root + "/SRC/A.DLL") != "a" || Read(g_root + "/SRC/SUB/B.DLL") != "b") return false;
  static const struct {
    const char* folder;
    std::set<std::string> names;
  } kFolders[] = {
      {"", {"PROD", "OUTSIDE", "WORK", "SRC", "WINDOWS", "DATA", "KEEP.TXT"}},
      {"/OUTSIDE", {"INSIDE.TXT"}},
      {"/SRC", {"A.DLL", "SUB"}},
      {"/SRC/SUB", {"B.DLL"}},
      {"/WORK", {}},
      {"/DATA", {}},
  };
  for (const auto& folder : kFolders) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(g_root + folder.folder)) {
      names.insert(entry.path().filename().string());
    }
    if (names != folder.names) return false;
  }
  // The Windows folder holds only settings files "profile" wrote there by
  // name, and every file it held is still there (one it edits as a settings
  // file may change).
  if (Read(g_root + "/WINDOWS/SYSTEM/SHARED.DLL") != "shared" || !fs::exists(g_root + "/WINDOWS/KEPT.DLL")) {
    return false;
  }
  for (const auto& entry : fs::recursive_directory_iterator(g_root + "/WINDOWS")) {
    if (entry.is_directory() && entry.path().filename() != "SYSTEM") return false;
  }
  return true;
}

// The user's files in the install folder, as Lay leaves them.
const struct {
  const char* file;
  const char* was;
} kUsersFiles[] = {{"/PROD/OWN.TXT", "own"}, {"/PROD/USERS/PAPER.TXT", "paper"}};

// What the user's files hold now ("" for one that is not a file).
std::vector<std::string> UsersFiles() {
  std::vector<std::string> now;
  for (const auto& file : kUsersFiles) {
    std::error_code error;
    now.push_back(fs::is_regular_file(fs::symlink_status(g_root + file.file, error)) ? Read(g_root + file.file) : "");
  }
  return now;
}

// Whether a line kept each user's file that held what it held before the
// run: still there, as it was or replaced by a file of the installation.
bool UsersFilesKept(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != kUsersFiles[i].was) continue;
    if (after[i] != kUsersFiles[i].was && after[i] != "a" && after[i] != "b") return false;
  }
  return true;
}

// The keywords that name paths, and those that only log or count. Others
// (dialogs, the browser, Program Manager) are not this target's.
bool Taken(const char* line) {
  static const char* const kKeywords[] = {"copy", "delete", "rename", "cd", "mkdir", "profile", "comment",
                                          "display", "files", "path", "[", ";"};
  for (const char* keyword : kKeywords) {
    if (std::strncmp(line, keyword, std::strlen(keyword)) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  AssembleInstaller();
  char pattern[] = "/tmp/install-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  g_started = fs::current_path().string();
  SetDriveRoot('C', g_root.c_str());
  setenv("ORVANE_WINDOWS_DIR", (g_root + "/WINDOWS").c_str(), 1);
  SetDialogAutoAnswer(AnswerOk);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Lay();
  SetCurrentFolder("C:\\WORK");
  InstallState& state = Installer();
  ResetInstallState(state);
  CopyText(state.windowsDir, sizeof state.windowsDir, "C:\\WINDOWS");
  CopyText(state.systemDir, sizeof state.systemDir, "C:\\WINDOWS\\SYSTEM");
  CopyText(state.sourceDir, sizeof state.sourceDir, "C:\\SRC");
  CopyText(state.installDir, sizeof state.installDir, "C:\\PROD");
  CopyText(state.dataDir, sizeof state.dataDir, (g_root + "/DATA").c_str());
  state.folderChosen = true;
  state.askDisk = false;
  // A second section, so that lines between the two run as header lines.
  state.options[0] = {"All", "MAIN", true};
  state.options[1] = {"More", "NEXT", true};
  state.optionCount = 2;
  state.inSection = true;
  InstallWindow& window = MainInstallWindow();
  window.done = false;
  window.ended = false;
  window.logCount = 0;
  window.logCapacity = INSTALL_LOG_LINES;

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at < text.size() && !window.done) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.find('\0') != std::string::npos || line.size() > INSTALL_LINE_LIMIT) continue;
    char expanded[INSTALL_PATH_SIZE];
    if (!ExpandMacros(line.c_str(), expanded, sizeof expanded) || !Taken(expanded)) continue;
    const std::vector<std::string> before = UsersFiles();
    RunScriptLine(line.c_str());
    if (!UsersFilesKept(before, UsersFiles())) std::abort();
  }
  if (!OutsideUntouched()) std::abort();
  SetCurrentFolder(g_started.c_str());
  return 0;
}
