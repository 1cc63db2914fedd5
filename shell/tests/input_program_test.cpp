// Keys and the pointer through the viewer program itself: typed into its
// window on the test X server, they reach the keyboard and mouse drivers of
// the driver library, the input poll and the steering commands. A library
// the test world names prints what they did to the camera and the pointer
// state after each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/driver_classes.h"
#include "engine/tests/driver_test_support.h"
#include "engine/tests/startup_test_support.h"
#include "engine/viewpoint_record.h"
#include "platform/testing/byte_append.h"
#include "platform/testing/wait_until.h"
#include "include/little_endian.h"
#include "platform/world_files.h"
#include "script/keyword_table.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

// Last: Xlib's macros would otherwise reach the headers above.
#include <X11/Xutil.h>

namespace {

using namespace startup_test;
using namespace std::chrono_literals;

constexpr std::uint16_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr std::uint16_t kScanA = 0x1E, kScanU = 0x16, kScanL = 0x26, kScanB = 0x30, kScanF = 0x21;
constexpr std::uint32_t kForward = 0x4600004D;   // along the view
constexpr std::uint32_t kBack = 0x4600004E;
constexpr std::uint32_t kTurnLeft = 0x46000042;  // heading up
constexpr std::uint32_t kTurnRight = 0x46000041;
constexpr std::uint32_t kPitchDown = 0x46000043;
constexpr std::uint16_t kScanPageUp = 0x49;
constexpr std::uint16_t kScanR = 0x13;
constexpr std::uint32_t kRestartInputDevices = 0x4600007A;  // command 122
constexpr int kShiftRow = 256;
// The command events of the world's user commands 1 to 3.
constexpr std::uint32_t kUserCommand1 = 0x46008001, kUserCommand2 = 0x46008002, kUserCommand3 = 0x46008003;
constexpr std::uint32_t kUserCommand4 = 0x46008004;

// One line the probe library printed.
struct ProbeLine {
  int x = 0, y = 0, z = 0;
  unsigned heading = 0, pitch = 0, state = 0;
  int mouseX = 0, mouseY = 0;
  unsigned buttons = 0;
};

bool ParseProbe(const std::string& line, ProbeLine* out) {
  return std::sscanf(line.c_str(), "probe camera %d %d %d heading %u pitch %u state %u mouse %d %d %u", &out->x,
                     &out->y, &out->z, &out->heading, &out->pitch, &out->state, &out->mouseX, &out->mouseY,
                     &out->buttons) == 9;
}

// The colours of a row of the screen, 0xRRGGBB each.
std::vector<std::uint32_t> ScreenRow(int y, int x0, int x1) {
  std::vector<std::uint32_t> row;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return row;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y, static_cast<unsigned>(x1 - x0), 1, AllPlanes,
                            ZPixmap);
  if (image != nullptr) {
    for (int x = 0; x < x1 - x0; ++x) row.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, 0)) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return row;
}

// The middle of the pixels in a row that differ from the ground a little
// inside its left end (the view's edge may be drawn): where the world's box
// stands in that row, -1 when nowhere.
int MiddleOfObject(const std::vector<std::uint32_t>& row) {
  constexpr int kInside = 8;
  int first = -1, last = -1;
  for (int x = kInside; x + kInside < static_cast<int>(row.size()); ++x) {
    if (row[x] == row[kInside]) continue;
    if (first < 0) first = x;
    last = x;
  }
  return first < 0 ? -1 : (first + last) / 2;
}

// The viewer started on a world, with its output in a file the test reads
// while it runs.
class RunningViewer {
 public:
  ~RunningViewer() { Close(); }

  bool Start(const std::string& command) {
    output_ = "/tmp/orvane-input-" + std::to_string(getpid()) + ".out";
    if (!viewer_run::StartShell(command, output_, &pid_)) return false;
    for (int i = 0; i < 300 && window_.empty(); ++i) {
      std::this_thread::sleep_for(100ms);
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      const std::string found = viewer_run::ShellOutput("timeout 10 xdotool search --all --onlyvisible --pid " + std::to_string(pid_) +
                                                        " --name '" + viewer_run::MAIN_WINDOW_TITLE + "' 2>/dev/null");
      window_ = found.substr(0, found.find('\n'));
    }
    if (window_.empty()) return false;
    // Sized by the user once it shows: the view fits the viewpoints to it.
    Do("windowsize --sync " + window_ + " 600 450");
    Do("windowsize --sync " + window_ + " 640 480");
    return true;
  }

  // An xdotool command line.
  const std::string& Window() const { return window_; }

  void Do(const std::string& arguments) { viewer_run::ShellOutput("xdotool " + arguments + " 2>/dev/null"); }

  // Keys typed into the viewer: the focus and the keys are one step under
  // the display's lock, so no other test takes the focus in between. `keys`
  // is an xdotool command (key, keydown, keyup); `meanwhile` runs before
  // the lock is let go.
  void Type(const std::string& keys, const std::string& meanwhile = "") {
    const std::string step = "xdotool windowfocus --sync " + window_ + " && sleep 0.1 && xdotool " + keys +
                             (meanwhile.empty() ? "" : " && " + meanwhile);
    viewer_run::ShellOutput("timeout 120 flock '" + DisplayTestLockPath() + "' sh -c \"" + step + "\" 2>/dev/null");
  }

