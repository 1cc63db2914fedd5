// A name missing as spelled is matched in any letter case against the names
// its folder holds at that moment, though they are kept between looks: every
// change is seen at once, even one that leaves the folder's time as it was
// (two changes within one tick of the file system's clock do).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/file_io.h"
#include "platform/path_map.h"
#include "platform/tests/test_folder.h"

namespace {

namespace fs = std::filesystem;

class PathMapSpellingsTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTestFolder("spellings");
    SetDriveRoot('S', root_.c_str());
  }
  void TearDown() override {
    SetDriveRoot('S', nullptr);
    ClearFileFaults();
    fs::remove_all(root_);
  }
  // A folder of its own for each case, holding `names`.
  std::string Folder(const std::string& name, const std::vector<std::string>& names) {
    const std::string folder = root_ + "/" + name;
    fs::create_directories(folder);
    for (const std::string& n : names) WriteTextFile(folder + "/" + n, n);
    return folder;
  }
  std::string root_;
};

// What `name` of the folder maps to, as a Linux path and as a drive path
// (the two ways a name is looked up), below the folder.
std::vector<std::string> Mapped(const std::string& root, const std::string& folderName, const char* name) {
  std::vector<std::string> found;
  for (const std::string& path : {root + "/" + folderName + "/" + name, "S:\\" + folderName + "\\" + name}) {
    std::string out;
    EXPECT_EQ(MapPath(path.c_str(), &out), 0) << path;
    found.push_back(out.substr(out.rfind('/') + 1));
  }
  return found;
}

TEST_F(PathMapSpellingsTest, EveryChangeIsSeenAtOnceWhateverTheFolderTime) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // the folder before
    void (*change)(const std::string& folder);
    const char* before;  // what "castle.txt" maps to before the change, and after
    const char* after;
  } cases[] = {
      {"a file made", {"tower.wld"}, [](const std::string& f) { WriteTextFile(f + "/CASTLE.TXT", "c"); },
       "castle.txt", "CASTLE.TXT"},
      {"a spelling made that comes first", {"castle.TXT"},
       [](const std::string& f) { WriteTextFile(f + "/Castle.TXT", "c"); }, "castle.TXT", "Castle.TXT"},
      {"a file removed", {"Castle.TXT", "tower.wld"}, [](const std::string& f) { fs::remove(f + "/Castle.TXT"); },
       "Castle.TXT", "castle.txt"},
      {"the first spelling removed", {"Castle.TXT", "castle.TXT"},
       [](const std::string& f) { fs::remove(f + "/Castle.TXT"); }, "Castle.TXT", "castle.TXT"},
      {"a file renamed away", {"Castle.TXT"},
       [](const std::string& f) { fs::rename(f + "/Castle.TXT", f + "/Tower.TXT"); }, "Castle.TXT", "castle.txt"},
      {"a file renamed to the name", {"Tower.TXT"},
       [](const std::string& f) { fs::rename(f + "/Tower.TXT", f + "/CASTLE.txt"); }, "castle.txt", "CASTLE.txt"},
      {"a link made to a file", {"Tower.TXT"},
       [](const std::string& f) { fs::create_hard_link(f + "/Tower.TXT", f + "/CaStLe.TxT"); }, "castle.txt",
       "CaStLe.TxT"},
      {"a file made by another process", {"tower.wld"},
       [](const std::string& f) { ASSERT_EQ(std::system(("touch '" + f + "/Castle.Txt'").c_str()), 0); },
       "castle.txt", "Castle.Txt"},
      {"the folder replaced by another", {"Castle.TXT"},
       [](const std::string& f) {
         fs::rename(f, f + "-old");
         WriteTextFile(f + "/CASTLE.TXT", "c");
       },
       "Castle.TXT", "CASTLE.TXT"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "CASE" + std::to_string(n++);
    const std::string folder = Folder(name, c.names);
    EXPECT_EQ(Mapped(root_, name, "castle.txt"), std::vector<std::string>(2, c.before));
    // The folder keeps the time it had, as after a change within the same
    // tick of the clock.
    const fs::file_time_type time = fs::last_write_time(folder);
    c.change(folder);
    fs::last_write_time(folder, time);
    EXPECT_EQ(Mapped(root_, name, "castle.txt"), std::vector<std::string>(2, c.after));
  }
}

// The names of the folder seen are kept: a second look, even after the
// folder changed, lists nothing again, so that a world's new file costs the
// same in a full folder as in an empty one.
TEST_F(PathMapSpellingsTest, AKeptFolderIsNotListedAgain) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("F" + std::to_string(i));
  const std::string folder = Folder("FULL", names);
  const auto lists = [] {
    const std::vector<std::string> log = FileCallLog();
    return std::count_if(log.begin(), log.end(), [](const std::string& call) { return call.rfind("list ", 0) == 0; });
  };
  ClearFileFaults();
  EXPECT_EQ(Mapped(root_, "FULL", "NEW.TXT"), std::vector<std::string>(2, "NEW.TXT"));
  EXPECT_EQ(lists(), 1);
  ClearFileFaults();
  WriteTextFile(folder + "/f7.new", "x");
  fs::remove(folder + "/F7");
  for (int look = 0; look < 3; ++look) {
    EXPECT_EQ(Mapped(root_, "FULL", "NEW.TXT"), std::vector<std::string>(2, "NEW.TXT"));
    EXPECT_EQ(Mapped(root_, "FULL", "F7.NEW"), std::vector<std::string>(2, "f7.new"));
    EXPECT_EQ(Mapped(root_, "FULL", "f7"), std::vector<std::string>(2, "f7"));
  }
  EXPECT_EQ(lists(), 0);
}

// Where the folder's changes cannot be followed, it is listed at every look
// and still answers as the folder is.
TEST_F(PathMapSpellingsTest, AFolderNotFollowedIsListedAtEveryLook) {
  const std::string folder = Folder("UNFOLLOWED", {"tower.wld"});
  ClearFileFaults();
  FailFileCalls("watch", nullptr, ENOSPC);
  EXPECT_EQ(Mapped(root_, "UNFOLLOWED", "castle.txt"), std::vector<std::string>(2, "castle.txt"));
  WriteTextFile(folder + "/Castle.TXT", "c");
  EXPECT_EQ(Mapped(root_, "UNFOLLOWED", "castle.txt"), std::vector<std::string>(2, "Castle.TXT"));
  const std::vector<std::string> log = FileCallLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "list " + folder), 4);
}

// A file another program made under another spelling after the folder was
// looked at is the one a world's file opens, never a second one beside it.
TEST_F(PathMapSpellingsTest, AFileMadeMeanwhileIsOpenedNotDoubled) {
  const std::string folder = Folder("SAVES", {"tower.wld"});
  EXPECT_EQ(Mapped(root_, "SAVES", "game.sav"), std::vector<std::string>(2, "game.sav"));
  ASSERT_EQ(std::system(("printf old > '" + folder + "/GAME.SAV'").c_str()), 0);
  FileHandle f = OpenFile("S:\\SAVES\\game.sav", FILE_OPEN_CREATE);
  ASSERT_NE(f, NO_FILE);
  EXPECT_EQ(WriteFile(f, "new", 3), 3);
  EXPECT_EQ(CloseFile(f), 0);
  EXPECT_EQ(ReadTextFile(folder + "/GAME.SAV"), "new");
  EXPECT_FALSE(fs::exists(folder + "/game.sav"));
}

}  // namespace
