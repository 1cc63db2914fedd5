// The folder an installation goes into and what it may change there: the
// script's proposal and the user's choice are refused when they hold the
// home folder, the root or the settings; a folder that cannot be made is
// named with its cause and another may be chosen; a script removes and
// renames only what its own run put in place; a settings file the user
// changed stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "installer/install_dialogs.h"
#include "platform/dialog_message_box.h"
#include "platform/message_auth.h"

namespace {

// Types `folder` into the directory dialog and presses OK.
DialogAnswer Typing(const std::string& folder) {
  return [folder](Dialog& d) {
    SetDialogItemText(d, INSTALL_DIR_EDIT_ID, folder.c_str());
    return DIALOG_ID_OK;
  };
}

// Notes what the directory dialog offers and presses OK.
DialogAnswer Reading(std::string* offered) {
  return [offered](Dialog& d) {
    *offered = DialogItemText(d, INSTALL_DIR_EDIT_ID);
    return DIALOG_ID_OK;
  };
}

class InstallFolder : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    // The user's home is a folder of the scratch drive.
    const char* home = std::getenv("HOME");
    savedHome_ = home != nullptr ? home : "";
    home_ = root_ + "/home/me";
    std::filesystem::create_directories(home_);
    WriteFile(home_ + "/.bashrc", "the user's");
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", savedHome_.c_str(), 1);
    InstallFixture::TearDown();
  }

  // The texts of the message boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const ShownDialog& shown : ShownDialogs()) {
      if (shown.templateId == MESSAGE_BOX_TEMPLATE_ID) texts.push_back(shown.text);
    }
    return texts;
  }

  std::string Safe() const { return root_ + "/DATA/program"; }

  std::string home_, savedHome_;
};

constexpr char kChooseAndRun[] = "option All MAIN\ndialog\n[MAIN]\ncomment installing into %A\n";

TEST_F(InstallFolder, AProposalThatHoldsTheHomeTheRootOrTheSettingsIsRefusedAndTheSafeFolderOffered) {
  const struct {
    std::string proposed;
    std::string problem;  // "" for a proposal that is offered as it is
  } cases[] = {
      {"C:\\PROD", ""},
      {"%D%/program", ""},
      {"/", "is the root of the file system"},
      {"HOME", "holds your home folder"},
      {"HOME/", "holds your home folder"},
      {"HOME/sub/../..", "holds your home folder"},
      {"C:\\home", "holds your home folder"},
      {"LINK", "holds your home folder"},
      {"C:\\", "holds your home folder"},
      {"C:\\WINDOWS", "holds the viewer's settings"},
      {"C:\\WINDOWS\\program", "lies in the folder of the viewer's settings"},
      {"..", "holds your home folder"},
      {"HOME/.ssh", "lies in a hidden folder of your home, where programs keep their settings"},
      {"HOME/.config/autostart", "lies in a hidden folder of your home, where programs keep their settings"},
      {"HOME/Documents/../.local/bin", "lies in a hidden folder of your home, where programs keep their settings"},
      {"HOME/Programs/orvane", ""},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    std::filesystem::create_directory_symlink(home_, root_ + "/LINK");
    std::string proposed = c.proposed;
    if (proposed.rfind("HOME", 0) == 0) proposed = home_ + proposed.substr(4);
    if (proposed == "LINK") proposed = root_ + "/LINK";
    std::string offered;
    if (!c.problem.empty()) PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_OK; });  // the refusal
    PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_OK; });                          // the options
    PendingAnswers().push_back(Reading(&offered));
    RunScript("path " + proposed + "\n" + kChooseAndRun);
    char expanded[INSTALL_PATH_SIZE];
    ASSERT_TRUE(ExpandMacros(proposed.c_str(), expanded, sizeof expanded));
    if (c.problem.empty()) {
      EXPECT_TRUE(Boxes().empty()) << c.proposed;
      EXPECT_EQ(offered, expanded) << c.proposed;
    } else {
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Refusing the folder the installation script proposes, " +
                                                  std::string(expanded) + ": it " + c.problem +
                                                  ". The folder offered instead is " + Safe() + "."})
          << c.proposed;
      EXPECT_EQ(offered, Safe()) << c.proposed;
    }
    // One Return on the offer installs into a folder of its own.
    EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK) << c.proposed;
    EXPECT_TRUE(std::filesystem::is_directory(MappedPath(Installer().installDir))) << c.proposed;
    EXPECT_EQ(ReadFile(home_ + "/.bashrc"), "the user's") << c.proposed;
  }
}

