// Three viewer programs on this machine share one world over the station
// link, as three users would: each runs the same world with its own station
// number. A key pressed at one station turns that station's own box at all
// three; a user command at another sets a script counter that every station's
// script then shows; a station that is killed is dropped by the others, which
// keep running and keep showing the same world.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/object_geometry.h"
#include "platform/testing/link_port.h"
#include "platform/testing/x_keys.h"
#include "script/compiler.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStations = 3;
constexpr std::uint16_t kFirstAvatar = 2;
constexpr std::uint16_t kSignal = 5;
constexpr std::uint32_t kTurnCommand = 0x46000001;         // turn the station's own object
constexpr std::uint32_t kRaiseCommand = 0x46008001;        // the world's user command 1
constexpr std::uint16_t kTurnKey = 0x14;                   // T
constexpr std::uint16_t kRaiseKey = 0x16;                  // U

Bytes Compiled(const char* text) {
  Bytes code(4096);
  const std::int16_t length = CompileScriptInto(text, {code.data(), code.size(), nullptr, 0, nullptr, 0});
  EXPECT_GT(length, 0) << text << ": " << CompileStatusText(length);
  code.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return code;
}

// The world viewpoints: station s rides the root as the built-in world does
// and steers avatar s.
Bytes ViewpointList() {
  constexpr std::uint16_t kEntry = 26 + 16 + 12;
  Bytes body(2 + kStations * kEntry, 0);
  WriteU16LE(&body[0], kStations);
  for (int s = 0; s < kStations; ++s) {
    std::uint8_t* e = &body[2 + s * kEntry];
    WriteU16LE(e + 0, kEntry);
    WriteU16LE(e + 2, 0);
    WriteU16LE(e + 4, static_cast<std::uint16_t>(kFirstAvatar + s));
    WriteU16LE(e + 6, 0xFFFF);
    WriteU16LE(e + 8, 0xFFFF);
    WriteU16LE(e + 16, 1);
    WriteU16LE(e + 18, 1);
    WriteU16LE(e + 20, 1);
    WriteU16LE(e + 22, 16384);
    e[25] = 35;
    e[29] = 1;
    WriteU32LE(e + 30, 2010000);
    WriteU32LE(e + 34, 10000);
    WriteU32LE(e + 38, 1978000);
    WriteU16LE(e + 44, 0x8000);
    WriteU16LE(e + 52, 8192);
  }
  return Record(SLOT_VIEWPOINTS, body);
}

Bytes WorldPart() {
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  for (const Bytes& r : DefaultRootRecords()) root.records.push_back(ReadU16LE(r.data()) == SLOT_VIEWPOINTS ? ViewpointList() : r);
  TestObject floor = Cube(1, 20000, 2000000, 0, 2000000);
  floor.size[1] = 300;
  root.children = {floor};
  for (int s = 0; s < kStations; ++s) {
    TestObject avatar = Cube(static_cast<std::uint16_t>(kFirstAvatar + s), 5000, 2001000 + 9000 * s, 2500, 1995000);
    avatar.size[2] = 1000;
    avatar.records = {BlankRecord(SLOT_ROTATION, ROTATION_RECORD_SIZE)};
    root.children.push_back(avatar);
  }
  // The signal stands as high as script counter 3 says.
  TestObject signal = Cube(kSignal, 3000, 2010000, 0, 2003000);
  signal.records = {ScriptRecord(SLOT_SCRIPT, Compiled("movable (#5, 1); ypos (#5) = 1500 + counter (3);"))};
  root.children.push_back(signal);
  return WorldPartImage({root});
}