  // The pointer put at x, y of the window.
  void MoveTo(int x, int y) { Do("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y)); }

  // The pointer moved a little inside the view, so that frames run.
  void Wiggle(int times) {
    for (int i = 0; i < times; ++i) {
      Do("mousemove --window " + window_ + " " + std::to_string(200 + (i % 2) * 3) + " 150");
      std::this_thread::sleep_for(20ms);
    }
  }

  // False once the viewer has ended.
  bool Running() { return viewer_run::ChildRunning(pid_); }

  std::string Output() const { return viewer_run::ReadOutputFile(output_); }

  // The last probe line printed.
  bool Last(ProbeLine* line) const {
    const std::string out = Output();
    std::size_t at = out.rfind("probe camera");
    if (at == std::string::npos) return false;
    return ParseProbe(out.substr(at, out.find('\n', at) - at), line);
  }

  // Waits, wiggling the pointer, until the last probe line satisfies `test`.
  bool WaitFor(const std::function<bool(const ProbeLine&)>& test, ProbeLine* seen) {
    for (int i = 0; i < 100 && Running(); ++i) {
      ProbeLine line;
      if (Last(&line)) {
        *seen = line;
        if (test(line)) return true;
      }
      Wiggle(2);
    }
    return false;
  }

  // Waits, wiggling the pointer so that frames run, until three probe lines
  // in a row show the camera in the same place and heading.
  bool WaitUntilStill(ProbeLine* seen) {
    if (!Last(seen)) return false;
    for (int i = 0, still = 0; i < 100; ++i) {
      const ProbeLine was = *seen;
      Wiggle(2);
      if (!Last(seen)) return false;
      const bool same = seen->x == was.x && seen->y == was.y && seen->z == was.z && seen->heading == was.heading &&
                        seen->pitch == was.pitch;
      still = same ? still + 1 : 0;
      if (still == 3) return true;
    }
    return false;
  }

  // Where the box stands in row `y` of the screen once two readings a few
  // frames apart agree, so that a picture still being presented is not
  // taken for the one the camera shows; -1 when it is not in that row.
  int SteadyMiddleOfObject(int y) {
    int middle = MiddleOfObject(ScreenRow(y, 0, 640));
    for (int i = 0; i < 20; ++i) {
      Wiggle(2);
      const int again = MiddleOfObject(ScreenRow(y, 0, 640));
      if (again == middle) break;
      middle = again;
    }
    return middle;
  }

  void Close() {
    if (pid_ == 0) return;
    if (!window_.empty()) viewer_run::SendDeleteWindow(std::stoul(window_));
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    if (pid_ != 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    std::remove(output_.c_str());
  }

 private:
  pid_t pid_ = 0;
  std::string window_;
  std::string output_;
};

// A gauge {x, y, width, height, kind, watched variable}, drawn at least once.
Bytes Gauge(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::uint16_t kind,
            std::uint16_t variable) {
  Bytes out;
  for (unsigned v : {unsigned{x}, unsigned{y}, unsigned{w}, unsigned{h}, unsigned{kind}, unsigned{variable}}) Put16(out, v);
  for (int i = 0; i < 8; ++i) out.push_back(0xFF);
  return out;
}

// The watched variables' first values: {variable, value, style} each.
Bytes WatchedValues(const std::vector<std::tuple<std::uint16_t, std::int32_t, std::uint32_t>>& values) {
  Bytes out;
  for (const auto& [variable, value, style] : values) {
    Put16(out, variable);
    Put16(out, static_cast<std::uint32_t>(value) & 0xFFFF);
    Put16(out, static_cast<std::uint32_t>(value) >> 16);
    Put16(out, style & 0xFFFF);
    Put16(out, style >> 16);
  }
  Put16(out, 0xFFFF);
  return out;
}

// The devices of the test world: the installation's keyboard, mouse, display
// and timer, and the pointer as an input device whose flags let the space key
// turn pointer steering on and off.
constexpr std::uint16_t kSpaceSteers = 0x0001;
Bytes Devices() {
  const std::vector<std::uint8_t> pointerFlags{kSpaceSteers & 0xFF, kSpaceSteers >> 8};
  return DevicePart({{DRIVER_CLASS_KEYBOARD, {{1, 1, {}}}},
                     {DRIVER_CLASS_MOUSE, {{1, 1, {}}}},
                     {DRIVER_CLASS_DISPLAY, {{2, 1, {}}}},
                     {DRIVER_CLASS_TIMER, {{1, 1, {}}}},
                     {DRIVER_CLASS_INPUT, {{INPUT_KIND_MOUSE_MOVEMENT, 1, pointerFlags}}}});
}

// Input settings with six axes; only Z movement is bound (what the movement
// bar's middle area drags up and down): the pointer device is opened but
// steers nothing here.
Bytes InputSettings() {
  Bytes body(512, 0);
  body[46] = 6;
  constexpr int kAxisZ = 2;
  body[34 + kAxisZ] = 3;  // sensitivity: the drag's amount as it is
  WriteU32LE(&body[256 + 40 * kAxisZ], kBack);
  WriteU32LE(&body[256 + 40 * kAxisZ + 20], kForward);
  return body;
}

// A user command: its number, then its byte code.
Bytes UserCommand(std::uint8_t number, const Bytes& code) {
  Bytes body{number};
  AppendBytes(body, code);
  return body;
}

// The bar gauge of the test world: half of 101 pixels in colour 11 (red in
// the built-in palette) on colour 15 (white), at 20, 20 of the display.
constexpr std::uint32_t kBarStyle = (15u << 16) | (11u << 24);

class InputProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
    program = folder / "prog";
    windows = folder / "win";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(windows);
    // The installed system, and the probe library beside it in the program
    // folder, where the viewer loads libraries from.
    for (const char* file : {"YIS.DEV", "HOPWIRE.DLL", "ORVNET.DLL", "ORVNP.DLL", "ORVREAD.DLL", "YIS.MSG", "YIS.RSC", "YIS.FNT",
                             "YIS.SPR"}) {
      std::filesystem::create_symlink(std::string(ORVANE_PROGRAM_DIR) + "/" + file, program + "/" + file);
    }
    for (const char* file : {"INPROBE.DLL", "TESTVAR.DLL"}) {
      std::filesystem::create_symlink(std::string(ORVANE_TEST_LIBRARY_DIR) + "/" + file, program + "/" + file);
    }
    WritePreferences({});
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" + program + "\nposition=0,0,640,480\n");
    // The built-in world's box, shapes and palette, under the world's names.
    for (const auto& [file, part] : {std::pair{"INPUT.WLD", DefaultWorldPart()}, {"INPUT.SHP", DefaultShapesPart()},
                                     {"INPUT.PAL", DefaultPalettePart()}}) {
      Bytes bytes(part.bytes, part.bytes + part.size);
      if (std::string(file) == "INPUT.WLD") SelectFirstInputSettings(bytes);
      testfiles::WriteBytes(folder / file, bytes);
    }
    testfiles::WriteBytes(
        folder / "INPUT.CFG",
        PartImage("CNFG", {{8, Name("INPUT.WLD")},
                           {7, Name("INPUT.SHP")},
                           {1, Name("INPUT.PAL")},
                           {4, KeyTableRecord({{kScanUp, kForward},
                                               {kScanDown, kBack},
                                               {kScanLeft, kTurnLeft},
                                               {kScanRight, kTurnRight},
                                               {kShiftRow + kScanA, kForward},
                                               {kScanPageUp, kPitchDown},
                                               {kScanA, kTurnRight},
                                               {kScanU, kUserCommand1},
                                               {kScanL, kUserCommand2},
                                               {kScanB, kUserCommand3},
                                               {kScanF, kUserCommand4},
                                               {kScanR, kRestartInputDevices}})},
                           // U leaves a file in the world's folder; L hands
                           // a link to the browser and keeps the viewer.
                           {9, UserCommand(1, Compiled("fopen (\"USER.TXT\", \"w\"); fputs (\"user command 1\", 0);"
                                                       "fclose (0);"))},
                           {9, UserCommand(2, CompiledWithLinkTo("linkto (\"http://example.com/from-the-world\", "
                                                                 "\"_top\", 1);"))},
                           // B loads a picture file of the world's folder
                           // into the third binary block.
                           {9, UserCommand(3, Compiled("loadpic (\"PIC.BIN\", 3, 0);"))},
                           // F hands the web-link library a text address the
                           // script made up.
                           {9, UserCommand(4, CompiledWithLinkTo("linkto (settype (4096, 0x40), \"_top\", 1);"))},
                           {2, ViewpointBody({Gauge(20, 20, 101, 12, 5, 0)})},
                           {16, WatchedValues({{0, 500, kBarStyle}})},
                           {33, Devices()},
                           {15, InputSettings()}}));
  }

  // The preferences of this installation name the system's parts and
  // libraries by their names in the program folder, the probe library and
  // `more` after them.
  void WritePreferences(const std::vector<std::string>& more) {
    Records records{{29, Name("YIS.MSG")}, {13, Name("YIS.RSC")},
                                                         {14, Name("YIS.FNT")}, {17, Name("YIS.SPR")},
                                                         {6, Name("YIS.DEV")},  {23, Name("HOPWIRE.DLL")},
                                                         {23, Name("INPROBE.DLL")}};
    for (const std::string& library : more) records.push_back({23, Name(library)});
    testfiles::WriteBytes(program + "/YIS.CFG", PartImage("CNFG", records));
  }

  // The world's configuration with no keys but `keys`, no scripts and no
  // gauges.
  void WriteKeysOnlyConfiguration(const std::vector<std::pair<int, std::uint32_t>>& keys) {
    testfiles::WriteBytes(folder / "INPUT.CFG", PartImage("CNFG", {{8, Name("INPUT.WLD")},
                                                                   {7, Name("INPUT.SHP")},
                                                                   {1, Name("INPUT.PAL")},
                                                                   {4, KeyTableRecord(keys)},
                                                                   {2, ViewpointBody()},
                                                                   {33, Devices()},
                                                                   {15, InputSettings()}}));
  }

  bool StartViewer(RunningViewer& viewer) {
    // The desktop's opener of links writes down what it was given.
    const std::string opener = folder / "opener";
    testfiles::WriteText(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (folder / "LINK.TXT") + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    return viewer.Start("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                        "' ORVANE_PROGRAM_FOLDER='" + program + "' ORVANE_LINK_OPENER='" + opener +
                        "' exec '" ORVANE_PROGRAM_DIR "/orvane' INPUT.CFG");
  }

  // The text of a file once it is there, waiting while frames run; empty
  // when it never comes.
  std::string WaitForFile(RunningViewer& viewer, const std::string& path) {
    for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i) viewer.Wiggle(2);
    std::this_thread::sleep_for(100ms);
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
      char buffer[512];
      const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
      text.assign(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  testfiles::TempFolder folder;
  std::string program;
  std::string windows;
};

TEST_F(InputProgramTest, ArrowKeysStepAndTurnTheCamera) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine start;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &start)) << viewer.Output();

