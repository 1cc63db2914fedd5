/*
 * Each test writes an installation into a temporary folder, calls StartEngine and compares its
 * result with the global state it leaves: exit text, part banks, driver settings and the drivers'
 * log. Start-up registers its clean-up on the exit list as it goes, so what was opened stays open
 * until RunExitListOutput runs that list and returns the printed text. Checks on live buffers
 * therefore come before that call, and checks on closes and released state after it. The last
 * tests load a world from a compressed container and need the arj program; without it they are
 * skipped.
 */
#include "engine/engine_startup.h"

#include <gtest/gtest.h>

#include "engine/configured_parts.h"
#include "engine/engine_settings.h"
#include "engine/host/library_loader.h"
#include "engine/tests/startup_test_support.h"
#include "world/default_parts.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/world_load.h"

namespace {

using namespace startup_test;

using StartEngineTest = StartupTest;

constexpr char kNormalEnd[] = "Program terminated normally";

// Has seven closes, although the default world test expects six opens: the stick is closed without
// an open in the log. The list can therefore not be made by reversing the expected opens.
const std::vector<std::string> kClosesInReverse = {"close sound",  "close mouse",     "close stick",
                                                   "close serial", "close display A", "close keyboard",
                                                   "close timer"};

// One slot with a module is enough for false. The tests ask after the exit list has run, when the
// loaded libraries must be gone again.
bool NoLibraryLoaded() {
  for (const LibrarySlot& slot : LibrarySlots) {
    if (slot.module != nullptr) return false;
  }
  return true;
}

// ShutdownEngine is registered before the first check that can fail, so even this earliest failure
// leaves one entry on the exit list. The printed text has two lines; the first is empty here and
// holds the installation's message in the default world test.
TEST_F(StartEngineTest, WithoutPreferencesNoSystemMessagePartIsNamed) {
  EXPECT_EQ(StartEngine(nullptr), 0xFFFF);
  EXPECT_STREQ(ExitMessagePointer, "ERROR: No system message data specifed (check environment variable)");
  EXPECT_EQ(ExitListCount(), 1u);  // ShutdownEngine alone
  const std::string out = RunExitListOutput();
  EXPECT_EQ(out, "\nERROR: No system message data specifed (check environment variable)\n");
  EXPECT_TRUE(OpensAndCloses().empty());
  EXPECT_EQ(ConfigurationBank.buffer, nullptr);
}

// A null path names no world: WorldNamed stays 0, the three world banks have exactly the sizes of
// the default parts, and the file names fall back to NOTNAMED with the extension of their kind.
TEST_F(StartEngineTest, DefaultWorldOpensEachClassAndTheExitListClosesThemInReverse) {
  WriteInstallation({{33, DeviceRecords(false)}});
  ASSERT_EQ(StartEngine(nullptr), 0) << ExitMessagePointer;
  EXPECT_STREQ(ExitMessagePointer, kNormalEnd);
  EXPECT_EQ(StartUpDone, 1);
  EXPECT_TRUE(DriverEnv.reportPartErrors);
  EXPECT_EQ(WorldNamed, 0);
  EXPECT_EQ(WorldBank.used, DefaultWorldPart().size);
  EXPECT_EQ(ShapeBank.used, DefaultShapesPart().size);
  EXPECT_EQ(PaletteBank.used, DefaultPalettePart().size);
  EXPECT_STREQ(SystemMessage(0), "Orvane test installation");
  EXPECT_STREQ(ConfigurationBank.fileName, "NOTNAMED.CFG");
  EXPECT_STREQ(WorldBank.fileName, "NOTNAMED.WLD");
  EXPECT_STREQ(SoundBank.fileName, "NOTNAMED.SND");
  EXPECT_STREQ(DeviceLibraryName, "NOTNAMED.DEV");
  ASSERT_NE(WorkBuffer, nullptr);
  EXPECT_EQ(*WorkBufferLastByte, 0xFF);
  EXPECT_NE(SlotStore, nullptr);

  const std::vector<std::string> opens = OpensAndCloses();
  EXPECT_EQ(opens, (std::vector<std::string>{"open timer", "open keyboard", "open display A",
                                             "open serial", "open mouse", "open sound"}));
  // ShutdownEngine, the two unloads and one close for each of seven classes.
  EXPECT_EQ(ExitListCount(), 10u);

  // The opens were compared above. Clearing the log leaves only what the exit list adds, so the
  // next comparison sees closes alone.
  TestDriverLog().clear();
  const std::string out = RunExitListOutput();
  EXPECT_EQ(OpensAndCloses(),
            kClosesInReverse);
  EXPECT_EQ(out, std::string("Orvane test installation\n") + kNormalEnd + "\n");
  // The exit list also undoes start-up's own state: buffers are released with their pointers set
  // back to null, and StartUpDone returns to 0.
  EXPECT_EQ(WorldBank.buffer, nullptr);
  EXPECT_EQ(WorkBuffer, nullptr);
  EXPECT_EQ(SlotStore, nullptr);
  EXPECT_EQ(StartUpDone, 0);
}

TEST_F(StartEngineTest, AMissingDeviceLibraryEndsStartUpBeforeAnyDriverOpens) {
  // The library record comes before the system parts are named: applying the
  // preferences stops at it, so the system resources are never sized.
  Records records = {{29, Name("SYSMSG.MSG")}, {6, Name("NOSUCH.DEV")}};
  records.push_back({14, Name("SYSTEM.FNT")});
  WritePreferences(records);
  EXPECT_EQ(StartEngine(nullptr), 0xFFFF);
  // The same text that MissingSystemPartsEndStartUpWithTheirMessage expects when the preferences
  // name only the system messages.
  EXPECT_STREQ(ExitMessagePointer, "failure 152");
  RunExitListOutput();
  EXPECT_TRUE(OpensAndCloses().empty());
  EXPECT_TRUE(NoLibraryLoaded());
}

TEST_F(StartEngineTest, ADriverThatFailsToOpenDoesNotEndStartUp) {
  WriteInstallation({{33, DeviceRecords(false)}});
  TestDrivers().failOpen = "keyboard";
  ASSERT_EQ(StartEngine(nullptr), 0);
  EXPECT_STREQ(ExitMessagePointer, kNormalEnd);
  RunExitListOutput();
  // Every driver that opened was closed again.
  const std::vector<std::string> log = OpensAndCloses();
  for (const std::string& line : log) {
    // The failing keyboard logs its attempt to open, so that line is passed over. For the others
    // the first five characters, "open ", are cut off: "open timer" gives "timer", and "close
    // timer" must be in the log.
    if (line.rfind("open ", 0) != 0 || line == "open keyboard") continue;
    EXPECT_NE(std::find(log.begin(), log.end(), "close " + line.substr(5)), log.end()) << line;
  }
}

// A network status of -100 ends start-up, while -5 in the next test does not. StartEngine returns
// 0xFFFF with the drivers still open; closing them is left to the exit list, which must give the
// same seven closes as after a full start.
TEST_F(StartEngineTest, AFatalNetworkFailureClosesEveryDriverOpenedBeforeIt) {
  WriteInstallation({{33, DeviceRecords(true)}, {26, MultiUser(2)}});
  TestDrivers().networkStatus = -100;
  EXPECT_EQ(StartEngine(nullptr), 0xFFFF);
  EXPECT_STRNE(ExitMessagePointer, kNormalEnd);
  TestDriverLog().clear();
  RunExitListOutput();
  EXPECT_EQ(OpensAndCloses(),
            kClosesInReverse);
  EXPECT_TRUE(NoLibraryLoaded());
}

// The preferences ask for two users, but after status -5 start-up goes on with one user, at
// station 0.
TEST_F(StartEngineTest, AMildNetworkFailureLeavesASingleUserSession) {
  WriteInstallation({{33, DeviceRecords(true)}, {26, MultiUser(2)}});
  TestDrivers().networkStatus = -5;
  ASSERT_EQ(StartEngine(nullptr), 0);
  EXPECT_EQ(UserCount, 1);
  EXPECT_EQ(DriverEnv.station, 0);
}

TEST_F(StartEngineTest, ALooseConfigurationIsLoadedAndItsPartsComeFromItsFolder) {
  WriteInstallation();
  const std::string world = folder / "world";
  std::filesystem::create_directories(world);
  testfiles::WriteBytes(world + "/CASTLE.CFG", WriteWorld(world, {{11, Name("CASTLE.MSG")}}));
  testfiles::WriteBytes(world + "/CASTLE.MSG", PartImage("MESS", {{3, Text("hello")}, {250, Text("x")}}));
  // The path is in lower case and the file was written in upper case, so on a file system that
  // tells them apart the name must be matched without regard to case.
  ASSERT_EQ(StartEngine((world + "/castle.cfg").c_str()), 0) << ExitMessagePointer;
  EXPECT_EQ(WorldNamed, 1);
  EXPECT_STREQ(ConfigurationBank.fileName, "CASTLE.CFG");
  EXPECT_STREQ(WorldBank.fileName, "CASTLE.WLD");
  // MessageTable holds 32-bit addresses, which PointerFrom32 turns back into pointers. Number 3 is
  // in the world's message part; number 4 is not, and its entry stays 0.
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(MessageTable[3])), "hello");
  EXPECT_EQ(MessageTable[4], 0u);
}

