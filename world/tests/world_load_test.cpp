#include "world/world_load.h"

#include <gtest/gtest.h>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "drivers/testing/sound_part_image.h"
#include "engine/base/alert_box.h"
#include "engine/base/command_codes.h"
#include "engine/driver_environment.h"
#include "engine/command_dispatch.h"
#include "engine/base/shell_services.h"
#include "platform/temp_file.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/busy_pointer.h"
#include "platform/file_chooser.h"
#include "platform/file_faults.h"
#include "platform/low_arena.h"
#include "platform/path_map.h"
#include "world/default_parts.h"
#include "world/part_banks.h"
#include "world/file_names.h"
#include "world/part_format.h"
#include "world/object_index.h"
#include "world/instantiate.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/sound_bank_watch.h"
#include "world/world_load_services.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes BankBytes(const PartBank& bank) {
  if (bank.buffer == nullptr) return {};
  return Bytes(bank.buffer, bank.buffer + bank.used);
}

Bytes TemplateBytes(DefaultPart p) { return Bytes(p.bytes, p.bytes + p.size); }

// What the engine hooks saw, so tests can check the order of a load.
std::vector<std::string> g_calls;
std::int32_t g_pointer = 5;
const std::uint8_t* g_soundBank = reinterpret_cast<const std::uint8_t*>(1);

// A world folder mapped to drive W:, the services as the viewer starts, and
// the default world in place.
class WorldLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("ORVANE_TEST_TMP");
    folder_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
              ("world_load_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetDriveRoot('W', folder_.c_str());
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    QuietPartErrors = 0;
    VersionQuestionMode = 0;
    PartSizeProbe = 0;
    savedHooks_ = WorldEngine;
    // After start-up a part error is an alert.
    DriverEnv.reportPartErrors = true;
    g_calls.clear();
    g_pointer = 5;
    WorldEngine.currentPointerImage = [] { return g_pointer; };
    WorldEngine.setPointerImage = [](std::int32_t image) {
      g_pointer = image;
      g_calls.push_back("pointer " + std::to_string(image));
    };
    sounds_.emplace([] { g_calls.push_back("stop sounds"); },
                    [](const std::uint8_t* bank) {
                      g_soundBank = bank;
                      g_calls.push_back(bank == nullptr ? "sound bank null" : "sound bank");
                    });
    WorldEngine.setUpWorld = [](std::uint8_t* world, std::uint8_t* shapes) {
      EXPECT_EQ(world, WorldBank.buffer + PART_HEADER_SIZE);
      EXPECT_EQ(shapes, ShapeBank.buffer + PART_HEADER_SIZE);
      g_calls.push_back("set up");
    };
    WorldEngine.setDocumentTitle = [](const char* path) {
      g_calls.push_back(std::string("title ") + path);
    };
    FreeAllPartBanks();
    // The banks are gone, so nothing is left to save: New must not offer to.
    PartModifiedFlags = 0;
    ASSERT_EQ(NewWorld(), 0);
    g_calls.clear();
  }
  void TearDown() override {
    FreeAllPartBanks();
    sounds_.reset();
    WorldEngine = savedHooks_;
    DriverEnv.reportPartErrors = false;
    SetDriveRoot('W', nullptr);
    fs::remove_all(folder_);
  }

  void ExpectDefaultWorld() {
    EXPECT_EQ(BankBytes(ConfigurationBank), TemplateBytes(DefaultConfigurationPart()));
    EXPECT_EQ(BankBytes(WorldBank), TemplateBytes(DefaultWorldPart()));
    EXPECT_EQ(BankBytes(ShapeBank), TemplateBytes(DefaultShapesPart()));
    EXPECT_EQ(BankBytes(PaletteBank), TemplateBytes(DefaultPalettePart()));
    for (const PartBank* b : {&MessageBank, &SoundBank, &ResourceBank, &SpriteBank}) {
      EXPECT_EQ(b->buffer, nullptr);
    }
    EXPECT_EQ(WorldNamed, 0);
    EXPECT_STREQ(CurrentWorldPath, "");
    EXPECT_EQ(PartModifiedFlags, 0);
    EXPECT_EQ(VersionQuestionMode, 0);
    EXPECT_EQ(ViewBusy, 0u);
    EXPECT_EQ(g_pointer, 5);
  }

  // Saves the current world as W:\<name> and returns the container's bytes.
  Bytes SaveAs(const char* name) {
    std::string path = std::string("W:\\") + name;
    EXPECT_EQ(SaveWorld(path.c_str()), 0);
    return ReadBytes(folder_ / name);
  }

  fs::path folder_;
  WorldEngineHooks savedHooks_;
  std::optional<SoundBankWatch> sounds_;
};