  viewer.Type("key Up");
  ProbeLine seen;
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.z > start.z; }, &seen)) << viewer.Output();
  EXPECT_EQ(seen.x, start.x);
  EXPECT_EQ(seen.heading, start.heading);

  // Held, the key steps in every frame until it is let go.
  const ProbeLine before = seen;
  viewer.Type("keydown Down",
               "for i in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove --window " + viewer.Window() +
                   " 200 150 mousemove --window " + viewer.Window() + " 203 150; sleep 0.05; done; xdotool keyup Down");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.z < before.z - 1000; }, &seen)) << viewer.Output();
  // The picture is read once the camera has come to rest: on a loaded
  // machine the key's release reaches the viewer some frames later.
  ASSERT_TRUE(viewer.WaitUntilStill(&seen)) << "the camera kept moving after the key was let go\n" << viewer.Output();

  // Turning left moves the world's box to the right of the picture.
  // A row through the middle of the box, below the horizon and above the
  // movement bar (46 pixels over the 22-pixel status bar), whose buttons
  // never move. Not a row near the box's top: there the turn tilts the edge
  // of its top face across the row, and the box's width in it changes.
  constexpr int kViewBottom = 480 - 22 - 46;
  std::vector<int> boxRows;
  for (int y = 250; y < kViewBottom; y += 5)
    if (MiddleOfObject(ScreenRow(y, 0, 640)) > 0) boxRows.push_back(y);
  ASSERT_FALSE(boxRows.empty()) << "the box is in the picture";
  const int kRow = boxRows[boxRows.size() / 2];
  const int before_turn = viewer.SteadyMiddleOfObject(kRow);
  ASSERT_GT(before_turn, 0) << "the box is in row " << kRow;
  viewer.Type("key Left");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.heading != start.heading; }, &seen))
      << viewer.Output();
  ASSERT_TRUE(viewer.WaitUntilStill(&seen)) << viewer.Output();
  // A left turn (the heading grows), however many frames the key was down
  // for on a loaded machine, but far less than a quarter turn.
  const unsigned turned = (seen.heading - start.heading) & 0xFFFFu;
  EXPECT_GT(turned, 0u);
  EXPECT_LT(turned, 16384u) << viewer.Output();
  // The box moved right, or out of the picture on the right.
  const int after_turn = viewer.SteadyMiddleOfObject(kRow);
  EXPECT_TRUE(after_turn < 0 || after_turn > before_turn + 5)
      << "box at " << after_turn << ", was at " << before_turn << " (turned " << turned << ")\n"
      << viewer.Output();
}