TEST_F(StartEngineTest, AContainerIsFoundWithoutItsExtension) {
  WriteInstallation();
  const Bytes world = WorldPartImage();
  testfiles::WriteBytes(folder / "CASTLE.ZWD",
                        Container({{"CASTLE.CFG", WriteWorld(folder.path().string())},
                                   {"CASTLE.WLD", world},
                                   {"CASTLE.SHP", PartImage("SHAP", {})},
                                   {"CASTLE.PAL", PartImage("PALT", {})}}));
  // Without the loose world file, a bank of the image's size can only have been filled from the
  // container.
  std::filesystem::remove(folder / "CASTLE.WLD");
  ASSERT_EQ(StartEngine((folder / "castle").c_str()), 0) << ExitMessagePointer;
  EXPECT_EQ(WorldBank.used, world.size()) << ExitMessagePointer;
  // The path keeps the spelling it was given, "castle", and gains the container's extension in
  // capitals.
  EXPECT_NE(std::string(CurrentWorldPath).find("castle.ZWD"), std::string::npos) << CurrentWorldPath;
}

// CASTLE.ZWD would be found if the extension were replaced or dropped, so the failure shows that a
// path with an extension is tried only as it stands.
TEST_F(StartEngineTest, AWorldPathWithAnExtensionIsNotRetried) {
  WriteInstallation();
  testfiles::WriteBytes(folder / "CASTLE.ZWD", Container({{"CASTLE.CFG", PartImage("CNFG", {})}}));
  EXPECT_EQ(StartEngine((folder / "castle.xyz").c_str()), 0xFFFF);
  // A search with rfind from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with "ERROR: ".
  EXPECT_EQ(std::string(ExitMessagePointer).rfind("ERROR: ", 0), 0u) << ExitMessagePointer;
  RunExitListOutput();
  EXPECT_TRUE(OpensAndCloses().empty());
}

