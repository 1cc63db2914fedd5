// The system's dialogues worked by a person in the viewer program itself: a
// world binds keys to the about, rates and steps commands, the test presses
// them in the viewer's window on the test X server, reads the dialogue from
// the window's pixels where its records place it, and works it with the
// keyboard and the pointer. A library the world names prints, every fifth
// frame, the frame's number and the view flags, so the test sees what OK and
// Cancel left behind and whether the world's frames run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "dialogue/dialogue_records.h"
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

namespace {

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
// The view flag the rates dialogue's second limit mode sets: frames are
// held to the frame rate.
constexpr std::uint32_t kFrameRateLimit = 0x10000;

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
  // dialogue sources) whose F6 runs `script` as its first user command.
  void WriteDialogueWorld(const std::string& source, const char* script) {
    const std::string path = folder / "dialogues.txt";
    testfiles::WriteText(path, source);
    std::string error;
    std::vector<std::uint8_t> part;
    ASSERT_TRUE(BuildDialogueSource(path, &part, &error)) << error;
    // The test reads the dialogues' records as the viewer has them.
    ASSERT_TRUE(FillPartBank(ResourceBank, part.data(), static_cast<std::uint32_t>(part.size()), 0));
    testfiles::WriteBytes(folder / "KEYS.RSC", Bytes(part.begin(), part.end()));
    Bytes command{1};
    const Bytes code = Compiled(script);
    command.insert(command.end(), code.begin(), code.end());
    WriteConfiguration({{kScanF6, kUserCommandOne}}, {{20, Name("KEYS.RSC")}, {9, command}});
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

  bool Start() {
    output_ = folder / "out.txt";
    const std::string command = "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                                "' ORVANE_PROGRAM_FOLDER='" + program +
                                "' ORVANE_TEST_WATCH=1 exec '" ORVANE_PROGRAM_DIR "/orvane' KEYS.CFG";
    if (!viewer_run::StartShell(command, output_, &pid_)) return false;
    for (int i = 0; i < 600 && window_.empty(); ++i) {
      std::this_thread::sleep_for(100ms);
      if (!Running()) return false;
      const std::string found = viewer_run::ShellOutput("xdotool search --all --onlyvisible --pid " +
                                                        std::to_string(pid_) + " --name '" +
                                                        viewer_run::MAIN_WINDOW_TITLE + "' 2>/dev/null");
      window_ = found.substr(0, found.find('\n'));
    }
    // The world runs once its frames are counted.
    return !window_.empty() && WaitForFrame([](const FrameLine&) { return true; }, 90s);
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

  bool Running() {
    if (pid_ != 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
    return pid_ != 0;
  }

  std::string Output() const {
    std::string out;
    if (std::FILE* f = std::fopen(output_.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
      std::fclose(f);
    }
    return out;
  }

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
                      WaitForFrame([](const FrameLine& l) { return (l.flags & kFrameRateLimit) == 0; }, 30s);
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
    EXPECT_TRUE(WaitForFrame([](const FrameLine& l) { return (l.flags & kFrameRateLimit) != 0; }, 30s))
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

TEST_F(DialogueKeysTest, AboutBoxOpensFromItsKeyHoldsTheWorldAndClosesWithEnter) {
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* about = FindDialogueInBank(&SystemResourceBank, "ALERT_ABOUT");
  ASSERT_NE(about, nullptr);

  Type("key --delay 150 F2");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(about, true, &left, &top)) << Output();
  ExpectDrawn("ALERT_ABOUT", {1, 3, 4}, {2}, left, top);
  // A modal box: the world's frames wait behind it.
  EXPECT_LE(FramesOver(1500ms), 5) << Output();

  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(about, false, &left, &top)) << "Enter leaves the about box open";
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run again after the box";
}

// The world's help, two pages divided by a form feed: the first page shows
// with Previous greyed, Next (the pointer) turns to the second, where Next is
// greyed, Alt+P turns back, and Enter (OK) ends the help.
TEST_F(DialogueKeysTest, HelpPagesTurnWithTheirButtonsAndEnterEndsThem) {
  const std::string help = "Welcome to the keys world\rWalk with the arrows\fSecond page\rThe end";
  Bytes text(help.begin(), help.end());
  text.push_back(0);
  testfiles::WriteBytes(folder / "KEYS.WLD", WorldPartWith({DefaultFloor()}, {}, {Record(SLOT_TEXT, text)}));
  WriteConfiguration({{kScanF5, kHelpEvent}});
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* dialogue = FindDialogueInBank(&SystemResourceBank, "ALERT_HELP");
  ASSERT_NE(dialogue, nullptr);
  constexpr std::uint16_t kPage = 1, kOk = 2, kPrevious = 3, kNext = 4;

  Type("key --delay 150 F5");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  ExpectDrawn("ALERT_HELP", {kPage, kNext, kOk}, {kOk}, left, top);
  const ScreenPixels first = Grab(window_);
  EXPECT_LT(TextIn(first, dialogue, kPrevious, left, top), 5) << "Previous is not greyed on the first page";

  const ItemBox next = BoxOf(FindItemById(dialogue, kNext));
  Click(left + next.x + next.width / 2, top + next.y + next.height / 2);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return TextIn(s, dialogue, kNext, left, top) < 5 && TextIn(s, dialogue, kPrevious, left, top) >= 10;
  })) << "Next did not turn to the last page";
  const ScreenPixels second = Grab(window_);
  int changed = 0;
  const ItemBox page = BoxOf(FindItemById(dialogue, kPage));
  for (int y = top + page.y; y < top + page.y + page.height; ++y) {
    for (int x = left + page.x; x < left + page.x + page.width; ++x) changed += first.At(x, y) != second.At(x, y);
  }
  EXPECT_GT(changed, 50) << "the page's text did not change";

