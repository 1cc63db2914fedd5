// Worlds that try to grow the disk, or to reach past their data folder,
// through what the program lets a world do, run by the viewer program: a
// world that copies itself into its data folder and loads the copy, again
// and again; eight streams written side by side; worlds whose data folders
// all together are full; links another program planted in a data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/config_records.h"
#include "platform/world_files.h"
#include "shell/tests/driven_viewer.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A box ahead of the viewpoint whose script is `source`.
Bytes WorldWithScript(const std::string& source) {
  TestObject box = Cube(1, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled(source.c_str()))};
  return WorldPartWith({box});
}

// The first `count` numbers of the script's `r` array, each followed by a
// space, into RESULT.TXT of the world's data folder (the script declares
// "char n[16]; long o;").
std::string ReportNumbers(int count) {
  std::string code = " o = fopen (\"RESULT.TXT\", \"w\");";
  for (int i = 0; i < count; ++i)
    code += " ltoa (n, r[" + std::to_string(i) + "]); fputs (n, o); fputs (\" \", o);";
  return code + " fclose (o);";
}

// A sparse file of `size` bytes: that big to the viewer, nearly nothing on
// the disk.
void SparseFile(const std::string& path, std::int64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

// The bytes of the regular files below `folder`, no link followed.
std::int64_t BytesBelow(const std::string& folder) {
  std::int64_t bytes = 0;
  std::error_code error;
  for (auto at = std::filesystem::recursive_directory_iterator(folder, error);
       at != std::filesystem::recursive_directory_iterator(); at.increment(error)) {
    if (at->is_regular_file(error) && !at->is_symlink(error)) bytes += static_cast<std::int64_t>(at->file_size(error));
  }
  return bytes;
}

// With ORVANE_KEEP_TEST_WORLDS set, the world file `path` is kept there too,
// to be run by hand.
void KeepWorld(const std::string& path) {
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS"))
    std::filesystem::copy_file(path, std::string(keep) + "/" + std::filesystem::path(path).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The viewer with a user data folder of the test's own, which the test
// reads as the viewer writes it.
class WorldDataBounds : public ViewerWorldTest {
 protected:
  void SetUp() override {
    ViewerWorldTest::SetUp();
    users = folder / "data";
    const char* before = std::getenv("ORVANE_DATA_DIR");
    saved_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", users.c_str(), 1);
  }
  void TearDown() override { setenv("ORVANE_DATA_DIR", saved_.c_str(), 1); }

  // Runs the world `world` (a file of the test's folder, or a path) from
  // the test's folder until `done` says so (at most `runFor`).
  viewer_run::ViewerRun Run(const std::string& world, std::chrono::milliseconds runFor,
                            const std::function<bool()>& done = {}) {
    return viewer_run::RunViewer("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                                     "' exec '" ORVANE_PROGRAM_DIR "/orvane' '" + world + "'",
                                 runFor, nullptr, [&](const viewer_run::ViewerRun&) { return done && done(); });
  }
  std::string Worlds() const { return users + "/worlds"; }
  std::string Data(const std::string& world) { return WorldDataFolder((folder / world).c_str()); }

  std::string users;

 private:
  std::string saved_;
};

// Each world of the chain counts itself in N.TXT, copies the file it was
// loaded from (the first one's, then the copy's) to C.ZWD of its data
// folder, adds a piece to JUNK.BIN and loads the copy.
const char kCopyAndLoad[] =
    "char n[16]; char buffer[10000]; long c; long f; long g; long k;"
    "if (first) {"
    " c = 0; f = fopen (\"N.TXT\", \"r\");"
    " if (f >= 0) { k = fread (n, 1, 15, f); n[k] = 0; fclose (f); c = atol (n); }"
    " c = c + 1; ltoa (n, c); f = fopen (\"N.TXT\", \"w\"); fputs (n, f); fclose (f);"
    " f = fopen (\"C.ZWD\", \"r\"); if (f < 0) f = fopen (\"CHAIN.ZWD\", \"r\");"
    " g = fopen (\"C.ZWD\", \"w\"); k = fread (buffer, 1, 10000, f);"
    " while (k > 0) { fwrite (buffer, 1, k, g); k = fread (buffer, 1, 10000, f); }"
    " fclose (f); fclose (g);"
    " g = fopen (\"JUNK.BIN\", \"a\"); fwrite (buffer, 1, 10000, g); fclose (g);"
    " loadzwd (\"C.ZWD\"); }";

// A world that copies itself into its data folder and loads the copy, over
// and over, keeps the one data folder of the world the user opened; and the
// copy, opened by the user from that folder, writes into the same folder.
TEST_F(WorldDataBounds, AWorldThatLoadsCopiesOfItselfKeepsOneDataFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts parts;
  parts.world = WorldWithScript(kCopyAndLoad);
  ASSERT_TRUE(WriteWorldContainer(folder / "CHAIN.ZWD", parts));
  KeepWorld(folder / "CHAIN.ZWD");
  // The most rounds any data folder counted.
  auto rounds = [&] {
    int most = 0;
    for (const std::string& name : NamesIn(Worlds())) most = std::max(most, std::atoi(ReadText(Worlds() + "/" + name + "/N.TXT").c_str()));
    return most;
  };
  constexpr int kRounds = 12;
  viewer_run::ViewerRun run = Run("CHAIN.ZWD", 90s, [&] { return rounds() >= kRounds; });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_GE(rounds(), kRounds) << run.out;
  const std::vector<std::string> folders = NamesIn(Worlds());
  ASSERT_EQ(folders.size(), 1u) << run.out;
  EXPECT_LE(BytesBelow(Worlds()), WORLD_DATA_BYTES_LIMIT);
  const std::string data = Worlds() + "/" + folders[0];
  EXPECT_EQ(data, Data("CHAIN.ZWD"));
  ASSERT_TRUE(testfiles::Exists(data + "/C.ZWD"));

  const int before = rounds();
  run = Run(data + "/C.ZWD", 90s, [&] { return rounds() >= before + 3; });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_GE(rounds(), before + 3) << run.out;
  EXPECT_EQ(NamesIn(Worlds()), folders) << run.out;
}

// The world the user opens with the Open command, after a world ran, starts
// a chain of its own: it writes into a data folder of its own, not into that
// of the world before it.
TEST_F(WorldDataBounds, AWorldTheUserOpensStartsADataFolderOfItsOwn) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  constexpr std::uint16_t kScanF2 = 0x3C;
  constexpr std::uint32_t kOpenWorld = 0x46000140;  // command 320
  WorldFileParts first;
  first.configuration = CopyPart(DefaultConfigurationPart());
  const Bytes keys = Record(CONFIG_KEY_TABLE, KeyTableRecord({{kScanF2, kOpenWorld}}));
  first.configuration.insert(first.configuration.end() - 2, keys.begin(), keys.end());
  first.world = WorldWithScript("long f; if (first) { f = fopen (\"FIRST.TXT\", \"w\"); fclose (f); }");
  ASSERT_TRUE(WriteWorldContainer(folder / "FIRST.ZWD", first));
  WorldFileParts opened;
  opened.world = WorldWithScript("long f; if (first) { f = fopen (\"OPENED.TXT\", \"w\"); fclose (f); }");
  ASSERT_TRUE(WriteWorldContainer(folder / "OPENED.ZWD", opened));
  const std::string firstData = Data("FIRST.ZWD"), openedData = Data("OPENED.ZWD");
  auto waitFor = [](const std::string& file) {
    for (int i = 0; i < 300 && !testfiles::Exists(file); ++i) std::this_thread::sleep_for(100ms);
    return testfiles::Exists(file);
  };
  viewer_run::DrivenViewer viewer("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                                      "' exec '" ORVANE_PROGRAM_DIR "/orvane' FIRST.ZWD",
                                  folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  ASSERT_TRUE(waitFor(firstData + "/FIRST.TXT")) << viewer.Said();
  ASSERT_TRUE(viewer_run::OpenWorldWithKey(viewer, "F2", folder / "OPENED.ZWD")) << viewer.Said();
  EXPECT_TRUE(waitFor(openedData + "/OPENED.TXT")) << viewer.Said();
  EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
  EXPECT_FALSE(testfiles::Exists(firstData + "/OPENED.TXT"));
  EXPECT_EQ(NamesIn(Worlds()).size(), 2u);
}

// Eight streams opened together, then written one after the other: the
// room the data folder had left serves all of them together. Those whose
// writes it took are kept; the one it ran out in, and the next, keep
// nothing.
TEST_F(WorldDataBounds, EightStreamsOpenedTogetherShareTheFoldersRoom) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts parts;
  parts.world = WorldWithScript(
      "long h[8]; long r[1]; char piece[10000]; char n[16]; char name[8]; long o; long i; long p;"
      "if (first) {"
      " i = 0; while (i < 8) { ltoa (n, i); strcpy (name, \"S\"); strcat (name, n); h[i] = fopen (name, \"w\");"
      " i = i + 1; }"
      " r[0] = 0; i = 0;"
      " while (i < 8) { p = 0; while (p < 15) { r[0] = r[0] + fwrite (piece, 1, 10000, h[i]); p = p + 1; }"
      " i = i + 1; }"
      " i = 0; while (i < 8) { fclose (h[i]); i = i + 1; }" +
      ReportNumbers(1) + " }");
  ASSERT_TRUE(WriteWorldContainer(folder / "EIGHT.ZWD", parts));
  KeepWorld(folder / "EIGHT.ZWD");
  const std::string data = Data("EIGHT.ZWD");
  constexpr std::int64_t kLeft = std::int64_t{1} << 20;
  SparseFile(data + "/FILL.BIN", WORLD_DATA_BYTES_LIMIT - kLeft);
  const viewer_run::ViewerRun run = Run("EIGHT.ZWD", 90s, [&] { return testfiles::Exists(data + "/RESULT.TXT"); });
  EXPECT_EQ(run.status, 0) << run.out;
  // Six streams' 150000 bytes each, and 140000 of the seventh's.
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "1040000 ") << run.out;
  EXPECT_EQ(NamesIn(data), (std::vector<std::string>{"FILL.BIN", "RESULT.TXT", "S0", "S1", "S2", "S3", "S4", "S5"}));
  EXPECT_LE(BytesBelow(data), WORLD_DATA_BYTES_LIMIT);
}

// The worlds the user opened before filled their data folders nearly to the
// bound of all of them together: a new world's own, empty folder takes no
// more than what is left, and the user is told why in a box (and once: the
// world's later failed writes show no more).
TEST_F(WorldDataBounds, AllWorldsDataFoldersTogetherHaveABound) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const int full = static_cast<int>(WORLDS_DATA_BYTES_LIMIT / WORLD_DATA_BYTES_LIMIT);
  for (int i = 0; i < full; ++i) SparseFile(Worlds() + "/OLD-" + std::to_string(i) + "/FILL.BIN", WORLD_DATA_BYTES_LIMIT - 4096);
  WorldFileParts parts;
  parts.world = WorldWithScript(std::string(
      "long r[3]; char n[16]; long o; char piece[10000]; long f;"
      "if (first) {"
      " f = fopen (\"BIG.BIN\", \"w\"); r[0] = fwrite (piece, 1, 10000, f); r[1] = fwrite (piece, 1, 10000, f);"
      " r[2] = fclose (f);") + ReportNumbers(3) + " }");
  ASSERT_TRUE(WriteWorldContainer(folder / "NEW.ZWD", parts));
  const std::string data = Data("NEW.ZWD");
  const viewer_run::ViewerRun run = Run("NEW.ZWD", 90s, [&] { return testfiles::Exists(data + "/RESULT.TXT"); });
  EXPECT_EQ(run.status, 0) << run.out;
  // The first piece fits what is left; the second does not.
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "10000 0 -1 ") << run.out;
  EXPECT_FALSE(testfiles::Exists(data + "/BIG.BIN"));
  EXPECT_LE(BytesBelow(Worlds()), WORLDS_DATA_BYTES_LIMIT);
  EXPECT_NE(run.out.find("data folders are full"), std::string::npos) << run.out;
  // Said in a box, once, which names the folders that hold the room.
  EXPECT_EQ(std::count(run.otherWindows.begin(), run.otherWindows.end(), "The worlds' data folders are full"), 1)
      << run.out;
}

