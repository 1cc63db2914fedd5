#include "engine/configured_parts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/config_records.h"
#include "drivers/testing/sound_part_image.h"
#include "engine/tests/startup_test_support.h"
#include "world/default_parts.h"
#include "world/memory_blocks.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/tests/old_resource_builder.h"
#include "world/world_load.h"
#include "platform/world_files.h"
#include "platform/world_read_answers.h"
#include "world/file_names.h"

namespace {

using namespace startup_test;

// The two configuration parts in their banks, with the parts they name
// written into a private folder and every target bank allocated.
class ConfiguredPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world lies in the private folder, beside the parts it names.
    std::snprintf(savedWorld, sizeof savedWorld, "%s", CurrentWorldPath);
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", Path("W.ZWD").c_str());
    // A bare name of the world's configuration is looked up beside it.
    savedFolder = ConfigurationBankFolder;
    worldFolder = Path("");
    ConfigurationBankFolder = worldFolder.c_str();
    // The user let the world read its loose files.
    SetWorldReadAnswer(RealWorldFile(CurrentWorldPath), true);
    WorldNamed = 1;
    DriverEnv.reportPartErrors = false;
    for (PartBank* bank : {&WorldBank, &ShapeBank, &PaletteBank, &FontBank, &MessageBank,
                           &SystemMessageBank, &SystemResourceBank, &ResourceBank, &SoundBank}) {
      ASSERT_TRUE(AllocatePartBank(*bank, 8192));
    }
  }
  void TearDown() override {
    for (PartBank* bank : {&ConfigurationBank, &PreferencesBank, &WorldBank, &ShapeBank, &PaletteBank,
                           &FontBank, &MessageBank, &SystemMessageBank, &SystemResourceBank,
                           &ResourceBank, &SoundBank}) {
      FreePartBank(*bank);
    }
    ResetBinaryBlocks();
    SetConfigurationParts({nullptr, 0, 0}, {nullptr, 0, 0});
    RestoreBuiltInSystemMessages();
    WorldNamed = 0;
    ResetExitText();
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", savedWorld);
    ConfigurationBankFolder = savedFolder;
    ForgetWorldReadAnswers();
  }

  // A path in the private folder, as a record names it.
  std::string Path(const std::string& name) { return folder / name; }

  void Configure(const Records& configuration, const Records& preferences = {}) {
    Fill(ConfigurationBank, PartImage("CNFG", configuration));
    if (!preferences.empty()) Fill(PreferencesBank, PartImage("CNFG", preferences));
    auto buffer = [](const PartBank& b) {
      return ConfigurationPartBuffer{b.buffer, b.capacity, b.used};
    };
    SetConfigurationParts(buffer(ConfigurationBank), buffer(PreferencesBank));
  }

  static void Fill(PartBank& bank, const Bytes& image) {
    ASSERT_TRUE(FillPartBank(bank, image.data(), static_cast<std::uint32_t>(image.size()), 0));
  }

  testfiles::TempFolder folder;
  char savedWorld[WORLD_PATH_SIZE];
  const char* savedFolder = nullptr;
  std::string worldFolder;
};

TEST_F(ConfiguredPartsTest, SystemMessagesReplaceTheEntriesTheirRecordsName) {
  testfiles::WriteBytes(Path("SYS.MSG"),
                        PartImage("MESS", {{5, Text("five")}, {3099, Text("last")}, {3100, Text("beyond")}}));
  Configure({}, {{29, Name(Path("SYS.MSG"))}});
  ASSERT_EQ(LoadSystemMessages(0), 0);
  EXPECT_STREQ(SystemMessage(5), "five");
  EXPECT_STREQ(SystemMessage(3099), "last");
  EXPECT_STREQ(SystemMessage(MESSAGE_TERMINATED_NORMALLY), "Program terminated normally");
  EXPECT_STREQ(SystemFileNameText(MESSAGE_NOTNAMED), "NOTNAMED");
}

