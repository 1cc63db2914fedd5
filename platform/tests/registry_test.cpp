/*
 * Runs the registry functions against a hive file in a folder of the test's own, which the fixture
 * names through ORVANE_WINDOWS_DIR. The tests set values and query them back, and they also read
 * HKEY_CURRENT_USER.REG as text to check what reached the disk. Two of them first write that file
 * by hand, so that the reader meets broken lines and odd line ends. A key has to exist before a
 * value can be set in it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/registry.h"
#include "test_folder.h"

namespace {

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("registry");
    // Has to come before the first registry call of a test; the last argument replaces a value the
    // environment already holds.
    setenv("ORVANE_WINDOWS_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a value left here would point later tests
    // at a removed folder.
    unsetenv("ORVANE_WINDOWS_DIR");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(Registry, ValuesOfEveryKindSurviveTheFile) {
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, "Software\\Quillon\\Lumenor"));
  // The parent was never created by a call of its own, and it is asked for in lower case: a key
  // brings its parents with it, and case does not matter.
  EXPECT_TRUE(RegistryKeyExists(RegistryHive::CurrentUser, "software\\quillon"));
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::LocalMachine, "Software\\Quillon"));
  const char text[] = "C:\\Path \"quoted\"";
  std::uint32_t number = 0x2A;
  // A zero and a line feed inside the data: the length has to be kept apart from the bytes, and
  // the bytes cannot go into the file as they are.
  const char bytes[] = {1, 0, '\n', 'x'};
  const char twoLines[] = "one\ntwo";
  const char* key = "Software\\Quillon\\Lumenor";
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, "Text", REGISTRY_SZ, text, sizeof text));
  // The empty name is the key's default value, which the file writes as @.
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, "", REGISTRY_DWORD, &number, 4));
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, "Bytes", REGISTRY_BINARY, bytes, sizeof bytes));
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, "Lines", REGISTRY_SZ, twoLines, sizeof twoLines));
  // Differs from "Text" only in case, so it sets that value again. The first spelling stays in the
  // file, which is why the case-sensitive search for TEXT below finds nothing.
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, "TEXT", REGISTRY_SZ, text, sizeof text));

  struct Case {
    const char* name;
    std::uint32_t type;
    // Holds the terminating zero of a text as well, since the sizes passed in counted it.
    std::string data;
  } cases[] = {{"text", REGISTRY_SZ, std::string(text, sizeof text)},
               {"", REGISTRY_DWORD, std::string("\x2a\0\0\0", 4)},
               {"Bytes", REGISTRY_BINARY, std::string(bytes, sizeof bytes)},
               {"Lines", REGISTRY_SZ, std::string(twoLines, sizeof twoLines)}};
  for (const Case& c : cases) {
    std::uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(QueryRegistryValue(RegistryHive::CurrentUser, key, c.name, &type, &data)) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
  }
  std::string file = ReadTextFile(folder_ + "/HKEY_CURRENT_USER.REG");
  // On disk the line reads "Text"="C:\\Path \"quoted\"", with each backslash and inner quote
  // escaped by a backslash.
  EXPECT_NE(file.find("\"Text\"=\"C:\\\\Path \\\"quoted\\\"\""), std::string::npos) << file;
  EXPECT_NE(file.find("@=dword:0000002a"), std::string::npos) << file;
  EXPECT_EQ(file.find("TEXT"), std::string::npos) << "one value per name";
}

TEST_F(Registry, BrokenLinesAreLeftOutAndValuesNeedAKey) {
  // Only "A" can be read: Orphan stands before any key, B has two digits where a written dword has
  // eight, C has a g among its hex digits, D lacks its closing quote, and E follows a header
  // without its bracket.
  WriteTextFile(folder_ + "/HKEY_CURRENT_USER.REG",
                "REGEDIT4\n\"Orphan\"=\"x\"\n[Good]\n\"A\"=\"1\"\n\"B\"=dword:12\n\"C\"=hex(3):0g\n"
                "\"D\"=\"unterminated\n[Broken\n\"E\"=\"2\"\n");
  std::uint32_t type = 0;
  std::string data;
  EXPECT_TRUE(QueryRegistryValue(RegistryHive::CurrentUser, "Good", "A", &type, &data));
  for (const char* name : {"B", "C", "D", "E", "Orphan"}) {
    EXPECT_FALSE(QueryRegistryValue(RegistryHive::CurrentUser, "Good", name, &type, &data)) << name;
  }
  // Setting a value does not create its key.
  EXPECT_FALSE(SetRegistryValue(RegistryHive::CurrentUser, "Missing", "x", REGISTRY_SZ, "", 1));
  // A value set in a key whose broken line ends its values is read back,
  // and the broken line and the comment after it stay.
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, "Good", "New", REGISTRY_SZ, "v", 2));
  EXPECT_TRUE(QueryRegistryValue(RegistryHive::CurrentUser, "Good", "New", &type, &data));
  EXPECT_EQ(data, std::string("v", 2));
  // The new value has to go in above [Broken, as nothing below that line belongs to Good. The last
  // line has no line feed here and gets one when the file is written.
  WriteTextFile(folder_ + "/HKEY_CURRENT_USER.REG", "[Good]\n;\n[Broken\n;~");
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, "Good", "New", REGISTRY_SZ, "v", 2));
  EXPECT_TRUE(QueryRegistryValue(RegistryHive::CurrentUser, "Good", "New", &type, &data));
  const std::string written = ReadTextFile(folder_ + "/HKEY_CURRENT_USER.REG");
  EXPECT_NE(written.find("[Broken\n;~\n"), std::string::npos) << written;
}

// Line ends of carriage returns, one or several, with or without a line
// feed after them: the key is the one the header names, whatever is set
// and read in it and however often the file is written back.
TEST_F(Registry, KeyHeadersEndedByCarriageReturnsNameOneKey) {
  for (const char* ending : {"\r\n", "\r\r\r", "\r\r\n\r\n"}) {
    WriteTextFile(folder_ + "/HKEY_CURRENT_USER.REG", std::string("REGEDIT4\r\n;note\r\r\n[Software\\Quillon]") + ending);
    std::uint32_t type = 0;
    std::string data;
    // Three different values, so that reading back an older one, as from a second section of the
    // same key, would show.
    for (const char* value : {"C:\\Q", "D:\\R", "E:\\S"}) {
      ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, "Software\\Quillon"));
      ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "Path", REGISTRY_SZ, value,
                                   std::strlen(value) + 1));
      ASSERT_TRUE(QueryRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "Path", &type, &data));
      EXPECT_EQ(data, std::string(value, std::strlen(value) + 1)) << testing::PrintToString(ending);
    }
    const std::string written = ReadTextFile(folder_ + "/HKEY_CURRENT_USER.REG");
    // First and last match are at the same place only if the header was not written again by a
    // later create or set.
    EXPECT_EQ(written.find("[Software\\Quillon]"), written.rfind("[Software\\Quillon]")) << written;
    EXPECT_NE(written.find(";note\n"), std::string::npos) << written;
  }
}

}  // namespace
