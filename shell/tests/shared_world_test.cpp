// Three viewer programs on this machine share one world over the station
// link, as three users would: each runs the same world with its own station
// number. A key pressed at one station turns that station's own box at all
// three; a user command at another sets a script counter that every station's
// script then shows; a station that is killed is dropped by the others, which
// keep running and keep showing the same world; one station's stop of an
// object whose script fails stops it at all three.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <cstring>
#include <vector>

#include "engine/object_geometry.h"
#include "platform/station_link.h"
#include "platform/tick.h"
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
constexpr std::uint16_t kFailing = 6;
constexpr std::uint32_t kTurnCommand = 0x46000001;         // turn the station's own object
constexpr std::uint32_t kRaiseCommand = 0x46008001;        // the world's user command 1
constexpr std::uint16_t kTurnKey = 0x14;                   // T
constexpr std::uint16_t kRaiseKey = 0x16;                  // U
constexpr std::uint32_t kStopCommand = 0x4600015A;         // stop the failed object
constexpr std::uint16_t kStopKey = 0x1F;                   // S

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

// The world; with `failing`, an object that climbs a step each frame and
// then fails at every station.
Bytes WorldPart(bool failing = false) {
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
  if (failing) {
    TestObject climber = Cube(kFailing, 3000, 2004000, 0, 2003000);
    climber.records = {ScriptRecord(SLOT_SCRIPT, Compiled("long n; movable (#6, 1);"
                                                          "if (counter (7) >= 12) counter (7) = 0;"
                                                          "else counter (7) = counter (7) + 1;"
                                                          "ypos (#6) = 1500 + 400 * counter (7); n = 1 / n;"))};
    root.children.push_back(climber);
  }
  return WorldPartImage({root});
}