  Type("keydown alt sleep 0.2 key p sleep 0.2 keyup alt");
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return TextIn(s, dialogue, kPrevious, left, top) < 5 && TextIn(s, dialogue, kNext, left, top) >= 10;
  })) << "Alt+P did not turn back to the first page";

  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(dialogue, false, &left, &top)) << "Enter leaves the help open";
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run again after the help";
}

// A list of twelve lines that shows seven: its down arrow scrolls it (held
// at its last line however often it is pressed), a row pressed with the
// pointer selects the line shown there, and OK hands the selection to the
// world's script; its thumb dragged back to the top shows the first lines.
constexpr char kListDialogue[] = R"(dialogue PICKLINE 2
  1 int -32768
  2 int -32768
  3 int 200
  4 int 90
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 28 0
  1 int 8
  2 int 8
  3 int 120
  4 int 66
  5 int 0x8000
  6 int 264
  7 int 256
  9 text one\rtwo\rthree\rfour\rfive\rsix\rseven\reight\rnine\rten\releven\rtwelve
  10 int 0
  11 var int 0 32
  12 int 1
  13 int 12
item 2 6 0 O
  1 int 140
  2 int 8
  3 int 52
  4 int 18
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
item 3 6 0 C
  1 int 140
  2 int 34
  3 int 52
  4 int 18
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x58000002
  9 text &Cancel
  10 int 0
)";

