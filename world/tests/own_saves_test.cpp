// The viewer's own save dialogues: where they start, what they propose and
// which picks they take, whatever the world running names or words.
#include "world/own_saves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "platform/file_chooser.h"
#include "platform/library.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/world_files.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/test_files.h"
#include "world/world_load.h"

namespace {

namespace fs = std::filesystem;

FileChooserRequest g_request;
std::string g_folder, g_name, g_pattern, g_title, g_answer;
bool g_asked = false;

bool Answer(const FileChooserRequest& request, char* out, std::size_t size) {
  g_asked = true;
  g_request = request;
  g_folder = request.initialFolder != nullptr ? request.initialFolder : "";
  g_name = request.initialName != nullptr ? request.initialName : "";
  g_pattern = request.filterPattern != nullptr ? request.filterPattern : "";
  g_title = request.title != nullptr ? request.title : "";
  if (g_answer.empty()) return false;
  std::snprintf(out, size, "%s", g_answer.c_str());
  return true;
}

class OwnSavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {Environment("HOME"), Environment("ORVANE_WINDOWS_DIR"), Environment("XDG_CONFIG_HOME")};
    fs::create_directories(folder_.path() / "home/Downloads");
    fs::create_directories(folder_.path() / "home/.hidden/deep");
    fs::create_directories(folder_.path() / "game");
    fs::create_directories(folder_.path() / "settings");
    fs::create_directories(folder_.path() / "program");
    setenv("HOME", (folder_ / "home").c_str(), 1);
    setenv("ORVANE_WINDOWS_DIR", (folder_ / "settings").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    SetSystemFolder((folder_ / "program").c_str());
    SetFileChooserHook(Answer);
    ResetAlerts(DIALOGUE_RESULT_OK);
    g_answer.clear();
    g_asked = false;
  }
  void TearDown() override {
    SetFileChooserHook(nullptr);
    SetSystemFolder(nullptr);
    EndWorldChain();
    CurrentWorldPath[0] = 0;
    Restore("HOME", saved_[0]);
    Restore("ORVANE_WINDOWS_DIR", saved_[1]);
    Restore("XDG_CONFIG_HOME", saved_[2]);
  }
  static std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  }
  static void Restore(const char* name, const std::string& value) {
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
  // The user opened `world`; `running` runs now (by default the same).
  void Opened(const std::string& world, const std::string& running = "") {
    StartWorldChain(world.c_str());
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", (running.empty() ? world : running).c_str());
  }
  std::string Real(const std::string& folder) { return RealFolder(folder); }
  // The Linux path of a chosen target; "" for none.
  static std::string Linux(const char* chosen) {
    std::string path;
    if (chosen != nullptr && MapPath(chosen, &path) != 0) path = "(unmappable)";
    return path;
  }

  testfiles::TempFolder folder_;
  std::vector<std::string> saved_;
};

// A world that lies in a folder of its own saves there; one whose folder
// holds the user's own files, or is the settings', the program's or a hidden
// folder of the home, saves into the data folder of the world the user
// opened, made for it.
TEST_F(OwnSavesTest, TheDialogueStartsInTheOpenedWorldsFolderOrItsDataFolder) {
  struct Case {
    std::string opened;
    std::string running;
    bool ownFolder;
  };
  const std::string game = folder_ / "game";
  const Case cases[] = {
      {game + "/W.ZWD", "", true},
      {game + "/W.ZWD\\W.CFG", "", true},
      {game + "/W.ZWD", folder_ / "program/OTHER.ZWD", true},
      {folder_ / "home/Downloads/W.ZWD", "", false},
      {folder_ / "home/W.ZWD", "", false},
      {folder_ / "home/.hidden/deep/W.ZWD", "", false},
      {folder_ / "settings/W.ZWD", "", false},
      {folder_ / "program/W.ZWD", game + "/W.ZWD", false},
  };
  for (const Case& c : cases) {
    Opened(c.opened, c.running);
    const std::string folder = OwnSaveFolder();
    EXPECT_EQ(folder, c.ownFolder ? Real(game) : Real(ChainDataFolder(c.opened.c_str()))) << c.opened;
    EXPECT_TRUE(fs::is_directory(folder)) << c.opened;
  }
}

