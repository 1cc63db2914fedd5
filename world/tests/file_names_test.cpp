#include "world/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/system_messages.h"
#include "platform/path_map.h"

namespace {

TEST(SplitPathTest, FolderAndNameByTheWorldsRules) {
  ConfigurationBankFolder = "C:\\CONFIG\\";
  char current[80];
  ASSERT_TRUE(GetCurrentFolder(current, sizeof current));
  std::string here;
  for (const char* p = current; *p != 0; ++p) here.push_back(static_cast<char>(std::toupper(*p)));
  struct Case {
    const char* path;
    std::string folder;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\W\\castle.wld", "C:\\W\\", "CASTLE.WLD"},
      {"C:\\W\\CASTLE.ZWD\\CASTLE.CFG", "C:\\W\\CASTLE.ZWD\\", "CASTLE.CFG"},
      {"C:\\W\\A.YCA\\B.WLD", "C:\\W\\", "A.YCA"},
      {"c:\\w\\a.yca\\b.wld", "C:\\W\\", "A.YCA"},
      {"C:\\W\\T.YAS\\B.WLD", "C:\\W\\", "T.YAS"},
      {"C:\\W\\T.YVS\\B.WLD", "C:\\W\\T.YVS\\", "B.WLD"},
      {"D:NAME.PAL", "D:", "NAME.PAL"},
      {"\\ROOT.WLD", "\\", "ROOT.WLD"},
      {"castle.zwd", here, "CASTLE.ZWD"},
      {"X.CFG", here, "X.CFG"},
      {".CFG", "C:\\CONFIG\\", ".CFG"},
      {"PALETTE.PAL", "C:\\CONFIG\\", "PALETTE.PAL"},
      {"", "C:\\CONFIG\\", ""},
      {"/tmp/X.TMP", "/TMP/", "X.TMP"},
      {"C:\\FOLDER\\", "C:\\FOLDER\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char folder[80] = "junk", name[80] = "junk";
    SplitPath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
  }
  ConfigurationBankFolder = nullptr;
  char folder[80];
  SplitPath("PALETTE.PAL", folder, nullptr);
  EXPECT_STREQ(folder, "");
}

TEST(SplitPathTest, LongPathsAreCutToTheBuffers) {
  std::string path = "C:\\" + std::string(100, 'f') + "\\" + std::string(100, 'n');
  char folder[80], name[80];
  SplitPath(path.c_str(), folder, name);
  EXPECT_EQ(std::string(folder), ("C:\\" + std::string(100, 'F')).substr(0, 79));
  EXPECT_EQ(std::string(name), std::string(79, 'N'));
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
    EXPECT_EQ(MatchWildcard(c.name, c.pattern) == 0, c.matches);
  }
  EXPECT_NE(MatchWildcard(nullptr, "*"), 0);
}

TEST(MatchWildcardTest, WildcardCharactersAreSystemMessages) {
  SystemMessageTable[MESSAGE_ANY_RUN] = "#";
  SystemMessageTable[MESSAGE_ANY_CHARACTER] = "!";
  EXPECT_EQ(MatchWildcard("CASTLE.WLD", "#.WLD"), 0);
  EXPECT_EQ(MatchWildcard("AB.WLD", "!!.WLD"), 0);
  EXPECT_NE(MatchWildcard("AB.WLD", "*.WLD"), 0);
  RestoreBuiltInSystemMessages();
}

}  // namespace