TEST_F(InputProgramTest, AGaugeIsDrawnOverItsViewpoint) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  viewer.Wiggle(5);
  // The bar's half in red, the rest of it white, the world beside it.
  const std::vector<std::uint32_t> row = ScreenRow(25, 0, 140);
  ASSERT_EQ(row.size(), 140u);
  EXPECT_EQ(row[25], 0xFF0000u);
  EXPECT_EQ(row[65], 0xFF0000u);
  EXPECT_EQ(row[80], 0xFFFFFFu);
  EXPECT_EQ(row[115], 0xFFFFFFu);
  EXPECT_NE(row[130], 0xFFFFFFu);
  EXPECT_NE(row[130], 0xFF0000u);
}

TEST_F(InputProgramTest, ShiftSelectsTheShiftRowOfTheKeyTable) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine start;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &start)) << viewer.Output();
  // The plain A turns, shift-A steps forward.
  viewer.Type("key a");
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.heading != start.heading; }, &seen))
      << viewer.Output();
  EXPECT_EQ(seen.z, start.z);
  const ProbeLine turned = seen;
  viewer.Type("key shift+a");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.x != turned.x || l.z != turned.z; }, &seen))
      << viewer.Output();
  EXPECT_EQ(seen.heading, turned.heading);
}

TEST_F(InputProgramTest, SpaceTurnsPointerSteeringOnAndOff) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine start;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &start)) << viewer.Output();
  constexpr unsigned kSteering = 0x8;
  ASSERT_EQ(start.state & kSteering, 0u);
  viewer.Type("key space");
  ProbeLine seen;
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.state & kSteering) != 0; }, &seen))
      << viewer.Output();
  viewer.Type("key space");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.state & kSteering) == 0; }, &seen))
      << viewer.Output();
}

// The input devices restarted by their command while the pointer steers:
// the pointer device, which the restart leaves alone, goes on steering.
TEST_F(InputProgramTest, RestartingTheInputDevicesLeavesPointerSteeringOn) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  constexpr unsigned kSteering = 0x8;
  ProbeLine seen;
  viewer.Type("key space");
  ASSERT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.state & kSteering) != 0; }, &seen))
      << viewer.Output();
  viewer.Type("key r");
  // The restart runs in the next frames; steering is still on after them.
  for (int i = 0; i < 10; ++i) viewer.Wiggle(2);
  ASSERT_TRUE(viewer.Last(&seen));
  EXPECT_NE(seen.state & kSteering, 0u) << viewer.Output();
  // And space still turns it off as a running device's toggle does.
  viewer.Type("key space");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.state & kSteering) == 0; }, &seen))
      << viewer.Output();
}

TEST_F(InputProgramTest, ThePointerAndItsButtonsReachTheMouseRecord) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  // Where the test moves the pointer while it waits for frames.
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.mouseX == 200 || l.mouseX == 203) && l.mouseY == 150; },
                             &seen))
      << viewer.Output();
  viewer.Do("mousedown 1");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.buttons & 1) != 0; }, &seen)) << viewer.Output();
  viewer.Do("mouseup 1");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.buttons & 1) == 0; }, &seen)) << viewer.Output();
}

// A key the world binds to a user command runs the command's script.
TEST_F(InputProgramTest, AKeyBoundToAUserCommandRunsItsScript) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  // The world's files go to its data folder.
  const std::string written = WorldDataFolder((folder / "INPUT.CFG").c_str()) + "/USER.TXT";
  EXPECT_FALSE(std::filesystem::exists(written));
  viewer.Type("key u");
  EXPECT_EQ(WaitForFile(viewer, written), "user command 1") << viewer.Output();
  EXPECT_FALSE(std::filesystem::exists(folder / "USER.TXT"));
  EXPECT_FALSE(std::filesystem::exists(folder / "LINK.TXT"));
}

// A block a world's script loads is what a library finds through the
// service record's tables of block buffers and sizes.
TEST_F(InputProgramTest, ALibraryReadsTheBinaryBlockAWorldsScriptLoaded) {
  WritePreferences({"TESTVAR.DLL"});
  testfiles::WriteText(folder / "PIC.BIN", "picture bytes of the world");
  KeepReadYes(folder / "INPUT.CFG");
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  viewer.Wiggle(5);
  // The world starts with no blocks.
  EXPECT_NE(viewer.Output().find(" blocks\n"), std::string::npos) << viewer.Output();
  viewer.Type("key b");
  const std::string expected = " blocks 2:26:picture bytes of\n";
  for (int i = 0; i < 100 && viewer.Output().find(expected) == std::string::npos; ++i) viewer.Wiggle(2);
  EXPECT_NE(viewer.Output().find(expected), std::string::npos) << viewer.Output();
}

