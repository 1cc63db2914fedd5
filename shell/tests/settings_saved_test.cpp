// The settings as the user works them in the viewer program: the setup
// sheet confirmed without a change restarts nothing and marks nothing; Save
// Settings with nothing changed keeps the preferences as the file holds
// them; a change whose save the user cancelled is still asked about at the
// close; and a world that loads its sprites itself is not taken for changed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/config_records.h"
#include "engine/viewpoint_record.h"
#include "include/part_header.h"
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

  std::string Line(const std::string& world, const std::string& soundDevice = "null") const {
    return "cd '" + folder.path().string() + "' && " + viewer_run::AsProgramFolder(system) + "ORVANE_WINDOWS_DIR='" +
           windows + "' ORVANE_SOUND_DEVICE='" + soundDevice + "' exec '" ORVANE_PROGRAM_DIR "/orvane' " + world;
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

  // Save Settings, the preferences the viewer read typed over the name the
  // dialogue proposes in the world's folder (the program folder is reached
  // only where the user goes), and OK to replace them.
  ::testing::AssertionResult SaveSettingsOverTheFile(const DrivenViewer& viewer) const {
    if (!viewer_run::ChooseSaveSettings(viewer.frame)) return ::testing::AssertionFailure() << "no menu";
    const unsigned long selector = viewer_run::WaitForWindow(viewer.pid, "Save Preferences", 30, viewer.frame);
    if (selector == 0) return ::testing::AssertionFailure() << "no file selector\n" << viewer.Said();
    viewer_run::SaveTo(selector, system + "/YIS.CFG");
    if (!viewer_run::WindowGone(selector, 30)) return ::testing::AssertionFailure() << "the selector stayed";
    const unsigned long replace = viewer_run::WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
    if (replace == 0) return ::testing::AssertionFailure() << "no question to replace\n" << viewer.Said();
    viewer_run::Keys(replace, "Return");
    if (!viewer_run::WindowGone(replace, 30)) return ::testing::AssertionFailure() << "the question stayed";
    return ::testing::AssertionSuccess();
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
  ASSERT_TRUE(SaveSettingsOverTheFile(viewer));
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

// One field of the general settings record, by its offset in the body.
struct GeneralField {
  const char* name;
  std::size_t at;
  std::size_t size;
};
constexpr GeneralField kGeneralFields[] = {
    {"timer period 1", 0, 2},       {"timer period 2", 2, 2},        {"timer period 3", 4, 2},
    {"timer period 4", 6, 2},       {"world setting", 8, 1},         {"keyboard word 0", 9, 2},
    {"keyboard word 1", 11, 2},     {"detail distance bias", 13, 2}, {"display mode", 15, 1},
    {"backdrop mode", 16, 1},       {"display-list limit", 17, 4},   {"background colour", 21, 1},
    {"detail level", 22, 1},        {"view flags", 23, 4},           {"movement step, low word", 27, 2},
    {"rotation step", 29, 2},       {"word at 31", 31, 2},           {"work buffer", 33, 4},
    {"kept word", 37, 2},           {"movement step, high word", 39, 2},
    {"second period", 41, 2},       {"shortest frame period", 43, 2}, {"point size", 45, 2},
    {"world clock rate", 47, 2},    {"bytes 49 to 54", 49, 6},
};

std::uint64_t FieldValue(const Bytes& body, const GeneralField& field) {
  std::uint64_t value = 0;
  for (std::size_t i = field.size; i-- > 0;) value = value << 8 | body[field.at + i];
  return value;
}

// The bytes of a viewpoint record the running view writes: the rectangle
// its fit computes and the camera the frame writes back into the current
// viewpoint (the eye, its offsets and angles), which start-up sets anew.
bool ViewpointRunningByte(std::size_t at) {
  return at < offsetof(ViewpointRecord, zoom) ||
         (at >= offsetof(ViewpointRecord, xview) && at < offsetof(ViewpointRecord, vplock));
}

// The records after the first (`skip` bytes) whose bytes differ between
// two parts of the same layout, as "kind K at body offset N" lines; of a
// viewpoint, its running bytes are not compared.
std::string RecordsChanged(const Bytes& was, const Bytes& now, std::size_t skip) {
  std::string out;
  for (std::size_t at = PART_HEADER_SIZE + skip; at + 4 <= was.size() && at + 4 <= now.size();) {
    const std::uint16_t kind = ReadU16LE(was.data() + at);
    const std::size_t length = ReadU16LE(was.data() + at + 2);
    if (static_cast<std::int16_t>(kind) < 0 || length < 4) break;
    for (std::size_t i = at + 4; i < at + length && i < was.size() && i < now.size(); ++i) {
      if (kind == CONFIG_VIEWPOINT && ViewpointRunningByte(i - at - 4)) continue;
      if (was[i] != now[i]) {
        out += "kind " + std::to_string(kind) + " at body offset " +
               std::to_string(i - at - 4) + "\n";
        break;
      }
    }
    at += length;
  }
  return out;
}

// The settings changed in the setup sheet's Display Options page as a person
// changes them, saved with Save Settings: the saved preferences differ from
// the file the viewer read only in what was changed. The world's own
// settings (its rotation step of 910 beside the preferences' 911) and what
// the engine sets by itself at the world's start (its drawing flags, the
// view's mode, the starting movement step) stay out of the file, as do the
// running marks of the devices the sheet writes beside. Of the viewpoint the
// view runs in, only the camera's running bytes change.
TEST_F(SettingsSavedTest, SaveSettingsWritesOnlyWhatTheUserChanged) {
  struct Case {
    const char* what;
    // After the switch to the Display Options page: the focus is on the
    // "Mouse" button after four Tabs, "Crosshair Visible" after five, the
    // movement step after six.
    const char* keys;
    const char* field;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"the movement step typed", "Tab Tab Tab Tab Tab Tab 2 0 0 0 Return", "movement step, low word", 2000},
      {"the crosshair shown", "Tab Tab Tab Tab Tab space Return", "view flags", 0x10},
  };
  const Bytes original = testfiles::ReadBytes(system + "/YIS.CFG");
  const Bytes settings = GeneralSettings();
  ASSERT_GE(settings.size(), 4u + 55u);
  ASSERT_EQ(FieldValue(Bytes(settings.begin() + 4, settings.end()), kGeneralFields[15]), 911u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::WriteBytes(system + "/YIS.CFG", original);
    DrivenViewer viewer(Line("W.ZWD"), folder / "viewer.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    ASSERT_TRUE(viewer.UseSheet(std::string("ctrl+Page_Down ") + c.keys)) << viewer.Said();
    ASSERT_TRUE(SaveSettingsOverTheFile(viewer));
    EXPECT_EQ(viewer.Close(), 0) << viewer.Said();

    const Bytes saved = testfiles::ReadBytes(system + "/YIS.CFG");
    ASSERT_EQ(saved.size(), original.size());
    const Bytes was(original.begin() + PART_HEADER_SIZE + 4, original.begin() + PART_HEADER_SIZE + settings.size());
    const Bytes now(saved.begin() + PART_HEADER_SIZE + 4, saved.begin() + PART_HEADER_SIZE + settings.size());
    for (const GeneralField& field : kGeneralFields) {
      const bool changed = std::string(field.name) == c.field;
      EXPECT_EQ(FieldValue(now, field), changed ? c.expected : FieldValue(was, field)) << field.name;
    }
    // Every other record as the file held it.
    EXPECT_EQ(RecordsChanged(original, saved, settings.size()), "");
  }
}

// Setup, a movement step typed, Save Settings, and Return on every box, as
// a new user saves with a home of their own: the dialogue proposes the
// program folder's YIS.CFG, the replace question takes it, and the status
// line names it. The next start reads it: Save Settings there, with nothing
// changed, writes the step it read, and the part's save counter goes on
// from the saved file's.
TEST_F(SettingsSavedTest, SaveSettingsWithReturnSavesWhatTheNextStartReads) {
  std::filesystem::create_directories(folder / "home");
  std::string line = Line("W.ZWD");
  line.replace(line.find("&& "), 3, "&& HOME='" + folder / "home" + "' XDG_DATA_HOME= ORVANE_DATA_DIR= ");
  const std::string preferences = std::filesystem::canonical(system).string() + "/YIS.CFG";
  const auto step = [&] {
    const Bytes general = GeneralSettings();
    return general.size() < 4 + 55 ? 0 : FieldValue(Bytes(general.begin() + 4, general.end()), kGeneralFields[14]);
  };
  const auto counter = [&] {
    const Bytes part = testfiles::ReadBytes(preferences);
    return part.size() < PART_HEADER_SIZE ? 0u : PartSaveCounter(*AsPartHeader(part.data()));
  };
  const std::uint32_t before = counter();
  for (const char* keys : {"ctrl+Page_Down Tab Tab Tab Tab Tab Tab 1 0 Return", ""}) {
    SCOPED_TRACE(keys[0] != 0 ? "the step changed and saved" : "started again and saved unchanged");
    DrivenViewer viewer(line, folder / "viewer.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    if (keys[0] != 0) {
      ASSERT_TRUE(viewer.UseSheet(keys)) << viewer.Said();
    }
    ASSERT_TRUE(viewer_run::ChooseSaveSettings(viewer.frame));
    const unsigned long selector = viewer_run::WaitForWindow(viewer.pid, "Save Preferences", 30, viewer.frame);
    ASSERT_NE(selector, 0u) << viewer.Said();
    viewer_run::SaveTo(selector, "");
    ASSERT_TRUE(viewer_run::WindowGone(selector, 30));
    const unsigned long replace = viewer_run::WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
    ASSERT_NE(replace, 0u) << "no question to replace\n" << viewer.Said();
    viewer_run::Keys(replace, "Return");
    ASSERT_TRUE(viewer_run::WindowGone(replace, 30));
    EXPECT_TRUE(viewer.Says("Saved as " + preferences + ".")) << viewer.Said();
    EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
    EXPECT_EQ(step(), 10u);
  }
  EXPECT_EQ(counter(), before + 2);
}

// The Devices page shows the sound device as it is: one that did not open
// is offline, and Disable does nothing to it, so the settings stay as they
// were; one that opened is enabled, and Disable changes the settings, which
// the close then asks about. (The sound is the sixth row.)
TEST_F(SettingsSavedTest, ASoundDeviceThatDidNotOpenIsOfflineOnTheDevicesPage) {
  const struct {
    const char* device;
    bool changed;
  } cases[] = {{"no-such-device", false}, {"null", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    DrivenViewer viewer(Line("W.ZWD", c.device), folder / "viewer.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    ASSERT_TRUE(viewer.UseSheet("Down Down Down Down Down Down alt+d Return")) << viewer.Said();
    if (c.changed) {
      EXPECT_EQ(viewer.CloseAnswering("alt+d"), 0) << "the close did not ask about the change\n" << viewer.Said();
    } else {
      EXPECT_EQ(viewer.Close(), 0) << "the close asked about a change\n" << viewer.Said();
    }
    EXPECT_EQ(testfiles::ReadBytes(system + "/YIS.CFG"), preferences);
  }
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
  // The user let the world read the sprites beside it.
  KeepReadYes(folder / "S.ZWD");
  DrivenViewer viewer(Line("S.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(viewer.Close(), 0) << "the close asked about a change\n" << viewer.Said();
}

}  // namespace