TEST_F(InstallFolder, ATypedFolderThatHoldsTheHomeTheRootOrTheSettingsIsRefusedAndAskedAgain) {
  const struct {
    std::string typed;
    std::string problem;
  } cases[] = {
      {"/", "is the root of the file system"},
      {"HOME", "holds your home folder"},
      {"HOME/", "holds your home folder"},
      {"\\", "holds your home folder"},
      {"..", "holds your home folder"},
      {"C:\\WINDOWS\\", "holds the viewer's settings"},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    std::string typed = c.typed;
    if (typed.rfind("HOME", 0) == 0) typed = home_ + typed.substr(4);
    std::string shown = typed;
    if (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    if (shown == "..") shown = root_ + "/WORK/..";
    std::string offered;
    PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_OK; });
    PendingAnswers().push_back(Typing(typed));
    PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_OK; });
    PendingAnswers().push_back(Reading(&offered));
    RunScript(std::string("path C:\\PROD\n") + kChooseAndRun);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot install into " + shown + ": it " + c.problem +
                                                ". Choose a folder of its own, such as " + Safe() + "."})
        << c.typed;
    EXPECT_EQ(offered, Safe()) << c.typed;
    EXPECT_STREQ(Installer().installDir, Safe().c_str()) << c.typed;
    EXPECT_EQ(Log().back(), "installing into " + Safe()) << c.typed;
  }
}

TEST_F(InstallFolder, AFolderThatCannotBeMadeIsNamedWithItsCauseAndAnotherMayBeChosen) {
  const struct {
    std::string typed;
    std::string message;
  } cases[] = {
      {"C:\\PROD\\FILE\\SUB", "Cannot create directory C:\\PROD\\FILE: Not a directory. Choose another folder."},
      {"C:\\PROD\\FILE", "Cannot create directory C:\\PROD\\FILE: Not a directory. Choose another folder."},
      {"D:\\PROGRAMS", "Cannot create directory D:\\PROGRAMS: No such file or directory. Choose another folder."},
      {"C:\\PROD\\LOOP\\SUB",
       "Cannot create directory C:\\PROD\\LOOP: Too many levels of symbolic links. Choose another folder."},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(Linux("C:\\PROD\\FILE"), "not a folder");
    std::filesystem::create_symlink("LOOP", Linux("C:\\PROD\\LOOP"));
    std::string offered;
    PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_OK; });
    PendingAnswers().push_back(Typing(c.typed));
    PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_OK; });
    PendingAnswers().push_back([&offered](Dialog& d) {
      offered = DialogItemText(d, INSTALL_DIR_EDIT_ID);
      SetDialogItemText(d, INSTALL_DIR_EDIT_ID, "C:\\PROD\\OTHER");
      return DIALOG_ID_OK;
    });
    RunScript(std::string("path C:\\PROD\n") + kChooseAndRun);
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.message}) << c.typed;
    // The typed folder stays in the field to be mended.
    EXPECT_EQ(offered, c.typed) << c.typed;
    EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK) << c.typed;
    EXPECT_TRUE(std::filesystem::is_directory(Linux("C:\\PROD\\OTHER"))) << c.typed;
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\FILE")), "not a folder");
  }
}

TEST_F(InstallFolder, AFolderASectionCannotMakeEndsTheInstallationWithItsCause) {
  WriteFile(Linux("C:\\PROD\\FILE"), "not a folder");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  Installer().folderChosen = true;
  RunScript("[MAIN]\nmkdir %A%\\FILE\\SUB\ncomment never\n");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot create directory C:\\PROD\\FILE: Not a directory."});
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_CANCEL);
  EXPECT_EQ(Log().back(), "Cannot create directory C:\\PROD\\FILE: Not a directory.");
}