TEST_F(WorldLoadTest, ResetBuildsTheDefaultWorldFromTheTemplates) {
  ExpectDefaultWorld();
  EXPECT_EQ(WorldBank.capacity, DEFAULT_WORLD_PART_SIZE);
  EXPECT_EQ(PaletteBank.capacity, DEFAULT_PALETTE_PART_SIZE);
  EXPECT_STREQ(WorldBank.fileName, "NOTNAMED.WLD");
  EXPECT_STREQ(ShapeBank.fileName, "NOTNAMED.SHP");
  EXPECT_STREQ(PaletteBank.fileName, "NOTNAMED.PAL");
  EXPECT_STREQ(ConfigurationBank.fileName, "NOTNAMED.CFG");
  EXPECT_STREQ(SoundBank.fileName, "NOTNAMED.SND");
  EXPECT_STREQ(SpriteBank.fileName, "NOTNAMED.SPR");
  EXPECT_STREQ(BinaryBlockFileName, "NOTNAMED1.BIN");
  // The NameLists point into the new banks.
  EXPECT_EQ(WorldNameList.list, WorldBank.buffer + 932);
  EXPECT_EQ(ShapeNameList.list, ShapeBank.buffer + 444);
  ASSERT_NE(FindWorldItemRecord(1, 0), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(FindWorldItemRecord(1, 0) + 6), "Anchor");
}

TEST_F(WorldLoadTest, SavedWorldLoadsBackByteForByte) {
  PartModifiedFlags = 0xFFFF;
  // No dot in the name: the container extension is added.
  ASSERT_EQ(SaveWorld("W:\\CASTLE"), 0);
  ASSERT_TRUE(fs::exists(folder_ / "CASTLE.ZWD"));
  EXPECT_STREQ(CurrentWorldPath, "W:\\CASTLE.ZWD");
  // Fonts, system resources and preferences were not saved.
  EXPECT_EQ(PartModifiedFlags, 0x0430 | (0xFFFF & 0x56F0 & ~0x0430) );
  EXPECT_EQ(PartModifiedFlags & (PART_MASK_WORLD | PART_MASK_PALETTE), 0);
  const Bytes world = BankBytes(WorldBank);
  const Bytes shapes = BankBytes(ShapeBank);
  const Bytes palette = BankBytes(PaletteBank);
  EXPECT_EQ(PartSaveCounter(*AsPartHeader(world.data())), 1u);

  ResetToDefaultWorld();
  g_calls.clear();
  ASSERT_EQ(LoadWorld("W:\\CASTLE.ZWD"), 0) << PartErrorText << " "
      << (RecordedAlerts().empty() ? "" : RecordedAlerts()[0].text);
  EXPECT_EQ(BankBytes(WorldBank), world);
  EXPECT_EQ(BankBytes(ShapeBank), shapes);
  EXPECT_EQ(BankBytes(PaletteBank), palette);
  EXPECT_EQ(WorldNamed, 1);
  EXPECT_STREQ(CurrentWorldPath, "W:\\CASTLE.ZWD");
  EXPECT_STREQ(WorldBank.fileName, "CASTLE.WLD");
  EXPECT_EQ(std::string(WorldBank.folder).find("CASTLE.ZWD\\"), std::string(WorldBank.folder).size() - 11);
  EXPECT_EQ(WorldBank.capacity, world.size() + 1000);
  EXPECT_EQ(PartModifiedFlags, 0);
  EXPECT_EQ(WorldNameList.list, WorldBank.buffer + 932);
  EXPECT_EQ(ViewBusy, 0u);
  EXPECT_EQ(g_pointer, 5);
  // Sounds stopped and the drivers let go of the bank before anything was
  // freed; set-up after everything was loaded; the title last.
  ASSERT_GE(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[0], "pointer -68");
  EXPECT_EQ(g_calls[1], "stop sounds");
  EXPECT_EQ(g_calls[2], "sound bank null");
  EXPECT_EQ(g_calls[g_calls.size() - 3], "set up");
  EXPECT_EQ(g_calls[g_calls.size() - 2], "title W:\\CASTLE.ZWD");
  EXPECT_EQ(g_calls.back(), "pointer 5");

  // A second save of the loaded world writes the same world member.
  const Bytes first = ReadBytes(folder_ / "CASTLE.ZWD");
  ASSERT_EQ(SaveWorld("W:\\AGAIN.ZWD"), 0);
  ASSERT_EQ(LoadWorld("W:\\AGAIN.ZWD"), 0);
  EXPECT_EQ(BankBytes(PaletteBank).size(), palette.size());
  EXPECT_EQ(PartSaveCounter(*AsPartHeader(WorldBank.buffer)), 2u);
  EXPECT_EQ(ReadBytes(folder_ / "CASTLE.ZWD"), first);
}