TEST_F(DialogueKeysTest, ALongListScrollsWithItsBarAndItsSelectionReachesTheWorld) {
  const std::string script = "long line[2]; long answer; line[0] = 0; answer = dialog (\"PICKLINE\", line);"
                             "if (answer == " + std::to_string(kAnsweredOk) +
                             ") counter (3) = line[0]; else counter (3) = -1;";
  WriteDialogueWorld(kListDialogue, script.c_str());
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* dialogue = FindDialogueInBank(&ResourceBank, "PICKLINE");
  ASSERT_NE(dialogue, nullptr) << "the world's dialogues are not loaded";
  const ItemBox list = BoxOf(FindItemById(dialogue, 1));
  constexpr int kRowHeight = 8, kLines = 12;
  const int rows = (list.height - 3) / kRowHeight;
  const int lastFirst = kLines - rows;  // the first line shown at the end, from 0
  auto lines = [&](int left, int top) {
    const ScreenPixels s = Grab(window_);
    std::vector<std::uint32_t> out;
    for (int y = top + list.y; y < top + list.y + list.height; ++y) {
      for (int x = left + list.x; x < left + list.x + list.width - 12; ++x) out.push_back(s.At(x, y));
    }
    return out;
  };
  // The middle of row `row` of the lines area.
  auto rowAt = [&](int top, int row) { return top + list.y + 2 + row * kRowHeight + kRowHeight / 2; };

  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  ExpectDrawn("PICKLINE", {1}, {2, 3}, left, top);
  const auto atStart = lines(left, top);
  const int arrowX = left + list.x + list.width - 4;
  for (int i = 0; i < kLines; ++i) Click(arrowX, top + list.y + list.height - 4);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(lines(left, top), atStart) << "the down arrow did not scroll the list";
  Click(left + list.x + 20, rowAt(top, 2));
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(dialogue, false, &left, &top)) << "Enter leaves the list open";
  EXPECT_TRUE(WaitForCounter(1 + lastFirst + 2)) << "the third row shown at the end is not the line selected\n"
                                                 << Output();

  // Again: the list opens at its first line, the thumb is dragged to the
  // bottom and back to the top, and the first row is chosen.
  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  EXPECT_EQ(lines(left, top), atStart) << "the list does not open at its first line";
  // The track lies between the arrows, 11 pixels each.
  const int trackTop = top + list.y + 10, trackBottom = top + list.y + list.height - 11;
  Drag(arrowX, trackTop + 2, arrowX, trackBottom - 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(lines(left, top), atStart) << "the thumb dragged down did not scroll the list";
  Drag(arrowX, trackBottom - 4, arrowX, trackTop + 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(lines(left, top), atStart) << "the thumb dragged up did not bring back the first lines";
  Click(left + list.x + 20, rowAt(top, 0));
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(dialogue, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(1)) << Output();

  // Cancel leaves the world's answer at cancel.
  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  Click(left + list.x + 20, rowAt(top, 4));
  Type("key --delay 150 Escape");
  ASSERT_TRUE(WaitForPanel(dialogue, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(-1)) << Output();
}

// A menu of three command entries: the first is highlighted when it opens,
// the arrow keys move the highlight, Enter runs the highlighted entry, a hot
// key runs its entry at once, Escape closes the menu without an entry.
constexpr char kMenuDialogue[] = R"(dialogue PICKMENU 2
  1 int -32768
  2 int -32768
  3 int 100
  4 int 46
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 23 0 R
  1 int 4
  2 int 4
  3 int 92
  4 int 12
  5 int 0x108000
  6 int 264
  7 int 256
  8 int 101
  9 text &Red
  10 int 0
item 2 23 0 G
  1 int 4
  2 int 17
  3 int 92
  4 int 12
  5 int 0x108000
  6 int 264
  7 int 256
  8 int 102
  9 text &Green
  10 int 0
item 3 23 0 B
  1 int 4
  2 int 30
  3 int 92
  4 int 12
  5 int 0x108000
  6 int 264
  7 int 256
  8 int 103
  9 text &Blue
  10 int 0
)";

TEST_F(DialogueKeysTest, AMenuIsWalkedWithTheArrowKeysAndRunsTheEntryChosen) {
  WriteDialogueWorld(kMenuDialogue, "long block[1]; counter (3) = dialog (\"PICKMENU\", block);");
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* menu = FindDialogueInBank(&ResourceBank, "PICKMENU");
  ASSERT_NE(menu, nullptr) << "the world's dialogues are not loaded";
  // The entry shown highlighted: the one whose box is mostly the text colour.
  auto highlighted = [&](int left, int top) {
    const ScreenPixels s = Grab(window_);
    int found = 0;
    for (std::uint16_t id = 1; id <= 3; ++id) {
      const ItemBox b = BoxOf(FindItemById(menu, id));
      if (TextIn(s, menu, id, left, top) * 2 > b.width * b.height) found = found == 0 ? id : -1;
    }
    return found;
  };
  auto waitHighlighted = [&](int id, int left, int top) {
    for (int i = 0; i < 50; ++i) {
      if (highlighted(left, top) == id) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  };

  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
  EXPECT_TRUE(waitHighlighted(1, left, top)) << "the first entry is not highlighted when the menu opens";
  Type("key --delay 150 Down");
  EXPECT_TRUE(waitHighlighted(2, left, top)) << "Down did not move to the second entry";
  Type("key --delay 150 Down");
  EXPECT_TRUE(waitHighlighted(3, left, top)) << "Down did not move to the third entry";
  Type("key --delay 150 Up");
  EXPECT_TRUE(waitHighlighted(2, left, top)) << "Up did not move back";
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "Enter leaves the menu open";
  EXPECT_TRUE(WaitForCounter(102)) << "Enter did not run the highlighted entry\n" << Output();

  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
  Type("key --delay 150 b");
  ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "the hot key leaves the menu open";
  EXPECT_TRUE(WaitForCounter(103)) << "the hot key did not run its entry\n" << Output();

  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
  Type("key --delay 150 Down Escape");
  ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "Escape leaves the menu open";
  EXPECT_TRUE(WaitForCounter(kAnsweredCancel)) << "Escape ran an entry\n" << Output();
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run again after the menu";
}

// The rates: the frame rate typed into its field, the limit mode chosen by
// its hot key, TAB between the fields; OK applies them, Cancel leaves the
// view flags as they were.
TEST_F(DialogueKeysTest, RatesTypedAndChosenByHotKeyApplyOnOkOnly) {
  // Cancel, pressed with the pointer, after a choice: nothing changes.
  int left = 0, top = 0;
  std::uint8_t* rates = OpenRatesOfARunningWorld(&left, &top);
  ASSERT_NE(rates, nullptr);
  ExpectDrawn("EDIT_RATES", {1, 2, 3, 4, 5, 6}, {7, 8}, left, top);
  Type(kAltTwo);
  const ItemBox cancel = BoxOf(FindItemById(rates, 8));
  Click(left + cancel.x + cancel.width / 2, top + cancel.y + cancel.height / 2);
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "the Cancel button leaves the rates open";
  const int seen = LastFrame().frame;
  ASSERT_TRUE(WaitForFrame([&](const FrameLine& l) { return l.frame > seen + 5; }, 30s)) << Output();
  EXPECT_EQ(LastFrame().flags & kFrameRateLimit, 0u) << "Cancel applied the limit";

  // OK: a frame rate of 4 typed into the first field, TAB to the next, the
  // second mode by its hot key, Enter for the default button.
  Type("key --delay 150 F3");
  ASSERT_TRUE(WaitForPanel(rates, true, &left, &top)) << Output();
  TypeFourFramesInModeTwo();
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "Enter leaves the rates open";
  ExpectFourFramesASecond();
}

// The clock rate typed into the rates is the rate the world's clock then
// runs at (the world's script shows it in counter 3).
TEST_F(DialogueKeysTest, TheClockRateTypedIntoTheRatesIsTheRateTheClockRunsAt) {
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("counter (3) = timewarp;"))};
  testfiles::WriteBytes(folder / "KEYS.WLD", WorldPartWith({DefaultFloor(), box}));
  std::uint8_t* rates = FindDialogueInBank(&SystemResourceBank, "EDIT_RATES");
  ASSERT_NE(rates, nullptr);
  ASSERT_TRUE(Start()) << Output();
  ASSERT_TRUE(WaitForCounter(256)) << Output();
  int left = 0, top = 0;
  Type("key --delay 150 F3");
  ASSERT_TRUE(WaitForPanel(rates, true, &left, &top)) << Output();
  Type("key --delay 150 Tab Tab End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace 5 1 2 Return");
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "Enter leaves the rates open";
  EXPECT_TRUE(WaitForCounter(512)) << Output();
}

