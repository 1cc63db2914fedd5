// The viewer program with a world the user changes: the question whether to
// save the changes comes before the window closes, before another world is
// opened and before a new one is made, and each of its three answers does
// what it says; the exit command ends the program through its exit list.
//
// The world names a tool library in its configuration, as a world's own
// editor would: it changes one of the world's sounds through the sound
// service (which marks the world changed) and posts command events as a key
// binding would, at the frames the environment variable ORVANE_TEST_EDITS
// names.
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

constexpr char kEditLibrary[] = ORVANE_TEST_LIBRARY_DIR "/TESTEDIT.DLL";

Bytes Copy(DefaultPart part) { return Bytes(part.bytes, part.bytes + part.size); }

// The preferences part with an application library record naming the tool
// library appended to its records.
Bytes PreferencesWithToolLibrary(const Bytes& preferences) {
  const std::size_t nameSize = sizeof kEditLibrary;
  Bytes record(4 + nameSize, 0);
  WriteU16LE(record.data(), CONFIG_APPLICATION_LIBRARY);
  WriteU16LE(record.data() + 2, static_cast<std::uint16_t>(record.size()));
  std::memcpy(record.data() + 4, kEditLibrary, nameSize);
  Bytes part = preferences;
  part.insert(part.end() - 2, record.begin(), record.end());
  return part;
}

struct WorldBanks {
  Bytes configuration = Copy(DefaultConfigurationPart());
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
  const WorldPartsProvider previous = SetWorldPartsProvider(Provide);
  const std::int32_t written = SaveWorldParts(
      path.c_str(), PART_MASK_CONFIGURATION | PART_MASK_WORLD | PART_MASK_SHAPES | PART_MASK_PALETTE, 0);
  SetWorldPartsProvider(previous);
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
  Viewer(const std::string& folder, const std::string& windows, const std::string& world,
         const std::string& edits = "")
      : output_(folder + "/viewer.out") {
    // The system's parts in the test's folder "sys" are the viewer's.
    const std::string line = "cd '" + folder + "' && " + viewer_run::AsProgramFolder(folder + "/sys") +
                             "ORVANE_WINDOWS_DIR='" + windows + "' ORVANE_TEST_EDITS='" + edits + "' exec '" ORVANE_PROGRAM_DIR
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
  std::string MainWindow(std::chrono::milliseconds limit = 120000ms) {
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
  void Close() {
    if (!main_.empty()) viewer_run::SendDeleteWindow(std::stoul(main_));
  }

 private:
  std::string output_;
  pid_t pid_ = 0;
  int status_ = -1;
  std::string main_;
};

// An X server of the test's own: the viewer's windows and the questions
// they raise take the focus when they appear, which would steal key presses
// from the other tests on the shared display.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    const char* shared = std::getenv("DISPLAY");
    if (shared == nullptr) return;
    shared_ = shared;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, fds[1], 5);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "Xvfb", fd = "-displayfd", five = "5", screen = "-screen", zero = "0",
                size = "1024x768x24", listen = "-nolisten", tcp = "tcp", noreset = "-noreset";
    // No reset when the last client leaves: a viewer connecting just then is dropped.
    char* argv[] = {program.data(), fd.data(), five.data(), screen.data(), zero.data(),
                    size.data(), listen.data(), tcp.data(), noreset.data(), nullptr};
    const bool started = posix_spawnp(&pid_, "Xvfb", &files, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    close(fds[1]);
    char number[16] = {};
    std::size_t used = 0;
    while (started && used + 1 < sizeof number) {
      const ssize_t n = read(fds[0], number + used, 1);
      if (n <= 0 || number[used] == '\n') break;
      ++used;
    }
    close(fds[0]);
    number[used] = 0;
    if (used > 0) setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!shared_.empty()) setenv("DISPLAY", shared_.c_str(), 1);
  }

 private:
  pid_t pid_ = 0;
  std::string shared_;
};

class SaveQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = folder / "win";
    std::filesystem::create_directories(windows);
    // The system's own parts in a folder of the test's, the preferences
    // naming the tool library.
    const std::filesystem::path system = folder / "sys";
    std::filesystem::create_directories(system);
    for (const char* name : {"YIS.FNT", "YIS.MSG", "YIS.RSC", "YIS.SPR"}) {
      std::filesystem::copy_file(std::filesystem::path(ORVANE_PROGRAM_DIR) / name, system / name);
    }
    const Bytes preferences = testfiles::ReadBytes(std::filesystem::path(ORVANE_PROGRAM_DIR) / "YIS.CFG");
    ASSERT_GT(preferences.size(), 258u);
    ASSERT_EQ(ReadU16LE(preferences.data() + preferences.size() - 2), 0xFFFF);
    testfiles::WriteBytes(system / "YIS.CFG", PreferencesWithToolLibrary(preferences));
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + system.string() +
                                                      "\nposition=40,40,680,520\nlibraryfolders=" ORVANE_TEST_LIBRARY_DIR
                                                      "\n");
    ASSERT_TRUE(WriteWorld(folder / "W.ZWD"));
    original = testfiles::ReadBytes(folder / "W.ZWD");
  }
  // Waits for the viewer's window and for the tool library's change.
  void StartAndChange(Viewer& viewer) {
    ASSERT_FALSE(viewer.MainWindow().empty()) << viewer.Output();
    std::this_thread::sleep_for(2000ms);
  }
  // The save question's window after a close or a command; its answer by
  // its access key (s Save, d Discard, c Cancel).
  void Answer(Viewer& viewer, const char* key) {
    const std::string question = viewer.OtherWindow(30000ms);
    ASSERT_FALSE(question.empty()) << "no save question\n" << viewer.Output();
    viewer.Keys(question, std::string("alt+") + key);
    std::this_thread::sleep_for(800ms);
  }

  PrivateDisplay display;
  testfiles::TempFolder folder;
  std::string windows;
  Bytes original;
};

// The sound changes at frame 5; the commands follow it at later frames and
// run one after another, each waiting for its question's answer.
constexpr char kChange[] = "5:sound";

TEST_F(SaveQuestionTest, CancelKeepsTheViewerOpenAndDiscardClosesItWithoutSaving) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Viewer viewer(folder.path().string(), windows, "W.ZWD", kChange);
  StartAndChange(viewer);
  viewer.Close();
  Answer(viewer, "c");
  EXPECT_TRUE(viewer.Running()) << viewer.Output();
  EXPECT_TRUE(viewer.OtherWindow(1000ms).empty());
  // Asked again: the world is still changed.
  viewer.Close();
  Answer(viewer, "d");
  EXPECT_EQ(viewer.WaitExit(60000ms), 0) << viewer.Output();
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
  EXPECT_EQ(testfiles::FolderNames(folder.path()), (std::vector<std::string>{"W.ZWD", "sys", "viewer.out", "win"}));
}

TEST_F(SaveQuestionTest, SaveWritesTheWorldThatThenLoadsBackAsItWasSaved) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  {
    Viewer viewer(folder.path().string(), windows, "W.ZWD", kChange);
    StartAndChange(viewer);
    viewer.Close();
    Answer(viewer, "s");
    // The file selector offers the world's own name; another is typed.
    const std::string selector = viewer.OtherWindow(30000ms);
    ASSERT_FALSE(selector.empty()) << viewer.Output();
    viewer.Keys(selector, "ctrl+a");
    viewer.Type(selector, "SAVED.ZWD");
    viewer.Keys(selector, "Return");
    EXPECT_EQ(viewer.WaitExit(60000ms), 0) << viewer.Output();
  }
  ASSERT_TRUE(testfiles::Exists(folder / "SAVED.ZWD"));
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
  const Bytes saved = testfiles::ReadBytes(folder / "SAVED.ZWD");
  EXPECT_NE(saved, original);
  // The saved world loads; nothing is changed, so it closes without a
  // question and its file stays byte for byte what was saved.
  {
    Viewer viewer(folder.path().string(), windows, "SAVED.ZWD");
    ASSERT_FALSE(viewer.MainWindow().empty()) << viewer.Output();
    std::this_thread::sleep_for(1500ms);
    viewer.Close();
    EXPECT_EQ(viewer.WaitExit(60000ms), 0) << viewer.Output();
    EXPECT_EQ(Lines(viewer.Output()).back(), "Program terminated normally") << viewer.Output();
  }
  EXPECT_EQ(testfiles::ReadBytes(folder / "SAVED.ZWD"), saved);
}

