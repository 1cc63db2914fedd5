// Replacing files: a crash at any call, a full disk, a failed close, links
// and strangers' files under the temporary names, permission bits, and the
// order in which the new file and its folder reach the disk.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file_faults.h"
#include "platform/testing/crash_table.h"
#include "platform/tests/test_folder.h"

namespace {

using crash_table::Folder;
using crash_table::Snapshot;

class FileReplace : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("replace");
    ClearFileFaults();
  }
  void TearDown() override {
    ClearFileFaults();
    std::filesystem::remove_all(folder_);
  }
  std::string At(const std::string& name) const { return folder_ + "/" + name; }
  unsigned ModeOf(const std::string& name) const {
    struct stat st;
    return lstat(At(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  void Fill(const Folder& files) { crash_table::Fill(folder_, files); }
  std::string folder_;
};

TEST_F(FileReplace, CrashAtEveryCallLeavesOldOrNewAndTheNextSaveCleansUp) {
  // With and without a stranger's file under the temporary name, and with a
  // target that is not there yet.
  const Folder starts[] = {
      {{"SETTINGS.INI", "old settings\n"}, {"OTHER.TXT", "other"}},
      {{"SETTINGS.INI", "old settings\n"}, {"SETTINGS.INI.new", "a file of the user's"}},
      {{"OTHER.TXT", "other"}},
  };
  const std::string next = "new settings\n";
  for (const Folder& start : starts) {
    int calls = crash_table::OldOrNewAtEveryCall(folder_, start, "SETTINGS.INI", "SETTINGS.INI.new", [&] {
      ReplaceFileContents(At("SETTINGS.INI").c_str(), nullptr, next.data(), next.size());
    });
    EXPECT_GT(calls, 5);
  }
}

TEST_F(FileReplace, CrashAtEveryCallOfARotationKeepsBothBackups) {
  const Folder start = {{"CASTLE.WLD", "v2"}, {"CASTLE.WL1", "v1"}, {"CASTLE.WL2", "v0"}, {"NOTES.TXT", "n"}};
  crash_table::GenerationsAtEveryCall(folder_, start, "CASTLE.WLD", "CASTLE.WL1", "CASTLE.WL2", "___ZWD__.ZWD", [&] {
    FileReplacement r;
    if (BeginFileReplacement(At("CASTLE.WLD").c_str(), "___ZWD__.ZWD", At("CASTLE.WL1").c_str(),
                             At("CASTLE.WL2").c_str(), &r) != 0) {
      return;
    }
    if (WriteReplacement(&r, "v3", 2) != 0) {
      AbandonFileReplacement(&r);
      return;
    }
    CommitFileReplacement(&r);
  });
}

// Where the file system has no links the backups are copies, made and put
// in place like any new file, with the same promise at every crash.
TEST_F(FileReplace, CrashAtEveryCallOfARotationWithoutLinks) {
  const Folder start = {{"CASTLE.WLD", "v2"}, {"CASTLE.WL1", "v1"}, {"CASTLE.WL2", "v0"}};
  crash_table::GenerationsAtEveryCall(folder_, start, "CASTLE.WLD", "CASTLE.WL1", "CASTLE.WL2", "___ZWD__.ZWD", [&] {
    FailFileCalls("link", nullptr, EPERM);
    FileReplacement r;
    if (BeginFileReplacement(At("CASTLE.WLD").c_str(), "___ZWD__.ZWD", At("CASTLE.WL1").c_str(),
                             At("CASTLE.WL2").c_str(), &r) != 0) {
      return;
    }
    if (WriteReplacement(&r, "v3", 2) != 0) {
      AbandonFileReplacement(&r);
      return;
    }
    CommitFileReplacement(&r);
  });
  chmod(At("CASTLE.WL1").c_str(), 0640);
  ClearFileFaults();
  FailFileCalls("link", nullptr, EPERM);
  ASSERT_EQ(ReplaceFileContents(At("OTHER").c_str(), nullptr, "x", 1), 0);
  FileReplacement r;
  ASSERT_EQ(BeginFileReplacement(At("CASTLE.WLD").c_str(), "___ZWD__.ZWD", At("CASTLE.WL1").c_str(),
                                 At("CASTLE.WL2").c_str(), &r), 0);
  ASSERT_EQ(WriteReplacement(&r, "v4", 2), 0);
  ASSERT_EQ(CommitFileReplacement(&r), 0);
  EXPECT_EQ(ModeOf("CASTLE.WL2"), 0640u) << "a copied backup keeps the bits of the file it copies";
}

// A failure before the rename leaves the old file; one after it (the close,
// the folder's flush) is still reported, with the new file in place.
TEST_F(FileReplace, FailuresAreReportedWithTheirOwnError) {
  struct Case {
    const char* call;
    const char* path;
    int error;
    const char* left;
  } cases[] = {{"write", "A.CFG.new", ENOSPC, "old"}, {"sync", "A.CFG.new", EIO, "old"},
               {"mode", "A.CFG.new", EPERM, "old"},   {"rename", "A.CFG.new", EXDEV, "old"},
               {"open", "A.CFG.new", EDQUOT, "old"},  {"close", "A.CFG.new", EIO, "new"},
               {"sync", nullptr, EIO, "new"}};
  // The folder's flush is the last flush of a save. Only the first save
  // looks the folder's real path up in full (later ones find it kept), so
  // the flush is counted in a save like those below.
  Fill({{"A.CFG", "old"}});
  ASSERT_EQ(ReplaceFileContents(At("A.CFG").c_str(), nullptr, "new", 3), 0);
  ClearFileFaults();
  ASSERT_EQ(ReplaceFileContents(At("A.CFG").c_str(), nullptr, "new", 3), 0);
  const std::vector<std::string> log = FileCallLog();
  const int folderSync = int(std::find(log.begin(), log.end(), "sync " + folder_) - log.begin()) + 1;
  ASSERT_LE(folderSync, int(log.size()));
  for (const Case& c : cases) {
    Fill({{"A.CFG", "old"}});
    ClearFileFaults();
    if (c.path != nullptr) {
      FailFileCalls(c.call, c.path, c.error);
    } else {
      FailFileCall(folderSync, c.error);
    }
    EXPECT_EQ(ReplaceFileContents(At("A.CFG").c_str(), nullptr, "new", 3), -1) << c.call;
    EXPECT_EQ(errno, c.error) << c.call << ": the first error is the one reported";
    ClearFileFaults();
    EXPECT_EQ(Snapshot(folder_), (Folder{{"A.CFG", c.left}})) << c.call;
  }
}

TEST_F(FileReplace, LinksAndStrangersUnderTheTemporaryNameAreLeftAlone) {
  Fill({{"PRECIOUS.TXT", "keep me"}, {"A.CFG", "old"}, {"A.CFG.new~1", "a stranger's"}});
  std::filesystem::create_symlink(At("PRECIOUS.TXT"), At("A.CFG.new"));
  // The user's own second name for the file: a save without backups never
  // makes one, so it is no leftover, and after the save it alone keeps the
  // old content.
  std::filesystem::create_hard_link(At("A.CFG"), At("A.CFG.new~2"));
  EXPECT_EQ(ReplaceFileContents(At("A.CFG").c_str(), nullptr, "new", 3), 0);
  Folder after = Snapshot(folder_);
  EXPECT_EQ(after["PRECIOUS.TXT"], "keep me");
  EXPECT_EQ(after["A.CFG.new"], "-> " + At("PRECIOUS.TXT"));
  EXPECT_EQ(after["A.CFG.new~1"], "a stranger's");
  EXPECT_EQ(after["A.CFG.new~2"], "old");
  EXPECT_EQ(after["A.CFG"], "new");
  EXPECT_EQ(after.size(), 5u);
}

TEST_F(FileReplace, WhatACrashLeftIsRemovedButALiveSaveIsNot) {
  Fill({{"A.CFG", "old"}, {"A.CFG.new", "crashed"}, {"A.CFG.new~1", "in use"}, {"A.CFG.new~2", "mine"}});
  chmod(At("A.CFG.new").c_str(), 01600);
  chmod(At("A.CFG.new~1").c_str(), 01600);
  int busy = open(At("A.CFG.new~1").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);  // another program is writing it
  EXPECT_EQ(ReplaceFileContents(At("A.CFG").c_str(), nullptr, "new", 3), 0);
  close(busy);
  EXPECT_EQ(Snapshot(folder_), (Folder{{"A.CFG", "new"}, {"A.CFG.new~1", "in use"}, {"A.CFG.new~2", "mine"}}));
}

TEST_F(FileReplace, PermissionBitsAreKept) {
  Fill({{"PRIVATE.INI", "secret"}, {"SHARED.INI", "x"}});
  chmod(At("PRIVATE.INI").c_str(), 0600);
  chmod(At("SHARED.INI").c_str(), 0664);
  EXPECT_EQ(ReplaceFileContents(At("PRIVATE.INI").c_str(), nullptr, "s2", 2), 0);
  EXPECT_EQ(ReplaceFileContents(At("SHARED.INI").c_str(), nullptr, "y", 1), 0);
  EXPECT_EQ(ModeOf("PRIVATE.INI"), 0600u);
  EXPECT_EQ(ModeOf("SHARED.INI"), 0664u);
  mode_t mask = umask(022);
  EXPECT_EQ(ReplaceFileContents(At("NEW.INI").c_str(), nullptr, "n", 1), 0);
  umask(mask);
  EXPECT_EQ(ModeOf("NEW.INI"), 0644u) << "a new file gets the ordinary mode";
}

TEST_F(FileReplace, NewFileReachesTheDiskBeforeItsNameAndTheNameAfter) {
  Fill({{"A.CFG", "old"}});
  ClearFileFaults();
  ASSERT_EQ(ReplaceFileContents(At("A.CFG").c_str(), nullptr, "new", 3), 0);
  std::vector<std::string> log = FileCallLog();
  auto find = [&](const std::string& entry, std::size_t from) {
    for (std::size_t i = from; i < log.size(); ++i) {
      if (log[i] == entry) return i;
    }
    return log.size();
  };
  std::size_t write = find("write " + At("A.CFG.new"), 0);
  std::size_t sync = find("sync " + At("A.CFG.new"), write);
  std::size_t rename = find("rename " + At("A.CFG.new") + " " + At("A.CFG"), sync);
  std::size_t folderSync = find("sync " + folder_, rename);
  EXPECT_LT(folderSync, log.size()) << testing::PrintToString(log);
}

TEST_F(FileReplace, ALinkAtTheTargetKeepsPointingAtTheReplacedFile) {
  Fill({{"REAL.INI", "old"}});
  std::filesystem::create_symlink("REAL.INI", At("LINK.INI"));
  EXPECT_EQ(ReplaceFileContents(At("LINK.INI").c_str(), nullptr, "new", 3), 0);
  EXPECT_EQ(Snapshot(folder_), (Folder{{"REAL.INI", "new"}, {"LINK.INI", "-> REAL.INI"}}));
}

TEST_F(FileReplace, ReadingTellsAbsentFromUnreadable) {
  Fill({{"A.INI", "text"}});
  std::string text;
  EXPECT_EQ(ReadFileText(At("A.INI").c_str(), &text), 1);
  EXPECT_EQ(text, "text");
  EXPECT_EQ(ProbeReadableFile(At("A.INI").c_str()), 1);
  EXPECT_EQ(ReadFileText(At("NONE.INI").c_str(), &text), 0);
  EXPECT_EQ(ProbeReadableFile(At("NONE.INI").c_str()), 0);
  EXPECT_EQ(ProbeReadableFile(folder_.c_str()), -1) << "a folder under the name";
  for (const char* call : {"open", "read"}) {
    ClearFileFaults();
    FailFileCalls(call, "A.INI", call[0] == 'o' ? EACCES : EIO);
    EXPECT_EQ(ReadFileText(At("A.INI").c_str(), &text), -1) << call;
    EXPECT_EQ(errno, call[0] == 'o' ? EACCES : EIO);
    EXPECT_TRUE(text.empty());
  }
  ClearFileFaults();
  FailFileCalls("open", "A.INI", EIO);
  EXPECT_EQ(ProbeReadableFile(At("A.INI").c_str()), -1);
  EXPECT_EQ(errno, EIO);
}

}  // namespace
