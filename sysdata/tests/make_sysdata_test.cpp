// The build's data tool, run as the build runs it: a rebuild after a change
// of the sources writes the preferences over YIS.CFG only while it holds
// what the tool last wrote there; preferences the user saved since stay, the
// new ones go beside them and the tool says so. A source with a mistake
// changes nothing in the program folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "platform/testing/crash_table.h"
#include "platform/tests/test_folder.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out;  // standard output and error
};

class MakeSysdata : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("make-sysdata");
    for (const char* name : {"messages.txt", "preferences.txt", "dialogues.txt", "sprites.txt", "font.txt",
                             "setara.txt"}) {
      std::filesystem::copy_file(std::string(ORVANE_SOURCE_DIR "/sysdata/") + name, Sources() + "/" + name);
    }
    std::filesystem::create_directories(Program());
    std::filesystem::create_directories(Record());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Sources() const {
    std::filesystem::create_directories(folder_ + "/sysdata");
    return folder_ + "/sysdata";
  }
  std::string Program() const { return folder_ + "/bin"; }
  std::string Record() const { return folder_ + "/record"; }
  std::string Preferences() const { return ReadTextFile(Program() + "/YIS.CFG"); }

  ToolRun Run() const {
    ToolRun run;
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" ORVANE_MAKE_SYSDATA "' '" + Sources() + "' '" +
                                Program() + "' '" + Record() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // A change of the sources that changes the preferences built.
  void ChangeThePreferencesShipped() const {
    std::string text = ReadTextFile(Sources() + "/preferences.txt");
    const std::size_t at = text.find("47 u16 256");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "47 u16 257");
    WriteTextFile(Sources() + "/preferences.txt", text);
  }

  // The preferences as the viewer's Save Settings leaves them.
  void SaveSettings() const {
    std::string saved = Preferences();
    ASSERT_GT(saved.size(), 100u);
    saved[saved.size() / 2] ^= 0x5A;
    WriteTextFile(Program() + "/YIS.CFG", saved);
  }

  std::string folder_;
};

TEST_F(MakeSysdata, ARebuildKeepsThePreferencesTheUserSavedAndPutsTheNewOnesBeside) {
  ASSERT_EQ(Run().status, 0);
  const std::string first = Preferences();
  SaveSettings();
  const std::string saved = Preferences();

  ChangeThePreferencesShipped();
  const ToolRun rebuild = Run();
  EXPECT_EQ(rebuild.status, 0) << rebuild.out;
  EXPECT_EQ(Preferences(), saved);
  const std::string now = ReadTextFile(Program() + "/YIS.CFG.new");
  EXPECT_NE(now, first);
  EXPECT_EQ(now.size(), first.size());
  EXPECT_EQ(rebuild.out, "make_sysdata: kept " + Program() +
                             "/YIS.CFG: it holds preferences saved since the build wrote it. The preferences this "
                             "build ships are in " + Program() + "/YIS.CFG.new. To use them, rename it to YIS.CFG, "
                             "which replaces the settings saved there; to keep those settings, delete it.\n");

  // A rebuild for another source says nothing again, nor brings back the
  // offer the user declined by deleting it; a further change of the
  // preferences shipped is offered once more.
  WriteTextFile(Sources() + "/messages.txt",
                ReadTextFile(Sources() + "/messages.txt") + "3098\tMESSAGE_ADDED\tworld\tA new message\n");
  std::filesystem::remove(Program() + "/YIS.CFG.new");
  ToolRun quiet = Run();
  EXPECT_EQ(quiet.status, 0) << quiet.out;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(Preferences(), saved);
  EXPECT_FALSE(std::filesystem::exists(Program() + "/YIS.CFG.new"));
  std::string text = ReadTextFile(Sources() + "/preferences.txt");
  text.replace(text.find("47 u16 257"), 10, "47 u16 258");
  WriteTextFile(Sources() + "/preferences.txt", text);
  const ToolRun offered = Run();
  EXPECT_EQ(offered.status, 0) << offered.out;
  EXPECT_NE(offered.out.find("YIS.CFG.new. To use them"), std::string::npos) << offered.out;
  EXPECT_EQ(Preferences(), saved);
  EXPECT_NE(ReadTextFile(Program() + "/YIS.CFG.new"), now);
  quiet = Run();
  EXPECT_EQ(quiet.out, "");

  // The user takes the new preferences: the next rebuild renews them again.
  const std::string taken = ReadTextFile(Program() + "/YIS.CFG.new");
  std::filesystem::rename(Program() + "/YIS.CFG.new", Program() + "/YIS.CFG");
  const ToolRun again = Run();
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(Preferences(), taken);
}

TEST_F(MakeSysdata, PreferencesTheBuildWroteAreRenewedWithoutAWord) {
  ASSERT_EQ(Run().status, 0);
  const std::string first = Preferences();
  // A rebuild that ships nothing new leaves saved preferences without a word.
  SaveSettings();
  const std::string saved = Preferences();
  ToolRun rebuild = Run();
  EXPECT_EQ(rebuild.status, 0);
  EXPECT_EQ(rebuild.out, "");
  EXPECT_EQ(Preferences(), saved);
  EXPECT_FALSE(std::filesystem::exists(Program() + "/YIS.CFG.new"));

  WriteTextFile(Program() + "/YIS.CFG", first);
  ChangeThePreferencesShipped();
  rebuild = Run();
  EXPECT_EQ(rebuild.status, 0);
  EXPECT_EQ(rebuild.out, "");
  EXPECT_NE(Preferences(), first);
  EXPECT_FALSE(std::filesystem::exists(Program() + "/YIS.CFG.new"));
}

// A program folder from before the tool kept its record: what is there may
// be the user's, so it stays.
TEST_F(MakeSysdata, WithoutARecordADifferentPreferencesFileStays) {
  WriteTextFile(Program() + "/YIS.CFG", "preferences of an earlier build or of the user");
  const ToolRun run = Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Preferences(), "preferences of an earlier build or of the user");
  EXPECT_NE(run.out.find("this build tree has no record of writing it"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(Program() + "/YIS.CFG.new"));
}

TEST_F(MakeSysdata, ASourceWithAMistakeChangesNothingInTheProgramFolder) {
  ASSERT_EQ(Run().status, 0);
  SaveSettings();
  const crash_table::Folder before = crash_table::Snapshot(Program());
  // The messages change and would be written first; the font, built last,
  // has a mistake.
  WriteTextFile(Sources() + "/messages.txt",
                ReadTextFile(Sources() + "/messages.txt") + "3098\tMESSAGE_ADDED\tworld\tA new message\n");
  ChangeThePreferencesShipped();
  WriteTextFile(Sources() + "/font.txt", ReadTextFile(Sources() + "/font.txt") + "nonsense here\n");
  const ToolRun run = Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("font.txt:"), std::string::npos) << run.out;
  EXPECT_EQ(crash_table::Snapshot(Program()), before);
}

}  // namespace