TEST_F(WorldLoadTest, AFailedSaveLeavesTheOldFileAndBackups) {
  ASSERT_EQ(SaveWorld("W:\\CASTLE.ZWD"), 0);
  ASSERT_EQ(SaveWorld("W:\\CASTLE.ZWD"), 0);
  ASSERT_TRUE(fs::exists(folder_ / "CASTLE.ZW1"));
  const Bytes file = ReadBytes(folder_ / "CASTLE.ZWD");
  const Bytes backup = ReadBytes(folder_ / "CASTLE.ZW1");
  PartModifiedFlags = PART_MASK_WORLD;
  ResetAlerts(DIALOGUE_RESULT_OK);
  // The disk is full: every write fails, and the user is told so.
  ClearFileFaults();
  FailFileCalls("write", nullptr, ENOSPC);
  EXPECT_EQ(SaveWorld("W:\\CASTLE.ZWD"), -1);
  ClearFileFaults();
  EXPECT_EQ(RecordedAlerts().size(), 2u);  // the overwrite question, then the failure
  EXPECT_EQ(ReadBytes(folder_ / "CASTLE.ZWD"), file);
  EXPECT_EQ(ReadBytes(folder_ / "CASTLE.ZW1"), backup);
  EXPECT_FALSE(fs::exists(folder_ / "CASTLE.ZW2"));
  EXPECT_EQ(PartModifiedFlags, PART_MASK_WORLD);
  EXPECT_EQ(g_pointer, 5);

  // Without a container writer nothing is written and the save fails.
  const WorldPartStore store = PartStore;
  PartStore.saveWorldParts = nullptr;
  EXPECT_EQ(SaveWorld("W:\\OTHER.ZWD"), -1);
  PartStore = store;
  EXPECT_FALSE(fs::exists(folder_ / "OTHER.ZWD"));
  EXPECT_EQ(SaveWorld(nullptr), -1);
}

// Offsets in a container the test world saves as: header, count, then the
// directory of CFG, WLD, SHP, PAL.
constexpr std::size_t kEntries = 258;
constexpr std::size_t kWorldEntry = kEntries + 22;
std::size_t MemberOffset(const Bytes& c, int i) { return ReadU32LE(&c[kEntries + 22 * i + 14]); }

struct DamageCase {
  const char* what;
  std::function<void(Bytes&)> damage;
};

