// A scratch installation for installer tests: drive C is a fresh folder with
// C:\WINDOWS (the Windows directory), C:\SRC (the installation source),
// C:\PROD (the install directory) and C:\DATA (the user's data folder, %D);
// dialogs and message boxes are answered by a list of answers, each recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "installer/install_script.h"
#include "installer/install_state.h"
#include "installer/install_window.h"
#include "installer/installer_assembly.h"
#include "platform/dialog.h"
#include "platform/message_auth.h"
#include "platform/path_map.h"

struct ShownDialog {
  int templateId;
  std::string caption;
  std::string text;  // item 100 of message and question boxes
};

// What the next dialog does: fills in controls and names the control to press.
using DialogAnswer = std::function<int(Dialog&)>;

inline std::vector<ShownDialog>& ShownDialogs() {
  static std::vector<ShownDialog> shown;
  return shown;
}
inline std::deque<DialogAnswer>& PendingAnswers() {
  static std::deque<DialogAnswer> answers;
  return answers;
}

// A dialog seen for the first time is recorded and takes the next answer;
// later turns of one dialog (after a command that did not end it, or after a
// box it opened) go on with the same answer. Dialogs nest, so the answers in
// use form a stack; a press of OK, Cancel, Yes or No ends its dialog.
inline int AnswerDialog(int templateId, Dialog& dialog) {
  struct Active {
    Dialog* dialog;
    DialogAnswer answer;
  };
  static std::vector<Active> active;
  std::size_t at = active.size();
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (active[i].dialog == &dialog) at = i;
  }
  if (at == active.size()) {
    ShownDialogs().push_back({templateId, DialogCaption(dialog), DialogItemText(dialog, 100)});
    DialogAnswer answer = [](Dialog&) { return DIALOG_ID_OK; };
    if (!PendingAnswers().empty()) {
      answer = PendingAnswers().front();
      PendingAnswers().pop_front();
    }
    active.push_back({&dialog, answer});
  } else {
    active.resize(at + 1);
  }
  DialogAnswer answer = active.back().answer;
  int press = answer(dialog);
  if (press == DIALOG_ID_OK || press == DIALOG_ID_CANCEL || press == 6 || press == 7) active.pop_back();
  return press;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The SHA-256 of `text` in hexadecimal, as the folder's list records it.
inline std::string Sha256Hex(const std::string& text) {
  Sha256 digest;
  digest.Add(text.data(), text.size());
  std::uint8_t sum[SHA256_SIZE];
  digest.Finish(sum);
  std::string hex;
  for (std::uint8_t byte : sum) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// File bytes that carry a version record of major.minor.
inline std::string VersionedBytes(int major, int minor, const std::string& payload) {
  std::string bytes = "\x7f" "ELF" + payload + "OVRN";
  for (int v : {major, minor, 0, 0}) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  return bytes + "tail";
}

class InstallFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The installer as its program joins it.
    AssembleInstaller();
    const char* base = std::getenv("ORVANE_TEST_TMP");
    root_ = std::string(base != nullptr ? base : "/tmp") + "/setara-" + std::to_string(getpid());
    std::filesystem::remove_all(root_);
    for (const char* dir : {"WINDOWS/SYSTEM", "SRC", "PROD", "WORK", "DATA"}) {
      std::filesystem::create_directories(root_ + "/" + dir);
    }
    SetDriveRoot('C', root_.c_str());
    setenv("ORVANE_WINDOWS_DIR", (root_ + "/WINDOWS").c_str(), 1);
    ResetRun();
    ShownDialogs().clear();
    PendingAnswers().clear();
    previous_ = SetDialogAutoAnswer(AnswerDialog);
  }

  // The installer's state as a new run of the program starts with it, in
  // the folders above; the disk is left as it is.
  void ResetRun() {
    SetCurrentFolder("C:\\WORK");
    InstallState& state = Installer();
    ResetInstallState(state);
    CopyText(state.windowsDir, sizeof state.windowsDir, "C:\\WINDOWS");
    CopyText(state.systemDir, sizeof state.systemDir, "C:\\WINDOWS\\SYSTEM");
    CopyText(state.sourceDir, sizeof state.sourceDir, "C:\\SRC");
    CopyText(state.installDir, sizeof state.installDir, "C:\\PROD");
    CopyText(state.dataDir, sizeof state.dataDir, (root_ + "/DATA").c_str());
    state.askDisk = false;
    InstallWindow& window = MainInstallWindow();
    for (std::string& line : window.logLines) line.clear();
    window.logCount = 0;
    window.logCapacity = INSTALL_LOG_LINES;
    window.done = false;
    window.finished = false;
    window.ended = false;
    window.result = 0;
    window.restartAllowed = false;
    window.script.clear();
    window.scriptAt = 0;
    window.scriptOpen = false;
  }

  void TearDown() override {
    InstallWindow& window = MainInstallWindow();
    window.script.clear();
    window.scriptOpen = false;
    SetDialogAutoAnswer(previous_);
    chdir("/");
    SetDriveRoot('C', "/");
    std::filesystem::remove_all(root_);
  }

  // The Linux path of a Windows-style path under drive C.
  std::string Linux(const std::string& path) const {
    std::string out = root_;
    for (std::size_t i = 2; i < path.size(); ++i) out.push_back(path[i] == '\\' ? '/' : path[i]);
    return out;
  }

  // Runs `script` to its end (or `maxSteps` lines), as start-up leaves the
  // script's copy read back.
  void RunScript(const std::string& script, int maxSteps = 1000) {
    InstallWindow& window = MainInstallWindow();
    window.script = script;
    window.scriptAt = 0;
    window.scriptOpen = true;
    for (int i = 0; i < maxSteps && !window.done; ++i) RunScriptStep();
  }

  std::vector<std::string> Log() const {
    const InstallWindow& window = MainInstallWindow();
    return std::vector<std::string>(window.logLines, window.logLines + window.logCount);
  }

  std::string root_;
  DialogAutoAnswer previous_ = nullptr;
};
