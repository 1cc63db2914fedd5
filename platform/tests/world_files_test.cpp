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

// A world kept in a downloads folder: beside it the user's other files, a
// part of its own and a folder of its own; the program folder; its data
// folder; a folder elsewhere.
class WorldPicks : public WorldDataFolders {
 protected:
  void SetUp() override {
    WorldDataFolders::SetUp();
    program_ = worlds_ + "-program";
    outside_ = worlds_ + "-outside";
    data_ = users_ + "/worlds/Game";
    worldFile_ = worlds_ + "/Game.ZWD";
    std::system(("mkdir -p " + program_ + " " + outside_ + " " + data_ + " " + worlds_ + "/SAVES").c_str());
    std::ofstream(worlds_ + "/PRIVATE.TXT") << "private";
    std::ofstream(worlds_ + "/EXTRA.WLD") << "part";
    std::ofstream(worlds_ + "/SAVES/NOTES.TXT") << "notes";
    std::ofstream(program_ + "/YIS.MSG") << "messages";
    std::ofstream(program_ + "/HOPWIRE.DLL") << "library";
    std::ofstream(outside_ + "/PICKED.TXT") << "picked";
    std::ofstream(data_ + "/OWN.TXT") << "own";
    ASSERT_EQ(symlink((outside_ + "/PICKED.TXT").c_str(), (outside_ + "/LINK.TXT").c_str()), 0);
  }
  void TearDown() override {
    std::system(("rm -rf " + program_ + " " + outside_).c_str());
    WorldDataFolders::TearDown();
  }
  WorldFilePlaces Places() const {
    return {worlds_.c_str(), data_.c_str(), program_.c_str(), worldFile_.c_str(), Kind};
  }
  // A world's kinds for these tests: parts of the world kind.
  static bool Kind(const char* name) {
    const std::string text = name;
    return text.size() > 4 && text.compare(text.size() - 4, 4, ".WLD") == 0;
  }
  std::string program_, outside_, data_, worldFile_;
};

// Beside the world and in the program folder a world reads only its
// kinds, and its own file whatever its name; the user's other files there
// are not there for it at all.
TEST_F(WorldPicks, AWorldReadsOnlyItsKindsBesideIt) {
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {"Game.ZWD", 0},
      {"Other.ZWD", ENOENT},
      {"EXTRA.WLD", 0},
      {worlds_ + "/EXTRA.WLD", 0},
      {"PRIVATE.TXT", ENOENT},
      {worlds_ + "/PRIVATE.TXT", ENOENT},
      {"SAVES\\NOTES.TXT", ENOENT},
      {"OWN.TXT", 0},
      {data_ + "/OWN.TXT", 0},
      {program_ + "/HOPWIRE.DLL", EACCES},
      {outside_ + "/PICKED.TXT", EACCES},
  };
  const WorldFilePlaces places = Places();
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(PlaceWorldFile(c.name.c_str(), WorldFileUse::READ, places, &out), c.error) << c.name;
  }
}

// The file the user picked serves the world where the user went; in the
// world's folder, where an open dialogue shows a file selected for one
// Return, the world's own rules decide; a link or a folder never.
TEST_F(WorldPicks, APickedFileIsTheWorldsWhereTheUserWent) {
  struct Case {
    std::string chosen;
    WorldFileUse use;
    int error;
  };
  const Case cases[] = {
      {outside_ + "/PICKED.TXT", WorldFileUse::READ, 0},
      {outside_ + "/NEW.TXT", WorldFileUse::WRITE, 0},
      {outside_ + "/LINK.TXT", WorldFileUse::READ, EACCES},
      {outside_ + "/LINK.TXT", WorldFileUse::WRITE, EINVAL},
      {outside_, WorldFileUse::WRITE, EINVAL},
      {worlds_ + "/PRIVATE.TXT", WorldFileUse::READ, ENOENT},
      {worlds_ + "/EXTRA.WLD", WorldFileUse::READ, 0},
      {worlds_ + "/PRIVATE.TXT", WorldFileUse::WRITE, 0},
      {data_ + "/OWN.TXT", WorldFileUse::READ, 0},
      {outside_ + "/PICKED.TXT", WorldFileUse::CHANGE, EACCES},
  };
  const WorldFilePlaces places = Places();
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(PlaceChosenFile(c.chosen, c.use, places, &out), c.error) << c.chosen;
  }
}

// What a save pick that is just the world's proposal may be: a file of its
// data folder. The same file named by the user anywhere else is the user's
// choice.
TEST_F(WorldPicks, ASavePickThatIsTheProposalLiesInTheDataFolder) {
  struct Case {
    std::string chosen;
    std::string offered;
    int error;
  };
  const Case cases[] = {
      {data_ + "/GAME.SAV", data_ + "/GAME.SAV", 0},
      {program_ + "/HOPWIRE.DLL", program_ + "/HOPWIRE.DLL", EACCES},
      {worlds_ + "/.bash_aliases", worlds_ + "/.bash_aliases", EACCES},
      {program_ + "/HOPWIRE.DLL", data_ + "/HOPWIRE.DLL", 0},
      {worlds_ + "/.bash_aliases", data_ + "/.bash_aliases", 0},
      {outside_ + "/LINK.TXT", data_ + "/LINK.TXT", EINVAL},
      {outside_ + "/none/X.TXT", data_ + "/X.TXT", ENOENT},
  };
  const WorldFilePlaces places = Places();
  for (const Case& c : cases) EXPECT_EQ(CheckSavePick(c.chosen, c.offered, places), c.error) << c.chosen;
}

// Where a world's selector starts: a save dialogue in the data folder,
// whatever the world aims it at; an open dialogue in a folder of the
// world's own.
TEST_F(WorldPicks, AWorldsSelectorStartsInAFolderOfItsOwn) {
  const std::string made = users_ + "/worlds/New";
  struct Case {
    std::string aimed;
    bool save;
    std::string data;
    std::string shown;
  };
  const Case cases[] = {
      {worlds_, true, made, made},
      {program_, true, data_, data_},
      {worlds_ + "/SAVES", false, data_, worlds_ + "/SAVES"},
      {data_, false, data_, data_},
      {program_, false, data_, worlds_},
      {outside_, false, data_, worlds_},
      {"", false, data_, worlds_},
  };
  for (const Case& c : cases) {
    WorldFilePlaces places = Places();
    places.dataFolder = c.data.c_str();
    EXPECT_EQ(SelectorFolderFor(c.aimed.c_str(), places, c.save), c.shown) << c.aimed << (c.save ? " save" : " open");
  }
  struct stat st;
  EXPECT_EQ(stat(made.c_str(), &st), 0) << "a save dialogue's data folder is made for it";
}

}  // namespace