// Another program planted links in a world's data folder: a folder and a
// file that lead outside it. The world's writes, appends, removals and
// renames through them all fail, and nothing outside is made or changed;
// nor is anything when the data folder itself is such a link.
TEST_F(WorldDataBounds, ALinkPlantedInADataFolderLeadsNowhereOutside) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "KEEP.TXT", "kept");
  testfiles::WriteText(outside / "X.TXT", "x");
  const std::string data = Data("LINKS.ZWD");
  std::filesystem::create_directories(data);
  ASSERT_EQ(symlink(outside.path().c_str(), (data + "/SAVES").c_str()), 0);
  ASSERT_EQ(symlink((outside / "KEEP.TXT").c_str(), (data + "/KEEP.TXT").c_str()), 0);
  auto opened = [](int i, const char* name, const char* mode) {
    const std::string r = "r[" + std::to_string(i) + "]";
    return " " + r + " = fopen (\"" + name + "\", \"" + mode + "\"); if (" + r + " >= 0) { fputs (\"world\", " + r +
           "); fclose (" + r + "); }";
  };
  WorldFileParts parts;
  parts.world = WorldWithScript("long r[6]; char n[16]; long o;"
                                "if (first) {" +
                                opened(0, "SAVES\\\\NEW\\\\GAME.SAV", "w") + opened(1, "SAVES\\\\GAME.SAV", "w") +
                                opened(2, "KEEP.TXT", "w") + opened(3, "KEEP.TXT", "a") +
                                " r[4] = remove (\"SAVES\\\\X.TXT\"); r[5] = rename (\"SAVES\\\\X.TXT\", \"MINE.TXT\");" +
                                ReportNumbers(6) + " }");
  ASSERT_TRUE(WriteWorldContainer(folder / "LINKS.ZWD", parts));
  KeepWorld(folder / "LINKS.ZWD");
  const viewer_run::ViewerRun run = Run("LINKS.ZWD", 90s, [&] { return testfiles::Exists(data + "/RESULT.TXT"); });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "-1 -1 -1 -1 -1 -1 ") << run.out;
  EXPECT_EQ(NamesIn(outside.path()), (std::vector<std::string>{"KEEP.TXT", "X.TXT"}));
  EXPECT_EQ(ReadText(outside / "KEEP.TXT"), "kept");
  EXPECT_EQ(ReadText(outside / "X.TXT"), "x");

  // The data folder itself a link to a folder outside.
  testfiles::TempFolder elsewhere;
  WorldFileParts linked;
  linked.world = WorldWithScript("long f; if (first) { f = fopen (\"GAME.SAV\", \"w\"); fputs (\"world\", f); fclose (f); }");
  ASSERT_TRUE(WriteWorldContainer(folder / "LINKED.ZWD", linked));
  ASSERT_EQ(symlink(elsewhere.path().c_str(), Data("LINKED.ZWD").c_str()), 0);
  const viewer_run::ViewerRun second = Run("LINKED.ZWD", 1500ms);
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_TRUE(NamesIn(elsewhere.path()).empty());
}