TEST_F(WorldLoadTest, DamagedWorldsLeaveTheDefaultWorld) {
  const Bytes good = SaveAs("GOOD.ZWD");
  // The cases below read the container's directory: without it there is nothing to damage.
  ASSERT_GE(good.size(), kEntries + 4 * 22) << "the world was not saved";
  ASSERT_EQ(ReadU16LE(&good[256]), 4);
  const DamageCase cases[] = {
      {"not a part file", [](Bytes& c) { c.assign({'h', 'e', 'l', 'l', 'o'}); }},
      {"cut inside the directory", [](Bytes& c) { c.resize(270); }},
      {"no members", [](Bytes& c) { WriteU16LE(&c[256], 0); }},
      {"container tag damaged", [](Bytes& c) { c[PART_HEADER_TAG] = 'X'; }},
      {"world member outside the file",
       [](Bytes& c) { WriteU32LE(&c[kWorldEntry + 14], static_cast<std::uint32_t>(c.size() + 10)); }},
      {"world size past the end",
       [](Bytes& c) { WriteU32LE(&c[kWorldEntry + 18], 0x7FFFFFF0u); }},
      {"world member of the wrong kind",
       [](Bytes& c) { std::memcpy(&c[MemberOffset(c, 1) + PART_HEADER_TAG], "SHAP", 4); }},
      {"palette signature damaged", [](Bytes& c) { c[MemberOffset(c, 3) + 3] ^= 0x20; }},
      {"world obsolete", [](Bytes& c) { c[MemberOffset(c, 1) + 254] = 0; }},
      {"configuration cut short", [](Bytes& c) { WriteU32LE(&c[kEntries + 18], 100); }},
      {"configuration names a missing world",
       [](Bytes& c) {
         const std::size_t cfg = MemberOffset(c, 0) + PART_HEADER_SIZE + 59;
         ASSERT_EQ(ReadU16LE(&c[cfg]), 8);
         std::memcpy(&c[cfg + 4], "GONE.WLD", 9);
       }},
      {"configuration names no palette",
       [](Bytes& c) {
         const std::size_t cfg = MemberOffset(c, 0) + PART_HEADER_SIZE + 59 + 84 + 84;
         ASSERT_EQ(ReadU16LE(&c[cfg]), 1);
         WriteU16LE(&c[cfg], 10);  // a kind with no meaning
       }},
      {"world record list broken",
       [](Bytes& c) { WriteU16LE(&c[MemberOffset(c, 1) + PART_HEADER_SIZE + 2], 3); }},
      {"world runs without their end",
       [](Bytes& c) { WriteU16LE(&c[MemberOffset(c, 1) + 928 + 2], 0x1234); }},
      // The object tree: the root's run at 256 of the world member, the
      // anchor's 604 bytes further on.
      {"object tree linked past the world",
       [](Bytes& c) { WriteU32LE(&c[MemberOffset(c, 1) + PART_HEADER_SIZE + 8], 0x100000); }},
      {"object tree linked round in a loop",
       [](Bytes& c) { WriteU32LE(&c[MemberOffset(c, 1) + PART_HEADER_SIZE + 604 + 12], static_cast<std::uint32_t>(-604)); }},
      {"object number beyond the last",
       [](Bytes& c) { WriteU16LE(&c[MemberOffset(c, 1) + PART_HEADER_SIZE + 604 + 6], 40000); }},
      {"configuration records broken",
       [](Bytes& c) { WriteU16LE(&c[MemberOffset(c, 0) + PART_HEADER_SIZE + 2], 2); }},
  };
  for (const DamageCase& d : cases) {
    SCOPED_TRACE(d.what);
    // A good world is loaded first: a failed load replaces it with the
    // default world, not with half of the broken one.
    ASSERT_EQ(LoadWorld("W:\\GOOD.ZWD"), 0);
    Bytes bad = good;
    d.damage(bad);
    WriteBytes(folder_ / "BAD.ZWD", bad);
    ResetAlerts(DIALOGUE_RESULT_OK);
    EXPECT_EQ(LoadWorld("W:\\BAD.ZWD"), -1);
    ExpectDefaultWorld();
    EXPECT_FALSE(RecordedAlerts().empty());
  }
}

TEST_F(WorldLoadTest, AConfigurationWithoutPaletteGivesItsAlert) {
  Bytes c = SaveAs("GOOD.ZWD");
  ASSERT_GE(c.size(), kEntries + 22) << "the world was not saved";
  const std::size_t record = MemberOffset(c, 0) + PART_HEADER_SIZE + 59 + 84 + 84;
  WriteU16LE(&c[record], 10);
  WriteBytes(folder_ / "NOPAL.ZWD", c);
  SystemMessageTable[151] = "World has no palette";
  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(LoadWorld("W:\\NOPAL.ZWD"), -1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].text, "World has no palette");
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
  EXPECT_EQ(RecordedAlerts()[0].style, 1);
  RestoreBuiltInSystemMessages();
}

TEST_F(WorldLoadTest, MissingOrNullPaths) {
  EXPECT_EQ(LoadWorld(nullptr), -1);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(LoadWorld("W:\\NOWHERE.ZWD"), -1);
  ExpectDefaultWorld();
}