TEST_F(OwnSavesTest, TheProposedNameIsABareNameOfTheKind) {
  const struct {
    const char* name;
    const char* proposed;
  } cases[] = {
      {"CASTLE.CFG", "CASTLE.ZWD"},       {"castle", "castle.ZWD"},
      {".PROFILE", "NOTNAMED.ZWD"},       {"..\\..\\.bashrc", "NOTNAMED.ZWD"},
      {"C:\\WINDOWS\\ORVANE.INI", "ORVANE.ZWD"}, {"VERYLONGNAME.CFG", "VERYLONG.ZWD"},
      {"A B.CFG", "A.ZWD"},               {"", "NOTNAMED.ZWD"},
      {"/etc/passwd", "passwd.ZWD"},      {"~~~.CFG", "NOTNAMED.ZWD"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProposedSaveName(c.name, "ZWD"), c.proposed) << c.name;
}

// Messages the world replaced (the folder marks, the world pattern, the
// extension, the default name) aim nothing: the dialogue is the program's.
TEST_F(OwnSavesTest, AWorldsMessagesDoNotAimTheDialogue) {
  const std::string game = folder_ / "game";
  Opened(game + "/W.ZWD");
  for (int n : {MESSAGE_MARK_ZWD_MEMBER, MESSAGE_WORLD_PATTERN_A, MESSAGE_ZWD_EXTENSION, MESSAGE_NOTNAMED})
    SystemMessageTable[n] = "..\\..\\.config\\orvane\\Orvane.INI";
  g_answer = game + "/SAVED.ZWD";
  const char* chosen = ChooseOwnSaveTarget("Pick a file to open", ".PROFILE", WorldSaveExtension());
  RestoreBuiltInSystemMessages();
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(g_request.save);
  EXPECT_EQ(g_title, "Save");
  EXPECT_EQ(g_folder, Real(game));
  EXPECT_EQ(g_name, "NOTNAMED.ZWD");
  EXPECT_EQ(g_pattern, "*.ZWD");
  EXPECT_EQ(Linux(chosen), Real(game) + "/SAVED.ZWD");
}

// The user's pick is the target, with the kind's extension added to a name
// without one; a link, a folder, a device or a missing folder is refused
// in a box, and nothing is chosen.
TEST_F(OwnSavesTest, ThePickIsCheckedAsTheFileItWrites) {
  const std::string game = Real(folder_ / "game");
  Opened(game + "/W.ZWD");
  testfiles::WriteText(folder_ / "home/.profile", "mine");
  ASSERT_EQ(symlink((folder_ / "home/.profile").c_str(), (game + "/LINK.WLD").c_str()), 0);
  fs::create_directories(game + "/FOLDER.WLD");
  ASSERT_EQ(mkfifo((game + "/PIPE.WLD").c_str(), 0600), 0);
  const struct {
    std::string pick;
    std::string chosen;  // "" refused
  } cases[] = {
      {game + "/PART", game + "/PART.WLD"},
      {game + "/PART.WLD", game + "/PART.WLD"},
      {Real(folder_ / "home") + "/typed.txt", Real(folder_ / "home") + "/typed.txt"},
      {game + "/LINK.WLD", ""},
      {game + "/FOLDER.WLD", ""},
      {game + "/NOT-THERE/PART.WLD", ""},
      {game + "/PIPE.WLD", ""},
  };
  for (const auto& c : cases) {
    ResetAlerts(DIALOGUE_RESULT_OK);
    g_answer = c.pick;
    const char* chosen = ChooseOwnSaveTarget("Save World Part", "WORLD.WLD", "WLD");
    EXPECT_EQ(Linux(chosen), c.chosen) << c.pick;
    EXPECT_EQ(RecordedAlerts().size(), c.chosen.empty() ? 1u : 0u) << c.pick;
    EXPECT_EQ(g_name, "WORLD.WLD");
    EXPECT_EQ(g_title, "Save World Part");
  }
  const testfiles::Bytes kept = testfiles::ReadBytes(folder_ / "home/.profile");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
  // Cancelled: nothing, and nothing said.
  ResetAlerts(DIALOGUE_RESULT_OK);
  g_answer.clear();
  EXPECT_EQ(ChooseOwnSaveTarget("Save World Part", "WORLD.WLD", "WLD"), nullptr);
  EXPECT_TRUE(RecordedAlerts().empty());
}

}  // namespace