TEST_F(ConfiguredPartsTest, AMessageThatDoesNotEndInsideItsRecordIsNotTaken) {
  Bytes open = {'o', 'p', 'e', 'n'};
  // Two texts a world may word (a number without a line in the message
  // table is the system's, which a world's part does not word).
  testfiles::WriteBytes(Path("SYS.MSG"),
                        PartImage("MESS", {{MESSAGE_NOT_FOUND, open}, {MESSAGE_ALL_REPLACED, Text("closed")}}));
  Configure({{29, Name("SYS.MSG")}});
  ASSERT_EQ(LoadSystemMessages(0), 0);
  EXPECT_STREQ(SystemMessage(MESSAGE_NOT_FOUND), "");
  EXPECT_STREQ(SystemMessage(MESSAGE_ALL_REPLACED), "closed");
}

TEST_F(ConfiguredPartsTest, WorldMessagesAreClearedAndOnlyKindsBelow200Taken) {
  MessageTable[9] = 1;
  testfiles::WriteBytes(Path("W.MSG"), PartImage("MESS", {{3, Text("three")}, {250, Text("skip")}}));
  Configure({{11, Name("W.MSG")}});
  ASSERT_EQ(LoadConfiguredMessages(0), 0);
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(MessageTable[3])), "three");
  EXPECT_EQ(MessageTable[9], 0u);
  EXPECT_STREQ(MessageBank.fileName, "W.MSG");
}

TEST_F(ConfiguredPartsTest, RecordNIsCountedInTheConfigurationThenAgainInThePreferences) {
  testfiles::WriteBytes(Path("A.FNT"), PartImage("FONT", {{0, Bytes(10, 0)}}));
  testfiles::WriteBytes(Path("B.FNT"), PartImage("FONT", {{0, Bytes(20, 0)}}));
  Configure({{14, Name("A.FNT")}}, {{14, Name(Path("X.FNT"))}, {14, Name(Path("B.FNT"))}});
  ASSERT_EQ(LoadConfiguredFont(0), 0);
  EXPECT_STREQ(FontBank.fileName, "A.FNT");
  ASSERT_EQ(LoadConfiguredFont(1), 0);
  EXPECT_STREQ(FontBank.fileName, "B.FNT");
  EXPECT_EQ(LoadConfiguredFont(2), -1);
}

TEST_F(ConfiguredPartsTest, AFailedLoadLeavesTheBankWithNothingUsed) {
  testfiles::WriteBytes(Path("BAD.SND"), PartImage("WRLD", {}));
  Configure({{27, Name("BAD.SND")}});
  SoundBank.used = 77;
  EXPECT_EQ(LoadConfiguredSounds(0), -1);
  EXPECT_EQ(SoundBank.used, 0u);
  EXPECT_NE(std::string(ExitMessagePointer).find("BAD.SND"), std::string::npos);
}

// A sound driver finds its sounds by the lengths the entries give, so a part
// whose entries do not fit it never reaches one.
TEST_F(ConfiguredPartsTest, ASoundPartWhoseEntryLiesAboutItsLengthIsAPartError) {
  using soundtest::SoundRecord;
  struct Case {
    const char* what;
    std::vector<SoundRecord> records;
    bool loads;
  };
  const Case cases[] = {
      {"two whole sounds", {{0, 64, {1, 2, 3}}, {1, 60, {0, 1, 0, 2}}}, true},
      {"no sound", {}, true},
      {"longer than the part", {{0, 64, {1, 2, 3}, 4000}}, false},
      {"past the end mark", {{0, 64, {1, 2, 3}, 1}}, false},
      {"shorter than its head", {{0, 64, {1, 2, 3}, -4}}, false},
      {"length 0", {{0, 64, {}, -12}}, false},
      {"a lie after a whole sound", {{0, 64, {9}}, {0, 64, {1, 2}, 0x7FFFFFFF}}, false},
  };
  for (const Case& c : cases) {
    testfiles::WriteBytes(Path("S.SND"), soundtest::SoundPartImage(c.records));
    Configure({{27, Name("S.SND")}});
    EXPECT_EQ(LoadConfiguredSounds(0), c.loads ? 0 : -1) << c.what;
    EXPECT_EQ(SoundBank.used > 0, c.loads) << c.what;
    if (!c.loads) {
      EXPECT_EQ(std::string(ExitMessagePointer).rfind("ERROR: ", 0), 0u) << c.what << ": " << ExitMessagePointer;
    }
  }
}

