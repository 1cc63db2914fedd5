#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/path_confine.h"

namespace {

std::string MakeFolder() {
  char name[] = "/tmp/orvpcXXXXXX";
  return mkdtemp(name) != nullptr ? name : "";
}

class PathConfineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    allowed_ = MakeFolder();
    other_ = MakeFolder();
    ASSERT_FALSE(allowed_.empty() || other_.empty());
    mkdir((allowed_ + "/Sub").c_str(), 0700);
    std::ofstream(other_ + "/secret") << "x";
    symlink((other_ + "/secret").c_str(), (allowed_ + "/link").c_str());
    symlink(other_.c_str(), (allowed_ + "/away").c_str());
  }
  void TearDown() override {
    std::system(("rm -rf " + allowed_ + " " + other_).c_str());
  }
  int Map(const std::string& path, std::string* out) {
    const char* folders[] = {allowed_.c_str()};
    return MapPathInside(path.c_str(), folders, 1, out);
  }
  std::string allowed_, other_;
};

TEST_F(PathConfineTest, FilesInsideTheFoldersAreMappedWithTheirRealPath) {
  std::string out;
  EXPECT_EQ(Map(allowed_ + "/NEW.TXT", &out), 0);
  EXPECT_EQ(out, allowed_ + "/NEW.TXT");
  EXPECT_EQ(Map(allowed_ + "\\SUB\\x", &out), 0);  // backslashes, letter case ignored
  EXPECT_EQ(out, allowed_ + "/Sub/x");
  EXPECT_EQ(Map(allowed_ + "/Sub/../y", &out), 0);
  EXPECT_EQ(out, allowed_ + "/y");
}

TEST_F(PathConfineTest, EveryWayOutIsRefused) {
  std::string out = "unchanged";
  for (const std::string& path : {other_ + "/secret", allowed_ + "/../" + other_.substr(5) + "/secret",
                                  allowed_ + "/link", allowed_ + "/away/secret", allowed_ + "/away/new",
                                  allowed_ + "/Sub", std::string("\\etc\\passwd"), allowed_ + "/Sub/.."}) {
    EXPECT_EQ(Map(path, &out), EACCES) << path;
  }
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(Map(allowed_ + "/missing/x", &out), ENOENT);
  const char* none[] = {nullptr};
  EXPECT_EQ(MapPathInside((allowed_ + "/a").c_str(), none, 1, &out), EACCES);
}

// A folder's real path is kept from one look to the next, but never past a
// change: a link put in the folder's place, or the folder moved away and
// another made under its name, is seen at the next look.
TEST_F(PathConfineTest, AFolderReplacedSinceItWasLookedUpIsSeenAnew) {
  const std::string real = RealFolder(allowed_);
  const std::string sub = allowed_ + "/Sub";
  ASSERT_EQ(RealFolder(sub), real + "/Sub");
  ASSERT_EQ(rename(sub.c_str(), (allowed_ + "/Moved").c_str()), 0);
  EXPECT_EQ(RealFolder(sub), "");
  EXPECT_EQ(RealFolder(allowed_ + "/Moved"), real + "/Moved");
  ASSERT_EQ(symlink(other_.c_str(), sub.c_str()), 0);
  EXPECT_EQ(RealFolder(sub), RealFolder(other_));
  ASSERT_EQ(unlink(sub.c_str()), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  EXPECT_EQ(RealFolder(sub), real + "/Sub");
  // The folder a kept name led through moved, and a link now stands where
  // it was: the name leads elsewhere.
  const std::string inner = allowed_ + "/Sub/Inner";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  ASSERT_EQ(RealFolder(inner), real + "/Sub/Inner");
  ASSERT_EQ(rename(sub.c_str(), (allowed_ + "/Gone").c_str()), 0);
  ASSERT_EQ(mkdir((other_ + "/Inner").c_str(), 0700), 0);
  ASSERT_EQ(symlink(other_.c_str(), sub.c_str()), 0);
  EXPECT_EQ(RealFolder(inner), RealFolder(other_) + "/Inner");
  std::string out;
  EXPECT_EQ(Map(allowed_ + "/Sub/Inner/x", &out), EACCES);
}

// A world's folder is its own unless it is where the user keeps their own
// files: the home, a standard folder (by its usual name or as the XDG
// settings rename it), the temporary folder itself, or a folder above one.

}  // namespace
