/*
 * Feeds short installation scripts to the script interpreter and checks the files, log lines,
 * dialogs and result they leave behind. Source files are written under C:\SRC, older installed
 * ones under C:\PROD, both through Linux(), and then RunScript takes the text. Options are either
 * filled straight into Installer() or come from the script's option lines and a dialog. Answers in
 * PendingAnswers() must be queued before RunScript, because the dialogs come up while it runs.
 * Installer() and MainInstallWindow() are shared state, so loops over cases renew the fixture
 * between them. The last tests expect the process to exit on lines that are too long.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/install_dialogs.h"
#include "installer/install_script.h"
#include "install_fixture.h"

namespace {

using InstallScript = InstallFixture;

// Only the letter after the percent sign picks the folder, so %APPDIR% gives the same as %A%. Case
// counts: %a% expands to nothing. Without a closing percent the rest of the line belongs to the
// macro, which is why "%D\program" yields just /data/orvane while "%D%/program" keeps /program. A
// stray percent takes the blank after it along: "100% done" becomes "100done".
TEST_F(InstallScript, MacrosExpandAndStrayPercentsAreDropped) {
  struct Case {
    const char* line;
    const char* expanded;
  } cases[] = {
      {"copy x %A%\\bin", "copy x C:\\PROD\\bin"},
      {"%APPDIR%\\x", "C:\\PROD\\x"},
      {"100% done", "100done"},
      {"x %a% y", "x y"},
      {"to %W%\\%S%", "to C:\\WINDOWS\\C:\\WINDOWS\\SYSTEM"},
      {"copy x %A", "copy x C:\\PROD"},
      {"bits [%1%]", "bits []"},
      {"end %", "end "},
      {"path %D%/program", "path /data/orvane/program"},
      {"path %D\\program", "path /data/orvane"},
  };
  // The two %D cases need a data folder known to the test, so it is set by hand here.
  CopyText(Installer().dataDir, sizeof Installer().dataDir, "/data/orvane");
  for (const Case& c : cases) {
    char out[INSTALL_PATH_SIZE];
    // An ASSERT, since after a failed expansion there would be no point in comparing the buffer.
    ASSERT_TRUE(ExpandMacros(c.line, out, sizeof out)) << c.line;
    EXPECT_STREQ(out, c.expanded) << c.line;
  }
  // C:\PROD is 7 characters and fills these 8 bytes with its terminator, so the macro alone would
  // fit and "\long" is what overflows. The call has to report failure, not hand back a shortened
  // path that names another file.
  char small[8];
  EXPECT_FALSE(ExpandMacros("%A%\\long", small, sizeof small));
}

// A blank separates tokens but a tab does not, so "C:\PROD", the tab and "X" stay one token.
// Quotes are removed and keep the blank inside them. NextToken moves the cursor itself, which is
// how repeated calls walk through the line.
TEST_F(InstallScript, TokensSplitAtBlanksAndKeepQuotedBlanks) {
  const char* cursor = "  \"my file.dll\" C:\\PROD\tX  last";
  char token[INSTALL_PATH_SIZE];
  // The two empty entries at the end check that reading on past the last token keeps giving empty
  // strings, so a command with fewer arguments than it could take sees them as empty.
  const char* expected[] = {"my file.dll", "C:\\PROD\tX", "last", "", ""};
  for (const char* e : expected) {
    NextToken(&cursor, token, sizeof token);
    EXPECT_STREQ(token, e);
  }
}

TEST_F(InstallScript, SelectedSectionsRunInOrderAndOthersAreSkipped) {
  // The second option is unchecked in the options dialog; the directory is
  // typed with a trailing backslash.
  PendingAnswers().push_back([](Dialog& d) {
    EXPECT_STREQ(DialogCaption(d), "Demo Options");
    EXPECT_TRUE(IsDialogItemShown(d, 1004));
    EXPECT_TRUE(IsDialogItemChecked(d, 1005));
    EXPECT_TRUE(IsDialogItemShown(d, 1007));
    EXPECT_FALSE(IsDialogItemShown(d, 1008));
    EXPECT_FALSE(IsDialogItemShown(d, 1003));
    SetDialogItemChecked(d, 1005, false);
    return DIALOG_ID_OK;
  });
  // Answers are used up in the order they were queued: this one serves the directory dialog, which
  // follows the options and comes up filled with the folder from the script's path line.
  PendingAnswers().push_back([](Dialog& d) {
    EXPECT_STREQ(DialogItemText(d, INSTALL_DIR_EDIT_ID), "C:\\PROD");
    SetDialogItemText(d, INSTALL_DIR_EDIT_ID, "C:\\NEW\\DIR\\");
    return DIALOG_ID_OK;
  });
  // A section that was not selected drops its comment line but still carries out display, so
  // "shown anyway" is logged and "two ran" is not. Keywords are matched in lower case only, which
  // leaves the COPY line without any effect or log entry.
  RunScript(
      "title Demo\n"
      "path C:\\PROD\n"
      "option \"First part\" ONE\n"
      "option \"Second part\" TWO\n"
      "option \"Third part\" THREE\n"
      "dialog\n"
      "[ONE]\n"
      "comment one ran\n"
      "[TWO]\n"
      "comment two ran\n"
      "display shown anyway\n"
      "[THREE]\n"
      "comment three ran in %A\n"
      "COPY upper case is no keyword\n");
  EXPECT_TRUE(MainInstallWindow().done);
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
  // The typed trailing backslash is gone, so "%A%\x" expands with a single separator. The folder
  // exists afterwards although no mkdir line asked for it.
  EXPECT_STREQ(Installer().installDir, "C:\\NEW\\DIR");
  EXPECT_TRUE(std::filesystem::is_directory(Linux("C:\\NEW\\DIR")));
  // The whole log is compared, so an extra line fails as well as a missing one. The chosen folder
  // is logged first, and the search message comes between the end of the first section and the
  // display line of the second.
  EXPECT_EQ(Log(), (std::vector<std::string>{"C:\\NEW\\DIR", "one ran",
                                             "Searching for installation data - please wait...",
                                             "shown anyway", "three ran in C:\\NEW\\DIR"}));
}

// Cancelling must set both fields: done says that the script is over, result tells this end from a
// successful one. The empty log shows that no line after the dialog ran.
TEST_F(InstallScript, CancelledOptionsEndTheInstallationCancelled) {
  PendingAnswers().push_back([](Dialog&) { return DIALOG_ID_CANCEL; });
  RunScript("option A MAIN\ndialog\n[MAIN]\ncomment never\n");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_CANCEL);
  EXPECT_TRUE(MainInstallWindow().done);
  EXPECT_TRUE(Log().empty());
}

// The comparison covers as many characters as the header has. An option for MAINX therefore runs
// [MAIN], as the first four letters agree, while an option for MAIN does not run [MAIN9], whose
// fifth character has no match. Upper and lower case differ.
TEST_F(InstallScript, SectionHeadersMatchByTheHeadersLength) {
  struct Case {
    const char* section;
    const char* header;
    bool runs;
  } cases[] = {{"MAIN", "[MAIN]", true}, {"MAINX", "[MAIN]", true}, {"MAIN", "[MAIN9]", false},
               {"main", "[MAIN]", false}};
  for (const Case& c : cases) {
    // Each case starts from a fresh state; a log line left by the case before would make the
    // emptiness check below meaningless.
    SetUp();
    InstallState& state = Installer();
    // Filling the option by hand with selected set replaces the option and dialog lines, so the
    // header comparison is the only thing that varies.
    CopyText(state.options[0].section, sizeof state.options[0].section, c.section);
    state.options[0].selected = true;
    state.optionCount = 1;
    RunScript(std::string(c.header) + "\ncomment ran\n");
    EXPECT_EQ(!Log().empty(), c.runs) << c.section << " " << c.header;
    TearDown();
  }
}

// A question mark ending the section name is replaced by the platform word: MAIN? is stored as
// MAINWINNT. There are five slots, and a sixth option overwrites the last one instead of running
// past the array. "option G" has no section and changes nothing, so slot 4 still holds F and S6.
TEST_F(InstallScript, OptionSectionsTakeThePlatformWordAndASixthOptionReplacesTheFifth) {
  RunScript(
      "option A MAIN?\noption B S2\noption C S3\noption D S4\noption E S5\noption F S6\n"
      "option G\n");
  const InstallState& state = Installer();
  EXPECT_EQ(state.optionCount, 5);
  EXPECT_STREQ(state.options[0].section, "MAINWINNT");
  EXPECT_STREQ(state.options[4].caption, "F");
  EXPECT_STREQ(state.options[4].section, "S6");
}

// Five is the full number of options, so this covers the last slot too. The dialog line is
// confirmed without a queued answer, and the sections must run in the order of the script.
TEST_F(InstallScript, AllFiveSelectedSectionsRun) {
  std::string script;
  for (int i = 0; i < 5; ++i) script += "option O" + std::to_string(i) + " S" + std::to_string(i) + "\n";
  script += "dialog\n";
  for (int i = 0; i < 5; ++i) script += "[S" + std::to_string(i) + "]\ncomment " + std::to_string(i) + "\n";
  RunScript(script);
  std::vector<std::string> log = Log();
  std::vector<std::string> comments;
  for (const std::string& line : log) {
    // The log also holds longer lines, such as the chosen folder. The comments here are single
    // digits, so their length of one picks them out.
    if (line.size() == 1) comments.push_back(line);
  }
  EXPECT_EQ(comments, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

// With no option to select it, [MAIN] is passed over. The line starting with a semicolon leaves no
// trace in the log, and display runs regardless of the section it stands in.
TEST_F(InstallScript, AScriptWithoutOptionsRunsNoSection) {
  RunScript("[MAIN]\ncomment never\n; a comment\ndisplay hello\n");
  EXPECT_TRUE(MainInstallWindow().done);
  EXPECT_EQ(Log(), std::vector<std::string>{"hello"});
}

// 259 characters is the longest line accepted. The carriage return of a CRLF ending must not count
// towards it, and must not end up in the text either. The second line shows that reading resumes
// exactly at the next line after a full one.
TEST_F(InstallScript, ALineOf259CharactersIsTakenWholeWithEitherLineEnd) {
  const std::string text(251, 'x');  // "display " and the text: 259 characters
  for (const char* end : {"\n", "\r\n"}) {
    // The framework has already set up the fixture for the first pass, so only the second needs a
    // new one. Without it the log would still hold the lines of the LF run.
    if (std::string(end) != "\n") {
      TearDown();
      SetUp();
    }
    RunScript("display " + text + end + "display next" + end);
    EXPECT_EQ(Log(), (std::vector<std::string>{text, "next"})) << (end[0] == '\r' ? "CRLF" : "LF");
  }
}

// A reader that always strips the final character as a line end would log "ab" here.
TEST_F(InstallScript, TheLastLineKeepsItsLastCharacterWithoutALineEnd) {
  RunScript("display abc");
  EXPECT_EQ(Log(), std::vector<std::string>{"abc"});
}

TEST_F(InstallScript, CopyReplacesOlderFilesAndKeepsNewerOnes) {
  WriteFile(Linux("C:\\SRC\\my file.dll"), VersionedBytes(4, 0, "new"));
  WriteFile(Linux("C:\\SRC\\OLD.DLL"), VersionedBytes(3, 0, "old-source"));
  WriteFile(Linux("C:\\PROD\\OLD.DLL"), VersionedBytes(4, 1, "installed"));
  WriteFile(Linux("C:\\SRC\\UP.DLL"), VersionedBytes(4, 2, "newer-source"));
  WriteFile(Linux("C:\\PROD\\UP.DLL"), VersionedBytes(4, 0, "installed"));
  // An earlier installation put those two there.
  WriteFile(Linux("C:\\PROD\\setara.lst"), "OLD.DLL\nUP.DLL\n");
  // Caption, section and selected flag, in that order. Setting the option here lets [MAIN] run
  // without a dialog line, so the folder stays C:\PROD.
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript(
      "[MAIN]\n"
      "files 4\n"
      "copy \"my file.dll\" %A\n"
      "copy OLD.DLL %A\n"
      "copy UP.DLL %A% RENAMED.DLL\n"
      "copy UP.DLL %A\n"
      "copy MISSING.DLL %A\n");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\my file.dll")), VersionedBytes(4, 0, "new"));
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\OLD.DLL")), VersionedBytes(4, 1, "installed"));
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\RENAMED.DLL")), VersionedBytes(4, 2, "newer-source"));
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\UP.DLL")), VersionedBytes(4, 2, "newer-source"));
  // Each of the five copy lines counts, including the one skipped as older and the one whose
  // source is missing. The total announced by "files 4" does not limit the count.
  EXPECT_EQ(Installer().filesDone, 5);
  std::vector<std::string> log = Log();
  EXPECT_EQ(log[0], "Updating my file.dll to C:\\PROD\\my file.dll");
  EXPECT_EQ(log[2], "Existing file is newer - skipping this file : OLD.DLL");
  // A missing source is only logged; as this is the last copy line, its message is the last in the
  // log.
  EXPECT_EQ(log.back(), "Cannot read source file : MISSING.DLL");
  // The skipped copy leaves no temporary file, and the source is untouched.
  for (const auto& entry : std::filesystem::directory_iterator(Linux("C:\\PROD"))) {
    EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
  }
  EXPECT_TRUE(std::filesystem::exists(Linux("C:\\SRC\\UP.DLL")));
}

// Refusals come in two strengths. Commands such as copy, mkdir, cd and path end the installation
// with a box, whereas delete, rename and profile log the refusal and let the script continue. The
// first case is a harmless copy that proves the setup itself causes no refusal. The path line
// stands in a section no option names, and still has to be refused.
TEST_F(InstallScript, AScriptThatReachesOutsideTheChosenFolderIsRefused) {
  // Each line tries to leave C:\PROD, the folder the user confirms in the
  // directory dialog: by "..", by another folder, by a link planted inside
  // it, or by changing the folder once it is chosen.
  const struct {
    const char* line;
    bool refused;         // told in a box, and the installation ends
    bool logged = false;  // said in the log alone, and the script goes on
  } cases[] = {
      {"copy A.DLL %A% B.DLL", false},
      {"copy ..\\KEEP.TXT %A", true},
      {"copy A.DLL C:\\", true},
      {"copy A.DLL /", true},
      {"copy A.DLL %W", true},
      {"copy A.DLL %S", true},
      {"copy A.DLL %A% ..\\..\\A.DLL", true},
      {"copy A.DLL %A%\\..\\..", true},
      {"copy A.DLL %A%\\LINK", true},
      {"copy A.DLL %A% FILELINK", true},
      {"delete C:\\KEEP.TXT", false, true},
      {"delete %A%\\..\\KEEP.TXT", false, true},
      {"delete %A%\\LINK\\INSIDE.TXT", false, true},
      {"rename C:\\KEEP.TXT %A%\\K.TXT", false, true},
      {"rename %A%\\OWN.TXT %A%\\LINK\\OWN.TXT", false, true},
      {"mkdir C:\\ELSEWHERE", true},
      {"mkdir %A%\\LINK\\SUB", true},
      {"cd %A%\\LINK", true},
      {"profile ..\\SECRET.INI s k v", false, true},
      {"[OTHER]\npath C:\\", true},
      {"copy A.DLL C:\\prod", true},
      {"mkdir C:\\prod\\SUB", true},
  };
  for (const auto& c : cases) {
    // The address comparison is true for all but the first case, whose fixture the framework has
    // already set up.
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(Linux("C:\\SRC\\A.DLL"), "a");
    WriteFile(Linux("C:\\PROD\\OWN.TXT"), "own");
    WriteFile(root_ + "/KEEP.TXT", "keep");
    WriteFile(root_ + "/SECRET.INI", "[s]\n");
    WriteFile(root_ + "/OUTSIDE/INSIDE.TXT", "outside");
    // A neighbour whose name differs from the chosen folder's only in case.
    std::filesystem::create_directory(root_ + "/prod");
    // Both links lie inside the chosen folder but lead out of it, so a check of the path's text
    // alone would let them pass. Writing through them would show up in OUTSIDE or KEEP.TXT below.
    std::filesystem::create_directory_symlink(root_ + "/OUTSIDE", Linux("C:\\PROD\\LINK"));
    std::filesystem::create_symlink(root_ + "/KEEP.TXT", Linux("C:\\PROD\\FILELINK"));
    // The NEXT section is a marker for whether the script went on: its copy puts A.DLL into
    // C:\PROD only if the line under test did not end the run.
    RunScript(std::string("option All MAIN\noption More NEXT\ndialog\n[MAIN]\n") + c.line +
              "\n[NEXT]\ncopy A.DLL %A\n");
    bool told = false;
    for (const ShownDialog& shown : ShownDialogs()) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      if (shown.text.rfind("Refusing ", 0) == 0) told = true;
    }
    EXPECT_EQ(told, c.refused) << c.line;
    const std::vector<std::string> log = Log();
    // Both kinds of refusal reach the log; only the stronger kind also opens a box.
    EXPECT_EQ(std::any_of(log.begin(), log.end(),
                          [](const std::string& line) { return line.rfind("Refusing ", 0) == 0; }),
              c.refused || c.logged)
        << c.line;
    EXPECT_EQ(MainInstallWindow().result, c.refused ? DIALOG_ID_CANCEL : DIALOG_ID_OK) << c.line;
    // Nothing outside changed, and the script ran no further.
    EXPECT_EQ(ReadFile(root_ + "/KEEP.TXT"), "keep") << c.line;
    EXPECT_EQ(ReadFile(root_ + "/SECRET.INI"), "[s]\n") << c.line;
    EXPECT_EQ(ReadFile(root_ + "/OUTSIDE/INSIDE.TXT"), "outside") << c.line;
    // The folder starts with INSIDE.TXT alone. A file copied or renamed in through the link would
    // make the count 2 even if INSIDE.TXT kept its contents.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ + "/OUTSIDE"),
                            std::filesystem::directory_iterator()),
              1)
        << c.line;
    EXPECT_FALSE(std::filesystem::exists(root_ + "/A.DLL")) << c.line;
    EXPECT_FALSE(std::filesystem::exists(root_ + "/ELSEWHERE")) << c.line;
    // On a file system that tells case apart, prod and PROD are two folders. If paths were
    // compared without regard to case, C:\prod would pass as the chosen folder and files would
    // land here.
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/prod")) << c.line;
    // The copy in [NEXT] must have happened exactly when the line was not refused.
    EXPECT_EQ(std::filesystem::exists(Linux("C:\\PROD\\A.DLL")), !c.refused) << c.line;
  }
}

// The chosen folder may be one of the user's (a script proposes ".ssh", and
// the installer runs in the home folder): a copy never replaces a file there
// that no installation put in place, and the folder's list of what
// installations put there is no script's to write or to point outside.
TEST_F(InstallScript, ACopyNeverReplacesAFileOfTheUsersInTheChosenFolder) {
  // Only a list entry naming the very file allows the replacement. A list with another name does
  // not help, nor do entries that point outside the folder. A bare name without a hash is enough,
  // as the fourth case shows. The last two cases aim at the list itself, whose name is protected
  // in either case.
  const struct {
    const char* list;  // the folder's list before the run (null: none)
    const char* line;
    bool refused;
  } cases[] = {
      {nullptr, "copy authorized_keys %A", true},
      {"A.DLL\n", "copy authorized_keys %A", true},
      {"../KEEP.TXT\n/KEEP.TXT\nC:\\KEEP.TXT\n", "copy authorized_keys %A", true},
      {"authorized_keys\n", "copy authorized_keys %A", false},
      {nullptr, "copy A.DLL %A% setara.lst", true},
      {nullptr, "copy A.DLL %A% SETARA.LST", true},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(Linux("C:\\PROD\\authorized_keys"), "the user's keys");
    WriteFile(Linux("C:\\SRC\\authorized_keys"), "a stranger's key");
    WriteFile(Linux("C:\\SRC\\A.DLL"), "a");
    WriteFile(root_ + "/KEEP.TXT", "keep");
    if (c.list != nullptr) WriteFile(Linux("C:\\PROD\\setara.lst"), c.list);
    Installer().options[0] = {"All", "MAIN", true};
    Installer().optionCount = 1;
    RunScript(std::string("[MAIN]\n") + c.line + "\ncomment after\n");
    EXPECT_EQ(MainInstallWindow().result, c.refused ? DIALOG_ID_CANCEL : DIALOG_ID_OK) << c.line;
    // "after" is the last log line only if the script got past the copy; a refusal leaves its own
    // message there.
    EXPECT_EQ(Log().back() == "after", !c.refused) << c.line;
    EXPECT_EQ(ReadFile(Linux("C:\\PROD\\authorized_keys")), c.refused ? "the user's keys" : "a stranger's key")
        << c.line;
    EXPECT_EQ(ReadFile(root_ + "/KEEP.TXT"), "keep") << c.line;
  }
}

// The viewer's settings say which libraries and worlds it trusts: a script
// sets there only where the viewer is installed, where its window stands and
// its running mark. A setting refused is logged with its reason, and the
// script goes on to its end.
TEST_F(InstallScript, AScriptSetsOnlyTheInstallationsFolderInTheViewersSettings) {
  // File, section and key are recognised in any case, but the key is written as the script spells
  // it: "Preferences PATH" gives PATH=. The value of path must be the chosen folder, with or
  // without a trailing backslash, so C:\WINDOWS is refused. The section matters as well: position
  // is accepted under preferences and refused under network.
  const struct {
    const char* line;
    const char* written;  // the line the settings then hold; null: refused
  } cases[] = {
      {"profile Orvane.INI preferences path %A% overwrite", "path=C:\\PROD"},
      {"profile orvane.ini Preferences PATH C:\\PROD\\ overwrite", "PATH=C:\\PROD\\"},
      {"profile Orvane.INI preferences position \"50,50,700,560\" overwrite", "position=50,50,700,560"},
      {"profile ORVANE.INI preferences running off overwrite", "running=off"},
      {"profile OTHER.INI preferences worldlibraries yes", "worldlibraries=yes"},
      {"profile Orvane.INI preferences path C:\\WINDOWS overwrite", nullptr},
      {"profile Orvane.INI preferences worldlibraries yes", nullptr},
      {"profile ORVANE.INI preferences libraryfolders /tmp", nullptr},
      {"profile Orvane.INI network key 0123456789abcdef", nullptr},
      {"profile Orvane.INI network position 1,2,3,4", nullptr},
  };
  for (const auto& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    // Starting with a path already set means a refused line can be checked by comparing the whole
    // file with this text.
    const std::string before = "[preferences]\npath=C:\\OLD\n";
    WriteFile(root_ + "/WINDOWS/Orvane.INI", before);
    WriteFile(root_ + "/WINDOWS/OTHER.INI", before);
    Installer().options[0] = {"All", "MAIN", true};
    Installer().optionCount = 1;
    RunScript(std::string("[MAIN]\n") + c.line + "\ncomment after\n");
    EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK) << c.line;
    // The streamed text is evaluated only when the check fails, and then there is a first dialog
    // to read.
    EXPECT_TRUE(ShownDialogs().empty()) << c.line << ": " << ShownDialogs()[0].text;
    const std::vector<std::string> log = Log();
    // Guards the index log.size() - 2 used below, which would wrap around on a shorter log.
    ASSERT_GE(log.size(), 2u) << c.line;
    EXPECT_EQ(log.back(), "after") << c.line;
    const std::string settings = ReadFile(root_ + "/WINDOWS/Orvane.INI");
    // The restriction is tied to the viewer's own file: the same worldlibraries key is accepted in
    // OTHER.INI, and the viewer's settings must stay untouched by it.
    if (std::string(c.line).find("OTHER") != std::string::npos) {
      EXPECT_EQ(settings, before) << c.line;
      EXPECT_NE(ReadFile(root_ + "/WINDOWS/OTHER.INI").find(c.written), std::string::npos) << c.line;
    } else if (c.written == nullptr) {
      EXPECT_EQ(settings, before) << c.line;
      EXPECT_EQ(log[log.size() - 2].rfind("Refusing a setting of the viewer's own settings file other than where it "
                                          "is installed, where its window stands and whether it is running : ",
                                          0),
                0u)
          << log[log.size() - 2];
    } else {
      // The line feeds on both sides demand a whole line, so "path=C:\PROD" is not found inside a
      // longer value.
      EXPECT_NE(settings.find(std::string("\n") + c.written + "\n"), std::string::npos) << c.line << "\n" << settings;
      EXPECT_EQ(log[log.size() - 2].rfind("setting [", 0), 0u) << log[log.size() - 2];
    }
  }
}

// The list names what every run put in the folder, so that the next one may
// replace it: a reinstallation renews its own files and no others. Beside
// each name, the SHA-256 of what was put there.
TEST_F(InstallScript, TheFoldersListNamesWhatInstallationsPutThere) {
  // These belong to the contents "a" and "b" and to their renewed texts, so the list is checked
  // against fixed values, not against the installer's own calculation.
  const std::string kHashA = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
  const std::string kHashB = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";
  const std::string kHashARenewed = "421506189c63e78967a781479dd6d42b4d92863de8199e1f4382b5583fb537eb";
  const std::string kHashBRenewed = "886fca28b680ab125fad05e34c9a0da4cbb60b84ff9f33f247bcaa940231373f";
  WriteFile(Linux("C:\\SRC\\A.DLL"), "a");
  WriteFile(Linux("C:\\SRC\\B.DLL"), "b");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\ncopy A.DLL %A\nmkdir %A%\\SUB\ncopy B.DLL %A%\\SUB\n");
  // One line per file: the path relative to the chosen folder with forward slashes, a tab, the
  // hash. The folder SUB made by mkdir gets no entry.
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\setara.lst")),
            "A.DLL\t" + kHashA + "\nSUB/B.DLL\t" + kHashB + "\n");
  // Another run, as the next installation: the same files are renewed.
  WriteFile(Linux("C:\\SRC\\A.DLL"), "a, renewed");
  WriteFile(Linux("C:\\SRC\\B.DLL"), "b, renewed");
  // The reset stands for a new start of the installer, so folders and options have to be given
  // again. The list on disk is what carries over from the first run.
  ResetInstallState(Installer());
  CopyText(Installer().installDir, sizeof Installer().installDir, "C:\\PROD");
  CopyText(Installer().sourceDir, sizeof Installer().sourceDir, "C:\\SRC");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  // done is still set from the first run, and while it is set a step does nothing.
  MainInstallWindow().done = false;
  RunScript("[MAIN]\ncopy A.DLL %A\ncopy B.DLL %A%\\SUB\n");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\A.DLL")), "a, renewed");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\SUB\\B.DLL")), "b, renewed");
  // The entries are updated in place: each name still appears once, now with the hash of the new
  // contents.
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\setara.lst")),
            "A.DLL\t" + kHashARenewed + "\nSUB/B.DLL\t" + kHashBRenewed + "\n");
}

TEST_F(InstallScript, ACopyLeavesFilesOfTheSameNameOutsideTheInstallFolder) {
  // An older copy in the system's folders is no current version to replace
  // or remove: the installation stays in its folder.
  WriteFile(Linux("C:\\SRC\\A.DLL"), VersionedBytes(4, 0, "new"));
  WriteFile(Linux("C:\\WINDOWS\\SYSTEM\\A.DLL"), VersionedBytes(3, 0, "system"));
  // Version 5.0 here is newer than the source's 4.0. If this folder were consulted the copy would
  // be skipped, so the new file in C:\PROD proves it was not.
  WriteFile(Linux("C:\\WINDOWS\\A.DLL"), VersionedBytes(5, 0, "windows"));
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\ncopy A.DLL %A\n");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\A.DLL")), VersionedBytes(4, 0, "new"));
  EXPECT_EQ(ReadFile(Linux("C:\\WINDOWS\\SYSTEM\\A.DLL")), VersionedBytes(3, 0, "system"));
  EXPECT_EQ(ReadFile(Linux("C:\\WINDOWS\\A.DLL")), VersionedBytes(5, 0, "windows"));
}

// The counterpart to the refusals: the same commands succeed while their paths stay below C:\PROD.
// mkdir creates two levels at once, as sub does not exist before.
TEST_F(InstallScript, FileOperationsInsideTheInstallDirectory) {
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  WriteFile(Linux("C:\\SRC\\A.TXT"), "a");
  WriteFile(Linux("C:\\SRC\\GONE.TXT"), "g");
  RunScript(
      "[MAIN]\n"
      "copy A.TXT %A\n"
      "copy GONE.TXT %A\n"
      "mkdir %A%\\sub\\deeper\n"
      "cd %A%\\sub\n"
      "rename %A%\\A.TXT %A%\\B.TXT\n"
      "delete %A%\\GONE.TXT\n"
      "files 7\n");
  EXPECT_TRUE(std::filesystem::is_directory(Linux("C:\\PROD\\sub\\deeper")));
  EXPECT_TRUE(std::filesystem::exists(Linux("C:\\PROD\\B.TXT")));
  EXPECT_FALSE(std::filesystem::exists(Linux("C:\\PROD\\GONE.TXT")));
  EXPECT_EQ(Installer().filesTotal, 7);
  char current[INSTALL_PATH_SIZE];
  ASSERT_TRUE(GetCurrentFolder(current, sizeof current));
  // The current folder is reported with a trailing backslash, unlike installDir.
  EXPECT_STREQ(current, "C:\\PROD\\sub\\");
  std::vector<std::string> log = Log();
  // Indices count one log line per command: two copies, mkdir, cd, then rename at 4.
  EXPECT_EQ(log[2], "mkdir C:\\PROD\\sub\\deeper");
  EXPECT_EQ(log[4], "renaming C:\\PROD\\A.TXT to C:\\PROD\\B.TXT");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
}

// disk opens a box only with askDisk set. The text keeps the blank that follows the keyword, and
// the caption is the default because the script has no title line.
TEST_F(InstallScript, DiskPromptsOnlyWhenAsked) {
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  Installer().askDisk = true;
  RunScript("[MAIN]\ndisk Insert disk 2\n");
  ASSERT_EQ(ShownDialogs().size(), 1u);
  EXPECT_EQ(ShownDialogs()[0].text, " Insert disk 2");
  EXPECT_EQ(ShownDialogs()[0].caption, "Quillon 3-D Viewer Install");
}

// Answering yes does not restart anything: a second box says so, and the installation still ends
// as successful.
TEST_F(InstallScript, TheEndAsksAboutARestartUnlessSuppressed) {
  MainInstallWindow().restartAllowed = true;
  PendingAnswers().push_back([](Dialog&) { return 6; });  // Yes
  RunScript("display x\n");
  ASSERT_EQ(ShownDialogs().size(), 2u);
  EXPECT_EQ(ShownDialogs()[0].templateId, 59149);
  EXPECT_EQ(ShownDialogs()[0].text, InstallText(IDS_RESTART_QUESTION));
  EXPECT_NE(ShownDialogs()[1].text.find("does not restart"), std::string::npos);
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);

  // A fresh state without restartAllowed runs the same script to its end with no box at all.
  SetUp();
  RunScript("display x\n");
  EXPECT_TRUE(ShownDialogs().empty());
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
}

TEST_F(InstallScript, NoRestartSwitchIsTheWholeCommandLineInAnyCase) {
  EXPECT_FALSE(RestartAllowedFor("/norestart"));
  EXPECT_FALSE(RestartAllowedFor("/NORESTART"));
  // The switch must be the entire command line; further text after it leaves the restart question
  // on.
  EXPECT_TRUE(RestartAllowedFor("/norestart x"));
  EXPECT_TRUE(RestartAllowedFor(""));
}

// RunScript has already reached the end, so one more step must neither read on nor log anything.
TEST_F(InstallScript, AStepAfterTheEndDoesNothing) {
  RunScript("display a\n");
  RunScriptStep();
  EXPECT_EQ(Log().size(), 1u);
}

using InstallScriptDeath = InstallFixture;

// The exit status keeps only the low eight bits, so an exit with -1 is seen as 255. EXPECT_EXIT
// runs the script in a child process, which leaves the test program itself alive.
TEST_F(InstallScriptDeath, ALineTooLongEndsTheInstallerWithMinusOne) {
  std::string script = "display " + std::string(300, 'x') + "\ndelete C:\\PROD\\X\n";
  EXPECT_EXIT(RunScript(script), testing::ExitedWithCode(255), "");
}

TEST_F(InstallScriptDeath, ALineOf260CharactersEndsTheInstallerWithEitherLineEnd) {
  // 8 characters for "display " and 252 more make 260, one above the longest accepted line.
  const std::string line = "display " + std::string(252, 'x');
  EXPECT_EXIT(RunScript(line + "\n"), testing::ExitedWithCode(255), "");
  EXPECT_EXIT(RunScript(line + "\r\n"), testing::ExitedWithCode(255), "");
}

// The line as written is short and passes the reading limit. Two folders of 200 characters each
// push it past 400 once expanded, so the length has to be checked again after expansion.
TEST_F(InstallScriptDeath, AnExpandedLineTooLongEndsTheInstaller) {
  CopyText(Installer().installDir, sizeof Installer().installDir, std::string(200, 'P').c_str());
  EXPECT_EXIT(RunScript("display %A% %A%\n"), testing::ExitedWithCode(255), "");
}


}  // namespace