TEST_F(ConfiguredPartsTest, AWorldPartWhoseRunsDoNotEndIsAPartError) {
  testfiles::WriteBytes(Path("W.WLD"), PartImage("WRLD", {{0, Bytes(30, 0)}}));
  Configure({{8, Name("W.WLD")}});
  EXPECT_EQ(LoadConfiguredWorld(0), -1);
  EXPECT_EQ(WorldBank.used, 0u);
  EXPECT_EQ(std::string(ExitMessagePointer).rfind("ERROR: ", 0), 0u) << ExitMessagePointer;
  testfiles::WriteBytes(Path("W.WLD"), WorldPartImage());
  EXPECT_EQ(LoadConfiguredWorld(0), 0) << ExitMessagePointer;
}

TEST_F(ConfiguredPartsTest, WithoutAWorldTheBuiltInWorldShapesAndPaletteAreCopied) {
  WorldNamed = 0;
  Configure({{8, Name("NOTNAMED.WLD")}, {7, Name("NOTNAMED.SHP")}, {1, Name("NOTNAMED.PAL")}});
  ASSERT_EQ(LoadConfiguredWorld(0), 0);
  ASSERT_EQ(LoadConfiguredShapes(0), 0);
  ASSERT_EQ(LoadConfiguredPalette(0), 0);
  EXPECT_EQ(WorldBank.used, DefaultWorldPart().size);
  EXPECT_EQ(0, std::memcmp(WorldBank.buffer, DefaultWorldPart().bytes, DefaultWorldPart().size));
  EXPECT_EQ(ShapeBank.used, DefaultShapesPart().size);
  EXPECT_EQ(PaletteBank.used, DefaultPalettePart().size);
  // Palette 0 of the copied part is the current palette.
  EXPECT_GE(CurrentPaletteRecord, PaletteBank.buffer);
  EXPECT_LT(CurrentPaletteRecord, PaletteBank.buffer + PaletteBank.used);
}

// An old part of `dialogues` dialogues, each a dialogue with one text.
std::vector<std::uint8_t> OldResources(int dialogues) {
  std::vector<std::pair<std::string, std::int16_t>> named;
  for (int d = 0; d < dialogues; ++d) named.emplace_back("D" + std::to_string(d), 100);
  return old_resources::OneTextDialogues(named);
}

TEST_F(ConfiguredPartsTest, ResourcesAreSearchedInTheConfigurationOnly) {
  testfiles::WriteBytes(Path("R.RSC"), PartImage("RESC", {}));
  Configure({{0, Bytes(4, 0)}}, {{20, Name(Path("R.RSC"))}});
  EXPECT_EQ(LoadConfiguredResources(0), -1);
  Configure({{20, Name("R.RSC")}});
  ResourceCount = 5;
  ASSERT_EQ(LoadConfiguredResources(0), 0);
  EXPECT_EQ(ResourceCount, 0);
}

TEST_F(ConfiguredPartsTest, AnOldResourcePartIsConvertedAndItsDialoguesCounted) {
  testfiles::WriteBytes(Path("OLD.RSC"), OldResources(3));
  Configure({}, {{13, Name(Path("OLD.RSC"))}});
  const char* before = ExitMessagePointer;
  ASSERT_EQ(LoadSystemResources(0), 0);
  EXPECT_EQ(SystemResourceCount, 3);
  EXPECT_EQ(std::memcmp(SystemResourceBank.buffer + PART_HEADER_TAG, "RESC", 4), 0);
  EXPECT_EQ(ExitMessagePointer, before);
}

