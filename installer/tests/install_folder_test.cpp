// The folder an installation goes into and what it may change there: the
// script's proposal and the user's choice are refused when they hold the
// home folder, the root or the settings; a folder that cannot be made is
// named with its cause and another may be chosen; a script removes and
// renames only what its own run put in place; a settings file the user
// changed stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "installer/install_dialogs.h"
#include "platform/dialog_message_box.h"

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
  // installs NEW.TXT and makes the folder MADE, where it installs IN.TXT.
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
    const std::vector<std::string> boxes = Boxes();
    EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u) << c.line;
    if (c.refused && !boxes.empty()) {
      EXPECT_EQ(boxes[0].rfind("Refusing to change a file this installation did not put there : C:\\PROD\\", 0), 0u)
          << boxes[0];
    }
    EXPECT_EQ(MainInstallWindow().result, c.refused ? DIALOG_ID_CANCEL : DIALOG_ID_OK) << c.line;
    EXPECT_EQ(Log().back() == "after", !c.refused) << c.line;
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

TEST_F(InstallFolder, ASettingsFileTheUserChangedStaysAndTheLogSaysSo) {
  const struct {
    const char* installed;  // null: none yet
    const char* copyLine;
    const char* after;
    const char* kept;  // the name the log says was kept; null: none
  } cases[] = {
      {nullptr, "copy YIS.CFG %A% YIS.CFG settings", "shipped", nullptr},
      {"shipped", "copy YIS.CFG %A% YIS.CFG settings", "shipped", nullptr},
      {"saved by the user", "copy YIS.CFG %A% YIS.CFG settings", "saved by the user", "YIS.CFG"},
      {"saved by the user", "copy YIS.CFG %A% yis.cfg settings", "saved by the user", "yis.cfg"},
      {"saved by the user", "copy YIS.CFG %A%", "shipped", nullptr},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(Linux("C:\\SRC\\YIS.CFG"), "shipped");
    if (c.installed != nullptr) {
      WriteFile(Linux("C:\\PROD\\YIS.CFG"), c.installed);
      WriteFile(Linux("C:\\PROD\\setara.lst"), "YIS.CFG\n");
    }
    Installer().options[0] = {"All", "MAIN", true};
    Installer().optionCount = 1;
    RunScript(std::string("[MAIN]\n") + c.copyLine + "\n");
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG")), c.after) << c.copyLine;
    ASSERT_FALSE(Log().empty());
    if (c.kept != nullptr) {
      EXPECT_EQ(Log().back(),
                "Kept your own settings file " + std::string(c.kept) + " (it differs from the one shipped) in C:\\PROD");
    } else {
      EXPECT_EQ(Log().back().rfind("Updating YIS.CFG to C:\\PROD\\", 0), 0u) << Log().back();
    }
  }
}

TEST_F(InstallFolder, AKeptSettingsFileIsNoFileOfThisRun) {
  WriteFile(Linux("C:\\SRC\\YIS.CFG"), "shipped");
  WriteFile(Linux("C:\\PROD\\YIS.CFG"), "saved by the user");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\ncopy YIS.CFG %A% YIS.CFG settings\ndelete %A%\\YIS.CFG\n");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\YIS.CFG")), "saved by the user");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_CANCEL);
}

}  // namespace
