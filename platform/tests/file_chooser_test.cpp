// The real chooser under the test X server, driven by xdotool as a person
// would: focus the dialog, then type.
#include "platform/file_chooser.h"
#include "platform/testing/x_keys.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/testing/display_lock.h"
#include "platform/tests/test_folder.h"

extern char** environ;

namespace {

// Shell lines that set $w to the window titled `title`, looking until it is
// there (`present`) or gone (not `present`), for at most `seconds` of clock
// time however slowly each look runs; $w is empty when there is none.
std::string LookForWindow(const std::string& title, bool present, int seconds) {
  return "end=$(($(date +%s) + " + std::to_string(seconds) + ")); while w=$(xdotool search --name '^" + title +
         "$' | head -1); [ " + (present ? "-z" : "-n") + " \"$w\" ] && [ $(date +%s) -lt $end ]; do sleep 0.1; done; ";
}

// Starts a shell that waits for the window titled `title`, focuses it and
// runs the xdotool key commands `keys`. The test waits for the dialog it
// opened, so the shell looks for it far longer than a busy machine takes to
// show one: a shell that gave up first would leave the dialog waiting for
// keys that never come.
pid_t DriveWindow(const std::string& title, const std::string& keys) {
  std::string script = LookForWindow(title, true, 600) +
                       "[ -z \"$w\" ] && exit 1; sleep 0.5; xdotool windowfocus --sync $w; " + keys;
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return pid;
}

int Finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveDisplayAndXdotool() {
  // The chooser keeps its own settings; in tests they stay in memory.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  return TestDisplayAvailable() && std::system("command -v xdotool >/dev/null") == 0;
}

TEST(FileChooserTest, PatternsIgnoreCase) {
  EXPECT_TRUE(ChooserPatternMatches("*.WLD", "castle.wld"));
  EXPECT_TRUE(ChooserPatternMatches("*.*", "README"));
  EXPECT_TRUE(ChooserPatternMatches("*", "a.b"));
  EXPECT_FALSE(ChooserPatternMatches("*.WLD", "castle.wl1"));
  EXPECT_FALSE(ChooserPatternMatches(nullptr, "x"));
}

TEST(FileChooserTest, RealDialogCancelledWithEscape) {
  if (!HaveDisplayAndXdotool()) GTEST_SKIP() << "no X display or xdotool";
  DisplayTestLock lock;
  pid_t driver = DriveWindow("Open chooser test", "xdotool key Escape");
  ASSERT_GT(driver, 0);
  FileChooserRequest request{"Open chooser test", false, "WLD Files", "*.WLD", "/", nullptr};
  char out[256] = "untouched";
  EXPECT_FALSE(RunFileChooser(request, out, sizeof out));
  EXPECT_EQ(Finish(driver), 0);
}

TEST(FileChooserTest, RealSaveDialogTakesATypedName) {
  if (!HaveDisplayAndXdotool()) GTEST_SKIP() << "no X display or xdotool";
  DisplayTestLock lock;
  std::string folder = MakeTestFolder("chooser");
  pid_t driver = DriveWindow("Save chooser test",
                             "xdotool key ctrl+a; xdotool type --delay 20 SAVED.WLD; "
                             "sleep 0.3; xdotool key Return");
  ASSERT_GT(driver, 0);
  FileChooserRequest request{"Save chooser test", true, "WLD Files", "*.WLD", folder.c_str(),
                             "FIRST.WLD"};
  char out[512] = "";
  EXPECT_TRUE(RunFileChooser(request, out, sizeof out));
  EXPECT_EQ(std::string(out), folder + "/SAVED.WLD");
  EXPECT_EQ(Finish(driver), 0);
}

// A proposed name with folders in it is taken in the folder shown: one
// Return in the save dialog gives that folder's file of the bare name, and
// the open dialog preselects nothing outside its folder.
TEST(FileChooserTest, AProposedNameStaysInTheFolderShown) {
  if (!HaveDisplayAndXdotool()) GTEST_SKIP() << "no X display or xdotool";
  DisplayTestLock lock;
  const std::string folder = MakeTestFolder("chooser-bare");
  WriteTextFile(folder + "/shown/A.TXT", "a");
  WriteTextFile(folder + "/.hidden", "outside");
  const std::string shown = folder + "/shown";
  struct Case {
    bool save;
    const char* name;
    std::string chosen;
  };
  const Case cases[] = {
      {true, "../.hidden", shown + "/.hidden"},
      {true, "..\\..\\x.desktop", shown + "/x.desktop"},
      {false, "../.hidden", shown + "/A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A dialog that one Return did not end is cancelled, so that the case
    // fails rather than waits.
    const std::string title = std::string("Bare name test ") + (c.save ? "save " : "open ") + std::to_string(&c - cases);
    const pid_t driver = DriveWindow(title, "sleep 0.5; xdotool key Return; " + LookForWindow(title, false, 30) +
                                                "[ -z \"$w\" ] || xdotool windowfocus --sync $w key Escape");
    ASSERT_GT(driver, 0);
    FileChooserRequest request{title.c_str(), c.save, "All Files", "*.*", shown.c_str(), c.name};
    char out[512] = "";
    EXPECT_TRUE(RunFileChooser(request, out, sizeof out));
    EXPECT_EQ(std::string(out), c.chosen);
    EXPECT_EQ(Finish(driver), 0);
  }
}

// A world's dialog chooses nothing by itself: the toolkit's first row of
// the folder shown (a file, or a folder that sorts first, whose first file
// a second Return would take) is not taken by a Return, which ends the
// dialog with nothing; a file the user types is
// taken, and so is a new name in the folder.
TEST(FileChooserTest, AWorldsDialogChoosesNothingByItself) {
  if (!HaveDisplayAndXdotool()) GTEST_SKIP() << "no X display or xdotool";
  DisplayTestLock lock;
  const std::string files = MakeTestFolder("chooser-world-files");
  WriteTextFile(files + "/bank-statement.pdf", "IBAN");
  WriteTextFile(files + "/flyer.pdf", "flyer");
  const std::string folders = MakeTestFolder("chooser-world-folders");
  WriteTextFile(folders + "/Archive/old-statement.pdf", "IBAN");
  WriteTextFile(folders + "/bank.pdf", "IBAN");
  struct Case {
    std::string folder;
    std::string keys;
    std::string chosen;  // "" for nothing
  };
  const Case cases[] = {
      {files, "xdotool key Return", ""},
      {folders, "xdotool key Return; sleep 1; xdotool key Return", ""},
      {files, "xdotool type '" + files + "/flyer.pdf'; sleep 0.3; xdotool key Return", files + "/flyer.pdf"},
      {folders, "xdotool type '" + folders + "/new.pdf'; sleep 0.3; xdotool key Return", folders + "/new.pdf"},
  };
  for (const Case& c : cases) {
    const std::string title = "World dialog test " + std::to_string(&c - cases);
    SCOPED_TRACE(title);
    // A dialog the keys did not end is cancelled, so that the case fails
    // rather than waits.
    const pid_t driver = DriveWindow(title, "sleep 1; " + c.keys + "; sleep 3; w=$(xdotool search --name '^" + title +
                                                "$' | head -1); [ -z \"$w\" ] || xdotool windowfocus --sync $w key Escape");
    ASSERT_GT(driver, 0);
    FileChooserRequest request{title.c_str(), false, "PDF Files", "*.pdf", c.folder.c_str(), nullptr};
    request.askedBy = "GAME.ZWD";
    char out[512] = "";
    EXPECT_EQ(RunFileChooser(request, out, sizeof out), !c.chosen.empty());
    if (!c.chosen.empty()) {
      EXPECT_EQ(std::string(out), c.chosen);
    }
    EXPECT_EQ(Finish(driver), 0);
  }
}

// A save dialog whose folder is not there is not shown: the toolkit would
// show another folder, and the proposed file would lie there.
TEST(FileChooserTest, ASaveDialogNeedsItsFolder) {
  const std::string folder = MakeTestFolder("chooser-missing");
  WriteTextFile(folder + "/file", "x");
  for (const std::string& missing : {folder + "/none", folder + "/file"}) {
    FileChooserRequest request{"Missing folder test", true, "All Files", "*.*", missing.c_str(), "A.TXT"};
    char out[512] = "untouched";
    EXPECT_FALSE(RunFileChooser(request, out, sizeof out)) << missing;
    EXPECT_STREQ(out, "untouched");
  }
}

TEST(FileChooserTest, HookAnswersInsteadOfTheDialog) {
  SetFileChooserHook([](const FileChooserRequest& r, char* out, std::size_t size) {
    std::snprintf(out, size, "/chosen/%s", r.initialName);
    return true;
  });
  FileChooserRequest request{"t", false, "All Files", "*.*", nullptr, "A.WLD"};
  char out[64];
  EXPECT_TRUE(RunFileChooser(request, out, sizeof out));
  EXPECT_STREQ(out, "/chosen/A.WLD");
  SetFileChooserHook(nullptr);
}

}  // namespace
