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
  static bool Ends(const char* name, const char* extension) {
    const std::string text = name;
    return text.size() > 4 && text.compare(text.size() - 4, 4, extension) == 0;
  }
  // A world's kinds for these tests: parts of the world kind and messages;
  // worlds are containers.
  static bool Kind(const char* name) { return Ends(name, ".WLD") || Ends(name, ".MSG"); }
  std::string program_, outside_, data_, worldFile_;
};

// A world asked whether it may read beside it: the answer the test gives,
// and how often it was asked.
bool g_besideAnswer = false;
int g_besideAsked = 0;
bool BesideAnswer() {
  ++g_besideAsked;
  return g_besideAnswer;
}

// Beside the world and below it, whatever the folder (here one that is no
// standard folder of the user's, and the temporary folder itself), only its
// own file is its own: every other file, another world among them, is read
// once the user says yes, and the user is asked only for a file that is
// there. Whatever the answer, the program folder lends only its kinds and
// the data folder everything.
TEST_F(WorldPicks, AWorldReadsBesideItWhatIsItsOwnOrAllowed) {
  struct Case {
    std::string name;
    int refused;   // the user said no
    int allowed;   // the user said yes
    bool asks;     // the user is asked
  };
  const Case cases[] = {
      {"Game.ZWD", 0, 0, false},
      {"Other.ZWD", ENOENT, 0, true},
      {"EXTRA.WLD", ENOENT, 0, true},
      {worlds_ + "/EXTRA.WLD", ENOENT, 0, true},
      {"PRIVATE.TXT", ENOENT, 0, true},
      {worlds_ + "/PRIVATE.TXT", ENOENT, 0, true},
      {"SAVES\\NOTES.TXT", ENOENT, 0, true},
      {"MISSING.TXT", ENOENT, ENOENT, false},
      {"SAVES\\MISSING.TXT", ENOENT, ENOENT, false},
      {"OWN.TXT", 0, 0, false},
      {data_ + "/OWN.TXT", 0, 0, false},
      {program_ + "/YIS.MSG", 0, 0, false},
      {program_ + "/HOPWIRE.DLL", EACCES, EACCES, false},
      {outside_ + "/PICKED.TXT", EACCES, EACCES, false},
  };
  WorldFilePlaces places = Places();
  places.besideAllowed = BesideAnswer;
  const char* before = std::getenv("TMPDIR");
  const std::string savedTemp = before != nullptr ? before : "";
  for (const char* temp : {"", "the world's folder"}) {
    if (temp[0] == 0) unsetenv("TMPDIR"); else setenv("TMPDIR", worlds_.c_str(), 1);
    for (const Case& c : cases) {
      std::string out;
      for (const bool yes : {false, true}) {
        g_besideAnswer = yes;
        g_besideAsked = 0;
        EXPECT_EQ(PlaceWorldFile(c.name.c_str(), WorldFileUse::READ, places, &out), yes ? c.allowed : c.refused)
            << c.name << (yes ? " after a yes" : " after a no") << temp;
        EXPECT_EQ(g_besideAsked, c.asks ? 1 : 0) << c.name << temp;
      }
    }
  }
  if (before != nullptr) setenv("TMPDIR", savedTemp.c_str(), 1); else unsetenv("TMPDIR");
}

// The installer proposes a program folder inside the user's data folder,
// beside the worlds' data folders: a world kept elsewhere still reads the
// program folder's files of its kinds, and still none of the other worlds'
// data or the viewer's own.
TEST_F(WorldPicks, AProgramFolderBesideTheDataFoldersLendsItsFiles) {
  const std::string program = users_ + "/program";
  std::system(("mkdir -p " + program + " " + users_ + "/viewer " + users_ + "/worlds/Other").c_str());
  std::ofstream(program + "/SYSTEM.WLD") << "part";
  std::ofstream(users_ + "/viewer/STATS.WLD") << "the viewer's";
  std::ofstream(users_ + "/worlds/Other/SAVED.WLD") << "another world's";
  const WorldFilePlaces places{worlds_.c_str(), data_.c_str(), program.c_str(), worldFile_.c_str(), Kind};
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {program + "/SYSTEM.WLD", 0},
      {users_ + "/viewer/STATS.WLD", EACCES},
      {users_ + "/worlds/Other/SAVED.WLD", EACCES},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(PlaceWorldFile(c.name.c_str(), WorldFileUse::READ, places, &out), c.error) << c.name;
  }
}