TEST_F(WorldLoadTest, LooseConfigurationLoadsItsLooseParts) {
  // A configuration part file beside its world, shapes and palette files.
  SaveAs("TOWN.ZWD");
  const Bytes c = ReadBytes(folder_ / "TOWN.ZWD");
  const char* names[4] = {"TOWN.CFG", "TOWN.WLD", "TOWN.SHP", "TOWN.PAL"};
  for (int i = 0; i < 4; ++i) {
    const std::size_t at = MemberOffset(c, i);
    const std::size_t size = ReadU32LE(&c[kEntries + 22 * i + 18]);
    WriteBytes(folder_ / names[i], Bytes(c.begin() + static_cast<long>(at),
                                         c.begin() + static_cast<long>(at + size)));
  }
  fs::remove(folder_ / "TOWN.ZWD");
  ASSERT_EQ(LoadWorld("W:\\TOWN.CFG"), 0);
  // The load ends its wait pointer.
  EXPECT_FALSE(BusyPointerShown());
  EXPECT_STREQ(WorldBank.fileName, "TOWN.WLD");
  EXPECT_STREQ(WorldBank.folder, "W:\\");
  EXPECT_EQ(ReadU16LE(WorldBank.buffer + PART_HEADER_SIZE + 6), 0);
}

// Stands in for archive extraction: the "archive" is a container renamed,
// unpacked by copying it beside itself.
std::string g_unpacked;
const char* CopyArchive(const char* archive) {
  std::string linux;
  if (MapPath(archive, &linux) != 0) return nullptr;
  const Bytes b = ReadBytes(linux);
  if (b.size() < 4 || b[0] == 'x') return nullptr;
  const fs::path out = fs::path(linux).parent_path() / "UNPACKED.ZWD";
  WriteBytes(out, b);
  g_unpacked = "W:\\UNPACKED.ZWD";
  return g_unpacked.c_str();
}
void RemoveCopiedArchive(const char* unpacked) {
  std::string linux;
  if (MapPath(unpacked, &linux) == 0) fs::remove(linux);
}

TEST_F(WorldLoadTest, CompressedWorldIsUnpackedLoadedAndTheTemporaryFileRemoved) {
  SaveAs("CASTLE.ZWD");
  fs::rename(folder_ / "CASTLE.ZWD", folder_ / "CASTLE.ZWC");
  const WorldPartStore store = PartStore;
  PartStore.extractArchive = CopyArchive;
  PartStore.removeUnpacked = RemoveCopiedArchive;
  EXPECT_EQ(LoadWorld("W:\\castle.zwc"), 0);
  EXPECT_FALSE(fs::exists(folder_ / "UNPACKED.ZWD"));
  EXPECT_STREQ(CurrentWorldPath, "W:\\castle.zwc");
  EXPECT_EQ(g_calls[g_calls.size() - 2], "title W:\\castle.zwc");

  // An archive that does not unpack: the default world, nothing left over.
  WriteBytes(folder_ / "BROKEN.ZWC", Bytes{'x', 'x', 'x', 'x'});
  EXPECT_EQ(LoadWorld("W:\\BROKEN.ZWC"), -1);
  ExpectDefaultWorld();
  // One that unpacks into something that is no world: the unpacked file goes.
  WriteBytes(folder_ / "JUNK.ZWC", Bytes(300, 'j'));
  EXPECT_EQ(LoadWorld("W:\\JUNK.ZWC"), -1);
  EXPECT_FALSE(fs::exists(folder_ / "UNPACKED.ZWD"));
  ExpectDefaultWorld();
  PartStore = store;
}

TEST_F(WorldLoadTest, UnpackOnlyTouchesCompressedPaths) {
  const WorldPartStore store = PartStore;
  PartStore.extractArchive = CopyArchive;
  PartStore.removeUnpacked = RemoveCopiedArchive;
  WriteBytes(folder_ / "A.ZWC", Bytes(10, 'a'));
  char path[WORLD_PATH_SIZE] = "W:\\A.ZWD";
  char saved[WORLD_PATH_SIZE] = "unchanged";
  EXPECT_EQ(UnpackCompressedWorld(path, saved), 0);
  EXPECT_STREQ(path, "W:\\A.ZWD");
  EXPECT_STREQ(saved, "unchanged");
  std::strcpy(path, "W:\\A.ZWC");
  EXPECT_EQ(UnpackCompressedWorld(path, saved), 0xFFFF);
  EXPECT_STREQ(path, "W:\\UNPACKED.ZWD");
  EXPECT_STREQ(saved, "W:\\A.ZWC");
  EXPECT_TRUE(fs::exists(folder_ / "UNPACKED.ZWD"));
  RemoveUnpackedWorld(path, saved);
  EXPECT_STREQ(path, "W:\\A.ZWC");
  EXPECT_FALSE(fs::exists(folder_ / "UNPACKED.ZWD"));
  PartStore = store;
}

