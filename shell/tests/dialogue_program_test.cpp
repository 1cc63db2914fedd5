// The system's dialogues in the viewer program itself. A library loaded by the
// installation's preferences opens them as a world's library does: it posts
// the command event of a key (about, frame rates, steps) to the world, or it
// runs a dialogue by its name (service slot 60). The dialogue is drawn into
// the view's window over the world where its records place it, and its run
// waits for input without keeping the processor busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogue/dialogue_records.h"
#include "include/part_header.h"
#include "little_endian.h"
#include "shell/tests/dialogue_screen.h"
#include "shell/tests/viewer_run.h"
#include "world/default_parts.h"
#include "world/part_banks.h"
#include "world/tests/test_files.h"

// Last: Xlib's macros would otherwise reach the headers above.
#include <X11/Xutil.h>

namespace {

using namespace dialogue_screen;

using namespace std::chrono_literals;
using testfiles::Bytes;
namespace fs = std::filesystem;

class DialogueProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = folder / "prog";
    windows = folder / "win";
    fs::create_directories(program);
    fs::create_directories(windows);
    // The installed program folder, with preferences that also load the
    // test library from it (a library of the program folder is trusted).
    for (const fs::directory_entry& entry : fs::directory_iterator(ORVANE_PROGRAM_DIR)) {
      const std::string leaf = entry.path().filename().string();
      if (leaf != "YIS.CFG") fs::create_symlink(entry.path(), program + "/" + leaf);
    }
    fs::create_symlink(fs::path(ORVANE_TEST_LIBRARY_DIR) / "TESTDLG.DLL", program + "/TESTDLG.DLL");
    testfiles::WriteBytes(program + "/YIS.CFG",
                          PreferencesFor(testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.CFG"), program));
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\nposition=40,40,680,520\n");
    // The system's dialogues, to read where their records place things.
    const Bytes resources = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.RSC");
    ASSERT_TRUE(FillPartBank(SystemResourceBank, resources.data(), static_cast<std::uint32_t>(resources.size()), 0));
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    FreePartBank(SystemResourceBank);
  }

  // Starts the viewer on the default world; the library posts `event` or,
  // when there is none, runs `dialogue`.
  bool Start(const std::string& dialogue, const std::string& event) {
    output_ = folder / "out.txt";
    const std::string command = "cd '" + program + "' && ORVANE_WINDOWS_DIR='" + windows +
                                "' ORVANE_PROGRAM_FOLDER='" + program + "' ORVANE_TEST_DIALOGUE='" + dialogue +
                                "' ORVANE_TEST_EVENT='" + event + "' exec ./orvane";
    return viewer_run::StartShell(command, output_, &pid_);
  }

  std::string Output() const {
    std::ifstream in(output_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Waits until the output holds `text`; false when the viewer ended or the
  // time ran out first.
  bool WaitFor(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos) return true;
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = 0;
        return Output().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string MainWindow() const {
    const std::string found = viewer_run::ShellOutput("xdotool search --all --onlyvisible --pid " + std::to_string(pid_) +
                                                      " --name '" + viewer_run::MAIN_WINDOW_TITLE + "' 2>/dev/null");
    return found.substr(0, found.find('\n'));
  }

  // Processor time the viewer used, in seconds.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // After the name: state is field 3; user and system time are 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 14) user = std::stoull(field);
      if (n == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  testfiles::TempFolder folder;
  std::string program;
  std::string windows;
  std::string output_;
  pid_t pid_ = 0;
  int status_ = 0;
};

struct ShownDialogue {
  const char* test;
  const char* name;
  const char* event;                   // posted by the library; "" runs the dialogue by name
  std::vector<std::uint16_t> labels;   // items whose text shows
  std::vector<std::uint16_t> buttons;  // push buttons, outlined
};

class DialogueShownTest : public DialogueProgramTest, public ::testing::WithParamInterface<ShownDialogue> {};

TEST_P(DialogueShownTest, IsDrawnWhereItsRecordsSayAndWaitsWithoutSpinning) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const ShownDialogue& shown = GetParam();
  std::uint8_t* dialogue = FindDialogueInBank(&SystemResourceBank, shown.name);
  ASSERT_NE(dialogue, nullptr) << shown.name;
  DisplayTestLock lock;
  ASSERT_TRUE(Start(shown.name, shown.event));
  const std::string started = shown.event[0] != 0 ? "posting " : std::string("running ") + shown.name;
  ASSERT_TRUE(WaitFor(started, 90s)) << Output();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty()) << Output();

  // The dialogue shows once the frame that takes the library's event ends.
  const ItemBox box = BoxOf(dialogue);
  int left = 0, top = 0;
  bool shows = false;
  for (int i = 0; i < 100 && !shows; ++i) {
    std::this_thread::sleep_for(300ms);
    shows = FindPanel(Grab(window), box.width, box.height, &left, &top);
  }
  ASSERT_TRUE(shows) << shown.name << ": no panel of " << box.width << " x " << box.height << "\n" << Output();

  // The run waits for input: over two seconds the viewer uses the processor
  // for a small part of them (a run that polls without sleeping uses it all).
  std::this_thread::sleep_for(500ms);
  const double before = CpuSeconds();
  std::this_thread::sleep_for(2s);
  const double used = CpuSeconds() - before;
  EXPECT_GE(used, 0.0);
  EXPECT_LT(used, 0.6) << "the dialogue run keeps the processor busy";

  const ScreenPixels screen = Grab(window);
  ASSERT_TRUE(FindPanel(screen, box.width, box.height, &left, &top));
  if (box.x == -32768) {
    // Centred in the view.
    EXPECT_NEAR(left + box.width / 2, screen.width / 2, 8);
  } else {
    EXPECT_NEAR(left, box.x, 3);
    EXPECT_NEAR(top, box.y, 3);
  }

  const std::uint32_t text = PaletteColour(kTextIndex);
  const std::uint32_t light = PaletteColour(kLightIndex);
  for (std::uint16_t id : shown.labels) {
    const std::uint8_t* item = FindItemById(dialogue, id);
    ASSERT_NE(item, nullptr) << id;
    const ItemBox b = BoxOf(item);
    EXPECT_GE(screen.Count(left + b.x, top + b.y, left + b.x + b.width - 1, top + b.y + b.height - 1, text), 10)
        << shown.name << " item " << id << ": its text is not drawn";
  }
  for (std::uint16_t id : shown.buttons) {
    const std::uint8_t* item = FindItemById(dialogue, id);
    ASSERT_NE(item, nullptr) << id;
    const ItemBox b = BoxOf(item);
    // The edge: black round the default button, the light edge of a raised
    // bevel round the others; the most of either the button's top row holds,
    // a pixel either way.
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      const int y = top + b.y + dy;
      const int x0 = left + b.x + 2, x1 = left + b.x + b.width - 3;
      best = std::max(best, std::max(screen.Count(x0, y, x1, y, text), screen.Count(x0, y, x1, y, light)));
    }
    EXPECT_GE(best, (b.width - 4) * 3 / 4) << shown.name << " button " << id << ": no outline at its place";
    EXPECT_GE(screen.Count(left + b.x + 2, top + b.y + 2, left + b.x + b.width - 3, top + b.y + b.height - 3, text), 8)
        << shown.name << " button " << id << ": no label";
  }
}

// The about box with its version lines, the frame rates, and the steps that
// run with the world, each from its command; the about box also as a library
// runs it by name, without the lines the command fills in.
INSTANTIATE_TEST_SUITE_P(
    SystemDialogues, DialogueShownTest,
    ::testing::Values(ShownDialogue{"AboutCommand", "ALERT_ABOUT", "4D02002D", {1, 3, 4}, {2}},
                      ShownDialogue{"RatesCommand", "EDIT_RATES", "4600010E", {1, 2, 3, 4, 5, 6}, {7, 8}},
                      ShownDialogue{"StepsCommand", "EDIT_STEPS", "46000048", {1, 2, 3, 4}, {6, 7, 8}},
                      ShownDialogue{"AboutFromALibrary", "ALERT_ABOUT", "", {1}, {2}}),
    [](const ::testing::TestParamInfo<ShownDialogue>& info) { return std::string(info.param.test); });

}  // namespace