// Choosing a radio button by its hot key shows the one chosen before as off:
// the marker of "None" comes to look as "1" looked, and "2" as "None" did.
TEST_F(DialogueKeysTest, ARadioButtonChosenShowsTheOneBeforeItOff) {
  int left = 0, top = 0;
  std::uint8_t* rates = OpenRatesOfARunningWorld(&left, &top);
  ASSERT_NE(rates, nullptr);
  // The marker's columns of a radio button (its sprite is 9 pixels wide; the
  // label starts 4 pixels after it).
  auto marker = [&](const ScreenPixels& s, std::uint16_t id) {
    const ItemBox b = BoxOf(FindItemById(rates, id));
    std::vector<std::uint32_t> out;
    for (int y = top + b.y; y < top + b.y + b.height; ++y) {
      for (int x = left + b.x; x < left + b.x + 10; ++x) out.push_back(s.At(x, y));
    }
    return out;
  };
  const ScreenPixels before = Grab(window_);
  const std::vector<std::uint32_t> on = marker(before, 4), off = marker(before, 5);
  ASSERT_NE(on, off) << "None and 1 look alike before a choice";
  Type(kAltTwo);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) { return marker(s, 6) == on; }))
      << "2 does not look chosen";
  const ScreenPixels after = Grab(window_);
  EXPECT_EQ(marker(after, 4), off) << "None still looks chosen beside 2";
  EXPECT_EQ(marker(after, 5), off);
}

