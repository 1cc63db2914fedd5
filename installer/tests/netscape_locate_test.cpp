/*
 * Tests how the installer finds the user's Netscape browser, judges it and has it confirmed. Small
 * program files are built as bytes and written to the fixture's C: drive, and the registry or
 * WIN.INI points at their folder, from which LocateNetscape works out a candidate path.
 * FindNetscape shows the location in a dialog, where callbacks queued in PendingAnswers act as the
 * user, and a confirmed browser ends up in browserDir and browserBits of Installer(). Files,
 * registry entries and answers therefore have to be in place before the call that uses them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "install_fixture.h"
#include "installer/netscape_locate.h"
#include "platform/file_chooser.h"
#include "platform/registry.h"

namespace {

// A program file: the DOS header pointing at a "PE" (32-bit) or "NE" (16-bit)
// header, and a version record.
std::string Program(const char* signature, int major, int minor) {
  std::string bytes(64, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The four bytes at offset 60 say where the second header starts. Here that is 64, straight
  // after the DOS header; the value fits the lowest byte and the other three stay zero.
  bytes[60] = 64;
  // The length is given because the signatures hold NUL characters: without it the string would
  // end after "PE" or "NE".
  bytes += std::string(signature, 4) + std::string(244, '\0');
  return bytes + VersionedBytes(major, minor, "");
}

class NetscapeLocation : public InstallFixture {
 protected:
  // The value holds the folder alone, without a program name. A failed ASSERT in here leaves only
  // this helper, so the calling test still goes on.
  void RegisterNavigator(const char* directory) {
    const char* key = "Software\\Netscape\\Netscape Navigator\\Main";
    ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, key));
    // The size counts the closing NUL as part of the string value.
    ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, "Install Directory", REGISTRY_SZ,
                                 directory, std::strlen(directory) + 1));
  }
};

// The kinds are 1 for a PE program, 2 for an NE one, and negative for failures. Without "MZ" at
// the start, or with no bytes at all, the result is -2. "MZ short" ends after 8 bytes, before the
// offset field at 60, and FAR.EXE names offset 65535 in a file of 64 bytes, so both give -1.
TEST_F(NetscapeLocation, ProgramKinds) {
  struct Case {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"PE.EXE", Program("PE\0\0", 3, 0), 1},
      {"NE.EXE", Program("NE\0\0", 3, 0), 2},
      {"TEXT.EXE", "hello", -2},
      {"EMPTY.EXE", "", -2},
      {"SHORT.EXE", "MZ short", -1},
      {"FAR.EXE", std::string("MZ") + std::string(58, '\0') + std::string("\xff\xff\x00\x00", 4), -1},
  };
  for (const Case& c : cases) {
    WriteFile(Linux(std::string("C:\\NAV\\") + c.name), c.bytes);
    EXPECT_EQ(GetExeKind((std::string("C:\\NAV\\") + c.name).c_str()), c.kind) << c.name;
  }
  EXPECT_EQ(GetExeKind("C:\\NAV\\MISSING.EXE"), -5);
  EXPECT_STREQ(NetscapeKindMessage(-2), "Error Reading NETSCAPE.EXE - Not a DOS Executable");
}

// The browser the system is used with here is a program of this platform; it
// carries its version where the installer reads it.
TEST_F(NetscapeLocation, TheBrowserProgramOfThisPlatformIsAccepted) {
  std::ifstream in(ORVANE_BROWSER_PROGRAM, std::ios::binary);
  ASSERT_TRUE(in) << ORVANE_BROWSER_PROGRAM;
  std::stringstream bytes;
  bytes << in.rdbuf();
  WriteFile(Linux("C:\\NAV\\netscape.exe"), bytes.str());
  EXPECT_EQ(GetExeKind("C:\\NAV\\netscape.exe"), 1);
  std::uint32_t high = 0, low = 0;
  ASSERT_TRUE(GetProductVersion("C:\\NAV\\netscape.exe", &high, &low));
  // The major number sits in the upper 16 bits and the minor in the lower, so 3.0 reads as
  // 0x30000.
  EXPECT_EQ(high, 0x30000u);
  bool acceptable = false;
  EXPECT_STREQ(NetscapeLocationStatus("C:\\NAV\\netscape.exe", &acceptable), "Confirm Netscape Location");
  EXPECT_TRUE(acceptable);
}

// Sixteen bytes, the mark and twelve zeros, stand before the real record. The reader has to go on
// past them and find 2.2, which is 0x20002; with nothing behind them it has to report no version.
TEST_F(NetscapeLocation, TheVersionMarkAloneIsNoVersion) {
  // A program may hold the mark as a constant before its record.
  WriteFile(Linux("C:\\NAV\\netscape.exe"), std::string("OVRN") + std::string(12, '\0') + VersionedBytes(2, 2, ""));
  std::uint32_t high = 0, low = 0;
  ASSERT_TRUE(GetProductVersion("C:\\NAV\\netscape.exe", &high, &low));
  EXPECT_EQ(high, 0x20002u);
  WriteFile(Linux("C:\\NAV\\netscape.exe"), std::string("OVRN") + std::string(12, '\0'));
  EXPECT_FALSE(GetProductVersion("C:\\NAV\\netscape.exe", &high, &low));
}

TEST_F(NetscapeLocation, TheRegistryNamesTheCandidate) {
  RegisterNavigator("C:\\NAV");
  WriteFile(Linux("C:\\NAV\\netscape.exe"), Program("PE\0\0", 3, 0));
  char candidate[INSTALL_PATH_SIZE];
  EXPECT_TRUE(LocateNetscape(candidate));
  EXPECT_STREQ(candidate, "C:\\NAV\\netscape.exe");
}

// WIN.INI names the browser's INI file, and the browser is expected in that file's folder. The
// candidate carries the spelling the program has on disk, as in the registry test.
TEST_F(NetscapeLocation, TheBrowsersIniFileNamesTheFolder) {
  WriteFile(root_ + "/WINDOWS/WIN.INI", "[Netscape]\nini=C:\\NAV\\NETSCAPE.INI\n");
  WriteFile(Linux("C:\\NAV\\NETSCAPE.INI"), "[Main]\n");
  WriteFile(Linux("C:\\NAV\\NETSCAPE.EXE"), Program("PE\0\0", 3, 0));
  char candidate[INSTALL_PATH_SIZE];
  EXPECT_TRUE(LocateNetscape(candidate));
  EXPECT_STREQ(candidate, "C:\\NAV\\NETSCAPE.EXE");
}

// The registered folder does not hold the program itself, so the search has to go down two levels
// to reach it.
TEST_F(NetscapeLocation, TheProgramIsSearchedBelowTheCandidatesFolder) {
  RegisterNavigator("C:\\NAV");
  WriteFile(Linux("C:\\NAV\\Program Files\\Navigator\\NETSCAPE.EXE"), Program("PE\0\0", 3, 0));
  char candidate[INSTALL_PATH_SIZE];
  EXPECT_TRUE(LocateNetscape(candidate));
  EXPECT_STREQ(candidate, "C:\\NAV\\Program Files\\Navigator\\NETSCAPE.EXE");

  std::filesystem::remove_all(Linux("C:\\NAV"));
  // The folder is made again but left empty: the search then fails, yet the candidate still names
  // the folder, with a pattern for its programs.
  std::filesystem::create_directories(Linux("C:\\NAV"));
  EXPECT_FALSE(LocateNetscape(candidate));
  EXPECT_STREQ(candidate, "C:\\NAV\\*.exe");
}

TEST_F(NetscapeLocation, NoCandidateAtAll) {
  // The buffer starts as "x", so the empty result proves that a failed search writes to it.
  char candidate[INSTALL_PATH_SIZE] = "x";
  EXPECT_FALSE(LocateNetscape(candidate));
  EXPECT_STREQ(candidate, "");
}

TEST_F(NetscapeLocation, ConfirmedThirtyTwoAndSixteenBitBrowsersSetTheMacros) {
  struct Case {
    const char* signature;
    const char* bits;
  } cases[] = {{"PE\0\0", "32"}, {"NE\0\0", "16"}};
  for (const Case& c : cases) {
    // Each case sets up the fixture afresh. googletest has already called SetUp before the body,
    // so SetUp must bear a second call in a row.
    SetUp();
    RegisterNavigator("C:\\NAV");
    // Version 2.0 is the lowest that can be confirmed.
    WriteFile(Linux("C:\\NAV\\netscape.exe"), Program(c.signature, 2, 0));
    PendingAnswers().push_back([](Dialog& d) {
      EXPECT_STREQ(DialogItemText(d, NETSCAPE_STATUS_ID), "Confirm Netscape Location");
      EXPECT_TRUE(IsDialogItemEnabled(d, DIALOG_ID_OK));
      return DIALOG_ID_OK;
    });
    EXPECT_TRUE(FindNetscape(Installer()));
    EXPECT_STREQ(Installer().browserDir, "C:\\NAV");
    EXPECT_STREQ(Installer().browserBits, c.bits);
    char line[INSTALL_PATH_SIZE];
    // %N% gives the browser's folder and %1 its bits, so the PE case expands to "C:\NAV\plugins
    // 32".
    ASSERT_TRUE(ExpandMacros("%N%\\plugins %1", line, sizeof line));
    EXPECT_EQ(std::string(line), std::string("C:\\NAV\\plugins ") + c.bits);
    TearDown();
  }
}

TEST_F(NetscapeLocation, AnOldBrowserCannotBeConfirmed) {
  RegisterNavigator("C:\\NAV");
  WriteFile(Linux("C:\\NAV\\netscape.exe"), Program("PE\0\0", 1, 22));
  PendingAnswers().push_back([](Dialog& d) {
    EXPECT_STREQ(DialogItemText(d, NETSCAPE_STATUS_ID), "Invalid Netscape Version, 2.0 or later required");
    EXPECT_FALSE(IsDialogItemEnabled(d, DIALOG_ID_OK));
    // Changing the path inside the dialog has to renew the status at once, before any button is
    // pressed.
    SetDialogItemText(d, NETSCAPE_PATH_ID, "C:\\NAV\\none.exe");
    EXPECT_STREQ(DialogItemText(d, NETSCAPE_STATUS_ID), "Netscape Not Found");
    return DIALOG_ID_CANCEL;
  });
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\nfind_netscape\ncomment never\n");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_CANCEL);
  // Cancelling the location ends the script at find_netscape, so the comment after it never
  // reaches the log.
  EXPECT_TRUE(Log().empty());
}

// The version, 3.0, is high enough, but the file starts with "#!" instead of "MZ". The error box
// comes second, after the location dialog.
TEST_F(NetscapeLocation, AProgramThatIsNoWindowsProgramEndsTheInstallation) {
  RegisterNavigator("C:\\NAV");
  WriteFile(Linux("C:\\NAV\\netscape.exe"), "#!/bin/sh\n" + VersionedBytes(3, 0, ""));
  EXPECT_FALSE(FindNetscape(Installer()));
  ASSERT_EQ(ShownDialogs().size(), 2u);
  EXPECT_EQ(ShownDialogs()[1].text, "Error Reading NETSCAPE.EXE - Not a DOS Executable");
  EXPECT_EQ(ShownDialogs()[1].caption, Installer().title);
}

// ChooseFile is a plain function and can capture nothing, so the test hands it the path to choose
// through this variable. The path is in Linux form, while the dialog shows it in C: form.
std::string g_chosen;
bool ChooseFile(const FileChooserRequest& request, char* out, std::size_t size) {
  EXPECT_STREQ(request.filterPattern, "*.exe");
  std::snprintf(out, size, "%s", g_chosen.c_str());
  return true;
}

TEST_F(NetscapeLocation, BrowsingToAnotherProgramOfTheFolderPicksNetscape) {
  WriteFile(Linux("C:\\NAV\\NETSCAPE.EXE"), Program("PE\0\0", 3, 0));
  WriteFile(Linux("C:\\NAV\\OTHER.EXE"), Program("PE\0\0", 3, 0));
  WriteFile(Linux("C:\\ELSE\\OTHER.EXE"), Program("PE\0\0", 3, 0));
  g_chosen = Linux("C:\\NAV\\OTHER.EXE");
  SetFileChooserHook(ChooseFile);
  // One queued answer serves the dialog through several presses: with no candidate OK is disabled,
  // so it browses first, and it confirms once the choice has enabled OK.
  PendingAnswers().push_back([](Dialog& d) {
    if (!IsDialogItemEnabled(d, DIALOG_ID_OK)) return NETSCAPE_BROWSE_ID;
    EXPECT_STREQ(DialogItemText(d, NETSCAPE_PATH_ID), "C:\\NAV\\NETSCAPE.EXE");
    return DIALOG_ID_OK;
  });
  EXPECT_TRUE(FindNetscape(Installer()));
  EXPECT_STREQ(Installer().browserDir, "C:\\NAV");

  // A program in a folder without the browser is refused.
  g_chosen = Linux("C:\\ELSE\\OTHER.EXE");
  PendingAnswers().push_back([](Dialog& d) {
    // The dialogs of both runs add up: one location dialog from the first run, one from this run,
    // then the box refusing the choice. Below three the box has not been shown yet, so the answer
    // browses; after it, the answer cancels.
    if (ShownDialogs().size() < 3) return NETSCAPE_BROWSE_ID;
    EXPECT_STREQ(DialogItemText(d, NETSCAPE_STATUS_ID), "Netscape Not Found");
    return DIALOG_ID_CANCEL;
  });
  // With the browser gone, the folder confirmed in the first run no longer offers one either.
  std::filesystem::remove(Linux("C:\\NAV\\NETSCAPE.EXE"));
  EXPECT_FALSE(FindNetscape(Installer()));
  ASSERT_EQ(ShownDialogs().size(), 3u);
  EXPECT_EQ(ShownDialogs()[2].text, "Invalid Netscape Location");
  SetFileChooserHook(nullptr);
}

}  // namespace