// The file the user picked is the world's where the user went, of any kind
// and in any folder (the world's own among them); a link or a folder never.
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
      {worlds_ + "/PRIVATE.TXT", WorldFileUse::READ, 0},
      {worlds_ + "/SAVES/NOTES.TXT", WorldFileUse::READ, 0},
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

// Where a world's selector starts, and which folder it offers one click
// away: a save dialogue in the data folder, whatever the world aims it at;
// an open dialogue in the data folder when the world saved there what the
// dialogue looks for, else in a folder of the world's own.
TEST_F(WorldPicks, AWorldsSelectorStartsInAFolderOfItsOwn) {
  const std::string made = users_ + "/worlds/New";
  std::ofstream(data_ + "/GAME1.SAV") << "saved";
  struct Case {
    std::string aimed;
    const char* pattern;
    const char* offered;
    bool save;
    std::string data;
    std::string shown;
    std::string other;
  };
  const Case cases[] = {
      {worlds_, "*.SAV", "GAME1.SAV", true, made, made, worlds_},
      {program_, "*.*", "", true, data_, data_, worlds_},
      {worlds_, "*.SAV", "", false, data_, data_, worlds_},
      {worlds_, "*.PCX", "GAME1.SAV", false, data_, data_, worlds_},
      {worlds_ + "/SAVES", "*.TXT", "", false, data_, data_, worlds_},
      {worlds_ + "/SAVES", "*.PCX", "", false, data_, worlds_ + "/SAVES", data_},
      {data_, "*.PCX", "", false, data_, data_, worlds_},
      {program_, "*.PCX", "", false, data_, worlds_, data_},
      {outside_, "*.PCX", "NONE.SAV", false, data_, worlds_, data_},
      {"", "*.PCX", "", false, data_, worlds_, data_},
  };
  for (const Case& c : cases) {
    WorldFilePlaces places = Places();
    places.dataFolder = c.data.c_str();
    const SelectorFolders folders = SelectorFoldersFor(c.aimed.c_str(), c.pattern, c.offered, places, c.save);
    EXPECT_EQ(folders.shown, c.shown) << c.aimed << " " << c.pattern << (c.save ? " save" : " open");
    EXPECT_EQ(folders.other, c.other) << c.aimed << " " << c.pattern << (c.save ? " save" : " open");
  }
  struct stat st;
  EXPECT_EQ(stat(made.c_str(), &st), 0) << "a save dialogue's data folder is made for it";
}

