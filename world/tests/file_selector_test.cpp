/*
 * Checks how SelectFile turns a pattern, a suggested name and a title into a file chooser request,
 * and how it hands back the answer. A hook stands in for the chooser: it copies the request into
 * g_seen and returns the path in g_answer, or cancels when that is null. Both are globals because
 * the hook is a plain function, so the fixture resets them before each test and removes the hook
 * afterwards.
 */
#include "world/file_selector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/open_dialogue_name.h"
#include "engine/base/shell_services.h"
#include "platform/file_chooser.h"
#include "platform/path_map.h"

namespace {

// Holds the last request as copied strings, so that it can be compared after SelectFile has
// returned.
struct Seen {
  std::string title, filterName, filterPattern, folder, name;
  bool save = false;
  std::uint32_t busy = 0;
  bool nestedNull = false;
};
Seen g_seen;
const char* g_answer = nullptr;

bool Answer(const FileChooserRequest& r, char* out, std::size_t size) {
  g_seen.title = r.title;
  g_seen.save = r.save;
  g_seen.filterName = r.filterName;
  g_seen.filterPattern = r.filterPattern;
  g_seen.folder = r.initialFolder != nullptr ? r.initialFolder : "";
  g_seen.name = r.initialName != nullptr ? r.initialName : "";
  g_seen.busy = ViewBusy;
  // Asks for a second selection while the first is open. It has to be refused before it reaches
  // the hook, or the hook would call itself without end.
  g_seen.nestedNull = SelectFile("*.*", "", "again", 0) == nullptr;
  if (g_answer == nullptr) return false;
  std::snprintf(out, size, "%s", g_answer);
  return true;
}

class FileSelectorTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen = {};
    g_answer = nullptr;
    SetFileChooserHook(Answer);
    // A known name, so that the change to "UNKNOWN" after a selection can be seen.
    SetOpenDialogueName("RUNNING");
  }
  void TearDown() override { SetFileChooserHook(nullptr); }
};

TEST_F(FileSelectorTest, FilterFolderAndDialogKindFromThePattern) {
  struct Case {
    const char* pattern;
    const char* title;
    const char* filterName;
    const char* filterPattern;
    const char* folder;
    bool save;
  };
  // The filter starts at the last "*" before the dot, so A*B.C*D gives *B.C*D. A pattern without
  // "*" offers all files and no starting folder. Only a title beginning with a capital "Save" asks
  // for a save dialogue; "save" does not.
  const Case cases[] = {
      {"C:\\WORLDS\\*.WLD", "Open world", "WLD Files", "*.WLD", "/WORLDS", false},
      {"*.ZWD", "Save world", "ZWD Files", "*.ZWD", "", true},
      {"C:\\W\\CASTLE.WLD", "Open", "All Files", "*.*", "", false},
      {"C:\\W\\*", "save", "YIS Files", "*", "/W", false},
      {"A*B.C*D", "x", "C*D Files", "*B.C*D", "", false},  // the last "*" before the dot
      {"", "Save", "All Files", "*.*", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A writable copy, so the later comparison can show that the pattern is unchanged after the
    // call.
    char pattern[64];
    std::strcpy(pattern, c.pattern);
    // No answer is set, so the hook cancels and the result is null; the request it recorded is
    // what counts.
    EXPECT_EQ(SelectFile(pattern, "NEW.WLD", c.title, 0), nullptr);
    EXPECT_STREQ(pattern, c.pattern) << "the caller's pattern stays as it was";
    EXPECT_EQ(g_seen.title, c.title);
    EXPECT_EQ(g_seen.filterName, c.filterName);
    EXPECT_EQ(g_seen.filterPattern, c.filterPattern);
    EXPECT_EQ(g_seen.save, c.save);
    EXPECT_EQ(g_seen.folder, c.folder);
    EXPECT_EQ(g_seen.name, "NEW.WLD");
  }
}

TEST_F(FileSelectorTest, ChosenPathComesBackInSystemForm) {
  g_answer = "/home/someone/worlds/castle.zwd";
  char* result = SelectFile("C:\\*.ZWD", nullptr, "Open", 0);
  ASSERT_NE(result, nullptr);
  // The Linux path gets drive C and backslashes, and the letters keep their case.
  EXPECT_STREQ(result, "C:\\home\\someone\\worlds\\castle.zwd");
  EXPECT_EQ(g_seen.name, "");
}

TEST_F(FileSelectorTest, BusyWhileOpenOneAtATimeAndUnknownAfterwards) {
  g_answer = "/x";
  EXPECT_NE(SelectFile("*.*", "", "Open", 0), nullptr);
  // The busy flag was read inside the hook, while the selection was open; by now it must be back
  // at 0.
  EXPECT_EQ(g_seen.busy, 1u);
  EXPECT_TRUE(g_seen.nestedNull);
  EXPECT_EQ(ViewBusy, 0u);
  EXPECT_STREQ(OpenDialogueName, "UNKNOWN");
  std::string longName(400, 'n');
  g_answer = nullptr;
  EXPECT_EQ(SelectFile("*.*", longName.c_str(), "Open", 0), nullptr);
  // A long name is offered whole.
  EXPECT_EQ(g_seen.name.size(), 400u);
}

}  // namespace