// Here a record names a message file that the test has not written, which gives a part error
// instead of the first test's text for no record at all.
TEST_F(StartEngineTest, AMissingSystemMessagePartEndsStartUpWithItsPartError) {
  WritePreferences({{29, Name("NOWHERE.MSG")}});
  EXPECT_EQ(StartEngine(nullptr), 0xFFFF);
  EXPECT_EQ(std::string(ExitMessagePointer).rfind("ERROR: Message file ", 0), 0u) << ExitMessagePointer;
}

TEST_F(StartEngineTest, MissingSystemPartsEndStartUpWithTheirMessage) {
  struct Case {
    Records records;
    const char* exitText;
  };
  // Each row adds one record to the row before, so start-up gets one check further and the failure
  // number rises from 152 to 154.
  const Case cases[] = {
      {{{29, Name("SYSMSG.MSG")}}, "failure 152"},
      {{{29, Name("SYSMSG.MSG")}, {13, Name("SYSTEM.RSC")}}, "failure 153"},
      {{{29, Name("SYSMSG.MSG")}, {13, Name("SYSTEM.RSC")}, {14, Name("SYSTEM.FNT")}},
       "failure 154"},
  };
  for (const Case& c : cases) {
    WritePreferences(c.records);
    EXPECT_EQ(StartEngine(nullptr), 0xFFFF);
    EXPECT_STREQ(ExitMessagePointer, c.exitText);
    // StartEngine runs three times in one test. The exit list and then the system messages are
    // reset after each pass, so that no case starts from what the one before it loaded.
    RunExitListOutput();
    RestoreBuiltInSystemMessages();
  }
}