// A world's script that calls linkto reaches the desktop's browser through
// the web-link library and its bridge; with 1 as its third argument the
// viewer keeps running.
TEST_F(InputProgramTest, LinkToInAWorldsScriptReachesTheBrowser) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  viewer.Type("key l");
  EXPECT_EQ(WaitForFile(viewer, folder / "LINK.TXT"), "http://example.com/from-the-world\n") << viewer.Output();
  viewer.Wiggle(10);
  EXPECT_TRUE(viewer.Running());
}

// A text address a world's script made up reaches no library: the web-link
// library pops the null text and opens nothing, the viewer goes on, and a
// real link afterwards still reaches the browser.
TEST_F(InputProgramTest, AMadeUpTextAddressNeverReachesTheWebLinkLibrary) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  viewer.Type("key f");
  viewer.Wiggle(20);
  ASSERT_TRUE(viewer.Running()) << viewer.Output();
  EXPECT_FALSE(std::filesystem::exists(folder / "LINK.TXT"));
  viewer.Type("key l");
  EXPECT_EQ(WaitForFile(viewer, folder / "LINK.TXT"), "http://example.com/from-the-world\n") << viewer.Output();
  EXPECT_TRUE(viewer.Running());
}

// The movement bar under the view of the 640 x 480 window: 46 pixels above
// the 22-pixel status bar. Its middle drag area moves along Z when dragged
// up or down; the level button sits at the right.
constexpr int kBarTop = 480 - 22 - 46;
constexpr int kMiddleAreaX = 274 + 39 + 31;
constexpr int kBarMiddleY = kBarTop + 23;
constexpr std::uint32_t kInBar = 0x8000;

TEST_F(InputProgramTest, ADragOnTheMovementBarMovesTheCamera) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine start;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &start)) << viewer.Output();
  // The bar is drawn: its pads in blue, its face grey. Its first paint may
  // follow the first frames on a loaded machine, so the row is read again.
  std::vector<std::uint32_t> bar;
  for (int i = 0; i < 50; ++i) {
    bar = ScreenRow(kBarTop + 30, 0, 640);
    if (bar.size() == 640u && bar[kMiddleAreaX - 25] == 0x3F6FBFu) break;
    viewer.Wiggle(2);
  }
  ASSERT_EQ(bar.size(), 640u);
  EXPECT_EQ(bar[kMiddleAreaX - 25], 0x3F6FBFu);
  EXPECT_EQ(bar[100], 0xC0C0C0u);

  // Pressed and dragged up: forward while held, and the area shows the way.
  viewer.Do("mousemove --window " + viewer.Window() + " " + std::to_string(kMiddleAreaX) + " " +
            std::to_string(kBarMiddleY) + " mousedown 1 mousemove --window " + viewer.Window() + " " +
            std::to_string(kMiddleAreaX) + " " + std::to_string(kBarMiddleY - 30));
  ProbeLine seen;
  bool moved = false;
  bool arrow = false;
  for (int i = 0; i < 100 && !(moved && arrow); ++i) {
    std::this_thread::sleep_for(50ms);
    moved = viewer.Last(&seen) && seen.z > start.z + 100 && (seen.state & kInBar) != 0;
    const std::vector<std::uint32_t> row = ScreenRow(kBarMiddleY - 8, kMiddleAreaX - 25, kMiddleAreaX + 25);
    arrow = std::find(row.begin(), row.end(), 0xFFD040u) != row.end();
  }
  EXPECT_TRUE(moved) << viewer.Output();
  EXPECT_TRUE(arrow) << "the area shows the upward drag";
  viewer.Do("mouseup 1");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return (l.state & kInBar) == 0; }, &seen)) << viewer.Output();
  // Let go, the camera stays where the drag took it.
  const ProbeLine after = seen;
  viewer.Wiggle(10);
  ASSERT_TRUE(viewer.Last(&seen));
  EXPECT_EQ(seen.z, after.z);
}