// Two viewers run at once, each with a world of its own, after the worlds
// the user opened before filled the data folders nearly to the bound of all
// of them together. Once both have written into their folders, each world
// writes more than half of what is left: together they keep no more than
// that.
TEST_F(WorldDataBounds, TwoViewersRunningTogetherShareTheBoundOfAll) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  constexpr std::int64_t kLeft = std::int64_t{1} << 20;
  const int full = static_cast<int>(WORLDS_DATA_BYTES_LIMIT / WORLD_DATA_BYTES_LIMIT);
  for (int i = 0; i < full; ++i) {
    const std::int64_t fill = i == 0 ? WORLD_DATA_BYTES_LIMIT - kLeft : WORLD_DATA_BYTES_LIMIT;
    SparseFile(Worlds() + "/OLD-" + std::to_string(i) + "/FILL.BIN", fill);
  }
  // Each world says it is there, then waits for GO.TXT in its data folder
  // and writes 800000 bytes, or as many as it can.
  const std::string script =
      "long r[1]; char n[16]; long o; char piece[10000]; long f; long i;"
      "if (first) { f = fopen (\"READY.TXT\", \"w\"); fclose (f); }"
      "f = fopen (\"GO.TXT\", \"r\");"
      "if (f >= 0) { fclose (f); remove (\"GO.TXT\"); f = fopen (\"BIG.BIN\", \"w\"); r[0] = 0; i = 0;"
      " while (i < 80) { r[0] = r[0] + fwrite (piece, 1, 10000, f); i = i + 1; } fclose (f);" +
      ReportNumbers(1) + " }";
  const std::vector<std::string> worlds = {"ONE.ZWD", "TWO.ZWD"};
  std::vector<pid_t> viewers;
  for (const std::string& world : worlds) {
    WorldFileParts parts;
    parts.world = WorldWithScript(script);
    ASSERT_TRUE(WriteWorldContainer(folder / world, parts));
    pid_t pid = 0;
    ASSERT_TRUE(viewer_run::StartShell("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                                           "' exec '" ORVANE_PROGRAM_DIR "/orvane' " + world,
                                       folder / (world + ".out"), &pid));
    viewers.push_back(pid);
  }
  // Each viewer says once that the bound is met, in a box the person
  // answers with Return.
  std::vector<std::string> boxes;
  auto answerBoxes = [&] {
    for (const pid_t pid : viewers) {
      for (const std::string& id : viewer_run::VisibleWindowsOf(pid)) {
        const std::string name = viewer_run::ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
        if (name.find(viewer_run::MAIN_WINDOW_TITLE) != std::string::npos) continue;
        boxes.push_back(name);
        viewer_run::PressReturnIn(id);
      }
    }
  };
  auto waitFor = [&](const std::function<bool()>& ready) {
    for (int i = 0; i < 900 && !ready(); ++i) {
      answerBoxes();
      std::this_thread::sleep_for(100ms);
    }
    return ready();
  };
  auto all = [&](const std::string& file) {
    return [&, file] {
      return std::all_of(worlds.begin(), worlds.end(), [&](const std::string& w) { return testfiles::Exists(Data(w) + "/" + file); });
    };
  };
  const bool ready = waitFor(all("READY.TXT"));
  if (ready) {
    for (const std::string& world : worlds) testfiles::WriteText(Data(world) + "/GO.TXT", "go");
  }
  const bool reported = ready && waitFor(all("RESULT.TXT"));
  for (const pid_t pid : viewers) {
    if (const unsigned long main = viewer_run::VisibleWindowNamed(pid, viewer_run::MAIN_WINDOW_TITLE); main != 0)
      viewer_run::SendDeleteWindow(main);
  }
  for (const pid_t pid : viewers) {
    int status = 0;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  const std::string said = ReadText(folder / "ONE.ZWD.out") + ReadText(folder / "TWO.ZWD.out");
  ASSERT_TRUE(ready) << said;
  ASSERT_TRUE(reported) << said;
  // A world whose writes ran out keeps nothing of them (and gives the room
  // back for the other's, if it still writes).
  std::int64_t kept = 0;
  for (const std::string& world : worlds) {
    const std::string big = Data(world) + "/BIG.BIN";
    if (testfiles::Exists(big)) kept += static_cast<std::int64_t>(std::filesystem::file_size(big));
  }
  EXPECT_LE(kept, kLeft) << said;
  EXPECT_LE(BytesBelow(Worlds()), WORLDS_DATA_BYTES_LIMIT);
  EXPECT_NE(said.find("data folders are full"), std::string::npos) << said;
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "The worlds' data folders are full\n"), boxes.end()) << said;
}