TEST_F(InstallFolder, DeleteAndRenameTouchOnlyWhatThisRunPutInPlace) {
  // C:\PROD is there before the run and holds the user's OWN.TXT; the run
  // installs NEW.TXT and makes the folder MADE, where it installs IN.TXT. A
  // refused step is logged and the script goes on, as after any removal or
  // rename that fails.
  const struct {
    const char* line;
    bool refused;
  } cases[] = {
      {"delete %A%\\NEW.TXT", false},
      {"delete %A%\\new.txt", false},
      {"delete %A%\\MADE\\IN.TXT", false},
      {"delete %A%\\MADE", false},
      {"delete %A%\\NOTHING.TXT", false},
      {"rename %A%\\NEW.TXT %A%\\MOVED.TXT\ndelete %A%\\MOVED.TXT", false},
      {"rename %A%\\MADE\\IN.TXT %A%\\OUT.TXT\ndelete %A%\\OUT.TXT", false},
      {"rename %A%\\MADE %A%\\GONE\ndelete %A%\\GONE\\IN.TXT", false},
      {"delete %A%\\OWN.TXT", true},
      {"delete %A%\\own.txt", true},
      {"delete %A%\\USERS", true},
      {"rename %A%\\OWN.TXT %A%\\MADE\\OWN.TXT", true},
      {"rename %A%\\NEW.TXT %A%\\OWN.TXT", true},
      {"rename %A%\\USERS %A%\\MADE\\USERS", true},
      {"delete %A%\\NEW.TXT\nrename %A%\\OWN.TXT %A%\\NEW.TXT", true},
      {"delete %A%\\USERS\\PAPER.TXT", true},
      // The folder's list is no script's, in a folder this run made too.
      {"rename %A%\\MADE\\IN.TXT %A%\\MADE\\setara.lst", true},
      {"delete %A%\\setara.lst", true},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(Linux("C:\\SRC\\NEW.TXT"), "new");
    WriteFile(Linux("C:\\SRC\\IN.TXT"), "in");
    WriteFile(Linux("C:\\PROD\\OWN.TXT"), "own");
    WriteFile(Linux("C:\\PROD\\USERS\\PAPER.TXT"), "paper");
    RunScript(std::string("option All MAIN\ndialog\n[MAIN]\ncopy NEW.TXT %A\nmkdir %A%\\MADE\ncopy IN.TXT %A%\\MADE\n") +
              c.line + "\ncomment after\n");
    EXPECT_TRUE(Boxes().empty()) << c.line;
    const std::vector<std::string> log = Log();
    const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("Refusing to change a file this installation did not put there : C:\\PROD\\", 0) == 0;
    });
    EXPECT_EQ(logged, c.refused) << c.line;
    EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK) << c.line;
    EXPECT_EQ(log.back(), "after") << c.line;
    // What the user had is where it was, as it was.
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\OWN.TXT")), "own") << c.line;
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\USERS\\PAPER.TXT")), "paper") << c.line;
  }
}

TEST_F(InstallFolder, ACopyRemovesNoFileOfTheFolderThisRunDidNotInstall) {
  // An older version in the install folder is the current version of a copy
  // into a folder below it; it is the user's from before this run, so it
  // stays.
  WriteFile(Linux("C:\\SRC\\A.DLL"), VersionedBytes(4, 0, "new"));
  WriteFile(Linux("C:\\PROD\\A.DLL"), VersionedBytes(3, 0, "earlier"));
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\nmkdir %A%\\SUB\ncopy A.DLL %A%\\SUB\n");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\SUB\\A.DLL")), VersionedBytes(4, 0, "new"));
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\A.DLL")), VersionedBytes(3, 0, "earlier"));
}