TEST_F(InputProgramTest, ThePopupMenuOpensOnTheRightButtonAndRunsItsCommands) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine start;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &start)) << viewer.Output();
  viewer.Type("key Prior");
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.pitch != start.pitch; }, &seen)) << viewer.Output();

  // "Level", the second entry, levels the view again.
  const std::string onBar = "mousemove --window " + viewer.Window() + " 100 " + std::to_string(kBarMiddleY);
  viewer.Type(onBar + " click 3 sleep 0.5 key Down Down Return");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.pitch == 0; }, &seen)) << viewer.Output();

  // "About...", the last entry, shows the about window with the product's
  // name; a click closes it and the world runs on.
  viewer.Type(onBar + " click 3 sleep 0.5 key Up Return");
  std::string about;
  for (int i = 0; i < 50 && about.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    about = viewer_run::ShellOutput("xdotool search --onlyvisible --name 'About Quillon Lumenor' 2>/dev/null");
  }
  ASSERT_FALSE(about.empty()) << viewer.Output();
  about = about.substr(0, about.find('\n'));
  // The window is mapped before its first paint reaches the server; on a
  // busy machine that paint can come a good while later.
  viewer_run::WindowPicture picture;
  int lettering = 0;
  for (int i = 0; i < 100 && lettering <= 1000; ++i) {
    if (i > 0) std::this_thread::sleep_for(100ms);
    picture = viewer_run::ReadWindowPicture(std::stoul(about));
    lettering = 0;
    for (int y = 32; y < 76 && y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) lettering += picture.at(x, y) == 0xFFFFFFu ? 1 : 0;
    }
  }
  EXPECT_GE(picture.width, 644);
  EXPECT_GE(picture.height, 484);
  EXPECT_GT(lettering, 1000) << "the name in white on the sky";
  viewer.Do("mousemove --window " + about + " 300 300 click 1");
  for (int i = 0; i < 50 && !about.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    about = viewer_run::ShellOutput("xdotool search --onlyvisible --name 'About Quillon Lumenor' 2>/dev/null");
  }
  EXPECT_TRUE(about.empty());
  viewer.Type("key Prior");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.pitch != 0; }, &seen)) << viewer.Output();

  // "Select Viewpoint...", the third, opens the Active Viewpoints dialog
  // while the world runs on; Escape closes it.
  viewer.Type(onBar + " click 3 sleep 0.5 key Down Down Down Return");
  std::string chooser;
  for (int i = 0; i < 50 && chooser.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    chooser = viewer_run::ShellOutput("xdotool search --onlyvisible --name 'Active Viewpoints' 2>/dev/null");
  }
  ASSERT_FALSE(chooser.empty()) << viewer.Output();
  chooser = chooser.substr(0, chooser.find('\n'));
  const unsigned pitched = seen.pitch;
  viewer.Type("key Prior");
  EXPECT_TRUE(viewer.WaitFor([&](const ProbeLine& l) { return l.pitch != pitched; }, &seen)) << viewer.Output();
  viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " + chooser +
                          " key Escape 2>/dev/null");
  for (int i = 0; i < 50 && !chooser.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    chooser = viewer_run::ShellOutput("xdotool search --onlyvisible --name 'Active Viewpoints' 2>/dev/null");
  }
  EXPECT_TRUE(chooser.empty());
}

// A world viewpoint list: each entry rides the root (or nothing, when its
// place is empty) from the one place its single position key gives, looking
// ahead, with the world's input settings.
Bytes ViewpointList(const std::vector<std::optional<std::array<std::int32_t, 3>>>& places) {
  constexpr std::size_t kEntry = 26 + 16 + 12;
  Bytes record(6, 0);
  WriteU16LE(&record[0], 17);
  WriteU16LE(&record[4], static_cast<std::uint16_t>(places.size()));
  for (const auto& place : places) {
    Bytes e(kEntry, 0);
    WriteU16LE(&e[0], kEntry);
    WriteU16LE(&e[2], place ? 0 : 0xFFFF);
    for (int at : {4, 6, 8}) WriteU16LE(&e[at], 0xFFFF);
    WriteU16LE(&e[16], 1);  // a path of one frame
    WriteU16LE(&e[18], 1);  // one position key
    WriteU16LE(&e[20], 1);  // one orientation key
    WriteU16LE(&e[22], 8192);
    e[29] = 1;
    for (int a = 0; a < 3; ++a) WriteU32LE(&e[30 + 4 * a], static_cast<std::uint32_t>(place ? (*place)[a] : 0));
    WriteU16LE(&e[44], 0x8000);  // the camera's own angles, all 0
    WriteU16LE(&e[52], 8192);
    record.insert(record.end(), e.begin(), e.end());
  }
  WriteU16LE(&record[2], static_cast<std::uint16_t>(record.size()));
  return record;
}

// The text rows of a list shown in the top part (down to `bottom`) of a
// dialog window: the middles of the bands of rows whose left part holds
// pixels unlike the row's right end, where no name reaches.
std::vector<int> TextRows(const viewer_run::WindowPicture& picture, int bottom) {
  std::vector<int> middles;
  int start = -1;
  for (int y = 0; y <= bottom && y < picture.height; ++y) {
    const std::uint32_t ground = picture.at(picture.width * 8 / 10, y);
    bool ink = false;
    for (int x = picture.width / 10; x < picture.width * 6 / 10 && !ink; ++x) {
      const std::uint32_t c = picture.at(x, y);
      int difference = 0;
      for (int shift : {0, 8, 16}) difference += std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((ground >> shift) & 0xFF));
      ink = difference > 200;
    }
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      middles.push_back((start + y - 1) / 2);
      start = -1;
    }
  }
  return middles;
}