Bytes Configuration(int station, std::uint32_t timeOut, int users = kStations) {
  Bytes config = CopyPart(DefaultConfigurationPart());
  Bytes records;
  auto add = [&records](std::uint16_t kind, const Bytes& body) {
    const Bytes r = Record(kind, body);
    records.insert(records.end(), r.begin(), r.end());
  };
  Bytes link(16, 0);
  WriteU16LE(&link[0], static_cast<std::uint16_t>(users));
  WriteU16LE(&link[2], static_cast<std::uint16_t>(station));
  WriteU32LE(&link[4], 60000);
  WriteU32LE(&link[8], timeOut);
  add(26, link);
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
  Bytes keys(2 + 3 * 6, 0);
  WriteU16LE(&keys[0], 3);
  WriteU16LE(&keys[2], kTurnKey);
  WriteU32LE(&keys[4], kTurnCommand);
  WriteU16LE(&keys[8], kRaiseKey);
  WriteU32LE(&keys[10], kRaiseCommand);
  WriteU16LE(&keys[14], kStopKey);
  WriteU32LE(&keys[16], kStopCommand);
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
// three stations by hand: STATIONn.ZWD, and FAILINGn.ZWD with the object
// whose script fails.
TEST(SharedWorld, WorldsForThreeStations) {
  const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS");
  if (keep == nullptr) GTEST_SKIP() << "writes the worlds only when asked to keep them";
  for (int s = 0; s < kStations; ++s) {
    for (const bool failing : {false, true}) {
      WorldFileParts parts;
      parts.world = WorldPart(failing);
      parts.configuration = Configuration(s, 10000);
      const std::string name = std::string(failing ? "/FAILING" : "/STATION") + std::to_string(s) + ".ZWD";
      ASSERT_TRUE(WriteWorldContainer(keep + name, parts));
    }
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
    for (int s = 0; s < kStations; ++s) StartStation(s, kStations, timeOut, LinkSettings(port));
  }

  // The folder of station s.
  std::string StationFolder(int s) const { return folder_ + "/station" + std::to_string(s); }

  // Writes the world of station s of `users` and starts its viewer with the
  // link settings `link`.
  void StartStation(int s, int users, std::uint32_t timeOut, const std::string& link) {
    const std::string dir = StationFolder(s);
    std::filesystem::create_directories(dir + "/win");
    const int left = 10 + 420 * s;
    testfiles::WriteText(dir + "/win/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=" +
                                                      std::to_string(left) + ",10," + std::to_string(left + 400) +
                                                      ",330\n" + link);
    WorldFileParts parts;
    parts.world = WorldPart(failingObject_);
    parts.configuration = Configuration(s, timeOut, users);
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
  bool failingObject_ = false;  // the stations' world has the failing object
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

// An object's script fails in every frame, so every station shows the error
// window. Station 1's user stops the failed object: it stops at all three
// stations, at the same place, and none of them shows the error again.
TEST_F(SharedWorldTest, OneStationsStopOfAFailingObjectStopsItAtEveryStation) {
  if (!TestDisplayAvailable() || !viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  failingObject_ = true;
  StartStations(10000);
  ASSERT_TRUE(AwaitMainWindows(180s)) << Output(0) << Output(1) << Output(2);
  const std::vector<int> all{0, 1, 2};
  // The stations that show the error window, once that is `expected` of
  // every station or after `limit`.
  auto errorWindows = [this](bool expected, std::chrono::seconds limit) {
    std::vector<int> showing;
    for (auto end = std::chrono::steady_clock::now() + limit;;) {
      showing.clear();
      for (int s = 0; s < kStations; ++s) {
        if (viewer_run::VisibleWindowNamed(stations_[s].pid, "QTX Errors") != 0) showing.push_back(s);
      }
      if (showing.size() == (expected ? kStations : 0u) || std::chrono::steady_clock::now() >= end) return showing;
      std::this_thread::sleep_for(300ms);
    }
  };
  ASSERT_EQ(errorWindows(true, 60s), all) << Output(0) << Output(1) << Output(2);
  // The object climbs, frame by frame.
  const viewer_run::WindowPicture climbing = View(0);
  bool moved = false;
  for (int i = 0; i < 40 && !moved; ++i) {
    std::this_thread::sleep_for(250ms);
    moved = View(0).pixels != climbing.pixels;
  }
  ASSERT_TRUE(moved) << "the failing object does not climb";

  PressKey(1, "s");
  EXPECT_EQ(errorWindows(false, 60s), std::vector<int>{}) << "still showing the error";
  const auto stopped = AgreedViews(all, 60s);
  for (int s = 1; s < kStations; ++s) EXPECT_EQ(stopped[s].pixels, stopped[0].pixels) << "station " << s;
  // It stays where it stopped, and fails no more.
  std::this_thread::sleep_for(3s);
  const auto later = AgreedViews(all, 10s);
  for (int s = 0; s < kStations; ++s) EXPECT_EQ(later[s].pixels, stopped[0].pixels) << "station " << s;
  EXPECT_EQ(errorWindows(false, 0s), std::vector<int>{});
  for (const Station& station : stations_) EXPECT_TRUE(station.running());
}

// Names this test's own process as the station `name`, with the link
// settings `settings` (kept in `folder`).
bool NameThisProcess(const std::string& folder, const std::string& settings, const char* name) {
  std::filesystem::create_directories(folder);
  testfiles::WriteText(folder + "/Orvane.INI", settings);
  setenv("ORVANE_WINDOWS_DIR", folder.c_str(), 1);
  char own[STATION_NAME_SIZE] = {};
  std::strncpy(own, name, STATION_NAME_SIZE - 1);
  const bool named = AddStationName(own) == LINK_OK;
  unsetenv("ORVANE_WINDOWS_DIR");
  return named;
}

// Another program on the loopback network that plays station 1 of a two-user
// session with the link settings it is given: it answers the master's
// handshake as a slave does, takes the master's call, and serves the frames;
// once told to, it sends a user command, the statistics command and the exit
// in its frames.
class RoguePeer {
 public:
  RoguePeer(const std::string& folder, const std::string& settings) {
    named_ = NameThisProcess(folder, settings, "_SLAVE_WORLD_1_");
    if (named_) thread_ = std::thread([this] { Run(); });
  }
  ~RoguePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    DeleteStationName();
  }
  bool named() const { return named_; }

  std::atomic<bool> send{false};
  std::atomic<bool> inSession{false};
  std::atomic<int> framesServed{0};

 private:
  void Run() {
    char master[STATION_NAME_SIZE] = "__MASTER_WORLD_";
    bool started = false;
    while (!stop_ && !started) {
      char message[64] = {};
      int length = 0;
      char from[STATION_NAME_SIZE];
      const std::uint8_t code = ReceiveStationDatagram(message, sizeof message - 1, &length, from);
      if (code != LINK_OK) {
        SleepMilliseconds(10);
        continue;
      }
      if (std::memcmp(from, master, STATION_NAME_SIZE) != 0) continue;
      const std::string text(message);
      std::string reply = "sw1";
      if (text == "mi") reply = "sh1:0";
      if (text == "mb") reply = "ss1";
      if (text == "ms") {
        reply = "sa1";
        started = true;
      }
      SendStationDatagram(master, reply.c_str(), static_cast<int>(reply.size()) + 1);
    }
    LinkSession session = 0;
    if (!stop_ && ListenForStation(master) == LINK_OK) {
      while (!stop_ && PollListen(&session) == LINK_PENDING) SleepMilliseconds(5);
    }
    if (session == 0) return;
    inSession = true;
    while (!stop_) {
      std::uint8_t in[1024];
      int length = 0;
      const std::uint8_t code = ReceiveOnSession(session, in, sizeof in, &length, 200);
      if (code == LINK_TIMED_OUT || code == LINK_PENDING) continue;
      if (code != LINK_OK && code != LINK_INCOMPLETE) break;
      if (length < 2 || in[0] != 'm' || in[1] != 'f') continue;
      // Its events: the world's user command 1, the statistics command and
      // the exit, then the end of the batch.
      static constexpr std::uint32_t kCodes[] = {kRaiseCommand, 0x4600003B, 0x4600003E, 0};
      std::uint8_t out[8 + 6 * 4] = {'s', 'f', '1', 0};
      const int count = send ? 4 : 0;
      WriteU16LE(out + 4, static_cast<std::uint16_t>(count));
      for (int n = 0; n < count; ++n) {
        WriteU32LE(out + 8 + 6 * n, kCodes[n]);
        WriteU16LE(out + 12 + 6 * n, 0);
      }
      if (SendOnSession(session, out, 8 + 6 * count, 3000) != LINK_OK) break;
      if (ReceiveOnSession(session, in, sizeof in, &length, 3000) != LINK_OK) break;
      static constexpr char kAcknowledge[3] = {'s', 'a', 0};
      SendOnSession(session, kAcknowledge, sizeof kAcknowledge, 3000);
      ++framesServed;
    }
    HangUpSession(session);
  }

  bool named_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A peer without the session's key gets nowhere: the viewer's handshake
// never hears it, the user gives up waiting, and the world runs alone with
// nothing of the stranger's. A peer with the key is a station like any
// other: its user command changes the world at the viewer as before, while
// its exit and its statistics command stay its own: the viewer runs on and
// writes no file.
TEST_F(SharedWorldTest, APeerWithoutTheKeyNeverJoinsAndOneWithItSharesOnlyTheWorld) {
  if (!TestDisplayAvailable() || !viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const int port = PrivateLinkPort();
  auto windowOf = [this](const std::string& title, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (!stations_[0].running()) return 0ul;
      const unsigned long window = viewer_run::VisibleWindowNamed(stations_[0].pid, title);
      if (window != 0) return window;
      std::this_thread::sleep_for(200ms);
    }
    return 0ul;
  };
  {
    RoguePeer rogue(folder_ + "/rogue", LinkSettings(port, "not the session's key"));
    ASSERT_TRUE(rogue.named());
    StartStation(0, 2, 3000, LinkSettings(port));
    const unsigned long handshake = windowOf("Network Master Initialisation", 180s);
    ASSERT_NE(handshake, 0u) << Output(0);
    std::this_thread::sleep_for(5s);
    EXPECT_FALSE(rogue.inSession);
    PressKey(0, "alt+g");
    stations_[0].window = windowOf(viewer_run::MAIN_WINDOW_TITLE, 120s);
    ASSERT_NE(stations_[0].window, 0u) << Output(0);
    rogue.send = true;
    const auto alone = AgreedViews({0}, 10s);
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(View(0).pixels, alone[0].pixels) << "the stranger's command reached the world";
    EXPECT_FALSE(rogue.inSession);
    EXPECT_TRUE(stations_[0].running());
    viewer_run::SendDeleteWindow(stations_[0].window);
    for (int i = 0; i < 300 && stations_[0].running(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(stations_[0].running()) << Output(0);
    waitpid(stations_[0].pid, nullptr, 0);
    stations_[0] = Station{};
  }
  {
    RoguePeer rogue(folder_ + "/rogue", LinkSettings(port));
    ASSERT_TRUE(rogue.named());
    StartStation(0, 2, 3000, LinkSettings(port));
    stations_[0].window = windowOf(viewer_run::MAIN_WINDOW_TITLE, 180s);
    ASSERT_NE(stations_[0].window, 0u) << Output(0);
    for (int i = 0; i < 600 && rogue.framesServed < 5; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_GE(rogue.framesServed, 5) << Output(0);
    const auto before = AgreedViews({0}, 10s);
    rogue.send = true;
    const auto raised = AgreedViews({0}, 60s, &before[0]);
    EXPECT_NE(raised[0].pixels, before[0].pixels) << "the peer's user command did not reach the world";
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(stations_[0].running()) << Output(0);
    EXPECT_FALSE(std::filesystem::exists(StationFolder(0) + "/COMMANDS.TXT"));
    EXPECT_TRUE(rogue.inSession);
  }
}

// A shared world whose user has set no key: the link does not open, the
// viewer says so, and the world runs alone at once, without waiting for
// anyone.
TEST_F(SharedWorldTest, WithoutAKeyTheLinkStaysClosedAndSaysSo) {
  if (!TestDisplayAvailable() || !viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  StartStation(0, 2, 3000, LinkSettings(PrivateLinkPort(), ""));
  for (int i = 0; i < 900 && stations_[0].window == 0 && stations_[0].running(); ++i) {
    EXPECT_EQ(viewer_run::VisibleWindowNamed(stations_[0].pid, "Network Master Initialisation"), 0u);
    stations_[0].window = viewer_run::VisibleWindowNamed(stations_[0].pid, viewer_run::MAIN_WINDOW_TITLE);
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_NE(stations_[0].window, 0u) << Output(0);
  std::string why;
  EXPECT_TRUE(viewer_run::PictureShowsAWorld(AgreedViews({0}, 10s)[0], &why)) << why;
  viewer_run::SendDeleteWindow(stations_[0].window);
  for (int i = 0; i < 300 && stations_[0].running(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_NE(Output(0).find("The network link could not be opened"), std::string::npos) << Output(0);
}

// Someone on the network records the master's handshake in two of the
// master's runs and plays the recordings to a slave, one and then the other
// again and again: the slave answers none of them, and answers the master's
// live run at once. The master is this test; the slave a viewer.
TEST_F(SharedWorldTest, ASlaveAnswersNoRecordingOfTheMastersRunsButTheLiveOne) {
  if (!TestDisplayAvailable() || !viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const int port = PrivateLinkPort();
  LinkEar ear(port);
  ASSERT_TRUE(ear.open());
  StartStation(1, 2, 3000, LinkSettings(port));
  char slave[STATION_NAME_SIZE] = "_SLAVE_WORLD_1_";
  // Sends `message` to the slave until it answers with `reply`, or `limit`
  // has passed.
  auto exchange = [&slave](const std::string& message, const std::string& reply, std::chrono::seconds limit) {
    const std::string text = message + '\0';
    auto next = std::chrono::steady_clock::now();
    for (auto end = next + limit; std::chrono::steady_clock::now() < end;) {
      if (std::chrono::steady_clock::now() >= next) {
        SendStationDatagram(slave, text.data(), static_cast<int>(text.size()));
        next += 500ms;
      }
      char answer[64] = {};
      int length = 0;
      if (ReceiveStationDatagram(answer, sizeof answer - 1, &length, nullptr) == LINK_OK && reply == answer) {
        return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  // The master's first run asks; its second run says the world begins.
  const std::string master = folder_ + "/master";
  ASSERT_TRUE(NameThisProcess(master, LinkSettings(port), "__MASTER_WORLD_"));
  ASSERT_TRUE(exchange("mi", "sh1:0", 180s)) << Output(1);
  DeleteStationName();
  ASSERT_TRUE(NameThisProcess(master, LinkSettings(port), "__MASTER_WORLD_"));
  ASSERT_TRUE(exchange("mb", "ss1", 30s)) << Output(1);
  const std::vector<LinkEar::Datagram> heard = ear.Heard();
  const LinkEar::Datagram asked = LinkEar::TextFrom(heard, "__MASTER_WORLD_", std::string("mi", 3));
  const LinkEar::Datagram begun = LinkEar::TextFrom(heard, "__MASTER_WORLD_", std::string("mb", 3));
  ASSERT_FALSE(asked.empty());
  ASSERT_FALSE(begun.empty());

  for (const LinkEar::Datagram* recording : {&asked, &begun, &asked, &begun, &asked}) {
    ASSERT_TRUE(ear.Send(*recording));
    std::this_thread::sleep_for(200ms);
  }
  for (int i = 0; i < 300; ++i) {
    char answer[64] = {};
    int length = 0;
    ASSERT_EQ(ReceiveStationDatagram(answer, sizeof answer - 1, &length, nullptr), LINK_PENDING)
        << "the slave answered a recording: " << answer;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(exchange("ms", "sa1", 30s)) << Output(1);
  DeleteStationName();
}

}  // namespace
