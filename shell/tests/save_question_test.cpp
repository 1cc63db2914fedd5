// The viewer program with a world the user changes: the question whether to
// save the changes comes before the window closes, before another world is
// opened and before a new one is made, and each of its three answers does
// what it says; the exit command ends the program through its exit list.
//
// The world is changed as a user changes it: a key bound to the multi-user
// settings runs the system's dialogue "EDIT_NET", whose OK stores the
// settings in the world's configuration.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/config_records.h"
#include "include/little_endian.h"
#include "shell/tests/viewer_run.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/part_banks.h"
#include "world/tests/test_files.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testfiles::Bytes;

// Scan codes of the function keys the world binds.
constexpr int kF5 = 0x3F;
constexpr int kF6 = 0x40;
constexpr int kF7 = 0x41;
constexpr int kF8 = 0x42;
constexpr std::uint32_t kCommand = 0x46000000;

Bytes Copy(DefaultPart part) { return Bytes(part.bytes, part.bytes + part.size); }

// The default configuration with a key record: F5 the multi-user settings,
// F6 the exit, F7 open a world, F8 a new world.
Bytes Configuration() {
  Bytes part = Copy(DefaultConfigurationPart());
  Bytes keys(4 + 2 + 4 * 6, 0);
  WriteU16LE(keys.data(), 4);
  WriteU16LE(keys.data() + 2, static_cast<std::uint16_t>(keys.size()));
  WriteU16LE(keys.data() + 4, 4);
  const std::pair<int, std::uint32_t> bound[] = {
      {kF5, kCommand + 297}, {kF6, kCommand + 62}, {kF7, kCommand + 320}, {kF8, kCommand + 326}};
  for (int i = 0; i < 4; ++i) {
    WriteU16LE(keys.data() + 6 + 6 * i, static_cast<std::uint16_t>(bound[i].first));
    WriteU32LE(keys.data() + 6 + 6 * i + 2, bound[i].second);
  }
  part.insert(part.end() - 2, keys.begin(), keys.end());
  return part;
}

struct WorldBanks {
  Bytes configuration = Configuration();
  Bytes world = Copy(DefaultWorldPart());
  Bytes shapes = Copy(DefaultShapesPart());
  Bytes palette = Copy(DefaultPalettePart());
  WorldPartsForSaving parts{};
};
WorldBanks* g_banks = nullptr;
WorldPartsForSaving* Provide() { return &g_banks->parts; }

bool WriteWorld(const std::string& path) {
  WorldBanks banks;
  auto bank = [](Bytes& b) { return SavedPartBank{b.data(), static_cast<std::int32_t>(b.size())}; };
  banks.parts.configuration = bank(banks.configuration);
  banks.parts.world = bank(banks.world);
  banks.parts.shapes = bank(banks.shapes);
  banks.parts.palette = bank(banks.palette);
  g_banks = &banks;
  SetWorldPartsProvider(Provide);
  const std::int32_t written = SaveWorldParts(
      path.c_str(), PART_MASK_CONFIGURATION | PART_MASK_WORLD | PART_MASK_SHAPES | PART_MASK_PALETTE, 0);
  SetWorldPartsProvider(nullptr);
  g_banks = nullptr;
  return written > 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// One run of the viewer that the test drives step by step.
class Viewer {
 public:
  Viewer(const std::string& folder, const std::string& windows, const std::string& world)
      : output_(folder + "/viewer.out") {
    const std::string line = "cd '" + folder + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
                             "/orvane' " + world;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    std::string shell = "/bin/sh", dashC = "-c", command = line;
    char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};
    posix_spawn(&pid_, "/bin/sh", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
  }
  ~Viewer() {
    if (Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Running() {
    if (status_ != -1) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // The exit status once it ended within `limit`, else -1.
  int WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    return status_;
  }
  std::string Output() const {
    const Bytes bytes = testfiles::ReadBytes(output_);
    return std::string(bytes.begin(), bytes.end());
  }

  std::vector<std::string> Windows() {
    return Lines(viewer_run::ShellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null"));
  }
  // The main window, once it shows (waiting up to `limit`).
  std::string MainWindow(std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (main_.empty() && Running() && std::chrono::steady_clock::now() < end) {
      for (const std::string& id : Windows()) {
        const std::string name = viewer_run::ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
        if (name.find(viewer_run::MAIN_WINDOW_TITLE) != std::string::npos) main_ = id;
      }
      if (main_.empty()) std::this_thread::sleep_for(100ms);
    }
    return main_;
  }
  // A window other than the main one (an alert or the file selector), once
  // one shows within `limit`; empty otherwise.
  std::string OtherWindow(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      for (const std::string& id : Windows()) {
        if (id != main_) return id;
      }
      std::this_thread::sleep_for(100ms);
    } while (Running() && std::chrono::steady_clock::now() < end);
    return "";
  }
  std::string WindowText(const std::string& id) {
    return viewer_run::ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
  }
  void Keys(const std::string& id, const std::string& keys) {
    viewer_run::ShellOutput("xdotool windowfocus --sync " + id + " 2>/dev/null");
    std::this_thread::sleep_for(200ms);
    for (const std::string& key : Lines(keys + "\n")) {
      viewer_run::ShellOutput("xdotool key " + key + " 2>/dev/null");
      std::this_thread::sleep_for(250ms);
    }
  }
  void Type(const std::string& id, const std::string& text) {
    viewer_run::ShellOutput("xdotool windowfocus --sync " + id + " type --delay 40 '" + text + "' 2>/dev/null");
  }
  void Close() { viewer_run::SendDeleteWindow(std::stoul(main_)); }

 private:
  std::string output_;
  pid_t pid_ = 0;
  int status_ = -1;
  std::string main_;
};

class SaveQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = folder / "win";
    std::filesystem::create_directories(windows);
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=40,40,680,520\n");
    ASSERT_TRUE(WriteWorld(folder / "W.ZWD"));
    original = testfiles::ReadBytes(folder / "W.ZWD");
  }
  // Starts the viewer on W.ZWD and changes the world: F5, then OK in the
  // multi-user dialogue.
  void StartAndChange(Viewer& viewer) {
    ASSERT_FALSE(viewer.MainWindow().empty()) << viewer.Output();
    std::this_thread::sleep_for(1500ms);
    viewer.Keys(viewer.MainWindow(), "F5");
    std::this_thread::sleep_for(1000ms);
    viewer.Keys(viewer.MainWindow(), "Return");
    std::this_thread::sleep_for(800ms);
  }
  // The save question's window after a close or a command; its answer by
  // its access key (s Save, d Discard, c Cancel).
  void Answer(Viewer& viewer, const char* key) {
    const std::string question = viewer.OtherWindow(10000ms);
    ASSERT_FALSE(question.empty()) << "no save question\n" << viewer.Output();
    viewer.Keys(question, std::string("alt+") + key);
    std::this_thread::sleep_for(800ms);
  }

  testfiles::TempFolder folder;
  std::string windows;
  Bytes original;
  DisplayTestLock lock;
};

TEST_F(SaveQuestionTest, CancelKeepsTheViewerOpenAndDiscardClosesItWithoutSaving) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Viewer viewer(folder.path().string(), windows, "W.ZWD");
  StartAndChange(viewer);
  viewer.Close();
  Answer(viewer, "c");
  EXPECT_TRUE(viewer.Running()) << viewer.Output();
  EXPECT_TRUE(viewer.OtherWindow(1000ms).empty());
  // Asked again: the world is still changed.
  viewer.Close();
  Answer(viewer, "d");
  EXPECT_EQ(viewer.WaitExit(20000ms), 0) << viewer.Output();
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
  EXPECT_EQ(testfiles::FolderNames(folder.path()), (std::vector<std::string>{"W.ZWD", "viewer.out", "win"}));
}

