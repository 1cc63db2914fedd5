/*
 * Runs the installer's INI editing on real files in the fixture's scratch Windows directory and
 * compares the whole file afterwards, byte for byte. Most tests write a file, call EditIniFile and
 * read the result back; SameIniValue is tested on strings alone, and the last test reaches the
 * same edits through script lines. The edited files are named without a folder, so the fixture's
 * SetUp must have set the Windows directory first.
 */
#include <gtest/gtest.h>

#include "installer/ini_editor.h"
#include "install_fixture.h"

namespace {

using IniEditor = InstallFixture;

struct EditCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  bool overwrite, multi;
  const char* after;
};

TEST_F(IniEditor, EditsFollowTheModes) {
  const EditCase cases[] = {
      {"missing section", "[other]\na=1\n", "preferences", "path", "C:\\PROD", false, false,
       "[other]\na=1\n[preferences]\npath=C:\\PROD\n"},
      {"added before the next section", "[p]\nx=1\n[q]\n", "p", "path", "D", false, false,
       "[p]\nx=1\npath=D\n[q]\n"},
      {"same file kept", "[386Enh]\ndevice=C:\\WINDOWS\\SYSTEM\\vxd.386\n", "386Enh", "device",
       "vxd.386", false, true, "[386Enh]\ndevice=C:\\WINDOWS\\SYSTEM\\vxd.386\n"},
      {"second device added", "[386Enh]\ndevice=a.386\n[x]\n", "386Enh", "device", "b.386", true,
       true, "[386Enh]\ndevice=a.386\ndevice=b.386\n[x]\n"},
      {"overwrite replaces", "[p]\npath=OLD\nz=1\n", "p", "path", "NEW", true, false,
       "[p]\npath=NEW\nz=1\n"},
      {"no overwrite keeps both", "[p]\npath=OLD\nz=1\n", "p", "PATH", "NEW", false, false,
       "[p]\npath=OLD\nz=1\nPATH=NEW\n"},
      {"value without extension equals itself", "[p]\ndevice=*vpicd\n", "p", "device", "*vpicd",
       false, true, "[p]\ndevice=*vpicd\n"},
      {"longer key is another key", "[386Enh]\ndevicehigh=x.386\n", "386Enh", "device", "x.386",
       false, true, "[386Enh]\ndevicehigh=x.386\ndevice=x.386\n"},
      {"longer section is another section", "[386EnhX]\ndevice=x.386\n", "386Enh", "device",
       "x.386", false, true, "[386EnhX]\ndevice=x.386\n[386Enh]\ndevice=x.386\n"},
      {"section in other case, CRLF lines", "[PREFERENCES]\r\npath=A\r\n", "preferences", "path",
       "B", true, false, "[PREFERENCES]\npath=B\n"},
  };
  for (const EditCase& c : cases) {
    // WriteFile truncates, so no case sees the result of the one before it.
    WriteFile(root_ + "/WINDOWS/TEST.INI", c.before);
    EditIniFile("TEST.INI", c.section, c.key, c.value, c.overwrite, c.multi);
    EXPECT_EQ(ReadFile(root_ + "/WINDOWS/TEST.INI"), c.after) << c.name;
    // Holds for edits that change nothing as well, such as "same file kept".
    EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/ini.tmp")) << c.name;
  }
}

TEST_F(IniEditor, AMissingSettingsFileIsCreatedAndAMissingSystemFileIsNot) {
  // The first installation: no Orvane.INI yet.
  EditIniFile("Orvane.INI", "preferences", "path", "C:\\PROD", true, false);
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/Orvane.INI"), "[preferences]\npath=C:\\PROD\n");
  EditIniFile("system.ini", "386Enh", "device", "x.386", false, true);
  // Not even an empty file may appear.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/system.ini"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/ini.tmp"));
}

TEST_F(IniEditor, ASettingIsTheSameOnlyAsAWholeValue) {
  // Another installation folder of the same last name is another folder.
  WriteFile(root_ + "/WINDOWS/Orvane.INI", "[preferences]\npath=C:\\OLD\\ORVANE\nposition=max\n");
  // By SameIniValue both paths would match, as each ends in ORVANE; compared that way, the old
  // folder would stay in the file.
  EditIniFile("Orvane.INI", "preferences", "path", "C:\\NEW\\ORVANE", true, false);
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/Orvane.INI"), "[preferences]\npath=C:\\NEW\\ORVANE\nposition=max\n");
  // The same folder in other letters is the same: nothing is written.
  EditIniFile("Orvane.INI", "preferences", "path", "c:\\new\\orvane", true, false);
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/Orvane.INI"), "[preferences]\npath=C:\\NEW\\ORVANE\nposition=max\n");
}

TEST_F(IniEditor, LongLinesPassThroughWhole) {
  // The [x] ends a line of 608 characters and is no section header. Were the line read in pieces
  // and one began at [x], k=v would land before it instead of at the end.
  std::string longLine = "[p]\nnote=" + std::string(600, 'n') + "[x]\n";
  WriteFile(root_ + "/WINDOWS/TEST.INI", longLine);
  EditIniFile("TEST.INI", "p", "k", "v", false, false);
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/TEST.INI"), longLine + "k=v\n");
}

TEST_F(IniEditor, SameValueComparesNameAndExtensionOnly) {
  EXPECT_TRUE(SameIniValue("C:\\WINDOWS\\SYSTEM\\VXD.386\n", "vxd.386"));
  // The drive's colon ends the folder part as a backslash does, and the blank ends the name, which
  // leaves vxd.386 on both sides.
  EXPECT_TRUE(SameIniValue("D:vxd.386 ; comment", "C:\\x\\VXD.386"));
  EXPECT_FALSE(SameIniValue("vxd.386", "vxd.387"));
  EXPECT_FALSE(SameIniValue("other.386", "vxd.386"));
  EXPECT_TRUE(SameIniValue("*vpicd\n", "*vpicd"));
}

TEST_F(IniEditor, ScriptKeywordsEditTheWindowsDirectory) {
  WriteFile(root_ + "/WINDOWS/Orvane.INI", "[preferences]\npath=C:\\OLD\n");
  WriteFile(root_ + "/WINDOWS/EMOSAIC.INI", "[preferences]\npath=C:\\OLD\n");
  WriteFile(root_ + "/WINDOWS/system.ini", "[386Enh]\ndevice=a.386\n");
  // Selects MAIN directly, so the script needs no option or dialog lines.
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  // %A% becomes C:\PROD and %S% the system directory. The last device line adds nothing: a.386 is
  // already listed, and its folder does not count.
  RunScript(
      "[MAIN]\n"
      "profile Orvane.INI preferences path %A% overwrite\n"
      "profile EMOSAIC.INI preferences extra 1\n"
      "device %S%\\b.386\n"
      "device C:\\ELSE\\a.386 overwrite\n");
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/Orvane.INI"), "[preferences]\npath=C:\\PROD\n");
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/EMOSAIC.INI"), "[preferences]\npath=C:\\OLD\nextra=1\n");
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/system.ini"),
            "[386Enh]\ndevice=a.386\ndevice=C:\\WINDOWS\\SYSTEM\\b.386\n");
}

}  // namespace