// The steps run beside the world: its keys still move the view behind the
// dialogue, the detail slider follows the pointer, and Escape (cancel) takes
// the dialogue down.
TEST_F(DialogueKeysTest, StepsRunWithTheWorldAndTheirSliderFollowsThePointer) {
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* steps = FindDialogueInBank(&SystemResourceBank, "EDIT_STEPS");
  ASSERT_NE(steps, nullptr);

  Type("key --delay 150 F4");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(steps, true, &left, &top)) << Output();
  ExpectDrawn("EDIT_STEPS", {1, 2, 3, 4}, {6, 7, 8}, left, top);

  // The slider: its picture changes as the thumb is dragged to its left end.
  const ItemBox slider = BoxOf(FindItemById(steps, 5));
  const ScreenPixels before = Grab(window_);
  Drag(left + slider.x + slider.width / 2, top + slider.y + slider.height / 2, left + slider.x + 2,
       top + slider.y + slider.height / 2);
  std::this_thread::sleep_for(500ms);
  const ScreenPixels after = Grab(window_);
  int changed = 0;
  for (int y = top + slider.y; y < top + slider.y + slider.height; ++y) {
    for (int x = left + slider.x; x < left + slider.x + slider.width; ++x) changed += before.At(x, y) != after.At(x, y);
  }
  EXPECT_GT(changed, 20) << "the slider did not follow the pointer";

  // The world's key moves the view behind the dialogue: the picture outside
  // the panel changes.
  const ScreenPixels still = Grab(window_);
  Type("key --delay 150 Up Up Up Up Up Up");
  std::this_thread::sleep_for(1s);
  const ScreenPixels moved = Grab(window_);
  int outside = 0;
  for (int y = 0; y < std::min(still.height, moved.height); y += 2) {
    for (int x = 0; x < std::min(still.width, moved.width); x += 2) {
      const bool inPanel = x >= left - 4 && x < left + BoxOf(steps).width + 4 && y >= top - 4 &&
                           y < top + BoxOf(steps).height + 4;
      if (!inPanel) outside += still.At(x, y) != moved.At(x, y);
    }
  }
  EXPECT_GT(outside, 100) << "the world's keys do not reach the world behind the steps";
  int stillLeft = 0, stillTop = 0;
  EXPECT_TRUE(WaitForPanel(steps, true, &stillLeft, &stillTop)) << "the dialogue went with the world's keys";

  Type("key --delay 150 Escape");
  EXPECT_TRUE(WaitForPanel(steps, false, &left, &top)) << "Escape leaves the steps open";
}

// The display changes size while the rates are worked: the open dialogue is
// put away and opened again for the new size, where a dialogue of its place
// opens; what was typed before stays, and the run goes on to apply it.
TEST_F(DialogueKeysTest, TheRatesComeBackAfterTheDisplayChangesSizeAndStillApply) {
  int left = 0, top = 0;
  std::uint8_t* rates = OpenRatesOfARunningWorld(&left, &top);
  ASSERT_NE(rates, nullptr);
  TypeFourFramesInModeTwo();
  ASSERT_TRUE(viewer_run::ResizeWindow(std::stoul(window_), 900, 700));
  int movedLeft = 0, movedTop = 0;
  ASSERT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return FindPanel(s, BoxOf(rates).width, BoxOf(rates).height, &movedLeft, &movedTop) &&
           (movedLeft != left || movedTop != top);
  })) << "the rates are not laid out again for the new size";
  ExpectDrawn("EDIT_RATES", {1, 2, 3, 4, 5, 6}, {7, 8}, movedLeft, movedTop);
  EXPECT_TRUE(Running());

  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "Enter no longer answers the rates";
  ExpectFourFramesASecond();

  // Opened afresh at this size, the rates show where the change put them.
  Type("key --delay 150 F3");
  int freshLeft = 0, freshTop = 0;
  ASSERT_TRUE(WaitForPanel(rates, true, &freshLeft, &freshTop)) << Output();
  EXPECT_EQ(freshLeft, movedLeft);
  EXPECT_EQ(freshTop, movedTop);
  Type("key --delay 150 Escape");
  EXPECT_TRUE(WaitForPanel(rates, false, &left, &top));
}

// The window sized anew while the about box is up: the run goes on through
// it (the box stays, Enter still answers it) and the view takes the new size
// once the box is answered.
TEST_F(DialogueKeysTest, ABoxOutlivesAResizeOfTheWindow) {
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* about = FindDialogueInBank(&SystemResourceBank, "ALERT_ABOUT");
  ASSERT_NE(about, nullptr);
  Type("key --delay 150 F2");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(about, true, &left, &top)) << Output();
  ASSERT_TRUE(viewer_run::ResizeWindow(std::stoul(window_), 800, 640));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(WaitForPanel(about, true, &left, &top)) << "the box went with the resize";
  EXPECT_TRUE(Running());

  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(about, false, &left, &top)) << "Enter no longer answers the box";
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run after the box";
  // The view fills the new width: its right part shows the world.
  std::string why;
  bool shows = false;
  for (int i = 0; i < 20 && !shows; ++i) {
    shows = viewer_run::PictureShowsAWorld(viewer_run::ReadWindowPicture(std::stoul(window_)), &why);
    if (!shows) std::this_thread::sleep_for(500ms);
  }
  EXPECT_TRUE(shows) << why;
}

}  // namespace
