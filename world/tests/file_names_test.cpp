/*
 * Checks how a path is split into folder and file name, and how a name is compared with a wildcard
 * pattern. SplitPath depends on the process-wide ConfigurationBankFolder and on the current folder
 * when the path names no folder itself. MatchWildcard takes its two wildcard characters from the
 * system message table, so a test that changes them has to restore the built-in messages.
 */
#include "world/file_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/system_messages.h"
#include "platform/path_map.h"

namespace {

TEST(SplitPathTest, FolderAndNameByTheWorldsRules) {
  ConfigurationBankFolder = "C:\\CONFIG\\";
  char current[PATH_BUFFER_SIZE];
  ASSERT_TRUE(GetCurrentFolderPath(current, sizeof current));
  const std::string here = current;
  struct Case {
    const char* path;
    std::string folder;
    const char* name;
  };
  // The name comes back in capitals while the folder keeps its spelling. A .ZWD or .YVS component
  // inside a path counts as a folder, but .YCA and .YAS end the path: they become the name and
  // what follows is dropped. A bare name gets the current folder, except that .CFG, PALETTE.PAL
  // and the empty path get the configuration folder.
  const Case cases[] = {
      {"C:\\W\\castle.wld", "C:\\W\\", "CASTLE.WLD"},
      {"C:\\W\\CASTLE.ZWD\\CASTLE.CFG", "C:\\W\\CASTLE.ZWD\\", "CASTLE.CFG"},
      {"C:\\W\\A.YCA\\B.WLD", "C:\\W\\", "A.YCA"},
      {"c:\\w\\a.yca\\b.wld", "c:\\w\\", "A.YCA"},
      {"C:\\W\\T.YAS\\B.WLD", "C:\\W\\", "T.YAS"},
      {"C:\\W\\T.YVS\\B.WLD", "C:\\W\\T.YVS\\", "B.WLD"},
      {"D:NAME.PAL", "D:", "NAME.PAL"},
      {"\\ROOT.WLD", "\\", "ROOT.WLD"},
      {"castle.zwd", here, "CASTLE.ZWD"},
      {"X.CFG", here, "X.CFG"},
      {".CFG", "C:\\CONFIG\\", ".CFG"},
      {"PALETTE.PAL", "C:\\CONFIG\\", "PALETTE.PAL"},
      {"", "C:\\CONFIG\\", ""},
      {"/tmp/x.tmp", "/tmp/", "X.TMP"},
      {"C:\\FOLDER\\", "C:\\FOLDER\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The rubbish texts show up in the comparison if an output is left unwritten, as with the
    // empty names.
    char folder[PATH_BUFFER_SIZE] = "junk", name[PATH_BUFFER_SIZE] = "junk";
    SplitPath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
  }
  // Without a configuration folder the result is an empty text. The name output may be null when
  // only the folder is wanted.
  ConfigurationBankFolder = nullptr;
  char folder[PATH_BUFFER_SIZE];
  SplitPath("PALETTE.PAL", folder, nullptr);
  EXPECT_STREQ(folder, "");
}

// A path as long as Linux allows is split whole; a longer one comes out one
// character too long for the file functions, so it is refused, never used cut.
TEST(SplitPathTest, LongPathsAreSplitWholeOrRefused) {
  std::vector<char> folder(PATH_BUFFER_SIZE), name(PATH_BUFFER_SIZE);
  const std::string deep = "/" + std::string(3000, 'f') + "/";
  // The folder is 3002 characters long and the name 200, so both must come through whole.
  SplitPath((deep + std::string(200, 'n')).c_str(), folder.data(), name.data());
  EXPECT_EQ(std::string(folder.data()), deep);
  EXPECT_EQ(std::string(name.data()), std::string(200, 'N'));
  const std::string tooLong = "/" + std::string(MAX_PATH_TEXT + 10, 'f') + "/x";
  SplitPath(tooLong.c_str(), folder.data(), name.data());
  EXPECT_EQ(std::strlen(folder.data()), MAX_PATH_TEXT + 1);
  std::string mapped;
  EXPECT_EQ(MapPath(folder.data(), &mapped), ENAMETOOLONG);
}

TEST(MatchWildcardTest, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"castle.wld", "*.WLD", true},
      {"CASTLE.WL1", "*.WLD", false},
      {"AB.C", "????.*", true},
      {"ABCDE.C", "????.*", false},
      {"NODOT", "*.*", true},
      {"A.B", "*.*", true},
      {"A.B.C", "*.*", false},
      {"README", "*", true},
      {"A.B", "*", false},  // a run never crosses a dot
      {"A", "A.", true},    // a dot also matches the end of the name
      {"AB", "A?", true},
      {"A", "A?", true},    // a wildcard at the end matches nothing
      {"A.WLD", "A?.WLD", true},
      {"ABC", "AB", false},
      {"AB", "ABC", false},
      {"", "", true},
      {"", "*", true},
      {"X.ZWD", "*.zwd", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    // Zero means a match, in the manner of strcmp.
    EXPECT_EQ(MatchWildcard(c.name, c.pattern) == 0, c.matches);
  }
  EXPECT_NE(MatchWildcard(nullptr, "*"), 0);
}

TEST(MatchWildcardTest, WildcardCharactersAreSystemMessages) {
  // Once the messages are changed, "*" is an ordinary character, which is why the last pattern
  // below no longer matches.
  SystemMessageTable[MESSAGE_ANY_RUN] = "#";
  SystemMessageTable[MESSAGE_ANY_CHARACTER] = "!";
  EXPECT_EQ(MatchWildcard("CASTLE.WLD", "#.WLD"), 0);
  EXPECT_EQ(MatchWildcard("AB.WLD", "!!.WLD"), 0);
  EXPECT_NE(MatchWildcard("AB.WLD", "*.WLD"), 0);
  RestoreBuiltInSystemMessages();
}

}  // namespace
