// The viewer's own save dialogues: where they start, what they propose and
// which picks they take, whatever the world running names or words.
#include "world/own_saves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "platform/file_chooser.h"
#include "platform/file_faults.h"
#include "platform/library.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/world_files.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/test_files.h"
#include "world/part_banks.h"
#include "world/world_load.h"

namespace {

namespace fs = std::filesystem;

FileChooserRequest g_request;
std::string g_folder, g_name, g_pattern, g_title, g_answer, g_shortcut, g_otherShortcut;
bool g_asked = false;

bool Answer(const FileChooserRequest& request, char* out, std::size_t size) {
  g_asked = true;
  g_request = request;
  g_folder = request.initialFolder != nullptr ? request.initialFolder : "";
  g_name = request.initialName != nullptr ? request.initialName : "";
  g_pattern = request.filterPattern != nullptr ? request.filterPattern : "";
  g_title = request.title != nullptr ? request.title : "";
  g_shortcut = request.shortcutFolder != nullptr ? request.shortcutFolder : "";
  g_otherShortcut = request.otherShortcutFolder != nullptr ? request.otherShortcutFolder : "";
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
    ClearFileFaults();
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
  testfiles::TempFolder folder_;
  std::vector<std::string> saved_;
};

// Save World starts at the file the user opened, under its own name, in
// its own folder, wherever that lies; only a folder that cannot be written
// (or is the settings', the program's or a hidden one of the home) gives
// the world's data folder, and that is said first. A file that is no
// container keeps its stem with the container's extension.
TEST_F(OwnSavesTest, SaveWorldStartsAtTheFileTheUserOpened) {
  struct Case {
    std::string opened;
    std::string running;
    std::string folder;  // "" the data folder, said
    std::string name;
  };
  const std::string game = Real(folder_ / "game");
  const std::string home = Real(folder_ / "home");
  const Case cases[] = {
      {game + "/W.ZWD", "", game, "W.ZWD"},
      {game + "/castle.zwd", "", game, "castle.zwd"},
      {game + "/W.ZWD\\W.CFG", "", game, "W.ZWD"},
      {game + "/W.ZWD", folder_ / "program/OTHER.ZWD", game, "W.ZWD"},
      {game + "/Old World.zwc", "", game, "Old.ZWD"},
      {home + "/Downloads/MYWORLD.ZWD", "", home + "/Downloads", "MYWORLD.ZWD"},
      {home + "/W.ZWD", "", home, "W.ZWD"},
      {home + "/.hidden/deep/W.ZWD", "", "", "W.ZWD"},
      {folder_ / "settings/W.ZWD", "", "", "W.ZWD"},
      {folder_ / "program/W.ZWD", game + "/W.ZWD", "", "W.ZWD"},
  };
  for (const Case& c : cases) {
    Opened(c.opened, c.running);
    const OwnSaveStart start = WorldSaveStart();
    const std::string data = Real(ChainDataFolder(c.opened.c_str()));
    EXPECT_EQ(start.folder, c.folder.empty() ? data : c.folder) << c.opened;
    EXPECT_EQ(start.name, c.name) << c.opened;
    EXPECT_FALSE(start.refused) << c.opened;
    if (c.folder.empty()) {
      EXPECT_NE(start.notice.find(" cannot be written ("), std::string::npos) << start.notice;
      EXPECT_NE(start.notice.find(data), std::string::npos) << start.notice;
    } else {
      EXPECT_EQ(start.notice, "") << c.opened;
    }
  }
}

// A folder the user cannot write into gives the data folder, and the box
// names the folder and the cause; a part's subfolder likewise.
TEST_F(OwnSavesTest, AFolderThatCannotBeWrittenIsSaidWithItsCause) {
  const std::string game = Real(folder_ / "game");
  Opened(game + "/ROOM.ZWD");
  FailFileCalls("access", game.c_str(), EROFS);
  const OwnSaveStart start = WorldSaveStart();
  ClearFileFaults();
  EXPECT_EQ(start.folder, Real(ChainDataFolder((game + "/ROOM.ZWD").c_str())));
  EXPECT_EQ(start.name, "ROOM.ZWD");
  EXPECT_EQ(start.notice, game + " cannot be written (" + std::strerror(EROFS) + "). The world is saved in its data folder, " +
                              start.folder + ".");
  // What start-up reads is saved nowhere else: the save ends, said.
  PartBank preferences;
  std::snprintf(preferences.folder, sizeof preferences.folder, "%s/", Real(folder_ / "program").c_str());
  std::snprintf(preferences.fileName, sizeof preferences.fileName, "YIS.CFG");
  FailFileCalls("access", Real(folder_ / "program").c_str(), EACCES);
  const OwnSaveStart settings = PartSaveStart(preferences, "CFG", true);
  ClearFileFaults();
  EXPECT_TRUE(settings.refused);
  EXPECT_EQ(settings.notice, Real(folder_ / "program") + " cannot be written (" + std::strerror(EACCES) + ").");
  EXPECT_EQ(ChooseOwnSaveTarget("Save Preferences", settings, "CFG").folder, "");
  EXPECT_FALSE(g_asked);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].text, settings.notice + " Nothing was saved.");
}