// The system's dialogues are the installation's: the system resource part a
// world's configuration names is not read, whether or not the preferences
// name one.
TEST_F(ConfiguredPartsTest, AWorldsConfigurationNamesNoSystemResources) {
  testfiles::WriteBytes(Path("WORLD.RSC"), OldResources(1));
  testfiles::WriteBytes(Path("SYSTEM.RSC"), OldResources(3));
  Configure({{13, Name("WORLD.RSC")}}, {{13, Name(Path("SYSTEM.RSC"))}});
  ASSERT_EQ(LoadSystemResources(0), 0);
  EXPECT_EQ(SystemResourceCount, 3);
  EXPECT_STREQ(SystemResourceBank.fileName, "SYSTEM.RSC");
  FreePartBank(PreferencesBank);
  Configure({{13, Name("WORLD.RSC")}});
  EXPECT_EQ(LoadSystemResources(0), -1);
}

TEST_F(ConfiguredPartsTest, AnOldResourcePartThatCannotBeConvertedFailsItsLoadOnly) {
  std::vector<std::uint8_t> broken = OldResources(1);
  WriteU16LE(broken.data() + 258, 400);  // a root item beyond the item table
  testfiles::WriteBytes(Path("OLD.RSC"), broken);
  Configure({{20, Name("OLD.RSC")}});
  EXPECT_EQ(LoadConfiguredResources(0), -1);
  EXPECT_STREQ(ExitMessagePointer, "Failed to convert resource file");
  EXPECT_EQ(ResourceBank.used, 0u);
}

TEST_F(ConfiguredPartsTest, AResourcePartWhoseRecordsDoNotChainFailsItsLoad) {
  Bytes image = PartImage("RESC", {});
  // A record where the end word belongs: its dialogue runs past the part.
  image.insert(image.begin() + 256, {2, 0, 90, 0});
  testfiles::WriteBytes(Path("BAD.RSC"), image);
  Configure({{20, Name("BAD.RSC")}});
  EXPECT_EQ(LoadConfiguredResources(0), -1);
  EXPECT_STREQ(ExitMessagePointer, "Failed to verify resource file");
  EXPECT_EQ(ResourceBank.used, 0u);
}

TEST_F(ConfiguredPartsTest, BinaryBlocksOfThePreferencesOverwriteTheConfigurationsFromBlock0) {
  for (const char* name : {"C0.BIN", "C1.BIN", "C2.BIN", "P0.BIN", "P1.BIN"}) {
    testfiles::WriteText(Path(name), std::string("data of ") + name);
  }
  Configure({{5, Name("C0.BIN")}, {5, Name("C1.BIN")}, {5, Name("C2.BIN")}},
            {{5, Name(Path("P0.BIN"))}, {5, Name(Path("P1.BIN"))}});
  ASSERT_EQ(LoadConfiguredBinaryBlocks(), 0);
  EXPECT_STREQ(BinaryBlockNames[0], "P0.BIN");
  EXPECT_STREQ(BinaryBlockNames[1], "P1.BIN");
  EXPECT_STREQ(BinaryBlockNames[2], "C2.BIN");
  ASSERT_EQ(BinaryBlockUsed(2), std::strlen("data of C2.BIN"));
  EXPECT_EQ(std::memcmp(BinaryBlockData(2), "data of C2.BIN", BinaryBlockUsed(2)), 0);
  EXPECT_STREQ(BinaryBlockFileName, "P0.BIN");
}