TEST_F(InstallFolder, ASettingsFileIsRenewedUnlessTheUserChangedItThenTheNewOneGoesBeside) {
  const std::string before = "shipped before", now = "shipped now", saved = "saved by the user";
  // A replacement stopped half-way lists the hash it replaced and the one it
  // was putting there.
  const std::string halfWay = "YIS.CFG\t" + Sha256Hex(before) + "\t" + Sha256Hex("shipped between") + "\n";
  const std::string unrecorded =
      "The installation in C:\\PROD did not record what it installed: a settings file that differs from the one "
      "shipped is kept, and the one shipped now put beside it.";
  const struct {
    const char* installed;  // null: none yet
    std::string list;       // the folder's list before the run
    const char* copyLine;
    const char* after;      // YIS.CFG after the run
    std::string kept;       // the log's last line when the file is kept, else ""
    bool explained;         // the log says once that the old list records no contents
  } cases[] = {
      {nullptr, "", "copy YIS.CFG %A% YIS.CFG settings", "shipped now", "", false},
      // As an earlier installation put it there: renewed.
      {"shipped before", "YIS.CFG\t" + Sha256Hex(before) + "\n", "copy YIS.CFG %A% YIS.CFG settings", "shipped now", "",
       false},
      {"shipped now", "YIS.CFG\n", "copy YIS.CFG %A% YIS.CFG settings", "shipped now", "", false},
      {"shipped between", halfWay, "copy YIS.CFG %A% YIS.CFG settings", "shipped now", "", false},
      {"shipped before", halfWay, "copy YIS.CFG %A% YIS.CFG settings", "shipped now", "", false},
      // Changed by the user since: kept, the new one beside it.
      {"saved by the user", "YIS.CFG\t" + Sha256Hex(before) + "\n", "copy YIS.CFG %A% YIS.CFG settings",
       "saved by the user",
       "Kept your own settings file YIS.CFG (you changed it since it was installed), the one shipped now is "
       "YIS.CFG.new, in C:\\PROD",
       false},
      {"saved by the user", "YIS.CFG\t" + Sha256Hex(before) + "\n", "copy YIS.CFG %A% yis.cfg settings",
       "saved by the user",
       "Kept your own settings file yis.cfg (you changed it since it was installed), the one shipped now is "
       "yis.cfg.new, in C:\\PROD",
       false},
      {"saved by the user", halfWay, "copy YIS.CFG %A% YIS.CFG settings", "saved by the user",
       "Kept your own settings file YIS.CFG (you changed it since it was installed), the one shipped now is "
       "YIS.CFG.new, in C:\\PROD",
       false},
      // Installed before the list recorded contents, or by no installation.
      {"saved by the user", "YIS.CFG\n", "copy YIS.CFG %A% YIS.CFG settings", "saved by the user",
       "Kept your own settings file YIS.CFG (it differs from the one shipped), the one shipped now is YIS.CFG.new, "
       "in C:\\PROD",
       true},
      {"saved by the user", "", "copy YIS.CFG %A% YIS.CFG settings", "saved by the user",
       "Kept your own settings file YIS.CFG (it differs from the one shipped), the one shipped now is YIS.CFG.new, "
       "in C:\\PROD",
       false},
      // Not a settings file: an installation's own file is renewed.
      {"saved by the user", "YIS.CFG\n", "copy YIS.CFG %A%", "shipped now", "", false},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    SCOPED_TRACE(c.copyLine + std::string(" over ") + (c.installed != nullptr ? c.installed : "nothing"));
    WriteFile(Linux("C:\\SRC\\YIS.CFG"), now);
    if (c.installed != nullptr) WriteFile(Linux("C:\\PROD\\YIS.CFG"), c.installed);
    if (!c.list.empty()) WriteFile(Linux("C:\\PROD\\setara.lst"), c.list);
    Installer().options[0] = {"All", "MAIN", true};
    Installer().optionCount = 1;
    RunScript(std::string("[MAIN]\n") + c.copyLine + "\n");
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG")), c.after);
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), unrecorded), c.explained ? 1 : 0);
    const std::string list = ReadFile(Linux("C:\\PROD\\setara.lst"));
    if (c.kept.empty()) {
      EXPECT_EQ(log.back().rfind("Updating YIS.CFG to C:\\PROD\\", 0), 0u) << log.back();
      EXPECT_FALSE(std::filesystem::exists(Linux("C:\\PROD\\YIS.CFG.new")));
      // The list records what is there now.
      EXPECT_NE(list.find("YIS.CFG\t" + Sha256Hex(now) + "\n"), std::string::npos) << list;
      continue;
    }
    EXPECT_EQ(log.back(), c.kept);
    const std::string beside = std::string(c.copyLine).find("yis.cfg") != std::string::npos ? "yis.cfg.new" : "YIS.CFG.new";
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\") + beside), now);
    // The kept file's entry still says what was installed, so the next
    // installation keeps it too; the new one beside it is the installation's.
    EXPECT_EQ(list.find("YIS.CFG\t" + Sha256Hex(now)), std::string::npos) << list;
    EXPECT_NE(list.find(beside + "\t" + Sha256Hex(now) + "\n"), std::string::npos) << list;
  }
}