TEST_F(WorldLoadTest, NewWorldStopsWhenTheUserCancels) {
  ASSERT_EQ(SaveWorld("W:\\CASTLE.ZWD"), 0);
  ASSERT_EQ(LoadWorld("W:\\CASTLE.ZWD"), 0);
  WorldEngine.saveDirtySettings = [] { return -1; };
  EXPECT_EQ(NewWorld(), -1);
  EXPECT_EQ(WorldNamed, 1);
  EXPECT_EQ(OpenWorldCommand(), -1);
  WorldEngine.saveDirtySettings = [] { return 0; };
  EXPECT_EQ(NewWorld(), 0);
  ExpectDefaultWorld();

  // The same through the command code.
  ASSERT_EQ(LoadWorld("W:\\CASTLE.ZWD"), 0);
  DispatchCommand(COMMAND_NEW_WORLD);
  ExpectDefaultWorld();
}

TEST_F(WorldLoadTest, NewWorldWithoutMemoryForTheDefaultWorldFails) {
  ResetAlerts(DIALOGUE_RESULT_OK);
  // The world as the engine sets it up: its objects are indexed in the bank.
  SetUpWorldAgain();
  ASSERT_TRUE(ObjectExists(0));
  SetLowArenaFaultHook([](std::size_t) { return true; });
  const std::int32_t result = NewWorld();
  SetLowArenaFaultHook(nullptr);
  EXPECT_EQ(result, -1);
  for (const PartBank* b : {&ConfigurationBank, &WorldBank, &ShapeBank, &PaletteBank}) {
    EXPECT_EQ(b->buffer, nullptr);
  }
  // Nothing is left indexed in the world bank that went.
  EXPECT_FALSE(ObjectExists(0));
  EXPECT_EQ(ObjectRecordOf(1), nullptr);
  EXPECT_EQ(InstantiatedWorld.records, nullptr);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].text, SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT));
  // With memory back, the next New builds the default world again.
  EXPECT_EQ(NewWorld(), 0);
  ExpectDefaultWorld();
}

// What the file chooser was asked, and what it answers.
FileChooserRequest g_request;
std::string g_requestFolder, g_requestName, g_requestPattern;
std::string g_answer;
bool AnswerChooser(const FileChooserRequest& request, char* out, std::size_t size) {
  g_request = request;
  g_requestFolder = request.initialFolder != nullptr ? request.initialFolder : "";
  g_requestName = request.initialName != nullptr ? request.initialName : "";
  g_requestPattern = request.filterPattern != nullptr ? request.filterPattern : "";
  if (g_answer.empty()) return false;
  std::snprintf(out, size, "%s", g_answer.c_str());
  return true;
}

TEST_F(WorldLoadTest, OpenAndSaveAsOfferTheWorldsFolderAndName) {
  ASSERT_EQ(SaveWorld("W:\\CASTLE.ZWD"), 0);
  ASSERT_EQ(LoadWorld("W:\\CASTLE.ZWD"), 0);
  SetFileChooserHook(AnswerChooser);
  g_answer = (folder_ / "COPY.ZWD").string();
  EXPECT_EQ(SaveWorldAs(), 0);
  EXPECT_TRUE(g_request.save);
  EXPECT_EQ(fs::path(g_requestFolder), folder_);
  EXPECT_EQ(g_requestName, "CASTLE.ZWD");
  EXPECT_EQ(g_requestPattern, "*.ZWD");
  EXPECT_TRUE(fs::exists(folder_ / "COPY.ZWD"));
  // The world is now the file checked and written, named as it really is.
  EXPECT_EQ(std::string(CurrentWorldPath), fs::canonical(folder_).string() + "/COPY.ZWD");

  ResetToDefaultWorld();
  g_answer = (folder_ / "CASTLE.ZWD").string();
  EXPECT_EQ(OpenWorldCommand(), 0);
  EXPECT_FALSE(g_request.save);
  EXPECT_STREQ(CurrentWorldPath, "W:\\CASTLE.ZWD");
  EXPECT_EQ(WorldNamed, 1);

  g_answer.clear();  // cancelled: nothing loaded, nothing saved
  EXPECT_EQ(OpenWorldCommand(), -1);
  EXPECT_EQ(SaveWorldAs(), -1);
  SetFileChooserHook(nullptr);
}