// A world's configuration names only files the world may read; the
// preferences are the installation's and name what they like.
TEST_F(ConfiguredPartsTest, AWorldsBinaryBlockOutsideItsFoldersStaysEmpty) {
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "SECRET.BIN", "secret");
  testfiles::WriteText(outside / "PREF.BIN", "the installation's");
  testfiles::WriteText(Path("OWN.BIN"), "the world's");
  Configure({{5, Name(outside / "SECRET.BIN")}, {5, Name("OWN.BIN")}}, {});
  ASSERT_EQ(LoadConfiguredBinaryBlocks(), 0);
  EXPECT_EQ(BinaryBlockData(0), nullptr);
  EXPECT_EQ(BinaryBlockUsed(0), 0u);
  ASSERT_EQ(BinaryBlockUsed(1), std::strlen("the world's"));
  EXPECT_EQ(std::memcmp(BinaryBlockData(1), "the world's", BinaryBlockUsed(1)), 0);
  Configure({{5, Name("OWN.BIN")}}, {{5, Name(outside / "PREF.BIN")}});
  ASSERT_EQ(LoadConfiguredBinaryBlocks(), 0);
  ASSERT_EQ(BinaryBlockUsed(0), std::strlen("the installation's"));
}

// A world's own system message part words the viewer's texts, but the names
// of the viewer's own files (the file-reader library, the statistics file)
// stay the installation's.
TEST_F(ConfiguredPartsTest, AWorldsSystemMessagesNeverNameTheViewersOwnFiles) {
  testfiles::WriteBytes(Path("WORLD.MSG"), PartImage("MESS", {{148, Text("YIS.DEV")},
                                                              {2706, Text("Orvane.EXE")},
                                                              {2707, Text("the world's %d %d")}}));
  testfiles::WriteBytes(Path("YIS.MSG"), PartImage("MESS", {{148, Text("ORVREAD.DLL")},
                                                            {2706, Text("COMMANDS.TXT")},
                                                            {2707, Text("0x%08X %d")}}));
  Configure({{29, Name("WORLD.MSG")}}, {{29, Name(Path("YIS.MSG"))}});
  ASSERT_EQ(LoadSystemMessages(0), 0);
  EXPECT_STREQ(SystemMessage(148), "ORVREAD.DLL");
  EXPECT_STREQ(SystemMessage(2706), "COMMANDS.TXT");
  EXPECT_STREQ(SystemMessage(2707), "the world's %d %d");
  // Without a part of the installation's the world's names count for nothing.
  Configure({{29, Name("WORLD.MSG")}}, {{5, Name(Path("NONE.BIN"))}});
  ASSERT_EQ(LoadSystemMessages(0), 0);
  EXPECT_STREQ(SystemMessage(148), "");
  EXPECT_STREQ(SystemMessage(2706), "");
  // The installation's own part names them.
  Configure({}, {{29, Name(Path("YIS.MSG"))}});
  ASSERT_EQ(LoadSystemMessages(0), 0);
  EXPECT_STREQ(SystemMessage(148), "ORVREAD.DLL");
  EXPECT_STREQ(SystemMessage(2707), "0x%08X %d");
}

TEST_F(ConfiguredPartsTest, AMissingBinaryBlockKeepsItsDefaultNameAndTheExitText) {
  Configure({{5, Name("GONE.BIN")}});
  const char* before = ExitMessagePointer;
  ASSERT_EQ(LoadConfiguredBinaryBlocks(), 0);
  EXPECT_EQ(BinaryBlockUsed(0), 0u);
  EXPECT_EQ(BinaryBlockData(0), nullptr);
  char expected[BINARY_BLOCK_NAME_SIZE];
  DefaultBinaryBlockName(0, expected);
  EXPECT_STREQ(BinaryBlockNames[0], expected);
  EXPECT_EQ(ExitMessagePointer, before);
}

