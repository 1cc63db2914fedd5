/*
 * Checks how drive paths and Linux paths are mapped to the names really on disk and back again,
 * how a path is split into container and member, and that the file calls take such paths. The
 * tests on the fixture share a small tree set up as drive D:, whose names differ in letter case so
 * that a result shows which spelling was picked. The tests without the fixture need no folder and
 * work on strings or mode bits alone. Drive roots are shared by the whole process, so a test that
 * changes C: sets it back to "/" before it ends.
 */
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/tests/test_folder.h"

namespace {

class PathMapTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTestFolder("pathmap");
    // These two names, and the folders Worlds and worlds, differ only in letter case, so the tree
    // needs a file system that tells case apart; elsewhere the second write would land in the
    // first file.
    WriteTextFile(root_ + "/Worlds/castle.zwd", "c");
    WriteTextFile(root_ + "/Worlds/Castle.ZWD", "C");
    WriteTextFile(root_ + "/Worlds/tower.wld", "t");
    WriteTextFile(root_ + "/worlds/only.pal", "p");
    WriteTextFile(root_ + "/Mixed/Sub/Deep.Cfg", "d");
    SetDriveRoot('D', root_.c_str());
  }
  void TearDown() override { SetDriveRoot('D', nullptr); }
  std::string root_;
};