Bytes Configuration(int station, std::uint32_t timeOut) {
  Bytes config = CopyPart(DefaultConfigurationPart());
  Bytes records;
  auto add = [&records](std::uint16_t kind, const Bytes& body) {
    const Bytes r = Record(kind, body);
    records.insert(records.end(), r.begin(), r.end());
  };
  Bytes users(16, 0);
  WriteU16LE(&users[0], kStations);
  WriteU16LE(&users[2], static_cast<std::uint16_t>(station));
  WriteU32LE(&users[4], 60000);
  WriteU32LE(&users[8], timeOut);
  add(26, users);
  Bytes devices;
  auto group = [&devices](std::uint16_t driverClass, std::uint16_t type) {
    for (std::uint16_t w : {driverClass, std::uint16_t{11}, std::uint16_t{1}, type}) {
      devices.push_back(static_cast<std::uint8_t>(w));
      devices.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    devices.insert(devices.end(), {0x01, 0, 0});
  };
  group(0, 1);
  group(1, 1);
  group(3, 2);
  group(4, 1);
  group(8, 1);
  devices.insert(devices.end(), {0xFF, 0xFF});
  add(33, devices);
  Bytes keys(2 + 2 * 6, 0);
  WriteU16LE(&keys[0], 2);
  WriteU16LE(&keys[2], kTurnKey);
  WriteU32LE(&keys[4], kTurnCommand);
  WriteU16LE(&keys[8], kRaiseKey);
  WriteU32LE(&keys[10], kRaiseCommand);
  add(4, keys);
  Bytes command{1};
  const Bytes code = Compiled("counter (3) = 3000 * cuser;");
  command.insert(command.end(), code.begin(), code.end());
  add(9, command);
  // Before the configuration's end record.
  config.insert(config.end() - 2, records.begin(), records.end());
  return config;
}

}  // namespace

// The worlds, written where ORVANE_KEEP_TEST_WORLDS says, for a person to run
// three stations by hand.
TEST(SharedWorld, WorldsForThreeStations) {
  const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS");
  if (keep == nullptr) GTEST_SKIP() << "writes the worlds only when asked to keep them";
  for (int s = 0; s < kStations; ++s) {
    WorldFileParts parts;
    parts.world = WorldPart();
    parts.configuration = Configuration(s, 10000);
    ASSERT_TRUE(WriteWorldContainer(std::string(keep) + "/STATION" + std::to_string(s) + ".ZWD", parts));
  }
}

namespace {

// One viewer program run as one station, with a windows folder of its own.
struct Station {
  pid_t pid = -1;
  unsigned long window = 0;
  std::string output;
  bool running() const {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
  }
};

class SharedWorldTest : public ::testing::Test {
 protected:
  // The viewer keeps a world's path within the classic path length, so the
  // stations live in a short folder of their own rather than under the
  // build's test folder.
  void SetUp() override {
    folder_ = "/tmp/orvane-shared-" + std::to_string(getpid());
    std::filesystem::remove_all(folder_);
  }