// "Select Viewpoint..." lists the world's viewpoints that a user alone in the
// world may choose: of the first ten only those whose function key the world
// binds (F5 names an empty place), and every one after them. Choosing a row
// puts the camera on that viewpoint while the world runs; choosing the
// command again brings the same dialog back.
TEST_F(InputProgramTest, TheActiveViewpointsListTheChoosableViewpointsAndARowChosenMovesTheView) {
  using Place = std::optional<std::array<std::int32_t, 3>>;
  const std::vector<Place> places{
      Place{{2010000, 10000, 1978000}}, Place{{2010000, 10000, 1979000}}, Place{{2004000, 12000, 1990000}},
      Place{{2010000, 10000, 1981000}}, Place{},                          Place{{2016000, 14000, 1972000}},
      Place{{2010000, 10000, 1983000}}, Place{{2010000, 10000, 1984000}}, Place{{2010000, 10000, 1985000}},
      Place{{2010000, 10000, 1986000}}, Place{{2001000, 16000, 1995000}}};
  std::vector<Bytes> rootRecords;
  for (const Bytes& r : DefaultRootRecords()) rootRecords.push_back(ReadU16LE(r.data()) == 17 ? ViewpointList(places) : r);
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  root.records = rootRecords;
  root.children = {DefaultFloor()};
  testfiles::WriteBytes(folder / "INPUT.WLD", WorldPartImage({root}));
  constexpr std::uint16_t kScanF1 = 0x3B;
  std::vector<std::pair<int, std::uint32_t>> keys;
  for (int n : {0, 2, 4, 5}) keys.push_back({kScanF1 + n, 0x460000A0u + static_cast<std::uint32_t>(n)});
  WriteKeysOnlyConfiguration(keys);
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine& l) { return l.z == 1978000; }, &seen)) << viewer.Output();

  const std::string onBar = "mousemove --window " + viewer.Window() + " 100 " + std::to_string(kBarMiddleY);
  auto chooseSelectViewpoint = [&] {
    viewer.Type(onBar + " click 3 sleep 0.5 key Down Down Down Return");
    unsigned long found = 0;
    for (int i = 0; i < 50 && found == 0; ++i) {
      std::this_thread::sleep_for(100ms);
      const std::string ids = viewer_run::ShellOutput("xdotool search --onlyvisible --name 'Active Viewpoints' 2>/dev/null");
      if (!ids.empty()) found = std::stoul(ids);
      if (ids.find('\n') != std::string::npos && ids.find('\n') + 1 < ids.size()) return 0ul;  // two dialogs
    }
    return found;
  };
  const unsigned long dialog = chooseSelectViewpoint();
  ASSERT_NE(dialog, 0u) << viewer.Output();
  // The list lies above the Close button, in the top four fifths.
  std::vector<int> rows;
  for (int i = 0; i < 50 && rows.size() != 4; ++i) {
    std::this_thread::sleep_for(100ms);
    const viewer_run::WindowPicture picture = viewer_run::ReadWindowPicture(dialog);
    rows = TextRows(picture, picture.height * 4 / 5);
  }
  ASSERT_EQ(rows.size(), 4u) << "View 1, View 3, View 6 and View 11\n" << viewer.Output();
  // Nothing is chosen before the user chooses: every row shows the list's
  // ground, and the view stays where it was.
  const viewer_run::WindowPicture opened = viewer_run::ReadWindowPicture(dialog);
  const std::uint32_t blank = opened.at(opened.width * 8 / 10, rows.back() + 30);
  for (int y : rows) EXPECT_EQ(opened.at(opened.width * 8 / 10, y), blank) << "a row shows chosen at " << y;
  viewer.Wiggle(10);
  ASSERT_TRUE(viewer.Last(&seen));
  EXPECT_EQ(seen.z, 1978000) << "opening the list moved the view";

  // Each row chosen with the pointer puts the camera where its viewpoint
  // stands: the second row is viewpoint 2, the last viewpoint 10.
  const std::vector<std::pair<int, std::array<int, 3>>> choices{
      {1, {2004000, 12000, 1990000}}, {3, {2001000, 16000, 1995000}}, {2, {2016000, 14000, 1972000}},
      {0, {2010000, 10000, 1978000}}};
  for (const auto& choice : choices) {
    const int row = choice.first;
    const std::array<int, 3>& place = choice.second;
    viewer.Do("mousemove --window " + std::to_string(dialog) + " 40 " + std::to_string(rows[row]) + " click 1");
    EXPECT_TRUE(viewer.WaitFor(
        [&](const ProbeLine& l) { return l.x == place[0] && l.y == place[1] && l.z == place[2]; }, &seen))
        << "row " << row << "\n" << viewer.Output();
  }
  // Chosen again, the command brings the one dialog forward.
  EXPECT_EQ(chooseSelectViewpoint(), dialog);
  viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
                          std::to_string(dialog) + " key Escape 2>/dev/null");
  std::string left = "?";
  for (int i = 0; i < 50 && !left.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    left = viewer_run::ShellOutput("xdotool search --onlyvisible --name 'Active Viewpoints' 2>/dev/null");
  }
  EXPECT_TRUE(left.empty()) << "Escape left the dialog open";
}

// A world whose box carries a web link: its text names the link and
// describes it. Return triggers the object under the pointer.
constexpr std::uint16_t kScanReturn = 0x1C;
constexpr std::uint32_t kTriggerPicked = 0x46000032;

Bytes LinkedBoxWorld() {
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  root.records = DefaultRootRecords();
  TestObject floor;
  floor.number = 1;
  floor.shape = 0;
  floor.size[0] = 20000, floor.size[1] = 300, floor.size[2] = 20000;
  floor.position[0] = 2000000, floor.position[2] = 2000000;
  TestObject box;
  box.number = 2;
  box.shape = 0;
  box.size[0] = box.size[1] = box.size[2] = 6000;
  box.position[0] = 2010000, box.position[1] = 1500, box.position[2] = 1998000;
  const std::string text = "WWWDesc \"Home page\" WWWAnchor b.zwd";
  Bytes body(text.begin(), text.end());
  body.push_back(0);
  box.records = {Record(SLOT_TEXT, body)};
  root.children = {floor, box};
  Bytes part = WorldPartImage({root});
  SelectFirstInputSettings(part);
  return part;
}