// Once the world is saved, Save World and Open World start at that file,
// for as long as the chain of worlds it was saved in runs; a world the user
// opens next starts at its own.
TEST_F(OwnSavesTest, OpenAndSaveStartWhereTheWorldWasLastSaved) {
  const std::string game = Real(folder_ / "game");
  const std::string downloads = Real(folder_ / "home/Downloads");
  Opened(downloads + "/MYWORLD.ZWD");
  EXPECT_EQ(OwnOpenFolder(), downloads);
  NoteOwnSave(game + "/castle.zwd", true);
  EXPECT_EQ(OwnOpenFolder(), game);
  EXPECT_EQ(OwnOpenName(), "castle.zwd");
  EXPECT_EQ(WorldSaveStart().folder, game);
  EXPECT_EQ(WorldSaveStart().name, "castle.zwd");
  // A part save names no world file.
  NoteOwnSave(downloads + "/W.WLD", false);
  EXPECT_EQ(OwnOpenName(), "castle.zwd");
  Opened(downloads + "/OTHER.ZWD");
  EXPECT_EQ(OwnOpenFolder(), downloads);
  EXPECT_EQ(OwnOpenName(), "OTHER.ZWD");
}

// A part's save starts at its own file where that lies with the world (its
// folder and the folders below, its container, its data folder) under a
// plain name of its kind; anywhere else, or under another name, in the
// data folder. The preferences start where start-up read them.
TEST_F(OwnSavesTest, APartSaveStartsAtItsOwnFileWhereItLiesWithTheWorld) {
  const std::string game = Real(folder_ / "game");
  const std::string home = Real(folder_ / "home");
  fs::create_directories(game + "/parts");
  fs::create_directories(home + "/Documents");
  Opened(game + "/CASTLE.ZWD");
  const std::string data = OwnDataFolder();
  ASSERT_EQ(data, Real(ChainDataFolder((game + "/CASTLE.ZWD").c_str())));
  struct Case {
    std::string folder;  // the bank's
    const char* name;
    bool startUp;
    std::string startFolder;
    const char* startName;
  };
  const Case cases[] = {
      {game + "\\parts\\", "castle.wld", false, game + "/parts", "castle.wld"},
      {game + "/CASTLE.ZWD\\", "CASTLE.WLD", false, game, "CASTLE.WLD"},
      {data + "/", "SAVED.WLD", false, data, "SAVED.WLD"},
      {home + "/Documents/", "CASTLE.WLD", false, data, "CASTLE.WLD"},
      {game + "/", ".profile", false, data, "NOTNAMED.WLD"},
      {game + "/", "VERYLONGNAME.WLD", false, data, "VERYLONG.WLD"},
      {Real(folder_ / "program") + "/", "YIS.CFG", true, Real(folder_ / "program"), "YIS.CFG"},
  };
  for (const Case& c : cases) {
    PartBank bank;
    std::snprintf(bank.folder, sizeof bank.folder, "%s", c.folder.c_str());
    std::snprintf(bank.fileName, sizeof bank.fileName, "%s", c.name);
    const OwnSaveStart start = PartSaveStart(bank, c.startUp ? "CFG" : "WLD", c.startUp);
    EXPECT_EQ(start.folder, c.startFolder) << c.folder << c.name;
    EXPECT_EQ(start.name, c.startName) << c.folder << c.name;
    EXPECT_FALSE(start.refused);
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
// extension, the default name) aim nothing: the dialogue is the program's,
// with the world's folder and its data folder in its side bar.
TEST_F(OwnSavesTest, AWorldsMessagesDoNotAimTheDialogue) {
  const std::string game = Real(folder_ / "game");
  Opened(game + "/W.ZWD");
  for (int n : {MESSAGE_MARK_ZWD_MEMBER, MESSAGE_WORLD_PATTERN_A, MESSAGE_ZWD_EXTENSION, MESSAGE_NOTNAMED})
    SystemMessageTable[n] = "..\\..\\.config\\orvane\\Orvane.INI";
  g_answer = game + "/SAVED.ZWD";
  const OwnSaveTarget chosen = ChooseOwnSaveTarget("Pick a file to open", WorldSaveStart(), WorldSaveExtension());
  RestoreBuiltInSystemMessages();
  EXPECT_TRUE(g_request.save);
  EXPECT_EQ(g_title, "Save");
  EXPECT_EQ(g_folder, game);
  EXPECT_EQ(g_name, "W.ZWD");
  EXPECT_EQ(g_pattern, "*.ZWD");
  EXPECT_EQ(g_shortcut, game);
  EXPECT_EQ(g_otherShortcut, Real(ChainDataFolder((game + "/W.ZWD").c_str())));
  EXPECT_EQ(chosen.Path(), game + "/SAVED.ZWD");
}

// The user's pick is the target, with the kind's extension added to a name
// without one and a file already there in its own spelling; a link, a
// folder, a device, a missing folder or a name the writer would take for
// a folder (a backslash in it) is refused in a box, and nothing is chosen.
TEST_F(OwnSavesTest, ThePickIsCheckedAsTheFileItWrites) {
  const std::string game = Real(folder_ / "game");
  Opened(game + "/W.ZWD");
  testfiles::WriteText(folder_ / "home/.profile", "mine");
  testfiles::WriteText(game + "/CASTLE.WLD", "there");
  ASSERT_EQ(symlink((folder_ / "home/.profile").c_str(), (game + "/LINK.WLD").c_str()), 0);
  fs::create_directories(game + "/FOLDER.WLD");
  ASSERT_EQ(mkfifo((game + "/PIPE.WLD").c_str(), 0600), 0);
  const struct {
    std::string pick;
    std::string chosen;  // "" refused
  } cases[] = {
      {game + "/PART", game + "/PART.WLD"},
      {game + "/PART.WLD", game + "/PART.WLD"},
      {game + "/castle.wld", game + "/CASTLE.WLD"},
      {game + "/back\\slash.WLD", ""},
      {Real(folder_ / "home") + "/typed.txt", Real(folder_ / "home") + "/typed.txt"},
      {game + "/LINK.WLD", ""},
      {game + "/FOLDER.WLD", ""},
      {game + "/NOT-THERE/PART.WLD", ""},
      {game + "/PIPE.WLD", ""},
  };
  PartBank bank;
  std::snprintf(bank.folder, sizeof bank.folder, "%s/", game.c_str());
  std::snprintf(bank.fileName, sizeof bank.fileName, "WORLD.WLD");
  for (const auto& c : cases) {
    ResetAlerts(DIALOGUE_RESULT_OK);
    g_answer = c.pick;
    const OwnSaveTarget chosen = ChooseOwnSaveTarget("Save World Part", PartSaveStart(bank, "WLD", false), "WLD");
    EXPECT_EQ(chosen.folder.empty() ? "" : chosen.Path(), c.chosen) << c.pick;
    EXPECT_EQ(RecordedAlerts().size(), c.chosen.empty() ? 1u : 0u) << c.pick;
    EXPECT_EQ(g_name, "WORLD.WLD");
    EXPECT_EQ(g_title, "Save World Part");
  }
  const testfiles::Bytes kept = testfiles::ReadBytes(folder_ / "home/.profile");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
  // Cancelled: nothing, and nothing said.
  ResetAlerts(DIALOGUE_RESULT_OK);
  g_answer.clear();
  EXPECT_EQ(ChooseOwnSaveTarget("Save World Part", PartSaveStart(bank, "WLD", false), "WLD").folder, "");
  EXPECT_TRUE(RecordedAlerts().empty());
}

}  // namespace