  void TearDown() override {
    for (Station& s : stations_) {
      if (s.pid > 0) {
        kill(s.pid, SIGKILL);
        waitpid(s.pid, nullptr, 0);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Writes the world of every station and starts its viewer, each window in
  // its own place on the screen.
  void StartStations(std::uint32_t timeOut) {
    const int port = PrivateLinkPort();
    for (int s = 0; s < kStations; ++s) {
      const std::string dir = folder_ + "/station" + std::to_string(s);
      std::filesystem::create_directories(dir + "/win");
      const int left = 10 + 420 * s;
      testfiles::WriteText(dir + "/win/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=" +
                                                        std::to_string(left) + ",10," + std::to_string(left + 400) +
                                                        ",330\n" + LinkSettings(port));
      WorldFileParts parts;
      parts.world = WorldPart();
      parts.configuration = Configuration(s, timeOut);
      ASSERT_TRUE(WriteWorldContainer(dir + "/SHARED.ZWD", parts));
      Station& station = stations_[s];
      station.output = dir + "/out.txt";
      posix_spawn_file_actions_t files;
      posix_spawn_file_actions_init(&files);
      posix_spawn_file_actions_addopen(&files, 1, station.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&files, 1, 2);
      std::string shell = "/bin/sh", dashC = "-c";
      std::string line = "cd '" + dir + "' && ORVANE_WINDOWS_DIR='" + dir + "/win' exec '" ORVANE_PROGRAM_DIR
                         "/orvane' SHARED.ZWD";
      char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
      ASSERT_EQ(posix_spawn(&station.pid, "/bin/sh", &files, nullptr, argv, environ), 0);
      posix_spawn_file_actions_destroy(&files);
    }
  }

  // Waits until every running station shows its main window.
  bool AwaitMainWindows(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      bool all = true;
      for (Station& s : stations_) {
        if (s.window != 0) continue;
        if (!s.running()) return false;
        s.window = viewer_run::VisibleWindowNamed(s.pid, viewer_run::MAIN_WINDOW_TITLE);
        all = all && s.window != 0;
      }
      if (all) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // The view of station s: the main window's picture above its status bar.
  viewer_run::WindowPicture View(int s) {
    viewer_run::WindowPicture p = viewer_run::ReadWindowPicture(stations_[s].window);
    p.height = p.height * 7 / 10;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    return p;
  }

  void PressKey(int s, const char* key) {
    viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
                            std::to_string(stations_[s].window) + " key " + key + " 2>/dev/null");
  }

  // The views of the running stations once they agree (and, given
  // `previous`, show something else than it), or after `limit`.
  std::vector<viewer_run::WindowPicture> AgreedViews(const std::vector<int>& which, std::chrono::seconds limit,
                                                     const viewer_run::WindowPicture* previous = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<viewer_run::WindowPicture> views;
    do {
      std::this_thread::sleep_for(500ms);
      views.clear();
      for (int s : which) views.push_back(View(s));
      bool same = true;
      for (const auto& v : views) same = same && v.pixels == views[0].pixels;
      if (same && (previous == nullptr || views[0].pixels != previous->pixels)) break;
    } while (std::chrono::steady_clock::now() < end);
    return views;
  }

  std::string Output(int s) {
    std::ifstream in(stations_[s].output);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string folder_;
  Station stations_[kStations];
};

// The columns in which two pictures differ: first and last, or {-1, -1}.
std::pair<int, int> ChangedColumns(const viewer_run::WindowPicture& a, const viewer_run::WindowPicture& b) {
  int first = -1, last = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      if (first < 0 || x < first) first = x;
      last = std::max(last, x);
    }
  }
  return {first, last};
}

TEST_F(SharedWorldTest, ThreeStationsShareOneWorld) {
  if (!TestDisplayAvailable() || !viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  StartStations(10000);
  ASSERT_TRUE(AwaitMainWindows(180s)) << Output(0) << Output(1) << Output(2);
  const std::vector<int> all{0, 1, 2};

  // Every station shows the same world from the same place.
  const auto before = AgreedViews(all, 60s);
  std::string why;
  ASSERT_TRUE(viewer_run::PictureShowsAWorld(before[0], &why)) << why;
  for (int s = 1; s < kStations; ++s) EXPECT_EQ(before[s].pixels, before[0].pixels) << "station " << s;

  // Station 1 turns its own box: the middle one, at every station.
  PressKey(1, "t");
  const auto turned = AgreedViews(all, 60s, &before[0]);
  for (int s = 1; s < kStations; ++s) EXPECT_EQ(turned[s].pixels, turned[0].pixels) << "station " << s;
  const auto [from, to] = ChangedColumns(before[0], turned[0]);
  ASSERT_GE(from, 0) << "the box did not turn";
  EXPECT_GT(from, before[0].width / 4);
  EXPECT_LT(to, before[0].width * 3 / 4);

  // Station 2's user command sets the script's counter; every station's
  // script raises the signal by it.
  PressKey(2, "u");
  const auto raised = AgreedViews(all, 60s, &turned[0]);
  for (int s = 1; s < kStations; ++s) EXPECT_EQ(raised[s].pixels, raised[0].pixels) << "station " << s;
  EXPECT_NE(raised[0].pixels, turned[0].pixels) << "the signal did not rise";

  // Station 2 goes away without a word; the others drop it and go on
  // together: station 0 turns its own box, the left one, at both.
  kill(stations_[2].pid, SIGKILL);
  waitpid(stations_[2].pid, nullptr, 0);
  stations_[2].pid = -1;
  const auto left = AgreedViews({0, 1}, 60s);
  PressKey(0, "t");
  const auto afterLeave = AgreedViews({0, 1}, 90s, &left[0]);
  EXPECT_EQ(afterLeave[1].pixels, afterLeave[0].pixels);
  const auto [leftFrom, leftTo] = ChangedColumns(left[0], afterLeave[0]);
  ASSERT_GE(leftFrom, 0) << "station 0's box did not turn";
  EXPECT_LT(leftTo, left[0].width / 2);
  EXPECT_TRUE(stations_[0].running());
  EXPECT_TRUE(stations_[1].running());
}

}  // namespace