// Each component is matched on its own. For "D:\WORLDS\TOWER.WLD" no WORLDS exists, both Worlds
// and worlds fit when case is ignored, and 'W' sorts before 'w' in byte order, so Worlds is
// entered and tower.wld found there.
TEST_F(PathMapTest, ComponentsMatchExactFirstThenIgnoringCase) {
  struct Case {
    const char* path;
    const char* linux;  // relative to the drive root
  };
  const Case cases[] = {
      {"D:\\Worlds\\castle.zwd", "/Worlds/castle.zwd"},   // exact wins over case match
      {"D:\\Worlds\\Castle.ZWD", "/Worlds/Castle.ZWD"},
      {"D:\\WORLDS\\CASTLE.ZWD", "/Worlds/Castle.ZWD"},   // first in byte order
      {"D:\\WORLDS\\TOWER.WLD", "/Worlds/tower.wld"},
      {"d:\\worlds\\only.pal", "/worlds/only.pal"},
      {"D:\\MIXED\\SUB\\DEEP.CFG", "/Mixed/Sub/Deep.Cfg"},
      {"D:/mixed\\sub//deep.cfg", "/Mixed/Sub/Deep.Cfg"},
      {"D:\\MIXED\\NEW.TXT", "/Mixed/NEW.TXT"},           // missing names stay as given
      {"D:\\NOPE\\X.WLD", "/NOPE/X.WLD"},
      {"D:\\MIXED\\..\\WORLDS\\TOWER.WLD", "/Mixed/../Worlds/tower.wld"},
      {"D:", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out;
    ASSERT_EQ(MapPath(c.path, &out), 0);
    EXPECT_EQ(out, root_ + c.linux);
  }
}

// A Linux path maps as a drive path does: a folder that is there is taken
// whole, and what follows it is still found in any letter case.
TEST_F(PathMapTest, LinuxPathsMapLikeDrivePaths) {
  struct Case {
    const char* path;  // below the drive root
    const char* linux;
  };
  // Repeated and trailing slashes vanish, while "." and ".." stay as written: the path is matched
  // piece by piece, not resolved.
  const Case cases[] = {
      {"/Worlds/tower.wld", "/Worlds/tower.wld"},
      {"/Worlds/TOWER.WLD", "/Worlds/tower.wld"},   // the folder is there, the name in another case
      {"/Worlds/NEW.TXT", "/Worlds/NEW.TXT"},
      {"/MIXED/SUB/DEEP.CFG", "/Mixed/Sub/Deep.Cfg"},
      {"/Mixed/Sub/", "/Mixed/Sub"},
      {"/Mixed//Sub/Deep.Cfg", "/Mixed/Sub/Deep.Cfg"},
      {"/Mixed/./Sub", "/Mixed/./Sub"},
      {"/Mixed/../worlds/ONLY.PAL", "/Mixed/../worlds/only.pal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out;
    ASSERT_EQ(MapPath((root_ + c.path).c_str(), &out), 0);
    EXPECT_EQ(out, root_ + c.linux);
  }
}

TEST_F(PathMapTest, RootsLengthAndUnmappedDrives) {
  std::string out;
  EXPECT_EQ(MapPath(nullptr, &out), EINVAL);
  EXPECT_EQ(MapPath("", &out), EINVAL);
  EXPECT_EQ(MapPath("Q:\\X.WLD", &out), ENOENT);
  // As long as Linux allows, and not one character more.
  std::string longest = "D:\\" + std::string(MAX_PATH_TEXT - 7, 'A') + ".WLD";
  // Three characters of "D:\", MAX_PATH_TEXT - 7 letters and four of ".WLD" make exactly
  // MAX_PATH_TEXT. The limit applies to the path as given, since the mapped one has the root's
  // name in place of "D:".
  ASSERT_EQ(longest.size(), MAX_PATH_TEXT);
  EXPECT_EQ(MapPath(longest.c_str(), &out), 0);
  EXPECT_EQ(MapPath((longest + "X").c_str(), &out), ENAMETOOLONG);
  EXPECT_EQ(MapPath("/tmp", &out), 0);
  EXPECT_EQ(out, "/tmp");
  SetDriveRoot('C', root_.c_str());
  // A path that starts with a backslash and names no drive is taken from the root of C:.
  EXPECT_EQ(MapPath("\\WORLDS\\TOWER.WLD", &out), 0);
  EXPECT_EQ(out, root_ + "/Worlds/tower.wld");
  SetDriveRoot('C', "/");
}

TEST_F(PathMapTest, LinuxPathsComeBackAsDrivePaths) {
  char out[256];
  // The tree lies below D:'s root and also below "/", the root of C:; the answer must name D:.
  ASSERT_TRUE(UnmapPath((root_ + "/Worlds/tower.wld").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "D:\\Worlds\\tower.wld");
  ASSERT_TRUE(UnmapPath(root_.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "D:\\");
  ASSERT_TRUE(UnmapPath("/usr/share", out, sizeof out));
  EXPECT_STREQ(out, "C:\\usr\\share");
  ASSERT_TRUE(UnmapPath("a/b", out, sizeof out));
  EXPECT_STREQ(out, "a\\b");
  EXPECT_FALSE(UnmapPath("/usr/share", out, 5));
  // With no drive root above it, an absolute path comes back unchanged, slashes included.
  SetDriveRoot('C', nullptr);
  ASSERT_TRUE(UnmapPath("/usr/share", out, sizeof out));
  EXPECT_STREQ(out, "/usr/share");
  SetDriveRoot('C', "/");
  ASSERT_TRUE(GetCurrentFolder(out, sizeof out));
  EXPECT_EQ(out[std::strlen(out) - 1], '\\');
}

// A name someone else offers comes down to its last component, whatever
// separators, drive or climbing it holds.
TEST(BareFileNameTest, OnlyTheLastComponentIsLeft) {
  struct Case {
    const char* name;
    const char* bare;
  };
  // The colon of a drive separates as slashes do. Leading tildes come off before the dots are
  // judged: "~~.." becomes "..", which leaves nothing, while the tilde inside "GAME~1.SAV" stays.
  const Case cases[] = {
      {"GAME.SAV", "GAME.SAV"},
      {"..\\.bash_aliases", ".bash_aliases"},
      {"../.config/autostart/x.desktop", "x.desktop"},
      {"C:\\ORVANE\\HOPWIRE.DLL", "HOPWIRE.DLL"},
      {"C:HOPWIRE.DLL", "HOPWIRE.DLL"},
      {"a/b\\c", "c"},
      {"..", ""},
      {"x\\..", ""},
      {"x/.", ""},
      {"x/", ""},
      {"~", ""},
      {"~/GAME.SAV", "GAME.SAV"},
      {"~root", "root"},
      {"~~..", ""},
      {"GAME~1.SAV", "GAME~1.SAV"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BareFileName(c.name), c.bare) << (c.name != nullptr ? c.name : "null");
}

TEST(MemberPathTest, ContainerAndMemberAreSplit) {
  struct Case {
    const char* path;
    // Index of the backslash between container and member, counted from 0, or -1 when the path
    // names no member.
    int separator;
    const char* container;
    const char* member;
  };
  const Case cases[] = {
      {"C:\\WORLDS\\CASTLE.ZWD\\CASTLE.WLD", 20, "C:\\WORLDS\\CASTLE.ZWD", "CASTLE.WLD"},
      {"c:\\w\\castle.zwd\\castle.cfg", 15, "c:\\w\\castle.zwd", "castle.cfg"},
      {"A.YCA\\B.SHP", 5, "A.YCA", "B.SHP"},
      {"X\\T.YVS\\W.WLD", 7, "X\\T.YVS", "W.WLD"},
      {"X\\T.YAS\\", 7, "X\\T.YAS", ""},
      {"C:\\WORLDS\\CASTLE.ZWD", -1, nullptr, nullptr},
      {"C:\\A.ZWDX\\B", -1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FindMemberSeparator(c.path), c.separator);
    char container[80] = "", member[80] = "";
    EXPECT_EQ(SplitMemberPath(c.path, container, sizeof container, member, sizeof member),
              c.container != nullptr);
    if (c.container != nullptr) {
      EXPECT_STREQ(container, c.container);
      EXPECT_STREQ(member, c.member);
    }
  }
  char tiny[5];
  // "A.ZWD" needs six bytes with its ending zero, one more than there is.
  EXPECT_FALSE(SplitMemberPath("A.ZWD\\B", tiny, sizeof tiny, nullptr, 0));
}

TEST_F(PathMapTest, FileCallsWorkOnMappedPaths) {
  FileHandle f = OpenFile("D:\\WORLDS\\NEW.BIN", FILE_OPEN_CREATE);
  ASSERT_NE(f, NO_FILE);
  EXPECT_EQ(WriteFile(f, "abcdef", 6), 6);
  EXPECT_EQ(SeekFile(f, 2, FILE_SEEK_SET), 2);
  EXPECT_EQ(CloseFile(f), 0);
  FileStatus st;
  ASSERT_EQ(StatFile("D:\\WORLDS\\new.bin", &st), 0);
  EXPECT_EQ(st.size, 6);
  EXPECT_EQ(st.attributes, FILE_ATTRIBUTE_ARCHIVE_BIT);
  f = OpenFile("D:\\Worlds\\NEW.BIN", FILE_OPEN_READ);
  char buf[8] = {};
  // Two back from the end of six bytes is offset 4, so the read asks for 8 and gets only "ef"; the
  // zeroed buffer ends the string.
  EXPECT_EQ(SeekFile(f, -2, FILE_SEEK_END), 4);
  EXPECT_EQ(ReadFile(f, buf, 8), 2);
  EXPECT_STREQ(buf, "ef");
  EXPECT_EQ(CloseFile(f), 0);
  EXPECT_EQ(RenameFile("D:\\WORLDS\\NEW.BIN", "D:\\WORLDS\\NEW.BI1"), 0);
  EXPECT_EQ(OpenFile("D:\\WORLDS\\NEW.BIN", FILE_OPEN_READ), NO_FILE);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(RemoveFile("D:\\WORLDS\\NEW.BI1"), 0);
  EXPECT_EQ(OpenFile("D:\\WORLDS", FILE_OPEN_READ), NO_FILE);
  EXPECT_EQ(OpenFile("D:\\NOFOLDER\\X.BIN", FILE_OPEN_CREATE), NO_FILE);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(StatFile("D:\\WORLDS", &st), 0);
  EXPECT_EQ(st.attributes & FILE_ATTRIBUTE_FOLDER_BIT, FILE_ATTRIBUTE_FOLDER_BIT);
  EXPECT_EQ(CreateFolder("D:\\WORLDS\\SUB"), 0);
  // A folder that already exists counts as success.
  EXPECT_EQ(CreateFolder("D:\\WORLDS\\SUB"), 0);
}

// The octal modes carry the file type: 0100000 a regular file, 040000 a folder, 020000 a character
// device. A leading dot in the name adds 0x02.
TEST(FileAttributesTest, WordsAsAFileSearchReportsThem) {
  EXPECT_EQ(AttributesOfMode("A.WLD", 0100644, true), 0x20u);
  EXPECT_EQ(AttributesOfMode("A.WLD", 0100444, false), 0x21u);
  EXPECT_EQ(AttributesOfMode(".hidden", 0100644, true), 0x22u);
  EXPECT_EQ(AttributesOfMode("DIR", 040755, true), 0x10u);
  EXPECT_EQ(AttributesOfMode("tty", 020666, true), 0x04u);
}

}  // namespace
