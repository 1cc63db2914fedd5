#include "platform/world_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string MakeFolder() {
  char name[] = "/tmp/orvwfXXXXXX";
  return mkdtemp(name) != nullptr ? name : "";
}

class WorldDataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    users_ = MakeFolder();
    worlds_ = MakeFolder();
    ASSERT_FALSE(users_.empty() || worlds_.empty());
    const char* before = std::getenv("ORVANE_DATA_DIR");
    saved_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", users_.c_str(), 1);
    std::ofstream(worlds_ + "/Game.ZWD") << "x";
    std::ofstream(worlds_ + "/Other.ZWD") << "x";
    ASSERT_EQ(symlink(worlds_.c_str(), (users_ + "-link").c_str()), 0);
  }
  void TearDown() override {
    setenv("ORVANE_DATA_DIR", saved_.c_str(), 1);
    std::system(("rm -rf " + users_ + " " + users_ + "-link " + worlds_).c_str());
  }
  std::string users_, worlds_, saved_;
};

// One world keeps one data folder however it is named; two worlds never
// share one; the folder's name is a plain name whatever the world's is.
TEST_F(WorldDataFolders, OneFolderPerWorldUnderTheUsersDataFolder) {
  const std::string game = WorldDataFolder((worlds_ + "/Game.ZWD").c_str());
  EXPECT_EQ(game.rfind(users_ + "/worlds/Game.ZWD-", 0), 0u) << game;
  EXPECT_EQ(WorldDataFolder((users_ + "-link/Game.ZWD").c_str()), game);
  EXPECT_EQ(WorldDataFolder((worlds_ + "/Game.ZWD\\WORLD.WLD").c_str()), game) << "a member names its container";
  EXPECT_NE(WorldDataFolder((worlds_ + "/Other.ZWD").c_str()), game);
  struct Case {
    const char* world;
    const char* name;
  };
  const Case cases[] = {
      {"/x/folder/", "folder"}, {"", "unnamed"}, {"/x/.hidden", "_hidden"}, {"/x/a b;c", "a_b_c"},
      {"/x/..", "_."},
  };
  for (const Case& c : cases) {
    const std::string folder = WorldDataFolder(c.world);
    const std::string name = folder.substr(users_.size() + 8);
    EXPECT_EQ(name.substr(0, name.rfind('-')), c.name) << c.world;
    EXPECT_EQ(folder.find('/', users_.size() + 8), std::string::npos) << c.world;
  }
  EXPECT_EQ(ViewerDataFolder(), users_ + "/viewer");
}

TEST_F(WorldDataFolders, PrivateFoldersAreMadeWithTheirParents) {
  const std::string deep = users_ + "/a/b/c";
  ASSERT_EQ(MakePrivateFolders(deep), 0);
  for (const std::string& f : {users_ + "/a", users_ + "/a/b", deep}) {
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
  EXPECT_EQ(MakePrivateFolders(deep), 0);
  std::ofstream(users_ + "/file") << "x";
  EXPECT_EQ(MakePrivateFolders(users_ + "/file"), ENOTDIR);
}

// A world writes its files as deep in its data folder as a world keeps
// them, and no deeper: folders below that depth would escape the count of
// what the folder holds.
TEST_F(WorldDataFolders, AWorldsFilesLieNoDeeperThanItsFolderIsCounted) {
  const std::string data = users_ + "/worlds/Game";
  const WorldFilePlaces places{worlds_.c_str(), data.c_str(), nullptr, nullptr};
  std::string name, path;
  for (int i = 0; i < WORLD_DATA_DEPTH_LIMIT; ++i) {
    name += "D\\";
    path += "/D";
  }
  std::string out;
  EXPECT_EQ(PlaceWorldFile((name + "F.TXT").c_str(), WorldFileUse::WRITE, places, &out), 0);
  EXPECT_EQ(out, data + path + "/F.TXT");
  EXPECT_EQ(PlaceWorldFile((name + "D\\F.TXT").c_str(), WorldFileUse::WRITE, places, &out), ENAMETOOLONG);
  struct stat st;
  EXPECT_NE(stat((data + path + "/D").c_str(), &st), 0) << "no folder was made for it";
}

}  // namespace