// What the places were looked up as stays true of folders made later: the
// viewer's own, the accounts, the settings and other worlds' data folders
// that appear below a world's folder after the lookup are no world's to
// read, even after the user let the world read beside it, whether the user
// data folder lies in the world's folder, below it, or is named through a
// link; the world's own data folder, made later too, is its own.
TEST_F(WorldDataFolders, FoldersMadeAfterTheLookUpAreNoWorldsAllTheSame) {
  const char* before = std::getenv("ORVANE_WINDOWS_DIR");
  const std::string savedSettings = before != nullptr ? before : "";
  struct Layout {
    std::string users;  // the user data folder, as the viewer names it
    std::string below;  // where it lies in the world's folder, as the world names it
  };
  const Layout layouts[] = {
      {worlds_, ""},
      {worlds_ + "/.local/orvane", ".local\\orvane\\"},
      {users_ + "-link/ud", "ud\\"},
  };
  std::ofstream(worlds_ + "/MINE.TXT") << "mine";
  for (const Layout& l : layouts) {
    setenv("ORVANE_DATA_DIR", l.users.c_str(), 1);
    setenv("ORVANE_WINDOWS_DIR", (l.users + "/settings").c_str(), 1);
    const std::string data = l.users + "/worlds/Game";
    const std::string file = worlds_ + "/Game.ZWD";
    const WorldFilePlaces places{worlds_.c_str(), data.c_str(), nullptr, file.c_str(), nullptr, [] { return true; }};
    const RealWorldPlaces real = LookUpWorldFilePlaces(places);
    for (const char* made : {"viewer/STATS.TXT", "accounts/ALL", "settings/Orvane.INI", "worlds/Other/SAVED.TXT"}) {
      const std::string path = l.users + "/" + made;
      ASSERT_EQ(std::system(("mkdir -p " + path.substr(0, path.rfind('/'))).c_str()), 0);
      std::ofstream(path) << "not the world's";
      std::string name = l.below + made, out;
      for (char& c : name) c = c == '/' ? '\\' : c;
      EXPECT_EQ(PlaceWorldFile(name.c_str(), WorldFileUse::READ, places, real, &out), EACCES) << name;
      EXPECT_EQ(PlaceWorldFile(path.c_str(), WorldFileUse::READ, places, real, &out), EACCES) << path;
    }
    std::string out;
    EXPECT_EQ(PlaceWorldFile("MINE.TXT", WorldFileUse::READ, places, real, &out), 0) << l.users;
    ASSERT_EQ(PlaceWorldFile("OWN.TXT", WorldFileUse::WRITE, places, real, &out), 0) << l.users;
    EXPECT_EQ(out, data + "/OWN.TXT");
    std::ofstream(out) << "own";
    EXPECT_EQ(PlaceWorldFile("OWN.TXT", WorldFileUse::READ, places, real, &out), 0) << l.users;
    EXPECT_EQ(PlaceWorldFile((data + "/OWN.TXT").c_str(), WorldFileUse::READ, places, real, &out), 0) << l.users;
  }
  if (before != nullptr) setenv("ORVANE_WINDOWS_DIR", savedSettings.c_str(), 1); else unsetenv("ORVANE_WINDOWS_DIR");
}

// A write placed with places looked up before the data folder changed
// keeps every refusal: a link, a folder or a pipe at the target, a name
// outside the data folder, the program folder (here one that holds the
// user data folder).
TEST_F(WorldPicks, AWriteWithPlacesLookedUpBeforeKeepsEveryRefusal) {
  const WorldFilePlaces places = Places();
  const RealWorldPlaces real = LookUpWorldFilePlaces(places);
  WorldFilePlaces inProgram = places;
  inProgram.programFolder = users_.c_str();
  const RealWorldPlaces realInProgram = LookUpWorldFilePlaces(inProgram);
  ASSERT_EQ(symlink((outside_ + "/PICKED.TXT").c_str(), (data_ + "/LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkdir((data_ + "/SUB").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((data_ + "/PIPE").c_str(), 0600), 0);
  struct Case {
    std::string name;
    int error;
    int inProgram;
  };
  const Case cases[] = {
      {"NEW.TXT", 0, EACCES},
      {"SUB\\NEW.TXT", 0, EACCES},
      {"OWN.TXT", 0, EACCES},
      {"LINK.TXT", EACCES, EACCES},
      {"SUB", EACCES, EACCES},
      {"PIPE", EINVAL, EINVAL},
      {outside_ + "/NEW.TXT", EACCES, EACCES},
      {"..\\NEW.TXT", EACCES, EACCES},
      {program_ + "/NEW.WLD", EACCES, EACCES},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(PlaceWorldFile(c.name.c_str(), WorldFileUse::WRITE, places, real, &out), c.error) << c.name;
    EXPECT_EQ(PlaceWorldFile(c.name.c_str(), WorldFileUse::WRITE, inProgram, realInProgram, &out), c.inProgram)
        << c.name << " with the data folder in the program folder";
  }
}

}  // namespace
