/*
 * Checks the making of temporary files and the reading and writing of settings files through the
 * profile calls. ProfileTest points ORVANE_WINDOWS_DIR at a scratch folder, so its lookups and
 * writes stay there. WriteTextFile and ReadTextFile carry raw bytes in and out around the profile
 * calls, which lets the tests compare line ends and untouched lines exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/temp_file.h"
#include "platform/tests/test_folder.h"

namespace {

TEST(TempFileTest, NewPrivateFilesWithUpperCaseNames) {
  const char* folder = TemporaryFolder();
  ASSERT_NE(folder, nullptr);
  struct stat st;
  ASSERT_EQ(lstat(folder, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  char a[128], b[128];
  FileHandle fa = CreateTemporaryFile("zwd", a, sizeof a);
  FileHandle fb = CreateTemporaryFile("zwd", b, sizeof b);
  ASSERT_NE(fa, NO_FILE);
  ASSERT_NE(fb, NO_FILE);
  EXPECT_STRNE(a, b);
  // The step past the last slash leaves the file name alone, since the folder part may well hold
  // lower case.
  const char* name = std::strrchr(a, '/') + 1;
  // Twelve characters is a full DOS 8.3 name: eight, the dot, three.
  EXPECT_EQ(std::strlen(name), 12u);
  EXPECT_EQ(std::strncmp(name, "ZWD", 3), 0);
  for (const char* p = name; *p != 0; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z');
  ASSERT_EQ(lstat(a, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(WriteFile(fa, "xy", 2), 2);
  CloseFile(fa);
  CloseFile(fb);
  // The path goes back through the file calls, upper-cased or not.
  FileStatus fs;
  EXPECT_EQ(StatFile(a, &fs), 0);
  EXPECT_EQ(fs.size, 2);
  EXPECT_EQ(RemoveFile(a), 0);
  EXPECT_EQ(RemoveFile(b), 0);
  // A twelve-character name and its NUL need 13 bytes even before the folder, so 8 must be refused
  // rather than cut.
  char tiny[8];
  EXPECT_EQ(CreateTemporaryFile("X", tiny, sizeof tiny), NO_FILE);
}

class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    // MakeTestFolder empties and makes only the parent; "windows" does not exist until
    // WriteTextFile or the first WriteProfileString makes it.
    dir_ = MakeTestFolder("profile") + "/windows";
    setenv("ORVANE_WINDOWS_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { unsetenv("ORVANE_WINDOWS_DIR"); }
  // Asks for "Orvane.INI" whatever the case of the name on disk. The result ends at the first NUL,
  // so name lists need a direct call instead.
  std::string Get(const char* section, const char* key, const char* fallback = "def") {
    char out[128];
    GetProfileString(section, key, fallback, out, sizeof out, "Orvane.INI");
    return out;
  }
  std::string dir_;
};

TEST_F(ProfileTest, LookupsIgnoreCaseAndMatchWholeKeys) {
  WriteTextFile(dir_ + "/orvane.ini",
                "; comment\r\n"
                "[Preferences]\r\n"
                "Path = C:\\ORVANE \r\n"
                "pathx=wrong\r\n"
                "running=1\r\n"
                "quoted=\"  spaced  \"\r\n"
                "half=\"open\r\n"
                "empty=\r\n"
                "[preferences]\r\n"
                "position=second section ignored\r\n"
                "[Other]\r\n"
                "path=other\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Blanks after a value are cut, but a matched pair of quotes is dropped and keeps the blanks
  // inside; a lone quote stays. An empty value is found, so it gives "" and not the default. When
  // a section name repeats, only the first one is searched, which is why "position" is not found.
  const Case cases[] = {
      {"preferences", "path", "C:\\ORVANE"},
      {"PREFERENCES", "PATH", "C:\\ORVANE"},
      {"preferences", "pat", "def"},
      {"preferences", "pathx", "wrong"},
      {"preferences", "quoted", "  spaced  "},
      {"preferences", "half", "\"open"},
      {"preferences", "empty", ""},
      {"preferences", "position", "def"},
      {"other", "path", "other"},
      {"missing", "path", "def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(Get(c.section, c.key), c.expected);
  }
  // The fallback loses its trailing blanks just as a stored value does, and a null one counts as
  // empty.
  EXPECT_EQ(Get("x", "y", "fallback   "), "fallback");
  EXPECT_EQ(Get("x", "y", nullptr), "");
  EXPECT_EQ(GetProfileInt("preferences", "running", 7, "ORVANE.INI"), 1);
  // The default of 7 is for a missing key only: a value that is there but does not start with a
  // number gives 0.
  EXPECT_EQ(GetProfileInt("preferences", "path", 7, "ORVANE.INI"), 0);
  EXPECT_EQ(GetProfileInt("preferences", "nothing", 7, "ORVANE.INI"), 7);

  char out[64];
  // A null section lists the section names, repeats included, each with its NUL: 12 + 12 + 6 = 30.
  // One more NUL ends the list and is not counted.
  std::uint32_t n = GetProfileString(nullptr, nullptr, "", out, sizeof out, "Orvane.INI");
  EXPECT_EQ(std::string(out, n), std::string("Preferences\0preferences\0Other\0", 30));
  // A null key lists the section's keys. Here n is 5, "path" and its NUL, and n + 1 takes in the
  // list's closing NUL.
  n = GetProfileString("other", nullptr, "", out, sizeof out, "Orvane.INI");
  EXPECT_EQ(std::string(out, n + 1), std::string("path\0\0", 6));
  // A cut list ends in two NULs and returns the size less two: 8 - 2 = 6.
  n = GetProfileString(nullptr, nullptr, "", out, 8, "Orvane.INI");
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(out, 8), std::string("Prefer\0\0", 8));
  // The first name fills the buffer but for the list's last NUL: nothing of
  // the next name fits, and nothing is written past the buffer.
  char exact[13];
  n = GetProfileString(nullptr, nullptr, "", exact, sizeof exact, "Orvane.INI");
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(std::string(exact, sizeof exact), std::string("Preferences\0\0", 13));
  // A single value needs just one NUL, so a cut one returns the size less one: 4 - 1 = 3.
  n = GetProfileString("preferences", "path", "", out, 4, "Orvane.INI");
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(out, "C:\\");
}

TEST_F(ProfileTest, WritesAddReplaceAndRemove) {
  ASSERT_TRUE(WriteProfileString("preferences", "path", "C:\\ORV", "Orvane.INI"));
  EXPECT_EQ(ReadTextFile(dir_ + "/Orvane.INI"), "[preferences]\npath=C:\\ORV\n");
  ASSERT_TRUE(WriteProfileString("PREFERENCES", "running", "1", "ORVANE.INI"));
  ASSERT_TRUE(WriteProfileString("Preferences", "PATH", "D:\\", "orvane.ini"));
  ASSERT_TRUE(WriteProfileString("second", "k", "v", "Orvane.INI"));
  // A replaced key keeps its place but takes the spelling of the latest call, while the section
  // header keeps its first spelling. A new section is set off by a blank line.
  EXPECT_EQ(ReadTextFile(dir_ + "/Orvane.INI"),
            "[preferences]\nPATH=D:\\\nrunning=1\n\n[second]\nk=v\n");
  // A null value removes the key; a null key, below, removes the whole section with the blank line
  // after it.
  ASSERT_TRUE(WriteProfileString("preferences", "path", nullptr, "Orvane.INI"));
  EXPECT_EQ(Get("preferences", "path"), "def");
  EXPECT_EQ(Get("preferences", "running"), "1");
  ASSERT_TRUE(WriteProfileString("preferences", nullptr, nullptr, "Orvane.INI"));
  EXPECT_EQ(ReadTextFile(dir_ + "/Orvane.INI"), "[second]\nk=v\n");
  EXPECT_FALSE(WriteProfileString(nullptr, "k", "v", "Orvane.INI"));
}

TEST_F(ProfileTest, WindowsLineEndsAndCommentsSurviveAnEdit) {
  WriteTextFile(dir_ + "/EMOSAIC.INI", "; keep me\r\n[Viewers]\r\nTYPE0=\"x\"\r\n\r\n[Z]\r\na=b\r\n");
  // The new key goes after the section's last entry, ahead of the blank line, and takes the CR LF
  // ends the file already uses.
  ASSERT_TRUE(WriteProfileString("viewers", "TYPE1", "x-world/x-zwd", "emosaic.ini"));
  EXPECT_EQ(ReadTextFile(dir_ + "/EMOSAIC.INI"),
            "; keep me\r\n[Viewers]\r\nTYPE0=\"x\"\r\nTYPE1=x-world/x-zwd\r\n\r\n[Z]\r\na=b\r\n");
}

// A file that is not settings (a world container saved over the settings,
// a program) is refused whole: none of the "key=value" lines it happens to
// hold is read, nothing is written into it, and it keeps every byte. A
// settings file with a stray high byte or a DOS end mark still reads.
TEST_F(ProfileTest, AFileOfBinaryBytesIsRefusedWhole) {
  // The leading newline puts the section header on a line of its own even after binary bytes, so
  // only the refusal keeps these keys from being read.
  const std::string lines = "\n[preferences]\nworldlibraries=yes\nlibraryfolders=/tmp\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  };
  const Case cases[] = {
      {"a container", std::string("ZWD\0\x01\x02", 6) + lines + std::string("\0\xFF\xFF", 3), true},
      {"a control byte", "\x02" + lines, true},
      {"a DEL byte", lines + "\x7F", true},
      {"settings with a high byte and an end mark", lines + "name=caf\xC3\xA9\r\n\x1A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/Orvane.INI";
    WriteTextFile(path, c.bytes);
    EXPECT_EQ(ProfileIsRefused("Orvane.INI"), c.refused);
    EXPECT_EQ(Get("preferences", "worldlibraries"), c.refused ? "def" : "yes");
    EXPECT_EQ(WriteProfileString("preferences", "position", "1,2,3,4", "Orvane.INI"), !c.refused);
    // An accepted file has gained the "position" key by now, so only a refused one can be compared
    // with its first bytes.
    if (c.refused) {
      EXPECT_EQ(ReadTextFile(path), c.bytes);
    }
  }
  // Neither an empty file nor a missing one counts as refused.
  WriteTextFile(dir_ + "/Orvane.INI", "");
  EXPECT_FALSE(ProfileIsRefused("Orvane.INI"));
  EXPECT_FALSE(ProfileIsRefused("NOSUCH.INI"));
}

TEST(WindowsDirectoryTest, ChosenFromTheEnvironment) {
  unsetenv("ORVANE_WINDOWS_DIR");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(WindowsDirectory(), "/cfg/orvane");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(WindowsDirectory(), "/home/someone/.config/orvane");
  // HOME is still set here, so this shows that the variable wins over it and is used as it stands,
  // with no "orvane" added.
  setenv("ORVANE_WINDOWS_DIR", "/w", 1);
  EXPECT_EQ(WindowsDirectory(), "/w");
  unsetenv("ORVANE_WINDOWS_DIR");
}

}  // namespace