// Save chosen, and the file selector cancelled: the changes are not saved,
// so the close asks (in the view, with the system's "ALERT_SURE") whether
// to leave without them. Its other answer asks the save question again.
TEST_F(SaveQuestionTest, WhenTheChangesCannotBeSavedTheCloseAsksWhetherToLeaveWithoutThem) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Viewer viewer(folder.path().string(), windows, "W.ZWD", kChange);
  StartAndChange(viewer);
  viewer.Close();
  Answer(viewer, "s");
  std::string selector = viewer.OtherWindow(30000ms);
  ASSERT_FALSE(selector.empty()) << viewer.Output();
  viewer.Keys(selector, "Escape");
  std::this_thread::sleep_for(1500ms);
  // "ALERT_SURE" runs in the view: Escape is its Cancel, which asks again.
  ASSERT_TRUE(viewer.Running()) << viewer.Output();
  viewer.Keys(viewer.MainWindow(), "Escape");
  Answer(viewer, "s");
  selector = viewer.OtherWindow(30000ms);
  ASSERT_FALSE(selector.empty()) << "the save question was not asked again\n" << viewer.Output();
  viewer.Keys(selector, "Escape");
  std::this_thread::sleep_for(1500ms);
  // Enter takes its first button: leave without saving.
  viewer.Keys(viewer.MainWindow(), "Return");
  EXPECT_EQ(viewer.WaitExit(60000ms), 0) << viewer.Output();
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
}

TEST_F(SaveQuestionTest, NewAndOpenAskFirstAndCancelStopsThem) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  // New, Open, New. Had a Cancel not stopped Open, its file selector would
  // take the next answer and the last New would never ask.
  Viewer viewer(folder.path().string(), windows, "W.ZWD", "5:sound 10:326 11:320 12:326");
  ASSERT_FALSE(viewer.MainWindow().empty()) << viewer.Output();
  Answer(viewer, "c");
  Answer(viewer, "c");
  // Discard makes the default world, which nothing has changed: closing
  // then ends the program without a question.
  Answer(viewer, "d");
  EXPECT_TRUE(viewer.Running()) << viewer.Output();
  viewer.Close();
  EXPECT_EQ(viewer.WaitExit(60000ms), 0) << viewer.Output();
  EXPECT_EQ(Lines(viewer.Output()).back(), "Program terminated normally") << viewer.Output();
  EXPECT_EQ(testfiles::ReadBytes(folder / "W.ZWD"), original);
}

TEST_F(SaveQuestionTest, TheExitCommandAsksAboutAChangedWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Viewer viewer(folder.path().string(), windows, "W.ZWD", "5:sound 10:62 11:62");
  ASSERT_FALSE(viewer.MainWindow().empty()) << viewer.Output();
  Answer(viewer, "c");
  EXPECT_TRUE(viewer.Running());
  Answer(viewer, "d");
  EXPECT_EQ(viewer.WaitExit(60000ms), 0) << viewer.Output();
  EXPECT_EQ(Lines(viewer.Output()).back(), "Program terminated normally") << viewer.Output();
}

}  // namespace