// A world loads another world file beside it, which shows the Open
// dialogue; the person presses Return on what it proposes, the file of the
// world that runs. That world goes on in the chain it ran in: it writes
// into the data folder of the world the user opened, and no other one is
// made.
TEST_F(WorldDataBounds, OpeningTheRunningWorldAgainKeepsItsChain) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts first;
  first.world = WorldWithScript("if (first) loadzwd (\"BESIDE.ZWD\");");
  ASSERT_TRUE(WriteWorldContainer(folder / "FIRST.ZWD", first));
  // Counts itself in N.TXT and, the first time, asks for the Open command.
  WorldFileParts beside;
  beside.world = WorldWithScript(
      "char n[16]; long f; long k;"
      "if (first) { f = fopen (\"N.TXT\", \"a\"); fputs (\"x\", f); fclose (f);"
      " f = fopen (\"N.TXT\", \"r\"); k = fread (n, 1, 15, f); fclose (f); if (k == 1) obey (320); }");
  ASSERT_TRUE(WriteWorldContainer(folder / "BESIDE.ZWD", beside));
  // The user let the first world read the world beside it.
  KeepReadYes(folder / "FIRST.ZWD");
  const std::string data = Data("FIRST.ZWD");
  const viewer_run::ViewerRun run = Run("FIRST.ZWD", 90s, [&] { return ReadText(data + "/N.TXT") == "xx"; });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(std::find(run.otherWindows.begin(), run.otherWindows.end(), "Open"), run.otherWindows.end()) << run.out;
  EXPECT_EQ(ReadText(data + "/N.TXT"), "xx") << run.out;
  EXPECT_EQ(NamesIn(Worlds()), std::vector<std::string>{std::filesystem::path(data).filename()}) << run.out;
}

