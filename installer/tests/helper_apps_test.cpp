/*
 * Checks the registration of a viewer with 32-bit and 16-bit Netscape and with Emosaic, and the
 * creation of a program group over DDE. Some tests call the Register functions directly, others
 * run a small script so that its parsing and refusals are covered too. Outcomes are read back from
 * the registry, from the INI files under root_, and from the list of shown dialogs, which grows
 * during a test. The DDE tests put a recording client in the place of the real one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/helper_apps.h"
#include "install_fixture.h"
#include "platform/registry.h"

namespace {

using HelperApps = InstallFixture;

constexpr char kViewers[] = "Software\\Netscape\\Netscape Navigator\\Viewers";

std::string Text(const char* key, const char* name) {
  std::uint32_t type = 0;
  std::string data;
  if (!QueryRegistryValue(RegistryHive::CurrentUser, key, name, &type, &data)) return "<none>";
  EXPECT_EQ(type, REGISTRY_SZ);
  EXPECT_FALSE(data.empty());
  EXPECT_EQ(data.back(), '\0');
  return data.substr(0, data.size() - 1);
}

// Stores the terminating zero as Text expects it. A failed ASSERT leaves only this helper, not the
// calling test.
void SetText(const char* key, const char* name, const char* text) {
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, key));
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, key, name, REGISTRY_SZ, text,
                               std::strlen(text) + 1));
}

TEST_F(HelperApps, Netscape32WritesTheRegistryOnceAndRewritesTheProgram) {
  // The browser's key has to exist first; MissingStoresAreLeftAlone shows that nothing is written
  // without it.
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, "Software\\Netscape\\Netscape Navigator"));
  RegisterNetscape32("x-world/x-zwd", "Orvane.EXE", "zwd");
  // The second registration comes from another folder: the type must keep its single TYPE0 entry
  // while its program path moves to C:\NEW.
  CopyText(Installer().installDir, sizeof Installer().installDir, "C:\\NEW");
  RegisterNetscape32("x-world/x-zwd", "Orvane.EXE", "zwd");
  EXPECT_EQ(Text(kViewers, "TYPE0"), "x-world/x-zwd");
  EXPECT_EQ(Text(kViewers, "TYPE1"), "<none>");
  EXPECT_EQ(Text(kViewers, "x-world/x-zwd"), "C:\\NEW\\Orvane.EXE");
  EXPECT_EQ(Text("Software\\Netscape\\Netscape Navigator\\Suffixes", "x-world/x-zwd"), "zwd");
  EXPECT_TRUE(std::filesystem::exists(root_ + "/WINDOWS/HKEY_CURRENT_USER.REG"));
  EXPECT_TRUE(ShownDialogs().empty());
}

TEST_F(HelperApps, Netscape32TakesTheFirstFreeTypeIndex) {
  SetText(kViewers, "TYPE0", "image/gif");
  SetText(kViewers, "TYPE1", "audio/wav");
  std::uint32_t number = 7;
  // A value that is not a string still occupies its index, so with TYPE0 to TYPE2 present the new
  // type must become TYPE3 and leave the number alone.
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, kViewers, "TYPE2", REGISTRY_DWORD, &number, 4));
  RegisterNetscape32("x-world/x-zwc", "Orvane.EXE", "zwc");
  EXPECT_EQ(Text(kViewers, "TYPE3"), "x-world/x-zwc");

  // The same type in capitals counts as already listed, so registering it must add no TYPE5.
  SetText(kViewers, "TYPE4", "X-WORLD/X-ZWD");
  RegisterNetscape32("x-world/x-zwd", "Orvane.EXE", "zwd");
  EXPECT_EQ(Text(kViewers, "TYPE5"), "<none>");
}

// No browser key or INI file is set up, so the calls must neither create a store nor show the user
// a message.
TEST_F(HelperApps, MissingStoresAreLeftAlone) {
  RegisterNetscape32("x-world/x-zwd", "Orvane.EXE", "zwd");
  RegisterNetscape16("x-world/x-zwd", "Orvane.EXE", "zwd");
  RegisterEmosaic("x-world/x-zwd", "Orvane.EXE", "zwd", "World");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/HKEY_CURRENT_USER.REG"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/EMOSAIC.INI"));
  EXPECT_TRUE(ShownDialogs().empty());
}

// WIN.INI points at the INI file to change. TYPE0 is taken, so the first call adds TYPE1; the
// repeated call must find that entry and add no TYPE2.
TEST_F(HelperApps, Netscape16WritesTheBrowsersIniFile) {
  WriteFile(root_ + "/WINDOWS/WIN.INI", "[Netscape]\nini=C:\\NAV\\NETSCAPE.INI\n");
  WriteFile(root_ + "/NAV/NETSCAPE.INI", "[Viewers]\nTYPE0=image/gif\n");
  RegisterNetscape16("x-world/x-zwd", "Orvane.EXE", "zwd");
  RegisterNetscape16("x-world/x-zwd", "Orvane.EXE", "zwd");
  std::string ini = ReadFile(root_ + "/NAV/NETSCAPE.INI");
  EXPECT_NE(ini.find("TYPE1=x-world/x-zwd"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("TYPE2"), std::string::npos) << ini;
  EXPECT_NE(ini.find("x-world/x-zwd=C:\\PROD\\Orvane.EXE"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Suffixes]"), std::string::npos) << ini;
}

// WIN.INI may name any file as the browser's, and an install script would
// like it to: the entries go only into a browser's own NETSCAPE.INI, never
// into another file of the user's or through a link, and a script may not
// move the entry or slip a section into a settings file.
TEST_F(HelperApps, BrowserEntriesGoOnlyIntoABrowsersOwnIniFile) {
  // The first three rows start from an unsuitable WIN.INI entry and have no "profile" line, so
  // nothing is logged as refused. The others try to set the entry by script, the last two by
  // putting brackets in a key or section name. In the fifth row the line is refused and yet
  // browserIni is true: the user's own entry survives, and netscape16 follows it to C:\NAV.
  const struct {
    const char* winIni;  // the WIN.INI the user has
    const char* script;
    bool refused;        // its "profile" line is refused, logged and left out
    bool browserIni;     // the entries go into the browser's own C:\NAV\NETSCAPE.INI
  } cases[] = {
      {"[Netscape]\nini=C:\\HOME\\.bashrc\n", "netscape16 x-world/x-zwd Orvane.EXE zwd\n", false, false},
      {"[Netscape]\nini=C:\\HOME\\notes.ini\n", "netscape16 x-world/x-zwd Orvane.EXE zwd\n", false, false},
      {"[Netscape]\nini=C:\\LINKED\\NETSCAPE.INI\n", "netscape16 x-world/x-zwd Orvane.EXE zwd\n", false, false},
      {"", "profile WIN.INI Netscape ini C:\\HOME\\.bashrc overwrite\nnetscape16 x-world/x-zwd Orvane.EXE zwd\n",
       true, false},
      {"[Netscape]\nini=C:\\NAV\\NETSCAPE.INI\n",
       "profile win.ini netscape ini C:\\HOME\\notes.ini overwrite\nnetscape16 x-world/x-zwd Orvane.EXE zwd\n", true,
       true},
      {"", "profile WIN.INI Other \"[Netscape]\" x\nnetscape16 x-world/x-zwd Orvane.EXE zwd\n", true, false},
      {"", "profile WIN.INI \"Other]\" ini C:\\HOME\\.bashrc\nnetscape16 x-world/x-zwd Orvane.EXE zwd\n", true, false},
  };
  for (const auto& c : cases) {
    // The framework has already set up the first case; later ones need a fresh fixture so that
    // files, log and installer state do not carry over. The address test works only because `c` is
    // a reference into the array.
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    WriteFile(root_ + "/HOME/.bashrc", "the user's own\n");
    WriteFile(root_ + "/HOME/notes.ini", "[Viewers]\nTYPE0=image/gif\n");
    WriteFile(root_ + "/NAV/NETSCAPE.INI", "[Viewers]\nTYPE0=image/gif\n");
    std::filesystem::create_directories(root_ + "/LINKED");
    std::filesystem::create_symlink(root_ + "/HOME/notes.ini", root_ + "/LINKED/NETSCAPE.INI");
    WriteFile(root_ + "/WINDOWS/WIN.INI", c.winIni);
    Installer().options[0] = {"All", "MAIN", true};
    Installer().optionCount = 1;
    RunScript(std::string("[MAIN]\n") + c.script);
    // A refused setting stops nothing: the script runs to its end.
    EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK) << c.script;
    const std::vector<std::string> log = Log();
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_EQ(std::any_of(log.begin(), log.end(), [](const std::string& line) { return line.rfind("Refusing ", 0) == 0; }),
              c.refused)
        << c.script;
    EXPECT_EQ(ReadFile(root_ + "/HOME/.bashrc"), "the user's own\n") << c.script;
    EXPECT_EQ(ReadFile(root_ + "/HOME/notes.ini"), "[Viewers]\nTYPE0=image/gif\n") << c.script;
    // The link itself is checked as well, because a save that replaced it with a plain file would
    // leave notes.ini unchanged and pass the comparison above.
    EXPECT_TRUE(std::filesystem::is_symlink(root_ + "/LINKED/NETSCAPE.INI")) << c.script;
    EXPECT_EQ(ReadFile(root_ + "/WINDOWS/WIN.INI"), c.winIni) << c.script;
    // A difference from the starting text is taken as the sign that the entries were written.
    EXPECT_EQ(ReadFile(root_ + "/NAV/NETSCAPE.INI") != "[Viewers]\nTYPE0=image/gif\n", c.browserIni) << c.script;
  }
}

// The script's quoted description must arrive as one argument, its space kept, and the viewer's
// command must end in %s after the program's path.
TEST_F(HelperApps, EmosaicGetsTheProgramWithItsArgumentAndTheDescriptions) {
  WriteFile(root_ + "/WINDOWS/EMOSAIC.INI", "[Viewers]\n");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  RunScript("[MAIN]\nemosaic x-world/x-zwd Orvane.EXE zwd \"3-D World\"\n");
  std::string ini = ReadFile(root_ + "/WINDOWS/EMOSAIC.INI");
  EXPECT_NE(ini.find("x-world/x-zwd=C:\\PROD\\Orvane.EXE %s"), std::string::npos) << ini;
  EXPECT_NE(ini.find("TYPE0=x-world/x-zwd"), std::string::npos) << ini;
  for (const char* section : {"[Encodings]", "[MIME Descriptions]", "[German MIME Descriptions]",
                              "[French MIME Descriptions]"}) {
    EXPECT_NE(ini.find(section), std::string::npos) << section;
  }
  EXPECT_NE(ini.find("x-world/x-zwd=binary"), std::string::npos);
  EXPECT_NE(ini.find("x-world/x-zwd=3-D World"), std::string::npos);
}

// Logs the calls in order, each command followed by its timeout, and returns the errors a test has
// set. executeErrors is indexed by the number of Execute calls so far and has room for two: the
// group, then the item.
struct RecordingDde : DdeClient {
  std::vector<std::string> calls;
  std::uint32_t connectError = 0;
  std::uint32_t executeErrors[2] = {0, 0};
  int executed = 0;
  std::uint32_t Initialize() override {
    calls.push_back("init");
    return 0;
  }
  std::uint32_t Connect(const char* service, const char* topic) override {
    calls.push_back(std::string("connect ") + service + " " + topic);
    return connectError;
  }
  std::uint32_t Execute(const char* command, std::uint32_t timeout) override {
    calls.push_back(std::string(command) + " " + std::to_string(timeout));
    return executeErrors[executed++];
  }
  void Disconnect() override { calls.push_back("disconnect"); }
  void Uninitialize() override { calls.push_back("uninit"); }
};

TEST_F(HelperApps, ProgramGroupCommandsAndTheirErrors) {
  RecordingDde dde;
  // The earlier client is kept and put back at the end, since the recording clients are locals
  // that go when the test returns.
  DdeClient* previous = SetInstallDdeClient(&dde);
  RegisterProgramGroup("Quillon Lumenor", "C:\\PROD\\Orvane.EXE", "Lumenor");
  EXPECT_EQ(dde.calls, (std::vector<std::string>{
                           "init", "connect PROGMAN PROGMAN",
                           "[CreateGroup(\"Quillon Lumenor\")] 5000",
                           "[AddItem(C:\\PROD\\Orvane.EXE,Lumenor)] 5000", "disconnect", "uninit"}));
  EXPECT_TRUE(ShownDialogs().empty());

  RecordingDde failing;
  // The group succeeds and the item fails. The code appears in hexadecimal, and this message has
  // the install folder as its caption, whereas the group's failure below uses the item's title.
  failing.executeErrors[1] = 0x4005;
  SetInstallDdeClient(&failing);
  RegisterProgramGroup("G", "cmd", "Title");
  ASSERT_EQ(ShownDialogs().size(), 1u);
  EXPECT_EQ(ShownDialogs()[0].text, "Error code 4005 adding program to group");
  EXPECT_EQ(ShownDialogs()[0].caption, "C:\\PROD");

  RecordingDde refusing;
  // The first command fails, so the item must not be tried: `executed` stays at 1. The dialog list
  // still holds the earlier message, which is why this one is at index 1.
  refusing.executeErrors[0] = 0x4004;
  SetInstallDdeClient(&refusing);
  RegisterProgramGroup("G", "cmd", "Title");
  ASSERT_EQ(ShownDialogs().size(), 2u);
  EXPECT_EQ(ShownDialogs()[1].text, "Error code 4004 setting up program groups");
  EXPECT_EQ(ShownDialogs()[1].caption, "Title");
  EXPECT_EQ(refusing.executed, 1);

  // Without a Program Manager nothing is said.
  SetInstallDdeClient(nullptr);
  RegisterProgramGroup("G", "cmd", "Title");
  EXPECT_EQ(ShownDialogs().size(), 2u);
  SetInstallDdeClient(previous);
}

// 0x4010 is the advise data transaction and 0x8000 the acknowledgement; the other transaction type
// must get 0.
TEST_F(HelperApps, DdeCallbackAcknowledgesAdviseDataOnly) {
  EXPECT_EQ(InstallDdeCallback(0x4010), 0x8000u);
  EXPECT_EQ(InstallDdeCallback(0x1000), 0u);
}

}  // namespace
