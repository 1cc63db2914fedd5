// The viewer program worked by a person, for the tests of its dialogues: a
// world binds keys to the about, rates and steps commands (and may carry
// dialogues of its own), the test starts the built viewer on it, presses keys
// and the pointer in its window on the test X server and reads the window's
// pixels. A library loaded by the installation's preferences says, every
// fifth frame, the frame's number, the view flags and the world's counter 3,
// so a test sees what a dialogue left behind and whether the world's frames
// run; it can also run the pick list or the text editor itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "dialogue/dialogue_records.h"
#include "engine/base/viewer_mode.h"
#include "engine/tests/startup_test_support.h"
#include "engine/viewpoint_record.h"
#include "include/little_endian.h"
#include "shell/tests/dialogue_screen.h"
#include "shell/tests/dialogue_source.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"
#include "world/part_banks.h"

// Last: Xlib's macros would otherwise reach the headers above.
#include <X11/Xutil.h>

namespace dialogue_viewer {

using namespace startup_test;
using namespace dialogue_screen;
using namespace std::chrono_literals;

// The keys the test world binds (scan codes) and the commands they post.
constexpr std::uint16_t kScanUp = 0x48;
constexpr std::uint16_t kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E, kScanF5 = 0x3F, kScanF6 = 0x40;
constexpr std::uint32_t kForward = 0x4600004D;
constexpr std::uint32_t kAboutEvent = 0x4D02002D;
constexpr std::uint32_t kRatesEvent = 0x4600010E;
constexpr std::uint32_t kStepsEvent = 0x46000048;
constexpr std::uint32_t kHelpEvent = 0x46000128;
// The world's first user command, which runs its script.
constexpr std::uint32_t kUserCommandOne = 0x46008001;
// What a dialogue run answers for its OK button and for Cancel or Escape.
constexpr std::int32_t kAnsweredOk = 0x58000001;
constexpr std::int32_t kAnsweredCancel = 0x58000002;
// Alt held, as a person holds it, while 2 is pressed: the keyboard is
// polled, and a key is read with the modifiers held at the poll.
constexpr char kAltTwo[] = "keydown alt sleep 0.2 key 2 sleep 0.2 keyup alt";

// One "frame N flags X" line of the library.
struct FrameLine {
  int frame = -1;
  unsigned flags = 0;
  int counter = 0;  // the world's counter 3
};

class DialogueKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
    program = folder / "prog";
    windows = folder / "win";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(windows);
    for (const char* file : {"YIS.DEV", "HOPWIRE.DLL", "ORVNET.DLL", "ORVNP.DLL", "YIS.MSG", "YIS.RSC", "YIS.FNT",
                             "YIS.SPR"}) {
      std::filesystem::create_symlink(std::string(ORVANE_PROGRAM_DIR) + "/" + file, program + "/" + file);
    }
    std::filesystem::create_symlink(std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTDLG.DLL", program + "/TESTDLG.DLL");
    // The installation's preferences, which also load the test library.
    testfiles::WriteBytes(program + "/YIS.CFG",
                          PreferencesFor(testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.CFG"), program));
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\nposition=0,0,640,480\n");
    for (const auto& [file, part] : {std::pair{"KEYS.WLD", DefaultWorldPart()}, {"KEYS.SHP", DefaultShapesPart()},
                                     {"KEYS.PAL", DefaultPalettePart()}}) {
      testfiles::WriteBytes(folder / file, Bytes(part.bytes, part.bytes + part.size));
    }
    WriteConfiguration();
    const Bytes resources = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.RSC");
    ASSERT_TRUE(FillPartBank(SystemResourceBank, resources.data(), static_cast<std::uint32_t>(resources.size()), 0));
  }

  // The world's configuration: the keys above, then `keys` and the further
  // records `more` (a test that needs its own world calls it before Start).
  void WriteConfiguration(const std::vector<std::pair<int, std::uint32_t>>& keys = {}, const Records& more = {}) {
    std::vector<std::pair<int, std::uint32_t>> table{
        {kScanUp, kForward}, {kScanF2, kAboutEvent}, {kScanF3, kRatesEvent}, {kScanF4, kStepsEvent}};
    table.insert(table.end(), keys.begin(), keys.end());
    Records records{{8, Name("KEYS.WLD")},     {7, Name("KEYS.SHP")}, {1, Name("KEYS.PAL")},
                    {4, KeyTableRecord(table)}, {2, ViewpointBody()}};
    records.insert(records.end(), more.begin(), more.end());
    testfiles::WriteBytes(folder / "KEYS.CFG", PartImage("CNFG", records));
  }

  // A world of its own dialogues (`source` in the form of the system's
  // dialogue sources) whose F6 (or the key of scan code `key`) runs `script`
  // as its first user command, with the further configuration records
  // `more` and keys `keys`.
  void WriteDialogueWorld(const std::string& source, const char* script, std::uint16_t key = kScanF6,
                          Records more = {}, const std::vector<std::pair<int, std::uint32_t>>& keys = {}) {
    const std::string path = folder / "dialogues.txt";
    testfiles::WriteText(path, source);
    std::string error;
    std::vector<std::uint8_t> part;
    ASSERT_TRUE(BuildDialogueSource(path, &part, &error)) << error;
    // The test reads the dialogues' records as the viewer has them.
    ASSERT_TRUE(FillPartBank(ResourceBank, part.data(), static_cast<std::uint32_t>(part.size()), 0));
    testfiles::WriteBytes(folder / "KEYS.RSC", Bytes(part.begin(), part.end()));
    more.push_back({20, Name("KEYS.RSC")});
    WriteScriptKey(script, key, more, keys);
  }

  // A world whose F6 (or the key of scan code `key`) runs `script` as its
  // first user command, with the further configuration records `more` and
  // keys `keys`.
  void WriteScriptKey(const char* script, std::uint16_t key = kScanF6, Records more = {},
                      std::vector<std::pair<int, std::uint32_t>> keys = {}) {
    Bytes command{1};
    const Bytes code = Compiled(script);
    command.insert(command.end(), code.begin(), code.end());
    more.push_back({9, command});
    keys.insert(keys.begin(), {key, kUserCommandOne});
    WriteConfiguration(keys, more);
  }

  // Waits until the world's counter 3 shows `value`.
  bool WaitForCounter(int value) {
    return WaitForFrame([value](const FrameLine& l) { return l.counter == value; }, 30s);
  }

  void TearDown() override {
    Close();
    FreePartBank(SystemResourceBank);
    FreePartBank(ResourceBank);
  }

  // Starts the viewer with the further `environment` (NAME='value' ...) for
  // its library, and waits for its window and then for its first frame line,
  // or with `ready` for that text in its output.
  bool Start(const std::string& environment = "", const std::string& ready = "") {
    output_ = folder / "out.txt";
    const std::string command = "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                                "' ORVANE_PROGRAM_FOLDER='" + program + "' " + environment +
                                " ORVANE_TEST_WATCH=1 exec '" ORVANE_PROGRAM_DIR "/orvane' KEYS.CFG";
    if (!viewer_run::StartShell(command, output_, &pid_)) return false;
    for (int i = 0; i < 600 && window_.empty(); ++i) {
      std::this_thread::sleep_for(100ms);
      if (!Running()) return false;
      const std::string found = viewer_run::ShellOutput("xdotool search --all --onlyvisible --pid " +
                                                        std::to_string(pid_) + " --name '" +
                                                        viewer_run::MAIN_WINDOW_TITLE + "' 2>/dev/null");
      window_ = found.substr(0, found.find('\n'));
    }
    if (window_.empty()) return false;
    if (!ready.empty()) return WaitForOutput(ready, 90s);
    // The world runs once its frames are counted.
    return WaitForFrame([](const FrameLine&) { return true; }, 90s);
  }

  // Waits until the output holds `text`.
  bool WaitForOutput(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos) return true;
      if (!Running()) return Output().find(text) != std::string::npos;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void Close() {
    if (pid_ == 0) return;
    if (!window_.empty()) viewer_run::SendDeleteWindow(std::stoul(window_));
    for (int i = 0; i < 100 && Running(); ++i) std::this_thread::sleep_for(100ms);
    if (pid_ != 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  bool Running() { return viewer_run::ChildRunning(pid_); }

  std::string Output() const { return viewer_run::ReadOutputFile(output_); }

  FrameLine LastFrame() const {
    FrameLine line;
    const std::string out = Output();
    const std::size_t at = out.rfind("frame ");
    if (at != std::string::npos) {
      std::sscanf(out.c_str() + at, "frame %d flags %x counter %d", &line.frame, &line.flags, &line.counter);
    }
    return line;
  }

  bool WaitForFrame(const std::function<bool(const FrameLine&)>& test, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && Running()) {
      const FrameLine line = LastFrame();
      if (line.frame >= 0 && test(line)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Frames the world ran over `span`.
  int FramesOver(std::chrono::milliseconds span) {
    const int before = LastFrame().frame;
    std::this_thread::sleep_for(span);
    return LastFrame().frame - before;
  }

  // An xdotool command typed into the viewer's window: the focus and the
  // keys are one step under the display's lock.
  void Type(const std::string& keys) {
    const std::string step = "xdotool windowfocus --sync " + window_ + " && sleep 0.1 && xdotool " + keys;
    viewer_run::ShellOutput("timeout 120 flock '" + DisplayTestLockPath() + "' sh -c \"" + step + "\" 2>/dev/null");
  }

  // A press of the first button at x, y of the window, dragged to x2, y2,
  // at a person's pace: the mouse is polled, and a poll that sees the button
  // change reports the place of the poll before.
  void Drag(int x, int y, int x2, int y2) {
    const std::string w = " --window " + window_ + " ";
    Type("mousemove" + w + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove" +
         w + std::to_string((x + x2) / 2) + " " + std::to_string(y2) + " sleep 0.3 mousemove" + w +
         std::to_string(x2) + " " + std::to_string(y2) + " sleep 0.3 mouseup 1");
  }

  void Click(int x, int y) {
    Type("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
         " sleep 0.3 mousedown 1 sleep 0.2 mouseup 1");
  }

  // Waits until the panel of `dialogue` shows (or, with `shown` false, has
  // gone); its top left in *left, *top.
  bool WaitForPanel(const std::uint8_t* dialogue, bool shown, int* left, int* top) {
    const ItemBox box = BoxOf(dialogue);
    for (int i = 0; i < 150; ++i) {
      const bool found = FindPanel(Grab(window_), box.width, box.height, left, top);
      if (found == shown) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // The text of the items and the outlines of the buttons where the
  // records place them.
  void ExpectDrawn(const char* name, const std::vector<std::uint16_t>& labels,
                   const std::vector<std::uint16_t>& buttons, int left, int top) {
    // The world's own dialogue of the name before the system's, as the
    // viewer finds them.
    std::uint8_t* dialogue = FindDialogueInBank(&ResourceBank, name);
    if (dialogue == nullptr) dialogue = FindDialogueInBank(&SystemResourceBank, name);
    ASSERT_NE(dialogue, nullptr) << name;
    const ScreenPixels screen = Grab(window_);
    const std::uint32_t text = PaletteColour(kTextIndex);
    const std::uint32_t light = PaletteColour(kLightIndex);
    for (std::uint16_t id : labels) {
      const ItemBox b = BoxOf(FindItemById(dialogue, id));
      EXPECT_GE(screen.Count(left + b.x, top + b.y, left + b.x + b.width - 1, top + b.y + b.height - 1, text), 10)
          << name << " item " << id << ": its text is not drawn";
    }
    for (std::uint16_t id : buttons) {
      const ItemBox b = BoxOf(FindItemById(dialogue, id));
      int best = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        const int y = top + b.y + dy;
        const int x0 = left + b.x + 2, x1 = left + b.x + b.width - 3;
        best = std::max(best, std::max(screen.Count(x0, y, x1, y, text), screen.Count(x0, y, x1, y, light)));
      }
      EXPECT_GE(best, (b.width - 4) * 3 / 4) << name << " button " << id << ": no outline at its place";
    }
  }

  // How many pixels of the text colour the box of item `id` shows, at the
  // panel's place.
  int TextIn(const ScreenPixels& screen, std::uint8_t* dialogue, std::uint16_t id, int left, int top) {
    const ItemBox b = BoxOf(FindItemById(dialogue, id));
    return screen.Count(left + b.x, top + b.y, left + b.x + b.width - 1, top + b.y + b.height - 1,
                        PaletteColour(kTextIndex));
  }

  // Waits until `test` holds for the window's pixels.
  bool WaitForScreen(const std::function<bool(const ScreenPixels&)>& test) {
    for (int i = 0; i < 100; ++i) {
      if (test(Grab(window_))) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // The viewer started, and the rates opened by their key once the world
  // runs without a frame limit: their records (null when they did not open),
  // their panel's top left in *left, *top.
  std::uint8_t* OpenRatesOfARunningWorld(int* left, int* top) {
    std::uint8_t* rates = FindDialogueInBank(&SystemResourceBank, "EDIT_RATES");
    EXPECT_NE(rates, nullptr);
    const bool runs = rates != nullptr && Start() &&
                      WaitForFrame([](const FrameLine& l) { return (l.flags & VIEW_FLAG_FRAME_RATE_LIMIT) == 0; }, 30s);
    EXPECT_TRUE(runs) << Output();
    if (!runs) return nullptr;
    Type("key --delay 150 F3");
    const bool shown = WaitForPanel(rates, true, left, top);
    EXPECT_TRUE(shown) << Output();
    return shown ? rates : nullptr;
  }

  // In the open rates: a frame rate of 4 typed into the first field, TAB to
  // the next, the second limit mode by its hot key.
  void TypeFourFramesInModeTwo() {
    Type("key --delay 150 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace 4 Tab");
    Type(kAltTwo);
  }

  // OK applied what TypeFourFramesInModeTwo chose: the frames are held to
  // four a second, over three seconds about twelve, never sixty.
  void ExpectFourFramesASecond() {
    EXPECT_TRUE(WaitForFrame([](const FrameLine& l) { return (l.flags & VIEW_FLAG_FRAME_RATE_LIMIT) != 0; }, 30s))
        << "OK did not apply the limit mode\n"
        << Output();
    const int frames = FramesOver(3000ms);
    EXPECT_LE(frames, 20) << "the typed frame rate is not the limit";
    EXPECT_GT(frames, 0);
  }

  testfiles::TempFolder folder;
  std::string program;
  std::string windows;
  std::string output_;
  std::string window_;
  pid_t pid_ = 0;
};

}  // namespace dialogue_viewer