TEST_F(SaveQuestionTest, SaveWritesTheWorldThatThenLoadsBackAsItWasSaved) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  {
    Viewer viewer(folder.path().string(), windows, "W.ZWD");
    StartAndChange(viewer);
    viewer.Close();
    Answer(viewer, "s");
    // The file selector offers the world's own name; another is typed.
    const std::string selector = viewer.OtherWindow(10000ms);
    ASSERT_FALSE(selector.empty()) << viewer.Output();
    viewer.Keys(selector, "ctrl+a");
    viewer.Type(selector, "SAVED.ZWD");
    viewer.Keys(selector, "Return");
    EXPECT_EQ(viewer.WaitExit(20000ms), 0) << viewer.Output();
  }
  ASSERT_TRUE(testfiles::Exists(folder / "SAVED.ZWD"));
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
  const Bytes saved = testfiles::ReadBytes(folder / "SAVED.ZWD");
  // The saved world loads; nothing is changed, so it closes without a
  // question and its file stays byte for byte what was saved.
  {
    Viewer viewer(folder.path().string(), windows, "SAVED.ZWD");
    ASSERT_FALSE(viewer.MainWindow().empty()) << viewer.Output();
    std::this_thread::sleep_for(1500ms);
    viewer.Close();
    EXPECT_EQ(viewer.WaitExit(20000ms), 0) << viewer.Output();
    EXPECT_EQ(Lines(viewer.Output()).back(), "Program terminated normally") << viewer.Output();
  }
  EXPECT_EQ(testfiles::ReadBytes(folder / "SAVED.ZWD"), saved);
}

TEST_F(SaveQuestionTest, NewAndOpenAskFirstAndCancelStopsThem) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Viewer viewer(folder.path().string(), windows, "W.ZWD");
  StartAndChange(viewer);
  // New: Cancel, and the world stays changed.
  viewer.Keys(viewer.MainWindow(), "F8");
  Answer(viewer, "c");
  // Open: Cancel, and no file selector follows.
  viewer.Keys(viewer.MainWindow(), "F7");
  Answer(viewer, "c");
  EXPECT_TRUE(viewer.OtherWindow(1500ms).empty()) << viewer.Output();
  // New: Discard makes the default world, which nothing has changed: the
  // exit command then ends the program without a question.
  viewer.Keys(viewer.MainWindow(), "F8");
  Answer(viewer, "d");
  viewer.Keys(viewer.MainWindow(), "F6");
  EXPECT_EQ(viewer.WaitExit(20000ms), 0) << viewer.Output();
  EXPECT_EQ(Lines(viewer.Output()).back(), "Program terminated normally") << viewer.Output();
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
}

TEST_F(SaveQuestionTest, TheExitCommandAsksAboutAChangedWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Viewer viewer(folder.path().string(), windows, "W.ZWD");
  StartAndChange(viewer);
  viewer.Keys(viewer.MainWindow(), "F6");
  Answer(viewer, "c");
  EXPECT_TRUE(viewer.Running());
  viewer.Keys(viewer.MainWindow(), "F6");
  Answer(viewer, "d");
  EXPECT_EQ(viewer.WaitExit(20000ms), 0) << viewer.Output();
  EXPECT_EQ(Lines(viewer.Output()).back(), "Program terminated normally") << viewer.Output();
}

}  // namespace