bool HaveArj() { return std::system("command -v arj >/dev/null 2>&1") == 0; }

TEST_F(WorldLoadTest, WorldCompressedByArjLoadsLikeItsContainer) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  ASSERT_EQ(SaveWorld("W:\\CASTLE.ZWD"), 0);
  const std::string command = "cd '" + folder_.string() +
                              "' && arj a -m1 CASTLE.ZWC CASTLE.ZWD -y >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(fs::exists(folder_ / "CASTLE.ZWC"));
  fs::rename(folder_ / "CASTLE.ZWD", folder_ / "PLAIN.ZWD");

  ASSERT_EQ(LoadWorld("W:\\PLAIN.ZWD"), 0);
  const Bytes configuration = BankBytes(ConfigurationBank);
  const Bytes world = BankBytes(WorldBank);
  const Bytes shapes = BankBytes(ShapeBank);
  const Bytes palette = BankBytes(PaletteBank);

  ASSERT_EQ(LoadWorld("W:\\CASTLE.ZWC"), 0);
  EXPECT_EQ(BankBytes(ConfigurationBank), configuration);
  EXPECT_EQ(BankBytes(WorldBank), world);
  EXPECT_EQ(BankBytes(ShapeBank), shapes);
  EXPECT_EQ(BankBytes(PaletteBank), palette);
  EXPECT_STREQ(CurrentWorldPath, "W:\\CASTLE.ZWC");
  EXPECT_STREQ(WorldBank.fileName, "CASTLE.WLD");
  // The unpacked container is gone once the world is in the banks.
  EXPECT_FALSE(fs::exists(folder_ / "CASTLE.ZWD"));

  // A damaged archive: its check fails, nothing is left behind and the
  // default world is in place.
  Bytes archive = ReadBytes(folder_ / "CASTLE.ZWC");
  archive[archive.size() / 2] ^= 0x5A;
  WriteBytes(folder_ / "BROKEN.ZWC", archive);
  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(LoadWorld("W:\\BROKEN.ZWC"), -1);
  ExpectDefaultWorld();
  EXPECT_FALSE(fs::exists(folder_ / "CASTLE.ZWD"));
}

