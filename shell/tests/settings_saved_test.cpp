// The settings as the user works them in the viewer program: the setup
// sheet confirmed without a change restarts nothing and marks nothing; Save
// Settings with nothing changed keeps the preferences as the file holds
// them; a change whose save the user cancelled is still asked about at the
// close; and a world that loads its sprites itself is not taken for changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/tests/driven_viewer.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "shell/view_commands.h"
#include "world/default_parts.h"

namespace {

using namespace std::chrono_literals;
using viewer_run::DrivenViewer;

class SettingsSavedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
    windows = folder / "win";
    system = folder / "sys";
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(system);
    // The system's parts in a folder of the test's, so that the
    // preferences can be saved without touching the build's.
    for (const char* name : {"YIS.FNT", "YIS.MSG", "YIS.RSC", "YIS.SPR", "YIS.CFG"}) {
      std::filesystem::copy_file(std::filesystem::path(ORVANE_PROGRAM_DIR) / name, std::filesystem::path(system) / name);
    }
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" + system + "\nposition=40,40,680,520\n");
    preferences = testfiles::ReadBytes(system + "/YIS.CFG");
    WorldFileParts parts;
    parts.world = CopyPart(DefaultWorldPart());
    ASSERT_TRUE(WriteWorldContainer(folder / "W.ZWD", parts));
  }

  std::string Line(const std::string& world) const {
    return "cd '" + folder.path().string() + "' && " + viewer_run::AsProgramFolder(system) + "ORVANE_WINDOWS_DIR='" +
           windows + "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' " + world;
  }

  // The preferences' general settings record (their first record), which a
  // save writes the engine's settings into when the settings changed.
  Bytes GeneralSettings() const {
    const Bytes part = testfiles::ReadBytes(system + "/YIS.CFG");
    if (part.size() < PART_HEADER_SIZE + 4 || ReadU16LE(part.data() + PART_HEADER_SIZE) != 0) return {};
    const std::size_t length = ReadU16LE(part.data() + PART_HEADER_SIZE + 2);
    if (part.size() < PART_HEADER_SIZE + length) return {};
    return Bytes(part.begin() + PART_HEADER_SIZE, part.begin() + PART_HEADER_SIZE + length);
  }

  testfiles::TempFolder folder;
  std::string windows;
  std::string system;
  Bytes preferences;
};

// Setup, then OK: nothing was changed, so no driver is restarted, nothing
// is said about a restart, and closing asks nothing.
TEST_F(SettingsSavedTest, TheSetupSheetConfirmedWithoutAChangeRestartsAndMarksNothing) {
  DrivenViewer viewer(Line("W.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  EXPECT_TRUE(viewer.UseSheet("Return")) << "the sheet said something about a change it was not given";
  EXPECT_EQ(viewer.Close(), 0) << "the close asked about a change\n" << viewer.Said();
  EXPECT_EQ(testfiles::ReadBytes(system + "/YIS.CFG"), preferences);
}

// Save Settings with nothing changed writes the preferences' general
// settings as the file holds them: the world's own settings do not become
// the installation's.
TEST_F(SettingsSavedTest, SaveSettingsWithNothingChangedKeepsThePreferencesAsTheyAre) {
  const Bytes settings = GeneralSettings();
  ASSERT_FALSE(settings.empty());
  DrivenViewer viewer(Line("W.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  ASSERT_TRUE(viewer_run::ChooseSaveSettings(viewer.frame));
  const unsigned long selector = viewer_run::WaitForWindow(viewer.pid, "Save Preferences", 30, viewer.frame);
  ASSERT_NE(selector, 0u) << viewer.Said();
  viewer_run::Keys(selector, "Return");
  ASSERT_TRUE(viewer_run::WindowGone(selector, 30));
  const unsigned long replace = viewer_run::WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
  ASSERT_NE(replace, 0u) << viewer.Said();
  viewer_run::Keys(replace, "Return");
  ASSERT_TRUE(viewer_run::WindowGone(replace, 30));
  EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
  EXPECT_EQ(GeneralSettings(), settings);
}

// A device disabled in the setup sheet changes the settings; Save Settings
// cancelled in its file selector leaves them changed, so the close asks.
TEST_F(SettingsSavedTest, ASettingsChangeWhoseSaveWasCancelledIsAskedAboutAtTheClose) {
  DrivenViewer viewer(Line("W.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  // The first row (the keyboard) disabled; OK says when that takes effect.
  ASSERT_TRUE(viewer_run::ChooseSetup(viewer.frame));
  const unsigned long sheet = viewer_run::WaitForWindow(viewer.pid, "Lumenor Setup", 30);
  ASSERT_NE(sheet, 0u) << viewer.Said();
  viewer_run::Keys(sheet, "alt+d Return");
  const unsigned long notice = viewer_run::WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
  ASSERT_NE(notice, 0u) << viewer.Said();
  viewer_run::Keys(notice, "Return");
  ASSERT_TRUE(viewer_run::WindowGone(sheet, 30));
  ASSERT_TRUE(viewer_run::ChooseSaveSettings(viewer.frame));
  const unsigned long selector = viewer_run::WaitForWindow(viewer.pid, "Save Preferences", 30, viewer.frame);
  ASSERT_NE(selector, 0u) << viewer.Said();
  viewer_run::Keys(selector, "Escape");
  ASSERT_TRUE(viewer_run::WindowGone(selector, 30));
  EXPECT_EQ(viewer.CloseAnswering("alt+d"), 0) << "the close did not ask about the unsaved change\n" << viewer.Said();
  EXPECT_EQ(testfiles::ReadBytes(system + "/YIS.CFG"), preferences);
}

// The world's script loads a sprite part at its first frame: the world is
// as its files hold it, so closing asks nothing.
TEST_F(SettingsSavedTest, AWorldThatLoadsItsSpritesIsNotTakenForChanged) {
  testfiles::WriteBytes(folder / "TEX.SPR", OneColourSpritePart(8, 8, 48));
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("if (first) loadimg (\"TEX.SPR\", 0);"))};
  WorldFileParts parts;
  parts.world = WorldPartWith({DefaultFloor(), box});
  ASSERT_TRUE(WriteWorldContainer(folder / "S.ZWD", parts));
  DrivenViewer viewer(Line("S.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(viewer.Close(), 0) << "the close asked about a change\n" << viewer.Said();
}

}  // namespace