TEST_F(InputProgramTest, ALinkedObjectShowsItsLinkAndActivatedHandsItToTheBrowser) {
  testfiles::WriteBytes(folder / "INPUT.WLD", LinkedBoxWorld());
  // The desktop's bridge is the test's, which says what it was handed.
  std::filesystem::remove(program + "/ORVNET.DLL");
  std::filesystem::create_symlink(std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTLINK.DLL", program + "/ORVNET.DLL");
  WriteKeysOnlyConfiguration({{kScanReturn, kTriggerPicked}});
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  // The message pane, left in the status bar.
  const int statusRow = 480 - 11;
  viewer.MoveTo(20, 20);
  std::this_thread::sleep_for(500ms);
  const std::vector<std::uint32_t> ready = ScreenRow(statusRow, 0, 120);
  // Across the view until the pointer is on the box: the message pane then
  // shows the link's description.
  std::vector<std::uint32_t> hover = ready;
  int onX = -1, onY = -1;
  for (int y = 150; y < 400 && onX < 0; y += 25) {
    for (int x = 40; x < 620 && onX < 0; x += 25) {
      viewer.MoveTo(x, y);
      viewer.MoveTo(x + 1, y);
      std::this_thread::sleep_for(60ms);
      hover = ScreenRow(statusRow, 0, 120);
      if (hover != ready) onX = x, onY = y;
    }
  }
  ASSERT_GE(onX, 0) << "no status text over the box\n" << viewer.Output();
  // Activated, the object's link goes to the browser once, in the current
  // frame.
  viewer.Type("mousemove --window " + viewer.Window() + " " + std::to_string(onX) + " " + std::to_string(onY) +
              " key Return");
  bool linked = false;
  for (int i = 0; i < 50 && !linked; ++i) {
    viewer.MoveTo(onX + (i % 2), onY);
    std::this_thread::sleep_for(100ms);
    linked = viewer.Output().find("bridge link b.zwd _current") != std::string::npos;
  }
  EXPECT_TRUE(linked) << viewer.Output();
  std::this_thread::sleep_for(300ms);
  const std::string out = viewer.Output();
  EXPECT_EQ(out.find("bridge link"), out.rfind("bridge link")) << out;
  // Off the box the pane says "Ready" again.
  viewer.MoveTo(20, 20);
  viewer.MoveTo(21, 20);
  std::vector<std::uint32_t> after;
  for (int i = 0; i < 30 && after != ready; ++i) {
    std::this_thread::sleep_for(100ms);
    viewer.MoveTo(20 + (i % 2), 20);
    after = ScreenRow(statusRow, 0, 120);
  }
  EXPECT_EQ(after, ready);
}

// The viewer as installed, on its built-in world: the installation's own
// preferences and devices from the program folder, nothing of the test's.
class InstalledViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
    windows = folder / "win";
    std::filesystem::create_directories(windows);
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=0,0,640,480\n");
  }

  bool StartViewer(RunningViewer& viewer) {
    return viewer.Start("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                        "' exec '" ORVANE_PROGRAM_DIR "/orvane'");
  }

  testfiles::TempFolder folder;
  std::string windows;
};

// With the installation's devices the mouse steers: once the space key has
// turned steering on, the pointer held right of the view's centre turns the
// view, and the built-in world's box leaves the middle of the picture.
TEST_F(InstalledViewerTest, ThePointerSteersTheBuiltInWorldOnceSpaceTurnsSteeringOn) {
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer));
  int row = -1, before = -1;
  // Rows of the view only (it ends at 412): the movement bar below it is
  // drawn before the view's first frame, and would pass for the box.
  testwait::WaitUntil([&] {
    viewer.MoveTo(320, 240);
    for (row = 250; row < 410 && before < 0; row += 5) before = MiddleOfObject(ScreenRow(row, 0, 640));
    return before >= 0;
  });
  ASSERT_GT(before, 0) << "the box is in the picture\n" << viewer.Output();
  const int kRow = row - 5;
  before = viewer.SteadyMiddleOfObject(kRow);
  // Without steering the pointer moves nothing, however many frames it is
  // held right of the centre.
  for (int i = 0; i < 10; ++i) viewer.MoveTo(600 + (i % 2) * 3, 240);
  viewer.MoveTo(320, 240);
  EXPECT_NEAR(viewer.SteadyMiddleOfObject(kRow), before, 2) << viewer.Output();

  viewer.Type("key space");
  int after = before, moves = 0;
  // Turned as far as a few pixels, or out of the picture.
  testwait::WaitUntil([&] {
    viewer.MoveTo(600 + (++moves % 2) * 3, 240);
    after = MiddleOfObject(ScreenRow(kRow, 0, 640));
    return after < before - 5;
  });
  EXPECT_TRUE(after < before - 5) << "box at " << after << ", was at " << before << "\n" << viewer.Output();
  viewer.Type("key space");
}

// A library reads the viewer's variables through the client layer's typed
// access and writes one: what it read is what the viewer keeps, and the
// gauge on the variable it wrote shows the new value.
TEST_F(InputProgramTest, ALibraryReadsAndWritesTheViewersVariables) {
  WritePreferences({"TESTVAR.DLL"});
  RunningViewer viewer;
  ASSERT_TRUE(StartViewer(viewer)) << viewer.Output();
  ProbeLine seen;
  ASSERT_TRUE(viewer.WaitFor([](const ProbeLine&) { return true; }, &seen)) << viewer.Output();
  viewer.Wiggle(5);
  const std::string out = viewer.Output();
  const std::size_t at = out.rfind("variables ");
  ASSERT_NE(at, std::string::npos) << out;
  unsigned second = 0, palette = 0, clipboard = 0, zoom = 0;
  int watched = 0;
  char folder[256] = {};
  ASSERT_EQ(std::sscanf(out.c_str() + at, "variables second %u palette %u clipboard %u watched %d zoom %u folder %255s",
                        &second, &palette, &clipboard, &watched, &zoom, folder),
            6)
      << out;
  EXPECT_EQ(second, 100u);      // the second period's default
  EXPECT_EQ(palette, 0xFFFFu);  // the world's viewpoint chooses no palette
  EXPECT_EQ(clipboard, 0u);     // nothing was copied
  EXPECT_EQ(watched, 1000);
  EXPECT_NE(zoom, 0u);
  EXPECT_EQ(std::string(folder), program + "/");  // the program folder, ended as a folder
  // The bar gauge of watched variable 0 now stands at full scale: red where
  // it was white at half.
  std::vector<std::uint32_t> row;
  for (int i = 0; i < 50; ++i) {
    row = ScreenRow(25, 0, 140);
    if (row.size() == 140u && row[115] == 0xFF0000u) break;
    viewer.Wiggle(2);
  }
  ASSERT_EQ(row.size(), 140u);
  EXPECT_EQ(row[25], 0xFF0000u);
  EXPECT_EQ(row[115], 0xFF0000u);
}

}  // namespace