// A world's configuration names its parts inside the world: by a bare name
// or by folders below the world's own, taken from the world's folder
// whatever the current folder is. A name that leads anywhere else is a part
// error naming the kind and the name, and nothing of the part is loaded;
// the preferences name what they like.
TEST_F(ConfiguredPartsTest, AWorldsConfigurationNamesPartsOnlyInsideTheWorld) {
  testfiles::TempFolder elsewhere;
  std::filesystem::create_directories(Path("parts"));
  std::filesystem::create_directories(elsewhere / "parts");
  testfiles::WriteBytes(Path("OWN.FNT"), PartImage("FONT", {{0, Bytes(10, 0)}}));
  testfiles::WriteBytes(Path("parts/SUB.FNT"), PartImage("FONT", {{0, Bytes(12, 0)}}));
  testfiles::WriteBytes(elsewhere / "MINE.FNT", PartImage("FONT", {{0, Bytes(14, 0)}}));
  testfiles::WriteBytes(elsewhere / "parts/CWD.FNT", PartImage("FONT", {{0, Bytes(16, 0)}}));
  const std::string up = "..\\" + elsewhere.path().filename().string() + "\\MINE.FNT";
  struct Case {
    std::string name;
    const char* loaded;  // the bank's file name, null: a part error
    const char* reason;  // the error's end
  };
  const Case cases[] = {
      {"OWN.FNT", "OWN.FNT", nullptr},
      {"parts\\SUB.FNT", "SUB.FNT", nullptr},
      {"parts/SUB.FNT", "SUB.FNT", nullptr},
      {elsewhere / "MINE.FNT", nullptr, "permission denied."},
      {Path("OWN.FNT"), nullptr, "permission denied."},
      {up, nullptr, "permission denied."},
      {"parts\\..\\OWN.FNT", nullptr, "permission denied."},
      {"C:\\MINE.FNT", nullptr, "permission denied."},
      {"\\MINE.FNT", nullptr, "permission denied."},
      {".\\OWN.FNT", nullptr, "permission denied."},
      // Only the current folder holds parts\CWD.FNT: not the world's.
      {"parts\\CWD.FNT", nullptr, "not found."},
  };
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  for (const Case& c : cases) {
    ResetExitText();
    FontBank.used = 77;
    Configure({{14, Name(c.name)}});
    EXPECT_EQ(LoadConfiguredFont(0), c.loaded != nullptr ? 0 : -1) << c.name;
    if (c.loaded != nullptr) {
      EXPECT_STREQ(FontBank.fileName, c.loaded) << c.name;
      continue;
    }
    EXPECT_EQ(FontBank.used, 0u) << c.name;
    const std::string error = ExitMessagePointer;
    EXPECT_EQ(error.rfind("ERROR: ", 0), 0u) << c.name << ": " << error;
    const std::string file = c.name.substr(c.name.find_last_of("\\/") + 1);
    EXPECT_NE(error.find(file), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(error.ends_with(c.reason)) << c.name << ": " << error;
  }
  // The installation's preferences name their parts where they lie.
  Configure({}, {{14, Name(elsewhere / "MINE.FNT")}});
  EXPECT_EQ(LoadConfiguredFont(0), 0) << ExitMessagePointer;
  std::filesystem::current_path(here);
}

TEST_F(ConfiguredPartsTest, ASystemMessageUsedAsAFileNameMustBeAPlainName) {
  struct Case {
    const char* text;
    const char* taken;
  };
  const Case cases[] = {
      {"MYWORLD", "MYWORLD"},       {"..\\..\\ETC", "NOTNAMED"}, {"A/B", "NOTNAMED"},
      {"C:X", "NOTNAMED"},          {"..", "NOTNAMED"},          {"", "NOTNAMED"},
      {"THIRTEENCHARS", "NOTNAMED"},
  };
  for (const Case& c : cases) {
    SystemMessageTable[MESSAGE_NOTNAMED] = c.text;
    EXPECT_STREQ(SystemFileNameText(MESSAGE_NOTNAMED), c.taken) << c.text;
  }
}

}  // namespace