// The user's files beside a compressed world are never written or removed:
// the archive is unpacked into a private folder of the viewer, which goes with
// every member once the world is loaded. The world is the last member.
TEST_F(WorldLoadTest, CompressedWorldLeavesTheFilesBesideItAlone) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  ASSERT_EQ(SaveWorld("W:\\SEED.ZWD"), 0);
  WriteBytes(folder_ / "NOTES.TXT", Bytes{'a', 'r', 'c', 'h', 'i', 'v', 'e', 'd'});
  const std::string command = "cd '" + folder_.string() +
                              "' && arj a -m1 SEED.ZWC NOTES.TXT SEED.ZWD -y >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The user's own files of the members' names, beside the archive.
  const Bytes notes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
  const Bytes seed{'m', 'y', ' ', 'w', 'o', 'r', 'l', 'd'};
  WriteBytes(folder_ / "NOTES.TXT", notes);
  WriteBytes(folder_ / "SEED.ZWD", seed);
  const std::size_t before = std::distance(fs::directory_iterator(TemporaryFolder()), fs::directory_iterator());

  ASSERT_EQ(LoadWorld("W:\\SEED.ZWC"), 0);
  EXPECT_STREQ(CurrentWorldPath, "W:\\SEED.ZWC");
  EXPECT_EQ(ReadBytes(folder_ / "NOTES.TXT"), notes);
  EXPECT_EQ(ReadBytes(folder_ / "SEED.ZWD"), seed);
  EXPECT_EQ(std::distance(fs::directory_iterator(TemporaryFolder()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(before))
      << "the unpacked members are gone";

  // An archive whose last member is no world: refused, and still nothing
  // beside it changed or removed.
  const std::string notes_last = "cd '" + folder_.string() +
                                 "' && arj a -m1 LAST.ZWC SEED.ZWC NOTES.TXT -y >/dev/null 2>&1";
  ASSERT_EQ(std::system(notes_last.c_str()), 0);
  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(LoadWorld("W:\\LAST.ZWC"), -1);
  EXPECT_EQ(ReadBytes(folder_ / "NOTES.TXT"), notes);
  EXPECT_EQ(ReadBytes(folder_ / "SEED.ZWD"), seed);
  EXPECT_EQ(std::distance(fs::directory_iterator(TemporaryFolder()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(before));
}

// A small part of `tag` holding one record of `kind` with `body`.
Bytes SmallPart(const char* tag, std::uint16_t kind, const std::string& body) {
  Bytes part(PART_HEADER_SIZE, 0);
  std::memcpy(part.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(part.data() + PART_HEADER_TAG, tag, 4);
  part[PART_HEADER_VERSION] = 4;
  std::uint8_t head[4];
  WriteU16LE(head, kind);
  WriteU16LE(head + 2, static_cast<std::uint16_t>(4 + body.size() + 1));
  part.insert(part.end(), head, head + 4);
  part.insert(part.end(), body.begin(), body.end());
  part.push_back(0);
  part.push_back(0xFF);
  part.push_back(0xFF);
  return part;
}

TEST_F(WorldLoadTest, OptionalPartsAreSavedAndComeBackWithTheWorld) {
  const Bytes messages = SmallPart("MESS", 3, "The gate is locked.");
  const Bytes sounds = soundtest::SoundPartImage({{0, 64, {1, 2, 3}}});
  ASSERT_TRUE(FillPartBank(MessageBank, messages.data(), static_cast<std::uint32_t>(messages.size()), 0));
  ASSERT_TRUE(FillPartBank(SoundBank, sounds.data(), static_cast<std::uint32_t>(sounds.size()), 0));
  PartModifiedFlags = PART_MASK_MESSAGES | PART_MASK_SOUNDS;
  ASSERT_EQ(SaveWorld("W:\\CASTLE.ZWD"), 0);
  EXPECT_EQ(PartModifiedFlags, 0);
  const Bytes savedMessages = BankBytes(MessageBank);
  const Bytes savedSounds = BankBytes(SoundBank);

  ResetToDefaultWorld();
  EXPECT_EQ(MessageBank.buffer, nullptr);
  g_calls.clear();
  ASSERT_EQ(LoadWorld("W:\\CASTLE.ZWD"), 0);
  EXPECT_EQ(BankBytes(MessageBank), savedMessages);
  EXPECT_EQ(BankBytes(SoundBank), savedSounds);
  EXPECT_STREQ(MessageBank.fileName, "CASTLE.MSG");
  EXPECT_STREQ(SoundBank.fileName, "CASTLE.SND");
  // The sound drivers get the new bank once it is loaded.
  EXPECT_EQ(g_soundBank, SoundBank.buffer);
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "sound bank"), g_calls.end());

  // An optional part whose records are broken does not load: its bank stays
  // empty and the world loads without it.
  Bytes c = ReadBytes(folder_ / "CASTLE.ZWD");
  const int count = ReadU16LE(&c[256]);
  for (int i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(&c[kEntries + 22 * i]);
    if (std::string(name) == "CASTLE.MSG") WriteU16LE(&c[MemberOffset(c, i) + PART_HEADER_SIZE + 2], 3);
  }
  WriteBytes(folder_ / "NOMSG.ZWD", c);
  ASSERT_EQ(LoadWorld("W:\\NOMSG.ZWD"), 0);
  EXPECT_EQ(MessageBank.used, 0u);
  EXPECT_EQ(BankBytes(SoundBank), savedSounds);

  // One that cannot even be measured stops the load: the default world.
  for (int i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(&c[kEntries + 22 * i]);
    if (std::string(name) == "CASTLE.MSG") std::memcpy(&c[MemberOffset(c, i) + PART_HEADER_TAG], "XXXX", 4);
  }
  WriteBytes(folder_ / "BADMSG.ZWD", c);
  EXPECT_EQ(LoadWorld("W:\\BADMSG.ZWD"), -1);
  ExpectDefaultWorld();
}

}  // namespace
