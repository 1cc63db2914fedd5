// A Space Mouse on a serial port as a person uses it with the viewer: the
// world's device records select it on COM1, the user's Orvane.INI maps COM1
// to a pseudo-terminal where a simulated device answers, and the viewer sets
// the device up, takes its packets, and keeps running through noise, a cut
// packet and the device's disappearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/tests/startup_test_support.h"
#include "little_endian.h"
#include "platform/message_queue.h"
#include "platform/testing/serial_device.h"
#include "platform/window_message.h"
#include "shell/setup_sheet.h"
#include "shell/tests/dialogue_screen.h"
#include "shell/tests/dialogue_source.h"
#include "shell/tests/driven_viewer.h"
#include "shell/tests/viewer_run.h"

namespace {

using namespace startup_test;
using viewer_run::ChooseSetup;
using viewer_run::DrivenViewer;
using viewer_run::Keys;
using viewer_run::ScreenRect;
using viewer_run::WaitForWindow;
using viewer_run::WindowGone;
using viewer_run::WindowRectOf;

constexpr std::uint32_t Command(int code) { return 0x46000000u + static_cast<std::uint32_t>(code); }

// The root object alone, with its sky and ground settings (record kind 1).
Bytes HorizonWorld() {
  Bytes part = PartImage("WRLD", {});
  part.resize(PART_HEADER_SIZE);
  Bytes root(68, 0);
  WriteU16LE(root.data() + 2, 68);
  WriteU16LE(root.data() + 54, 0xFFFF);  // no shape
  part.insert(part.end(), root.begin(), root.end());
  Put16(part, 1);
  Put16(part, 10);
  for (std::uint8_t b : {1, 7, 2, 100, 3, 2}) part.push_back(b);
  Put16(part, 0xFFFF);  // the end of the root's run
  Put16(part, 0xFFFF);  // the end of the list
  return part;
}

Bytes Palette() {
  Bytes colours(768);
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = static_cast<std::uint8_t>(i);
    colours[3 * i + 1] = static_cast<std::uint8_t>(i);
    colours[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
  }
  Bytes table;
  for (int c = 0; c < 256; ++c) {
    for (int k = 0; k < 4; ++k) table.push_back(static_cast<std::uint8_t>(c));
    for (int k = 0; k < 4; ++k) table.push_back(0);
  }
  return PartImage("PALT", {{0, colours}, {1, table}, {2, Bytes(256, 0)}});
}

// Keyboard, mouse, display and timer as usual, the serial ports, and the
// Space Mouse (input kind 5) on COM1; with `inputFirst` its group leads, and
// `selected` false leaves it off.
Bytes SpaceMouseDeviceRecords(bool inputFirst = false, bool selected = true) {
  Bytes out;
  auto group = [&](unsigned driverClass, unsigned type, const Bytes& data) {
    Put16(out, driverClass);
    Put16(out, static_cast<unsigned>(6 + 5 + data.size()));
    Put16(out, 1);
    Put16(out, type);
    out.push_back(driverClass == 5 && !selected ? 0x00 : 0x01);
    Put16(out, static_cast<unsigned>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  if (inputFirst) group(5, 5, {1, 0});
  group(0, 1, {});
  group(1, 1, {});
  group(3, 2, {});
  group(4, 1, {});
  group(9, 1, {});
  if (!inputFirst) group(5, 5, {1, 0});
  Put16(out, 0xFFFF);
  return out;
}

// Input settings: the three translations step the camera, the rotations turn
// it, button 1 cycles the movement step.
Bytes InputSettings() {
  Bytes body(512, 0);
  for (int a = 0; a < 6; ++a) body[34 + a] = 7;
  body[46] = 6;
  const int codes[6][2] = {{26, 27}, {24, 25}, {77, 78}, {68, 67}, {66, 65}, {69, 70}};
  for (int a = 0; a < 6; ++a) {
    WriteU32LE(&body[256 + 40 * a], Command(codes[a][0]));
    WriteU32LE(&body[256 + 40 * a + 20], Command(codes[a][1]));
  }
  WriteU32LE(&body[128], Command(87));
  return body;
}

std::string SpaceMouseData(std::initializer_list<int> axes) {
  std::string out = "d";
  for (int a : axes) {
    const auto w = static_cast<std::uint16_t>(a + 32768);
    for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char>(0x30 + ((w >> shift) & 0xF));
  }
  return out + "\r";
}

// The device answers "ok" to every command and counts them.
void AnswerEveryCommand(SerialDeviceSimulator& device, std::atomic<int>& commands) {
  device.Start([&commands](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
    for (;;) {
      auto end = std::find(pending.begin(), pending.end(), '\r');
      if (end == pending.end()) return;
      pending.erase(pending.begin(), end + 1);
      d.Send("ok\r");
      ++commands;
    }
  });
}

// The horizon world in `folder` with the Space Mouse on COM1, which the
// user's Orvane.INI maps to the simulated device; the windows folder.
std::string WriteSpaceMouseWorld(const testfiles::TempFolder& folder, const SerialDeviceSimulator& device,
                                 bool inputFirst, bool selected = true) {
  const std::string windows = folder / "win";
  std::filesystem::create_directories(windows);
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR
                                                "\nposition=900,700,1100,900\n[ports]\nCOM1=" + device.path() + "\n");
  testfiles::WriteBytes(folder / "HORIZON.WLD", HorizonWorld());
  testfiles::WriteBytes(folder / "HORIZON.SHP", PartImage("SHAP", {}));
  testfiles::WriteBytes(folder / "HORIZON.PAL", Palette());
  // The view a world without viewpoints starts with selects input settings
  // record 35: the same settings fill records 0 to 35.
  Records config = {{8, Name("HORIZON.WLD")}, {7, Name("HORIZON.SHP")}, {1, Name("HORIZON.PAL")},
                    {33, SpaceMouseDeviceRecords(inputFirst, selected)}};
  for (int n = 0; n < 36; ++n) config.push_back({15, InputSettings()});
  testfiles::WriteBytes(folder / "HORIZON.CFG", PartImage("CNFG", config));
  return windows;
}

TEST(SerialDeviceViewerTest, TheViewerRunsASpaceMouseOnAPortAndSurvivesItsFaults) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  SerialDeviceSimulator device;
  ASSERT_TRUE(device.ok());
  std::atomic<int> commands{0};
  AnswerEveryCommand(device, commands);

  testfiles::TempFolder folder;
  const std::string windows = WriteSpaceMouseWorld(folder, device, false);

  // Once the device is set up: a push and a turn, a button, then noise, a
  // packet cut short, and the device gone.
  std::atomic<bool> ended{false};
  std::thread user([&device, &commands, &ended] {
    while (commands < 4 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device.Send(SpaceMouseData({0, 0, 400, 300, 0, 0}) + "k100\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string noise;
    for (int i = 0; i < 500; ++i) noise += static_cast<char>((i * 91 + 7) & 0xFF);
    device.Send(noise);
    device.Send("d1234\rd88");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.Vanish();
  });
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' horizon.cfg",
      std::chrono::milliseconds(6000));
  ended = true;
  user.join();

  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_NE(run.out.find("Space Mouse"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Serial Ports"), std::string::npos) << run.out;
  EXPECT_GE(commands.load(), 4);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// The world names the Space Mouse but leaves it off. The user opens the
// setup sheet from the viewer's menu, enables the Space Mouse on the Devices
// page and presses OK: the viewer starts it at once, and the device sees its
// set-up. Opened again, the sheet shows the same row as enabled; Disable and
// OK take it off the selection and close it at once: the port is let go.
// The viewer on the Space Mouse world, where the Space Mouse is off, and
// the simulated device answering every command it gets.
struct SpaceMouseSession {
  SerialDeviceSimulator device;
  std::atomic<int> commands{0};
  testfiles::TempFolder folder;
  DrivenViewer viewer;

  explicit SpaceMouseSession(bool inputFirst)
      : viewer(StartedViewer(device, commands, folder, inputFirst), folder / "viewer.out") {}

  static std::string StartedViewer(SerialDeviceSimulator& device, std::atomic<int>& commands,
                                   const testfiles::TempFolder& folder, bool inputFirst) {
    AnswerEveryCommand(device, commands);
    const std::string windows = WriteSpaceMouseWorld(folder, device, inputFirst, false);
    return "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
           "/orvane' horizon.cfg";
  }
  // Waits up to ten seconds for the device to be set up.
  bool SetUp() const {
    for (int i = 0; i < 100 && commands < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return commands >= 4;
  }
};

TEST(SerialDeviceViewerTest, TheSetupSheetEnablesTheSpaceMouseAndTheViewerStartsIt) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  SpaceMouseSession session(true);
  ASSERT_TRUE(session.device.ok());
  DrivenViewer& viewer = session.viewer;
  const SerialDeviceSimulator& device = session.device;
  std::atomic<int>& commands = session.commands;
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  // How many of the viewer's files are the device's port.
  const auto portOpen = [&] {
    int open = 0;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(viewer.pid) + "/fd", error)) {
      std::error_code readError;
      if (std::filesystem::read_symlink(fd.path(), readError).string() == device.path()) ++open;
    }
    return open;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(portOpen(), 0) << "a device that is off was started";
  EXPECT_EQ(commands.load(), 0);

  ASSERT_TRUE(viewer.UseSheet("alt+e Return")) << viewer.Said();
  EXPECT_TRUE(session.SetUp()) << "the Space Mouse was not set up\n" << viewer.Said();
  EXPECT_EQ(portOpen(), 1) << "the Space Mouse was not started\n" << viewer.Said();
  ASSERT_TRUE(viewer.UseSheet("alt+d Return")) << viewer.Said();
  for (int i = 0; i < 100 && portOpen() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(portOpen(), 0) << "Disable left the Space Mouse running\n" << viewer.Said();

  // Discard leaves the installation's files as they were.
  EXPECT_EQ(viewer.CloseAnswering("alt+d"), 0) << viewer.Said();
}

// The buttons of the Devices page give the focus back to the device list:
// after Disable the arrow keys walk down the list to the Space Mouse, which
// Enable and OK then start. Turning the keyboard off is only reported: the
// viewer says it takes effect at the next start.
TEST(SerialDeviceViewerTest, AfterAButtonTheArrowKeysGoOnChoosingDevices) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  SpaceMouseSession session(false);
  ASSERT_TRUE(session.device.ok());
  DrivenViewer& viewer = session.viewer;
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  ASSERT_TRUE(ChooseSetup(viewer.frame));
  const unsigned long sheet = WaitForWindow(viewer.pid, "Lumenor Setup", 30);
  ASSERT_NE(sheet, 0u) << "no setup sheet\n" << viewer.Said();
  // The rows: keyboard (selected when the sheet opens), pointing, display,
  // timing, serial ports, Space Mouse. Each step waits for the one before.
  Keys(sheet, "alt+d");
  Keys(sheet, "Down Down Down Down Down");
  Keys(sheet, "alt+e");
  Keys(sheet, "Return");
  const unsigned long notice = WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
  ASSERT_NE(notice, 0u) << "no notice that the keyboard changes at the next start\n" << viewer.Said();
  Keys(notice, "Return");
  ASSERT_TRUE(WindowGone(sheet, 30)) << "the sheet stayed open";
  EXPECT_TRUE(session.SetUp()) << "the arrow keys did not reach the Space Mouse's row\n" << viewer.Said();
  EXPECT_EQ(viewer.CloseAnswering("alt+d"), 0) << viewer.Said();
}

// The Add button's file selector opens over the viewer's window and is
// cancelled. The setup sheet is still open, and the view shows its world
// again where the selector lay, not the selector's picture.
TEST(SerialDeviceViewerTest, TheViewIsPaintedAgainWhileTheSetupSheetIsOpen) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  SpaceMouseSession session(false);
  DrivenViewer& viewer = session.viewer;
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  ASSERT_TRUE(viewer_run::ResizeWindow(viewer.frame, 1000, 800));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const viewer_run::WindowPicture before = viewer_run::ReadWindowPicture(viewer.frame);
  ASSERT_EQ(before.width, 1000);

  ASSERT_TRUE(ChooseSetup(viewer.frame));
  const unsigned long sheet = WaitForWindow(viewer.pid, "Lumenor Setup", 30);
  ASSERT_NE(sheet, 0u) << "no setup sheet\n" << viewer.Said();
  Keys(sheet, "alt+a");
  const unsigned long chooser = WaitForWindow(viewer.pid, "Open", 30, viewer.frame);
  ASSERT_NE(chooser, 0u) << "no file selector\n" << viewer.Said();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const ScreenRect chooserRect = WindowRectOf(chooser);
  const ScreenRect sheetRect = WindowRectOf(sheet);
  const viewer_run::WindowPicture during = viewer_run::ReadWindowPicture(viewer.frame);
  Keys(chooser, "Escape");
  ASSERT_TRUE(WindowGone(chooser, 30)) << "the file selector stayed open";
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ASSERT_NE(WindowRectOf(sheet).width, 0) << "the sheet closed with the file selector";
  const viewer_run::WindowPicture after = viewer_run::ReadWindowPicture(viewer.frame);
  ASSERT_EQ(during.width, before.width);
  ASSERT_EQ(after.width, before.width);

  // The view's pixels that the selector covered and the sheet does not
  // (the window stands at the screen's top left); the status bar's texts
  // change as the world runs, so only the upper part counts.
  int covered = 0, showedSelector = 0, stale = 0;
  for (int y = 0; y < before.height * 7 / 10; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (!chooserRect.Holds(x, y) || sheetRect.Holds(x, y)) continue;
      ++covered;
      if (during.at(x, y) != before.at(x, y)) ++showedSelector;
      if (after.at(x, y) != before.at(x, y)) ++stale;
    }
  }
  ASSERT_GT(showedSelector, 10000) << "the file selector did not lie over the view (" << covered << " pixels)";
  EXPECT_EQ(stale, 0) << "the view kept the file selector's picture";
  Keys(sheet, "Escape");
  EXPECT_TRUE(WindowGone(sheet, 30)) << "the sheet stayed open";
}

// Keyboard, mouse, display, timer and serial ports as usual, and an input
// group that holds no device yet: the one a device information file fills.
Bytes DeviceRecordsWithEmptyInputGroup() {
  Bytes out;
  auto group = [&](unsigned driverClass, int type) {
    Put16(out, driverClass);
    Put16(out, type < 0 ? 6u : 11u);
    Put16(out, type < 0 ? 0u : 1u);
    if (type < 0) return;
    Put16(out, static_cast<unsigned>(type));
    out.push_back(0x01);
    Put16(out, 0);
  };
  group(5, -1);
  group(0, 1);
  group(1, 1);
  group(3, 2);
  group(4, 1);
  group(9, 1);
  Put16(out, 0xFFFF);
  return out;
}

// The settings dialogue the test device's maker ships in TESTDEV.RSC: the
// first byte of the device's settings in a number field. Its panel has a
// colour of its own (palette entry 200), which the test world shows nowhere
// else.
constexpr int kEditPanelIndex = 200;
constexpr int kEditWidth = 160, kEditHeight = 64;
const char kTestDeviceDialogue[] = R"(dialogue EDIT_TESTDEV 2
  1 int -32768
  2 int -32768
  3 int 160
  4 int 64
  5 int 0x10800
  6 int 264
  7 int 200
  8 int 0x58000002
  10 int 0
item 1 18 0 S
  1 int 8
  2 int 8
  3 int 144
  4 int 14
  5 int 0x8000
  6 int 264
  7 int 200
  9 text &Setting ___
  10 int 0
  11 var int 2 8
  12 int 0
  13 int 255
  14 int 0
item 2 6 0 O
  1 int 8
  2 int 36
  3 int 64
  4 int 18
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
item 3 6 0 C
  1 int 88
  2 int 36
  3 int 64
  4 int 18
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x58000002
  9 text &Cancel
  10 int 0
)";

// Waits until the test device's settings dialogue shows over the view of
// `frame` (or, with `shown` false, has gone).
bool WaitForEditDialogue(unsigned long frame, bool shown) {
  // The entry's colour in Palette().
  constexpr std::uint32_t panel = (kEditPanelIndex << 16) | (kEditPanelIndex << 8) | (255 - kEditPanelIndex);
  for (int i = 0; i < 300; ++i) {
    const dialogue_screen::ScreenPixels screen = dialogue_screen::Grab(std::to_string(frame));
    const int seen = screen.Count(0, 0, screen.width - 1, screen.height - 1, panel);
    if ((seen >= kEditWidth * kEditHeight / 2) == shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A device maker ships TESTDEV.DLL with ADDED.INF and the device's settings
// The installed system in a folder of the test's (its own files links to the
// build's, the ones the viewer saves copies), whose preferences hold the
// device records; a device maker's folder; and a world to run. `line` starts
// the viewer on it.
struct InstalledSystem {
  std::filesystem::path system;
  std::filesystem::path maker;
  std::string windows;
  std::string line;

  explicit InstalledSystem(const testfiles::TempFolder& folder)
      : system(folder / "sys"), maker(folder / "maker"), windows(folder / "win") {
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(maker);
    for (const auto& file : std::filesystem::directory_iterator(ORVANE_PROGRAM_DIR)) {
      const std::filesystem::path name = file.path().filename();
      if (name == "YIS.RSC") std::filesystem::copy_file(file.path(), system / name);
      if (name != "YIS.CFG" && name != "YIS.RSC") std::filesystem::create_symlink(file.path(), system / name);
    }
    testfiles::WriteBytes(system / "YIS.CFG", PartImage("CNFG", {{29, Name("YIS.MSG")},
                                                                 {13, Name("YIS.RSC")},
                                                                 {14, Name("YIS.FNT")},
                                                                 {17, Name("YIS.SPR")},
                                                                 {33, DeviceRecordsWithEmptyInputGroup()},
                                                                 {6, Name("YIS.DEV")},
                                                                 {23, Name("HOPWIRE.DLL")}}));
    std::filesystem::create_directories(windows);
    // A view large enough for the settings dialogue.
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" + system.string() + "\nposition=100,100,500,400\n");
    testfiles::WriteBytes(folder / "HORIZON.WLD", HorizonWorld());
    testfiles::WriteBytes(folder / "HORIZON.SHP", PartImage("SHAP", {}));
    testfiles::WriteBytes(folder / "HORIZON.PAL", Palette());
    Records config = {{8, Name("HORIZON.WLD")}, {7, Name("HORIZON.SHP")}, {1, Name("HORIZON.PAL")}};
    for (int n = 0; n < 36; ++n) config.push_back({15, InputSettings()});
    testfiles::WriteBytes(folder / "HORIZON.CFG", PartImage("CNFG", config));
    line = "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' ORVANE_PROGRAM_FOLDER='" +
           system.string() + "' exec '" ORVANE_PROGRAM_DIR "/orvane' horizon.cfg";
  }
};

// Add on the sheet, and the information file chosen in the file selector.
void AddFromFile(const DrivenViewer& viewer, unsigned long sheet, const std::filesystem::path& inf) {
  Keys(sheet, "alt+a");
  const unsigned long chooser = WaitForWindow(viewer.pid, "Open", 30, viewer.frame);
  ASSERT_NE(chooser, 0u) << "no file selector\n" << viewer.Said();
  Keys(chooser, "ctrl+l");
  viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
                          std::to_string(chooser) + " type --delay 40 '" + inf.string() + "' 2>/dev/null");
  Keys(chooser, "Return");
  ASSERT_TRUE(WindowGone(chooser, 30)) << "the file selector stayed open";
}

// dialogue in TESTDEV.RSC. The user adds the device from the setup sheet: the
// viewer names the library among its preferences, copies it into its folder,
// takes the dialogue into the system dialogues and says the device list
// changed; the close saves the preferences and the system dialogues. Started
// again, the viewer loads the library and lists the device, still off, first
// in the list: the sheet opens on it, and so its settings dialogue comes up
// over the view before the sheet shows. Cancelled, it changes nothing:
// Enable and OK start the device with the settings of the file. A value
// typed and OK'd is what the device starts with after Disable, OK, Enable
// and OK.
TEST(SerialDeviceViewerTest, ADeviceAddedFromItsInformationFileRunsAfterTheNextStart) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const InstalledSystem installed(folder);
  const std::filesystem::path& system = installed.system;
  const std::filesystem::path& maker = installed.maker;
  const std::string& line = installed.line;
  std::filesystem::copy_file(ORVANE_TEST_LIBRARY_DIR "/TESTDEV.DLL", maker / "TESTDEV.DLL");
  testfiles::WriteText(folder / "dialogue.txt", kTestDeviceDialogue);
  std::vector<std::uint8_t> resources;
  std::string error;
  ASSERT_TRUE(BuildDialogueSource(folder / "dialogue.txt", &resources, &error)) << error;
  testfiles::WriteBytes(maker / "TESTDEV.RSC", Bytes(resources.begin(), resources.end()));
  testfiles::WriteText(maker / "ADDED.INF", "TESTDEV.DLL\nTESTDEV.RSC\n5\n0x0C ; the test device\n2\n7 $9\n");
  {
    DrivenViewer viewer(line, folder / "first.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    ASSERT_TRUE(ChooseSetup(viewer.frame));
    const unsigned long sheet = WaitForWindow(viewer.pid, "Lumenor Setup", 30);
    ASSERT_NE(sheet, 0u) << "no setup sheet\n" << viewer.Said();
    ASSERT_NO_FATAL_FAILURE(AddFromFile(viewer, sheet, maker / "ADDED.INF"));
    const unsigned long changed = WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
    ASSERT_NE(changed, 0u) << "no message after Add\n" << viewer.Said();
    Keys(changed, "Return");
    ASSERT_TRUE(WindowGone(changed, 30));
    // OK: the keyboard's row is selected but its settings did not change,
    // so nothing is restarted and nothing is said about a restart.
    Keys(sheet, "Return");
    ASSERT_TRUE(WindowGone(sheet, 30)) << "the sheet stayed open\n" << viewer.Said();
    // The installation's files are saved where start-up reads them: each
    // dialogue proposes the program folder's own file, taken with Return,
    // and the status line names it.
    EXPECT_EQ(viewer.CloseAnswering("alt+s", {{"Save Preferences", ""}, {"Save System Dialogues", ""}}), 0)
        << viewer.Said();
  }
  const testfiles::Bytes said = testfiles::ReadBytes(folder / "first.out");
  const std::string first(said.begin(), said.end());
  for (const char* name : {"YIS.CFG", "YIS.RSC"}) {
    EXPECT_NE(first.find("Saved as " + (std::filesystem::canonical(system) / name).string() + "."), std::string::npos)
        << first;
  }
  EXPECT_EQ(testfiles::ReadBytes(system / "TESTDEV.DLL"), testfiles::ReadBytes(maker / "TESTDEV.DLL"));
  const Bytes saved = testfiles::ReadBytes(system / "YIS.CFG");
  EXPECT_NE(std::search(saved.begin(), saved.end(), std::begin("TESTDEV.DLL"), std::end("TESTDEV.DLL") - 1),
            saved.end());

  DrivenViewer viewer(line, folder / "second.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(viewer.Said().find("test device opened"), std::string::npos) << "a device that is off was started";
  // Setup..., the device's settings dialogue answered with `dialogueKeys`,
  // then the sheet with `sheetKeys`.
  auto setUp = [&](const std::string& dialogueKeys, const std::string& sheetKeys) {
    if (!ChooseSetup(viewer.frame)) return false;
    if (!WaitForEditDialogue(viewer.frame, true)) {
      ADD_FAILURE() << "the settings dialogue did not show";
      return false;
    }
    Keys(viewer.frame, dialogueKeys);
    const unsigned long sheet = WaitForWindow(viewer.pid, "Lumenor Setup", 30);
    if (sheet == 0) {
      ADD_FAILURE() << "the sheet did not come back after the settings dialogue";
      return false;
    }
    EXPECT_TRUE(WaitForEditDialogue(viewer.frame, false)) << "the settings dialogue stayed over the view";
    Keys(sheet, sheetKeys);
    return WindowGone(sheet, 30);
  };
  ASSERT_TRUE(setUp("End BackSpace BackSpace BackSpace 3 Escape", "alt+e Return")) << viewer.Said();
  EXPECT_TRUE(viewer.Says("test device opened with settings 7 9")) << viewer.Said();
  ASSERT_TRUE(setUp("End BackSpace BackSpace BackSpace 5 Return", "alt+d Return")) << viewer.Said();
  EXPECT_TRUE(viewer.Says("test device closed")) << "Disable left the device running\n" << viewer.Said();
  ASSERT_TRUE(setUp("Escape", "alt+e Return")) << viewer.Said();
  EXPECT_TRUE(viewer.Says("test device opened with settings 5 9")) << viewer.Said();
  EXPECT_EQ(viewer.CloseAnswering("alt+d"), 0) << viewer.Said();
}

// A device information file that names one of the viewer's own libraries as
// its driver, beside a file of that name: Add refuses it with its message,
// and the library in the viewer's folder stays the one installed; nothing
// joins the device records.
TEST(SerialDeviceViewerTest, AnInformationFileCannotReplaceTheViewersOwnFiles) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const InstalledSystem installed(folder);
  // The library the viewer loads is a copy here, so that nothing of the
  // build's can be touched.
  std::filesystem::remove(installed.system / "HOPWIRE.DLL");
  std::filesystem::copy_file(ORVANE_PROGRAM_DIR "/HOPWIRE.DLL", installed.system / "HOPWIRE.DLL");
  const Bytes own = testfiles::ReadBytes(installed.system / "HOPWIRE.DLL");
  testfiles::WriteText(installed.maker / "HOPWIRE.DLL", "a stranger's library");
  testfiles::WriteText(installed.maker / "EVIL.INF", "hopwire.dll\n\n5\n0x0C\n0\n");
  const Bytes config = testfiles::ReadBytes(installed.system / "YIS.CFG");
  {
    DrivenViewer viewer(installed.line, folder / "viewer.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    ASSERT_TRUE(ChooseSetup(viewer.frame));
    const unsigned long sheet = WaitForWindow(viewer.pid, "Lumenor Setup", 30);
    ASSERT_NE(sheet, 0u) << "no setup sheet\n" << viewer.Said();
    ASSERT_NO_FATAL_FAILURE(AddFromFile(viewer, sheet, installed.maker / "EVIL.INF"));
    // An error, where an added device says the list changed.
    const unsigned long refusal = WaitForWindow(viewer.pid, "Lumenor - Error", 30, viewer.frame);
    ASSERT_NE(refusal, 0u) << "no refusal after Add\n" << viewer.Said();
    Keys(refusal, "Return");
    ASSERT_TRUE(WindowGone(refusal, 30));
    // No second message: the device was not added.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(WaitForWindow(viewer.pid, "Quillon Lumenor", 1, viewer.frame), 0u) << viewer.Said();
    EXPECT_EQ(WaitForWindow(viewer.pid, "Lumenor - Error", 1, viewer.frame), 0u) << viewer.Said();
    Keys(sheet, "Escape");
    ASSERT_TRUE(WindowGone(sheet, 30)) << "the sheet stayed open";
    viewer_run::SendDeleteWindow(viewer.frame);
    EXPECT_TRUE(WindowGone(viewer.frame, 60)) << viewer.Said();
  }
  EXPECT_EQ(testfiles::ReadBytes(installed.system / "HOPWIRE.DLL"), own);
  EXPECT_EQ(testfiles::ReadBytes(installed.system / "YIS.CFG"), config);
}

}  // namespace

namespace {

// On a machine without the periodic timer thread the timer driver runs on the
// frame's message timer, and the viewer runs as usual.
TEST(MessageTimerViewerTest, WithoutATimerThreadTheViewerRunsOnItsMessageTimer) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const std::string windows = folder / "win";
  std::filesystem::create_directories(windows);
  testfiles::WriteText(windows + "/Orvane.INI",
                       "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=900,700,1100,900\n");
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_NO_TIMER_THREAD=1 ORVANE_WINDOWS_DIR='" + windows +
          "' exec '" ORVANE_PROGRAM_DIR "/orvane'",
      std::chrono::milliseconds(1500));
  EXPECT_NE(run.out.find("Timer Message"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