// Links another program planted in a world's data folder, to a private file
// and to a folder of the user's, are not read through; a hidden name, one
// with a line break and a very long one stay files of the data folder.
TEST_F(WorldDataBounds, APlantedLinkIsNotReadThroughAndOddNamesStayInside) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "id_rsa", "PRIVATE KEY");
  const std::string data = Data("ODD.ZWD");
  std::filesystem::create_directories(data);
  ASSERT_EQ(symlink((outside / "id_rsa").c_str(), (data + "/KEY.TXT").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (data + "/SSH").c_str()), 0);
  const std::string longName(200, 'L');
  WorldFileParts parts;
  parts.world = WorldWithScript(
      "long r[5]; char n[16]; long o; char got[32]; long f;"
      "if (first) { got[0] = 0;"
      " r[0] = fopen (\"KEY.TXT\", \"r\"); if (r[0] >= 0) fread (got, 1, 31, r[0]);"
      " r[1] = fopen (\"SSH\\\\id_rsa\", \"r\"); if (r[1] >= 0) fread (got, 1, 31, r[1]);"
      " r[2] = fopen (\".profile\", \"w\"); if (r[2] >= 0) { fputs (\"hidden\", r[2]); r[2] = fclose (r[2]); }"
      " r[3] = fopen (\"A\\nB.TXT\", \"w\"); if (r[3] >= 0) { fputs (\"broken\", r[3]); r[3] = fclose (r[3]); }"
      " r[4] = fopen (\"" + longName + "\", \"w\"); if (r[4] >= 0) { fputs (\"long\", r[4]); r[4] = fclose (r[4]); }"
      " f = fopen (\"GOT.TXT\", \"w\"); fputs (got, f); fclose (f);" + ReportNumbers(5) + " }");
  ASSERT_TRUE(WriteWorldContainer(folder / "ODD.ZWD", parts));
  const viewer_run::ViewerRun run = Run("ODD.ZWD", 90s, [&] { return testfiles::Exists(data + "/RESULT.TXT"); });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "-1 -1 0 0 0 ") << run.out;
  EXPECT_EQ(ReadText(data + "/GOT.TXT"), "") << run.out;
  EXPECT_EQ(ReadText(data + "/.profile"), "hidden");
  EXPECT_EQ(ReadText(data + "/A\nB.TXT"), "broken");
  EXPECT_EQ(ReadText(data + "/" + longName), "long");
  EXPECT_EQ(NamesIn(outside.path()), std::vector<std::string>{"id_rsa"});
  EXPECT_EQ(ReadText(outside / "id_rsa"), "PRIVATE KEY");
}

}  // namespace