TEST_F(StartEngineTest, ViewFlagBitsOfThePreferencesWin) {
  // General settings: the view flags at offset 23.
  auto general = [](std::uint32_t flags) {
    Bytes body(49, 0);
    // Writes the flags with the lowest byte first: 0x14400001 becomes 01 00 40 14 at offsets 23 to
    // 26.
    for (int i = 0; i < 4; ++i) body[23 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
    return body;
  };
  WriteInstallation({{0, general(0x14400001)}});
  testfiles::WriteBytes(folder / "W.CFG", WriteWorld(folder.path().string(), {{0, general(0x04800002)}}));
  ASSERT_EQ(StartEngine((folder / "w.cfg").c_str()), 0) << ExitMessagePointer;
  // The two values are merged bit by bit. 0x10000000 is set only in the preferences and survives,
  // and so does 0x2, set only in the world. The preferences' 0x1 and the world's 0x00800000 are
  // both gone, so neither value replaces the other whole.
  EXPECT_EQ(ViewFlags, 0x14000002u);
  EXPECT_EQ(DriverEnv.screenFlag, 1u);
}

}  // namespace

namespace {

using namespace startup_test;

// Packs the container at `folder`/`name` into `archive` with the arj program.
bool Compress(const testfiles::TempFolder& folder, const std::string& name, const std::string& archive) {
  // The steps are joined with &&, so the container is deleted only after the archive has been made
  // and renamed, and a failed step makes the whole command fail. Only the folder is quoted; the
  // two file names must not contain spaces.
  const std::string command = "cd '" + folder.path().string() + "' && arj a -m1 -y PACK.ARJ " + name +
                              " >/dev/null 2>&1 && mv PACK.ARJ " + archive + " && rm " + name;
  return std::system(command.c_str()) == 0;
}

// Leaves CASTLE.ZWC as the only source of the world's parts. The image is kept in `world` so that
// a test can compare the size of the loaded bank with it.
class CompressedWorldTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // A skip in SetUp also keeps the test's body from running, so the tests can rely on the
    // archive being there.
    if (std::system("command -v arj >/dev/null 2>&1") != 0) GTEST_SKIP() << "arj not installed";
    world = WorldPartImage();
    testfiles::WriteBytes(folder / "CASTLE.ZWD",
                          Container({{"CASTLE.CFG", WriteWorld(folder.path().string())},
                                     {"CASTLE.WLD", world},
                                     {"CASTLE.SHP", PartImage("SHAP", {})},
                                     {"CASTLE.PAL", PartImage("PALT", {})}}));
    // These loose copies would let a world load without the archive, so they are deleted before
    // the container is packed.
    for (const char* loose : {"CASTLE.WLD", "CASTLE.SHP", "CASTLE.PAL"}) std::filesystem::remove(folder / loose);
    ASSERT_TRUE(Compress(folder, "CASTLE.ZWD", "CASTLE.ZWC"));
  }
  Bytes world;
};

TEST_F(CompressedWorldTest, IsLoadedFromItsTemporaryContainerWhichIsThenRemoved) {
  WriteInstallation();
  // Taken after all the files are in place, so a temporary container left in this folder shows up
  // as an extra name. The comparison comes before the exit list runs, so the removal has to happen
  // within StartEngine.
  const std::vector<std::string> before = testfiles::FolderNames(folder.path());
  ASSERT_EQ(StartEngine((folder / "castle.zwc").c_str()), 0) << ExitMessagePointer;
  EXPECT_EQ(WorldBank.used, world.size());
  EXPECT_EQ(testfiles::FolderNames(folder.path()), before);
  const std::string path = CurrentWorldPath;
  // The compressed file's path as it was given.
  EXPECT_EQ(path.substr(path.size() - 11).substr(1), "castle.zwc") << path;
}

TEST_F(CompressedWorldTest, ItsTemporaryContainerIsRemovedWhenStartUpFails) {
  WritePreferences({{14, Name("SYSTEM.FNT")}});  // no system message part
  const std::vector<std::string> before = testfiles::FolderNames(folder.path());
  EXPECT_EQ(StartEngine((folder / "castle.zwc").c_str()), 0xFFFF);
  EXPECT_EQ(testfiles::FolderNames(folder.path()), before);
}

}  // namespace
