// The worlds' data folders: which paths lie in one, links planted in them,
// and the accounts that bound what they hold, shared by every file written
// into a folder at the same time.
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/tests/test_folder.h"
#include "platform/world_files.h"

namespace {

// A sparse file of `size` bytes: as big as it says to the accounts, nearly
// nothing on the disk.
void SparseFile(const std::string& path, std::int64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

class DataFolders : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own for each test: the accounts are measured once for
    // each user data folder.
    char name[] = "/tmp/orvdfXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    users_ = root_ + "/users";
    outside_ = root_ + "/outside";
    std::filesystem::create_directories(users_);
    std::filesystem::create_directories(outside_);
    const char* before = std::getenv("ORVANE_DATA_DIR");
    saved_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", users_.c_str(), 1);
  }
  void TearDown() override {
    setenv("ORVANE_DATA_DIR", saved_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::string Data(const std::string& name) const { return users_ + "/worlds/" + name; }
  bool OutsideEmpty() const { return std::filesystem::is_empty(outside_); }
  void ExpectBooksMatchTheDisk(const std::string& folder) {
    const DataUse booked = BookedDataUse(folder);
    const DataUse measured = MeasuredDataUse(folder);
    EXPECT_EQ(booked.bytes, measured.bytes) << folder;
    EXPECT_EQ(booked.entries, measured.entries) << folder;
  }
  std::string root_, users_, outside_, saved_;
};

TEST_F(DataFolders, OnlyPathsBelowTheWorldsFolderLieInOne) {
  struct Case {
    std::string path;
    bool inside;
    const char* folder;
    const char* below;
  };
  const Case cases[] = {
      {Data("W-1"), true, "W-1", ""},
      {Data("W-1/SAVE.TXT"), true, "W-1", "SAVE.TXT"},
      {Data("W-1/A/B.TXT"), true, "W-1", "A/B.TXT"},
      {Data("W-1/../../x"), false, "", ""},
      {Data("W-1/A//B"), false, "", ""},
      {Data("W-1/"), false, "", ""},
      {Data(".."), false, "", ""},
      {users_ + "/worlds", false, "", ""},
      {users_ + "/viewer/COMMANDS.TXT", false, "", ""},
      {outside_ + "/worlds/W-1/X", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string folder, below;
    EXPECT_EQ(SplitDataPath(c.path, &folder, &below), c.inside) << c.path;
    if (!c.inside) continue;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(below, c.below) << c.path;
  }
}

// Another program plants links in a data folder and in the worlds' folder:
// a folder a world asks for, a file it writes, the data folder itself. The
// viewer makes, writes, removes and renames nothing outside.
TEST_F(DataFolders, NoPlantedLinkCarriesAChangeOutside) {
  ASSERT_EQ(MakeDataFolder(Data("W-1")), 0);
  WriteTextFile(outside_ + "/KEEP.TXT", "kept");
  ASSERT_EQ(symlink(outside_.c_str(), Data("W-1/SAVES").c_str()), 0);
  ASSERT_EQ(symlink((outside_ + "/KEEP.TXT").c_str(), Data("W-1/KEEP.TXT").c_str()), 0);
  ASSERT_EQ(symlink(outside_.c_str(), Data("W-2").c_str()), 0);
  const std::string data1 = Data("W-1"), data2 = Data("W-2");
  const WorldFilePlaces places1{nullptr, data1.c_str(), nullptr, nullptr};
  const WorldFilePlaces places2{nullptr, data2.c_str(), nullptr, nullptr};
  struct Case {
    const char* why;
    const WorldFilePlaces& places;
    const char* name;
  };
  const Case cases[] = {
      {"a folder that is a link", places1, "SAVES\\NEW\\GAME.SAV"},
      {"a file below a linked folder", places1, "SAVES\\GAME.SAV"},
      {"a file that is a link", places1, "KEEP.TXT"},
      {"a data folder that is a link", places2, "NEW\\GAME.SAV"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NE(PlaceWorldFile(c.name, WorldFileUse::WRITE, c.places, &out), 0) << c.why;
  }
  // Writers that are handed such a path refuse it too.
  FileReplacement r;
  for (const std::string& target : {data1 + "/SAVES/GAME.SAV", data1 + "/KEEP.TXT", data2 + "/GAME.SAV"}) {
    EXPECT_EQ(BeginFileReplacement(target.c_str(), nullptr, nullptr, nullptr, &r), -1) << target;
    EXPECT_EQ(RemoveDataFile(target), -1) << target;
  }
  WriteTextFile(data1 + "/MINE.TXT", "mine");
  EXPECT_EQ(RenameDataFile(data1 + "/MINE.TXT", data1 + "/SAVES/MINE.TXT"), -1);
  EXPECT_EQ(OpenDataFolder("W-1", "SAVES/NEW", true), -1);
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  std::vector<std::string> outside;
  for (const auto& e : std::filesystem::directory_iterator(outside_)) outside.push_back(e.path().filename());
  EXPECT_EQ(outside, std::vector<std::string>{"KEEP.TXT"});
  EXPECT_EQ(ReadTextFile(outside_ + "/KEEP.TXT"), "kept");
  EXPECT_EQ(ReadTextFile(data1 + "/MINE.TXT"), "mine");
}

// Eight files written into one data folder at once, each a piece at a time
// in turn: together they take the room the folder has left, and no more.
TEST_F(DataFolders, FilesWrittenSideBySideShareTheFoldersRoom) {
  constexpr std::int64_t kLeft = std::int64_t{1} << 20;
  SparseFile(Data("W-1/FILL.BIN"), WORLD_DATA_BYTES_LIMIT - kLeft);
  std::vector<FileReplacement> files(8);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string target = Data("W-1/S" + std::to_string(i));
    ASSERT_EQ(BeginFileReplacement(target.c_str(), nullptr, nullptr, nullptr, &files[i]), 0) << target;
  }
  const std::vector<char> piece(40000, 'x');
  std::int64_t written = 0;
  int refused = 0;
  for (int round = 0; round < 10; ++round) {
    for (FileReplacement& f : files) {
      const std::int32_t n = WriteFile(f.handle, piece.data(), static_cast<std::int32_t>(piece.size()));
      if (n > 0) written += n;
      if (n < 0) {
        EXPECT_EQ(errno, EDQUOT);
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_LE(written, kLeft);
  EXPECT_GT(written, kLeft - static_cast<std::int64_t>(piece.size()));
  EXPECT_EQ(DataBytesLeft("W-1"), kLeft - written);
  for (FileReplacement& f : files) EXPECT_EQ(CommitFileReplacement(&f), 0);
  ExpectBooksMatchTheDisk("W-1");
  ExpectBooksMatchTheDisk("");
}

// What the viewer changes in a data folder (files replaced, given up,
// removed, renamed over others, folders made, backups kept) is booked as it
// happens: the accounts end where a new measure of the disk does.
TEST_F(DataFolders, TheAccountsFollowEveryChange) {
  WriteTextFile(Data("W-1/OLD.TXT"), "old bytes");
  WriteTextFile(Data("W-2/OTHER.TXT"), "another world's");
  const std::string data = Data("W-1");
  const WorldFilePlaces places{nullptr, data.c_str(), nullptr, nullptr};
  std::string path;
  ASSERT_EQ(PlaceWorldFile("A\\B\\NEW.TXT", WorldFileUse::WRITE, places, &path), 0);
  EXPECT_EQ(ReplaceFileContents(path.c_str(), nullptr, "new", 3), 0);
  EXPECT_EQ(ReplaceFileContents(Data("W-1/OLD.TXT").c_str(), nullptr, "longer than it was", 18), 0);
  FileReplacement dropped;
  ASSERT_EQ(BeginFileReplacement(Data("W-1/GONE.TXT").c_str(), nullptr, nullptr, nullptr, &dropped), 0);
  EXPECT_EQ(WriteFile(dropped.handle, "abc", 3), 3);
  AbandonFileReplacement(&dropped);
  for (int save = 0; save < 3; ++save) {
    FileReplacement kept;
    const std::string target = Data("W-1/GAME.ZWD");
    ASSERT_EQ(BeginFileReplacement(target.c_str(), "___ZWD__.ZWD", Data("W-1/GAME.ZW1").c_str(),
                                   Data("W-1/GAME.ZW2").c_str(), &kept),
              0);
    const std::string bytes(100 * (save + 1), 'g');
    EXPECT_EQ(WriteFile(kept.handle, bytes.data(), static_cast<std::int32_t>(bytes.size())), 100 * (save + 1));
    EXPECT_EQ(CommitFileReplacement(&kept), 0);
  }
  EXPECT_EQ(RenameDataFile(Data("W-1/A/B/NEW.TXT"), Data("W-1/OLD.TXT")), 0);
  EXPECT_EQ(RemoveDataFile(Data("W-1/GAME.ZW2")), 0);
  EXPECT_EQ(RemoveDataFile(Data("W-1/A/B")), -1) << "a folder is no file to remove";
  EXPECT_EQ(ReadTextFile(Data("W-1/OLD.TXT")), "new");
  ExpectBooksMatchTheDisk("W-1");
  ExpectBooksMatchTheDisk("W-2");
  ExpectBooksMatchTheDisk("");
}

// A folder with room for the file and two more entries takes a file that
// needs one new folder, and refuses one that needs two: before it makes
// any of them.
TEST_F(DataFolders, AWriteNeedsRoomForAllItsFoldersBeforeOneIsMade) {
  for (int i = 0; i < WORLD_DATA_ENTRIES_LIMIT - 2; ++i) WriteTextFile(Data("W-1/F" + std::to_string(i)), "");
  const std::string data = Data("W-1");
  const WorldFilePlaces places{nullptr, data.c_str(), nullptr, nullptr};
  std::string path;
  EXPECT_EQ(PlaceWorldFile("DEEP\\ER\\NEW.TXT", WorldFileUse::WRITE, places, &path), EDQUOT);
  EXPECT_FALSE(std::filesystem::exists(data + "/DEEP"));
  EXPECT_EQ(PlaceWorldFile("ONE\\NEW.TXT", WorldFileUse::WRITE, places, &path), 0);
  EXPECT_TRUE(std::filesystem::is_directory(data + "/ONE"));
  ExpectBooksMatchTheDisk("W-1");
}

// All data folders together hold a few folders' worth: once they do, a
// world with a folder of its own, empty, writes no more.
TEST_F(DataFolders, AllFoldersTogetherHaveABound) {
  const int full = static_cast<int>(WORLDS_DATA_BYTES_LIMIT / WORLD_DATA_BYTES_LIMIT);
  for (int i = 0; i < full; ++i) SparseFile(Data("W-" + std::to_string(i) + "/FILL.BIN"), WORLD_DATA_BYTES_LIMIT - 4096);
  FileReplacement r;
  const std::string target = Data("NEW/GAME.SAV");
  ASSERT_EQ(MakeDataFolder(Data("NEW")), 0);
  ASSERT_EQ(BeginFileReplacement(target.c_str(), nullptr, nullptr, nullptr, &r), 0);
  const std::vector<char> piece(4096 * full + 1, 'x');
  EXPECT_EQ(WriteFile(r.handle, piece.data(), static_cast<std::int32_t>(piece.size())), -1);
  EXPECT_EQ(errno, EDQUOT);
  EXPECT_EQ(WriteFile(r.handle, piece.data(), 100), 100) << "what is left of the bound of all";
  EXPECT_EQ(CommitFileReplacement(&r), 0);
  EXPECT_LE(MeasuredDataUse("").bytes, WORLDS_DATA_BYTES_LIMIT);
  ExpectBooksMatchTheDisk("");
}

// Starts `body` in a child process that keeps accounts of its own (the user
// data folder named another way, so that nothing of this process's is
// shared with it), ended as `body` answers, or killed after it when
// `killed`: its process id.
pid_t StartProcess(const std::string& users, const std::function<int()>& body, bool killed = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("ORVANE_DATA_DIR", (users + "/.").c_str(), 1);
    const int code = body();
    if (killed) kill(getpid(), SIGKILL);
    _exit(code);
  }
  return pid;
}

// The exit status of the process `pid` once it ended (128 + the signal that
// ended it).
int EndOf(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int InAnotherProcess(const std::string& users, const std::function<int()>& body, bool killed = false) {
  return EndOf(StartProcess(users, body, killed));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Another viewer (or the plug-in) running at the same time books into the
// same accounts: what this process took is not there for it, and what it
// takes counts here.
TEST_F(DataFolders, ProcessesRunningTogetherShareTheAccounts) {
  SparseFile(Data("A/FILL.BIN"), WORLD_DATA_BYTES_LIMIT - 1000);
  ASSERT_EQ(BookDataRoom("A", 600, 0), 0);
  const int child = InAnotherProcess(users_, [] {
    if (BookDataRoom("A", 600, 0) != EDQUOT) return 1;
    return BookDataRoom("A", 300, 1) == 0 ? 0 : 2;
  });
  EXPECT_EQ(child, 0);
  const DataUse booked = BookedDataUse("A");
  EXPECT_EQ(booked.bytes, WORLD_DATA_BYTES_LIMIT - 100);
  EXPECT_EQ(booked.entries, 2);
  EXPECT_EQ(BookDataRoom("A", 101, 0), EDQUOT);
}

// A viewer that was killed with room booked that it never used takes the
// booking with it: the next one to start alone measures the folders
// afresh. What it booked was in the shared accounts while it ran.
TEST_F(DataFolders, AKilledProcessesBookingsEndWithIt) {
  SparseFile(Data("A/FILL.BIN"), 5000);
  const int child = InAnotherProcess(users_, [] { return BookDataRoom("A", 1000, 3); }, true);
  EXPECT_EQ(child, 128 + SIGKILL);
  long long bytes = 0, entries = 0;
  ASSERT_EQ(std::sscanf(ReadText(users_ + "/accounts/F-A").c_str(), "%lld %lld", &bytes, &entries), 2);
  EXPECT_EQ(bytes, 6000);
  EXPECT_EQ(entries, 4);
  ExpectBooksMatchTheDisk("A");
  ExpectBooksMatchTheDisk("");
}

// Account files another program garbled, emptied, replaced by a folder or
// by a link to a file elsewhere are not believed: the folders they stand
// for are measured again, and the file a link leads to is left as it was.
// One planted while no viewer runs is measured over at the next start.
TEST_F(DataFolders, AGarbledOrPlantedAccountIsNotBelieved) {
  SparseFile(Data("A/FILL.BIN"), 5000);
  SparseFile(Data("B/FILL.BIN"), 7000);
  SparseFile(Data("C/FILL.BIN"), 9000);
  SparseFile(Data("D/FILL.BIN"), 11000);
  std::filesystem::create_directories(users_ + "/accounts");
  WriteTextFile(users_ + "/accounts/ALL", "0 0\n");
  ExpectBooksMatchTheDisk("");
  const std::string accounts = users_ + "/accounts/";
  WriteTextFile(outside_ + "/TARGET", "0 0\n");
  WriteTextFile(accounts + "ALL", "lots of bytes");
  WriteTextFile(accounts + "F-A", "");
  std::filesystem::create_directories(accounts + "F-B");
  std::filesystem::remove(accounts + "F-C");
  ASSERT_EQ(symlink((outside_ + "/TARGET").c_str(), (accounts + "F-C").c_str()), 0);
  WriteTextFile(accounts + "F-D", "-5 3\n");
  for (const char* folder : {"", "A", "B", "C", "D"}) {
    ExpectBooksMatchTheDisk(folder);
    EXPECT_EQ(BookDataRoom(folder, 10, 1), 0) << folder;
    BookDataChange(folder, -10, -1);
    ExpectBooksMatchTheDisk(folder);
  }
  EXPECT_EQ(ReadText(outside_ + "/TARGET"), "0 0\n");
  EXPECT_FALSE(std::filesystem::is_symlink(accounts + "F-C"));
}

// What one process of the viewer does to a world's data folder, in a
// loop: saves of one file replaced whole, saves that keep backups and
// write in pieces, notes made, renamed and removed.
int SaveWhole(const std::string& folder, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    const std::string bytes(100 + 37 * i, 'w');
    if (ReplaceFileContents((folder + "/GAME.SAV").c_str(), nullptr, bytes.data(), bytes.size()) != 0) return 1;
  }
  return 0;
}

int SaveWithBackups(const std::string& folder, int rounds) {
  const std::string piece(10000, 'b');
  for (int i = 0; i < rounds; ++i) {
    FileReplacement r;
    if (BeginFileReplacement((folder + "/GAME.SAV").c_str(), "GAME.$$$", (folder + "/GAME.SV1").c_str(),
                             (folder + "/GAME.SV2").c_str(), &r) != 0) {
      return 1;
    }
    for (int k = 0; k <= i % 3; ++k) {
      if (WriteReplacement(&r, piece.data(), piece.size()) != 0) return 2;
    }
    if (CommitFileReplacement(&r) != 0) return 3;
  }
  return 0;
}

int KeepNotes(const std::string& folder, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    const std::string note = folder + "/NOTE" + std::to_string(i % 4) + ".TXT";
    const std::string text(50 * i, 'n');
    if (ReplaceFileContents(note.c_str(), nullptr, text.data(), text.size()) != 0) return 1;
    if (i % 3 == 1) RenameDataFile(note, folder + "/GAME.SAV");
    if (i % 5 == 2) RemoveDataFile(note);
  }
  return 0;
}

// A viewer killed while it writes: the room its file booked ahead is let
// go, what it wrote stays booked as long as it lies there (until the next
// save of the same file removes it).
int KilledWhileWriting(const std::string& folder) {
  FileReplacement r;
  if (BeginFileReplacement((folder + "/GAME.SAV").c_str(), nullptr, nullptr, nullptr, &r) != 0) return 1;
  const std::string bytes(5000, 'k');
  return WriteReplacement(&r, bytes.data(), bytes.size()) == 0 ? 0 : 2;
}

// One world open in two viewers at once, a world and the plug-in's viewer,
// a viewer killed while writing beside another: whatever runs together,
// what the accounts hold equals what the disk holds after each.
TEST_F(DataFolders, TheAccountsEqualTheDiskWhateverRunsTogether) {
  WriteTextFile(Data("W-1/GAME.SAV"), "first save");
  SparseFile(Data("W-2/FILL.BIN"), 6 << 20);
  ExpectBooksMatchTheDisk("");  // this process keeps the accounts all along
  const std::string folder = Data("W-1");
  struct Run {
    std::function<int()> body;
    bool killed;
  };
  const struct {
    const char* what;
    std::vector<Run> runs;
  } cases[] = {
      {"one world in two viewers",
       {{[&] { return SaveWhole(folder, 60); }, false}, {[&] { return SaveWithBackups(folder, 30); }, false}}},
      {"a world and a plug-in's viewer",
       {{[&] { return KeepNotes(folder, 60); }, false}, {[&] { return SaveWhole(folder, 60); }, false}}},
      {"a viewer killed while writing",
       {{[&] { return KilledWhileWriting(folder); }, true}, {[&] { return SaveWhole(folder, 60); }, false}}},
  };
  for (const auto& c : cases) {
    std::vector<pid_t> running;
    for (const Run& run : c.runs) running.push_back(StartProcess(users_, run.body, run.killed));
    for (std::size_t i = 0; i < running.size(); ++i)
      EXPECT_EQ(EndOf(running[i]), c.runs[i].killed ? 128 + SIGKILL : 0) << c.what;
    ExpectBooksMatchTheDisk("W-1");
    ExpectBooksMatchTheDisk("");
    // The next save cleans up what a killed one left, booked as it goes.
    EXPECT_EQ(SaveWhole(folder, 1), 0) << c.what;
    ExpectBooksMatchTheDisk("W-1");
    ExpectBooksMatchTheDisk("");
  }
}

// A viewer killed while it writes leaves its new file, and its record of
// the room the file booked ahead of its writes. However the file then
// leaves the folder (the next save of its target, a world removing it or
// moving it out, another file renamed over it), the room its record held
// goes with it, once, before the record's own process is found gone.
TEST_F(DataFolders, WhatAKilledWriterHeldGoesWithItsFileOnce) {
  const struct {
    const char* what;
    std::function<int(const std::string& folder, const std::string& leftover)> removal;
  } cases[] = {
      {"the next save of its target",
       [](const std::string& folder, const std::string&) {
         return ReplaceFileContents((folder + "/GAME.SAV").c_str(), nullptr, "next", 4);
       }},
      {"removed by its name", [](const std::string&, const std::string& leftover) { return RemoveDataFile(leftover); }},
      {"moved out of the data folders",
       [this](const std::string&, const std::string& leftover) {
         return RenameDataFile(leftover, outside_ + "/KEPT.BIN");
       }},
      {"replaced by a rename",
       [](const std::string& folder, const std::string& leftover) {
         return RenameDataFile(folder + "/NOTE.TXT", leftover);
       }},
  };
  int round = 0;
  for (const auto& c : cases) {
    // A user data folder of its own for each case, kept by this process.
    const std::string users = root_ + "/users-" + std::to_string(++round);
    setenv("ORVANE_DATA_DIR", users.c_str(), 1);
    const std::string folder = users + "/worlds/W-1", leftover = folder + "/GAME.SAV.new";
    WriteTextFile(folder + "/GAME.SAV", "first save");
    WriteTextFile(folder + "/NOTE.TXT", "a note");
    ExpectBooksMatchTheDisk("");
    ASSERT_EQ(InAnotherProcess(users, [&] { return KilledWhileWriting(folder); }, true), 128 + SIGKILL) << c.what;
    ASSERT_EQ(ReadText(leftover), std::string(5000, 'k')) << c.what;
    EXPECT_EQ(c.removal(folder, leftover), 0) << c.what;
    EXPECT_NE(ReadText(leftover), std::string(5000, 'k')) << c.what;
    ExpectBooksMatchTheDisk("W-1");
    ExpectBooksMatchTheDisk("");
  }
}

// Whether the accounts of `folder` and of all folders equal the disk, and
// the save `target` holds `before` or `after`: 0, or which was wrong.
int CheckedAfterStart(const std::string& target, const std::string& before, const std::string& after) {
  for (const char* folder : {"W-1", ""}) {
    const DataUse booked = BookedDataUse(folder);
    const DataUse measured = MeasuredDataUse(folder);
    if (booked.bytes != measured.bytes || booked.entries != measured.entries) return 10;
  }
  const std::string now = ReadText(target);
  return now == before || now == after ? 0 : 11;
}

// A world's save into its data folder stopped at each of its file calls in
// turn, as a crash would stop it: at the next start the save holds its old
// or its new bytes, and the folder's accounts equal the disk; the next save
// then cleans up what the crash left, and they still do.
TEST_F(DataFolders, ASaveCrashedAtAnyCallLosesNothingAndCountsNothingTwice) {
  const std::string target = Data("W-1/GAME.SAV");
  const std::string before = "the old save", after = "the new save, longer";
  int crashes = 0;
  for (int n = 1; n < 500; ++n) {
    std::filesystem::remove_all(users_);
    WriteTextFile(target, before);
    WriteTextFile(Data("W-1/NOTES.TXT"), "notes");
    const int crashed = InAnotherProcess(users_, [&] {
      ClearFileFaults();
      CrashAtFileCall(n);
      ReplaceFileContents(target.c_str(), nullptr, after.data(), after.size());
      return FileCrashReached() ? 1 : 0;
    });
    ASSERT_TRUE(crashed == 0 || crashed == 1) << n;
    EXPECT_EQ(InAnotherProcess(users_, [&] {
      if (const int wrong = CheckedAfterStart(target, before, after); wrong != 0) return wrong;
      if (ReplaceFileContents(target.c_str(), nullptr, after.data(), after.size()) != 0) return 12;
      if (std::filesystem::exists(target + ".new")) return 13;
      return CheckedAfterStart(target, after, after);
    }), 0) << n;
    if (crashed == 0) break;
    ++crashes;
  }
  EXPECT_GT(crashes, 20) << "every call of the save and of its bookings";
}

// A stream's small writes within the room its file booked ahead ask the
// system for nothing but the writes, its position asked as a world's
// fwrite asks it; a new small file (made, one write, put in place) takes
// the accounts' lock once to be made and once to be put in place.
TEST_F(DataFolders, SmallWritesAreOnlyTheirWritesAndANewFileBooksOncePerStep) {
  ASSERT_EQ(MakeDataFolder(Data("W-1")), 0);
  ASSERT_EQ(ReplaceFileContents(Data("W-1/FIRST.TXT").c_str(), nullptr, "warm", 4), 0);
  FileReplacement stream;
  ASSERT_EQ(BeginFileReplacement(Data("W-1/STREAM.BIN").c_str(), nullptr, nullptr, nullptr, &stream), 0);
  const char piece[16] = "sixteen bytes..";
  ClearFileFaults();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(SeekFile(stream.handle, 0, FILE_SEEK_CURRENT), 16 * i);
    ASSERT_EQ(WriteFile(stream.handle, piece, 16), 16);
  }
  ASSERT_EQ(SeekFile(stream.handle, 0, FILE_SEEK_END), 1600);
  // Each call as its kind and the path its file was opened with, if known.
  auto kind = [](const std::string& call) { return call.substr(0, call.find(' ')); };
  const std::vector<std::string> writes = FileCallLog();
  EXPECT_EQ(writes.size(), 100u);
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [&](const std::string& c) { return kind(c) == "write"; }), 100);
  EXPECT_EQ(CommitFileReplacement(&stream), 0);

  ClearFileFaults();
  ASSERT_EQ(ReplaceFileContents(Data("W-1/NEW.TXT").c_str(), nullptr, piece, sizeof piece), 0);
  const std::vector<std::string> calls = FileCallLog();
  ClearFileFaults();
  EXPECT_LE(calls.size(), 60u);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [&](const std::string& c) { return kind(c) == "lock" && c.find("NEW.TXT") == std::string::npos; }),
            4)
      << "two bookings, each locked and let go";
  ExpectBooksMatchTheDisk("W-1");
}

}  // namespace
