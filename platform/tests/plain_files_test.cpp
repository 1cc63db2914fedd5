// Files by Linux path for the code outside platform/: what stands under a
// name (links followed or not), the path a folder would have, a new file
// that is never written through a link, and every call seen by the file
// calls' seam, so that a test can fail it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/plain_files.h"
#include "platform/tests/test_folder.h"

namespace {

// Failures set for the file calls outlast the test that set them, so they are cleared both before
// and after each one.
class PlainFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTestFolder("plain-files");
    ClearFileFaults();
  }
  void TearDown() override {
    ClearFileFaults();
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// A name with nothing under it is an answer, not an error: the call returns 0 and the kind is
// NONE. That holds for a followed link whose target is gone and for "file/below", where a file
// stands in the place of a folder.
TEST_F(PlainFiles, WhatStandsUnderANameWithLinksFollowedOrNot) {
  WriteTextFile(dir_ + "/file", "four");
  // Set explicitly, because the mode of a newly made file depends on the process's umask.
  chmod((dir_ + "/file").c_str(), 0750);
  std::filesystem::create_directory(dir_ + "/folder");
  std::filesystem::create_symlink(dir_ + "/file", dir_ + "/link");
  std::filesystem::create_symlink(dir_ + "/nowhere", dir_ + "/dangling");
  const struct {
    const char* name;
    bool follow;
    PathKind kind;
  } cases[] = {
      {"file", false, PathKind::FILE},       {"folder", true, PathKind::FOLDER},
      {"link", false, PathKind::LINK},       {"link", true, PathKind::FILE},
      {"dangling", false, PathKind::LINK},   {"dangling", true, PathKind::NONE},
      {"missing", true, PathKind::NONE},     {"file/below", false, PathKind::NONE},
  };
  for (const auto& c : cases) {
    PathFacts facts;
    ASSERT_EQ(LookAtPath((dir_ + "/" + c.name).c_str(), c.follow, &facts), 0) << c.name;
    EXPECT_EQ(facts.kind, c.kind) << c.name << (c.follow ? " followed" : "");
  }
  PathFacts file;
  ASSERT_EQ(LookAtPath((dir_ + "/file").c_str(), true, &file), 0);
  EXPECT_EQ(file.size, 4);
  EXPECT_EQ(file.mode & 0777, 0750u);
  EXPECT_NE(file.mode & OWNER_RUN_BIT, 0u);
}

TEST_F(PlainFiles, TheRealPathOfAFolderThatIsPartlyThere) {
  std::filesystem::create_directories(dir_ + "/real/sub");
  std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/link");
  // The test folder may itself be reached through a link, so expected paths start from its
  // resolved name.
  const std::string real = std::filesystem::canonical(dir_).string();
  const struct {
    std::string path, expected;
  } cases[] = {
      {dir_ + "/real/sub", real + "/real/sub"},
      {dir_ + "/link/sub", real + "/real/sub"},
      {dir_ + "/link/new/deeper", real + "/real/new/deeper"},
      {dir_ + "/link/new/../other", real + "/real/other"},
      {dir_ + "/link/sub/./x", real + "/real/sub/x"},
      {dir_ + "/link/..", real},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(WouldBeRealPath(c.path.c_str()), c.expected) << c.path;
  ASSERT_EQ(chdir((dir_ + "/link").c_str()), 0);
  EXPECT_EQ(WouldBeRealPath("sub/new"), real + "/real/sub/new");
  // The working folder must be left before TearDown removes it, or later relative paths would
  // start from a folder that is gone.
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(PlainFiles, ANewFileIsNeverWrittenOverAnotherNorThroughALink) {
  WriteTextFile(dir_ + "/taken", "the user's");
  WriteTextFile(dir_ + "/target", "elsewhere");
  std::filesystem::create_symlink(dir_ + "/target", dir_ + "/link");
  for (const char* name : {"taken", "link"}) {
    EXPECT_EQ(WriteNewFile((dir_ + "/" + name).c_str(), "new", 3), -1) << name;
  }
  EXPECT_EQ(ReadTextFile(dir_ + "/taken"), "the user's");
  // The link's target is checked as well: a write that followed the link would have changed this
  // file and not the link.
  EXPECT_EQ(ReadTextFile(dir_ + "/target"), "elsewhere");
  ASSERT_EQ(WriteNewFile((dir_ + "/fresh").c_str(), "new", 3), 0);
  EXPECT_EQ(ReadTextFile(dir_ + "/fresh"), "new");
  // A full disk leaves no half file under the name.
  FailFileCalls("write", "/half", ENOSPC);
  EXPECT_EQ(WriteNewFile((dir_ + "/half").c_str(), "new", 3), -1);
  // The reason reported must still be that of the failed write, although the half-written file has
  // been removed since.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/half"));
}

TEST_F(PlainFiles, FoldersAreMadeListedAndRemovedOnlyWhenEmpty) {
  ASSERT_EQ(MakePlainFolders((dir_ + "/a/b/c").c_str()), 0);
  // Making a folder returns the error number itself, whereas listing and removing return -1 on
  // failure.
  EXPECT_EQ(MakePlainFolder((dir_ + "/a").c_str()), EEXIST);
  WriteTextFile(dir_ + "/a/z", "");
  std::vector<std::string> names;
  ASSERT_EQ(FolderNames((dir_ + "/a").c_str(), &names), 0);
  // The names come without "." and "..", and the comparison also fixes their order.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "z"}));
  EXPECT_EQ(RemoveEmptyFolder((dir_ + "/a").c_str()), -1);
  EXPECT_EQ(RemoveEmptyFolder((dir_ + "/a/b/c").c_str()), 0);
  EXPECT_EQ(FolderNames((dir_ + "/missing").c_str(), &names), -1);
}

// Each call goes through the seam: a test fails it by its kind.
TEST_F(PlainFiles, EveryCallCanBeFailedThroughTheSeam) {
  WriteTextFile(dir_ + "/file", "x");
  const struct {
    const char* kind;
    // Makes one call and tells whether it reported the failure in its own way: -1, the error
    // number or an empty path.
    std::function<bool()> failed;
  } cases[] = {
      {"status", [&] {
         PathFacts facts;
         return LookAtPath((dir_ + "/file").c_str(), true, &facts) == -1;
       }},
      {"list", [&] {
         std::vector<std::string> names;
         return FolderNames(dir_.c_str(), &names) == -1;
       }},
      {"folder", [&] { return MakePlainFolder((dir_ + "/new").c_str()) == EIO; }},
      {"rename", [&] { return RenamePath((dir_ + "/file").c_str(), (dir_ + "/moved").c_str()) == -1; }},
      {"remove", [&] { return RemovePath((dir_ + "/file").c_str()) == -1; }},
      {"realpath", [&] { return WouldBeRealPath((dir_ + "/file").c_str()).empty(); }},
      {"open", [&] { return WriteNewFile((dir_ + "/other").c_str(), "y", 1) == -1; }},
  };
  for (const auto& c : cases) {
    ClearFileFaults();
    // No path is given, so the failure is not tied to one file.
    FailFileCalls(c.kind, nullptr, EIO);
    EXPECT_TRUE(c.failed()) << c.kind;
    ClearFileFaults();
  }
  // The failed rename and remove must have left the file where it was, with its text.
  EXPECT_EQ(ReadTextFile(dir_ + "/file"), "x");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/moved"));
}

}  // namespace