TEST_F(InstallFolder, AnInstallationWithoutRecordedContentsIsExplainedOnce) {
  WriteFile(Linux("C:\\SRC\\YIS.CFG"), "shipped now");
  WriteFile(Linux("C:\\SRC\\KEYS.CFG"), "keys shipped now");
  WriteFile(Linux("C:\\PROD\\YIS.CFG"), "saved by the user");
  WriteFile(Linux("C:\\PROD\\KEYS.CFG"), "keys saved by the user");
  WriteFile(Linux("C:\\PROD\\setara.lst"), "YIS.CFG\nKEYS.CFG\n");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\ncopy YIS.CFG %A% YIS.CFG settings\ncopy KEYS.CFG %A% KEYS.CFG settings\n");
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("did not record") != std::string::npos; }),
            1);
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\KEYS.CFG")), "keys saved by the user");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\KEYS.CFG.new")), "keys shipped now");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG.new")), "shipped now");
}

TEST_F(InstallFolder, AFileOfTheUsersBesideTheSettingsIsNeverReplaced) {
  WriteFile(Linux("C:\\SRC\\YIS.CFG"), "shipped now");
  WriteFile(Linux("C:\\PROD\\YIS.CFG"), "saved by the user");
  WriteFile(Linux("C:\\PROD\\YIS.CFG.new"), "the user's notes");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\ncopy YIS.CFG %A% YIS.CFG settings\ncomment after\n");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG")), "saved by the user");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG.new")), "the user's notes");
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "Refusing to change a file this installation did not put there : C:\\PROD\\YIS.CFG.new");
  EXPECT_EQ(log[log.size() - 2], "Kept your own settings file YIS.CFG (it differs from the one shipped), in C:\\PROD");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
}

TEST_F(InstallFolder, AKeptSettingsFileIsNoFileOfThisRun) {
  WriteFile(Linux("C:\\SRC\\YIS.CFG"), "shipped");
  WriteFile(Linux("C:\\PROD\\YIS.CFG"), "saved by the user");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\ncopy YIS.CFG %A% YIS.CFG settings\ndelete %A%\\YIS.CFG\n");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG")), "saved by the user");
  EXPECT_EQ(Log().back(), "Refusing to change a file this installation did not put there : C:\\PROD\\YIS.CFG");
}

// An upgrade removes and renames what the version before it installed (the
// folder's list names it), and the list follows; what no installation put
// there stays, the refusal is logged, and the script goes on to its end.
TEST_F(InstallFolder, AnUpgradeRemovesAndRenamesWhatAnEarlierInstallationPutThere) {
  WriteFile(Linux("C:\\SRC\\NEW.DLL"), "new");
  WriteFile(Linux("C:\\PROD\\OLD.DLL"), "old");
  WriteFile(Linux("C:\\PROD\\KEEP.DLL"), "keep");
  WriteFile(Linux("C:\\PROD\\SUB\\X.DLL"), "x");
  WriteFile(Linux("C:\\PROD\\TARGET.DLL"), "target");
  WriteFile(Linux("C:\\PROD\\OWN.TXT"), "own");
  WriteFile(Linux("C:\\PROD\\setara.lst"),
            "OLD.DLL\t" + Sha256Hex("old") + "\nKEEP.DLL\nSUB/X.DLL\nTARGET.DLL\t" + Sha256Hex("target") + "\n");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript(
      "[MAIN]\ndelete %A%\\OLD.DLL\nrename %A%\\KEEP.DLL %A%\\KEPT.DLL\ndelete %A%\\OWN.TXT\n"
      "rename %A%\\SUB\\X.DLL %A%\\TARGET.DLL\ndelete %A%\\setara.lst\ndelete %A%\\GONE.DLL\n"
      "copy NEW.DLL %A\ncomment after\n");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Log().back(), "after");
  EXPECT_FALSE(std::filesystem::exists(Linux("C:\\PROD\\OLD.DLL")));
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\KEPT.DLL")), "keep");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\TARGET.DLL")), "x");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\OWN.TXT")), "own");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\NEW.DLL")), "new");
  const std::vector<std::string> log = Log();
  for (const char* refused : {"C:\\PROD\\OWN.TXT", "C:\\PROD\\setara.lst"}) {
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Refusing to change a file this installation did not put there : " + std::string(refused)),
              1)
        << refused;
  }
  // A file that was not there is no failure worth a line: the step's own
  // line is the only one that names it.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("GONE.DLL") != std::string::npos; }),
            1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "deleting C:\\PROD\\GONE.DLL"), 1);
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\setara.lst")),
            "KEPT.DLL\nTARGET.DLL\nNEW.DLL\t" + Sha256Hex("new") + "\n");
}

}  // namespace
