// The whole-world writer on a small world held in test banks: member order
// and names, the rewritten configuration, round trips through the part store
// and through an arj archive, and saves that must not touch the target.
#include "world/container_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "include/part_header.h"
#include "platform/file_faults.h"
#include "platform/testing/crash_table.h"
#include "world/arj_extract.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/test_files.h"

namespace {

using testfiles::Bytes;
using testfiles::ReadBytes;
using testfiles::TempFolder;

Bytes Header(const char* tag) {
  Bytes b(PART_HEADER_SIZE, 0);
  std::memcpy(b.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(b.data() + PART_HEADER_TAG, tag, std::strlen(tag));
  b[254] = 4;
  return b;
}

void AddRecord(Bytes& b, std::uint16_t kind, const std::string& name, std::uint16_t length = 84) {
  std::size_t at = b.size();
  b.resize(at + length, 0);
  WriteU16LE(&b[at], kind);
  WriteU16LE(&b[at + 2], length);
  std::memcpy(&b[at + 4], name.data(), std::min<std::size_t>(name.size(), length - 4u));
}

void End(Bytes& b) {
  b.push_back(0xFF);
  b.push_back(0xFF);
}

Bytes Filled(const char* tag, std::size_t body, std::uint8_t seed) {
  Bytes b = Header(tag);
  for (std::size_t i = 0; i < body; ++i) b.push_back(std::uint8_t(i * 13 + seed));
  return b;
}

struct Record {
  std::uint16_t kind;
  std::string name;
};

std::vector<Record> RecordsOf(const Bytes& part) {
  std::vector<Record> out;
  std::size_t at = PART_HEADER_SIZE;
  while (at + 2 <= part.size()) {
    std::uint16_t kind = ReadU16LE(&part[at]);
    if (kind & 0x8000) break;
    std::uint16_t len = ReadU16LE(&part[at + 2]);
    out.push_back({kind, std::string(reinterpret_cast<const char*>(&part[at + 4]),
                                     strnlen(reinterpret_cast<const char*>(&part[at + 4]), len - 4u))});
    at += len;
  }
  return out;
}

std::vector<std::string> MemberNames(const Bytes& c) {
  std::vector<std::string> out;
  for (int i = 0; i < (c[256] | c[257] << 8); ++i) {
    out.emplace_back(reinterpret_cast<const char*>(&c[258 + 22 * i]));
  }
  return out;
}

// The configuration member of a saved container, as records.
std::vector<Record> SavedConfiguration(const std::string& target, const char* member) {
  Bytes cfg(4096);
  std::string path = target + "\\" + member;
  std::int32_t n = LoadPart(path.c_str(), cfg.data(), 4096, "CNFG", 0);
  EXPECT_GT(n, 0) << path;
  cfg.resize(std::size_t(n > 0 ? n : 0));
  return RecordsOf(cfg);
}

int g_to_file = 0, g_to_memory = 0;

// A world with a configuration, preferences, world, shapes, palette and
// sprites, binary blocks 0 and 3 and two libraries, one of them resident.
struct TestWorld {
  TempFolder folder;
  Bytes cfg, prefs, world, shapes, palette, sprites, block0, block3, library;
  std::string library_path, resident_path;
  SavedLibrary libraries[2];
  WorldPartsForSaving parts = {};

  TestWorld() {
    cfg = Header("CNFG");
    AddRecord(cfg, 8, "OLD.WLD");
    AddRecord(cfg, 1, "OLD.PAL");
    AddRecord(cfg, 7, "OLD.SHP");
    AddRecord(cfg, 11, "OLD.MSG");  // no messages loaded: removed
    AddRecord(cfg, 3, "keep", 8);
    AddRecord(cfg, 5, "OLD0.BIN");
    AddRecord(cfg, 15, "cfg15", 12);
    End(cfg);
    prefs = Header("CNFG");
    AddRecord(prefs, 15, "pref15a", 12);
    AddRecord(prefs, 10, "pref10", 12);
    AddRecord(prefs, 15, "pref15b", 12);
    End(prefs);
    world = Filled("WRLD", 70000, 1);
    shapes = Filled("SHAP", 3000, 2);
    palette = Filled("PALT", 768, 3);
    sprites = Filled("SPRT", 500, 4);
    block0 = Bytes(100, 0xB0);
    block3 = Bytes(333, 0xB3);
    library = Bytes(5000, 0x4C);
    library_path = folder / "YIS.DEV";
    resident_path = folder / "RES.DLL";
    testfiles::WriteBytes(library_path, library);
    testfiles::WriteBytes(resident_path, Bytes(10, 1));
    libraries[0] = {resident_path.c_str(), 1};
    libraries[1] = {library_path.c_str(), 4};
    parts.configuration = {cfg.data(), std::int32_t(cfg.size())};
    parts.preferences = {prefs.data(), std::int32_t(prefs.size())};
    parts.world = {world.data(), std::int32_t(world.size())};
    parts.shapes = {shapes.data(), std::int32_t(shapes.size())};
    parts.palette = {palette.data(), std::int32_t(palette.size())};
    parts.sprites = {sprites.data(), std::int32_t(sprites.size())};
    std::strcpy(parts.blocks[0].name, "DATA0.DAT");
    parts.blocks[0].data = block0.data();
    parts.blocks[0].length = std::int32_t(block0.size());
    std::strcpy(parts.blocks[3].name, "MAP.XYZ");
    parts.blocks[3].data = block3.data();
    parts.blocks[3].length = std::int32_t(block3.size());
    parts.libraries = libraries;
    parts.libraryCount = 2;
    parts.spriteOffsetsToFile = [](std::uint8_t*, std::int32_t) { ++g_to_file; };
    parts.spriteOffsetsToMemory = [](std::uint8_t*, std::int32_t) { ++g_to_memory; };
  }
};

TestWorld* g_world = nullptr;
WorldPartsForSaving* Provide() { return &g_world->parts; }

class ContainerWriter : public testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    VersionQuestionMode = 2;
    QuietPartErrors = 0;
    ResetExitText();
    g_world = &w_;
    g_to_file = g_to_memory = 0;
    previousProvider_ = SetWorldPartsProvider(Provide);
  }
  // The program's own provider comes back for the tests that follow.
  void TearDown() override { SetWorldPartsProvider(previousProvider_); }
  TestWorld w_;
  WorldPartsProvider previousProvider_ = nullptr;
};

TEST_F(ContainerWriter, WritesTheWholeWorldAndLoadsBack) {
  const std::string target = w_.folder / "MY.WORLD.ZWD";
  std::int32_t length = SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 0);
  ASSERT_GT(length, 0) << ExitMessagePointer;
  const Bytes container = ReadBytes(target);
  EXPECT_EQ(std::size_t(length), container.size());
  EXPECT_EQ(MemberNames(container), (std::vector<std::string>{"MY.CFG", "MY.WLD", "MY.SHP", "MY.PAL",
                                                              "MY.SPR", "DATA0.BIN", "MAP.BIN", "YIS.REX"}));
  EXPECT_EQ(g_to_file, 1);
  EXPECT_EQ(g_to_memory, 1);
  EXPECT_TRUE(TagMatches(container.data() + PART_HEADER_TAG, ".ZWD"));

  struct Back {
    const char* member;
    const char* tag;
    const Bytes* expected;
  } backs[] = {
      {"MY.WLD", "WRLD", &w_.world},   {"MY.SHP", "SHAP", &w_.shapes},  {"MY.PAL", "PALT", &w_.palette},
      {"MY.SPR", "SPRT", &w_.sprites}, {"DATA0.BIN", nullptr, &w_.block0}, {"MAP.BIN", nullptr, &w_.block3},
      {"YIS.REX", nullptr, &w_.library},
  };
  for (const Back& b : backs) {
    Bytes got(b.expected->size() + 16);
    std::string member = target + "\\" + b.member;
    ASSERT_EQ(LoadPart(member.c_str(), got.data(), std::int32_t(got.size()), b.tag, 0),
              std::int32_t(b.expected->size()))
        << b.member;
    got.resize(b.expected->size());
    EXPECT_EQ(got, *b.expected) << b.member;  // banks carry the header the save wrote
  }

  // The saved configuration names the members; the bank itself keeps its names.
  std::vector<Record> records = SavedConfiguration(target, "MY.CFG");
  std::vector<std::pair<int, std::string>> got;
  for (const Record& r : records) got.emplace_back(r.kind, r.name);
  std::vector<std::pair<int, std::string>> expected = {
      {8, "MY.WLD"},  {1, "MY.PAL"},    {7, "MY.SHP"}, {3, "keep"},   {5, "DATA0.BIN"}, {15, "cfg15"},
      {22, "MY.SPR"}, {5, ""},          {5, ""},       {5, "MAP.BIN"}, {34, "YIS.REX"}, {10, "pref10"},
      {15, "pref15b"},  // the preferences' records beyond the configuration's, in their order
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(RecordsOf(w_.cfg)[0].name, "OLD.WLD");
}

TEST_F(ContainerWriter, ArjArchiveOfTheContainerUnpacksIdentically) {
  if (std::system("command -v arj >/dev/null 2>&1") != 0) GTEST_SKIP() << "arj not installed";
  const std::string target = w_.folder / "CASTLE.ZWD";
  ASSERT_GT(SaveWorldParts(target.c_str(), 0xFFFF, 0), 0);
  const Bytes container = ReadBytes(target);
  std::string command = "cd '" + w_.folder.path().string() + "' && arj a -y -m1 CASTLE.ZWC CASTLE.ZWD >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove(target);
  SetArchiveMessageSink([](const char*) {});
  const char* unpacked = ExtractArchive((w_.folder / "CASTLE.ZWC").c_str());
  SetArchiveMessageSink(nullptr);
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(ReadBytes(unpacked), container);
}

TEST_F(ContainerWriter, UnselectedPaletteKeepsItsOldName) {
  const std::string target = w_.folder / "P.ZWD";
  ASSERT_GT(SaveWorldParts(target.c_str(), PART_MASK_CONFIGURATION | PART_MASK_WORLD, 0), 0);
  EXPECT_EQ(MemberNames(ReadBytes(target)), (std::vector<std::string>{"P.CFG", "P.WLD"}));
  std::vector<Record> records = SavedConfiguration(target, "P.CFG");
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0].name, "P.WLD");
  EXPECT_EQ(records[1].name, "OLD.PAL");
  EXPECT_EQ(records[2].name, "OLD.SHP");
  for (const Record& r : records) EXPECT_NE(r.kind, 23) << "no libraries without bit 0x4000";
}

TEST_F(ContainerWriter, NothingSelectedOrNothingLoaded) {
  EXPECT_EQ(SaveWorldParts((w_.folder / "N.ZWD").c_str(), 0, 0), -1);
  EXPECT_EQ(SaveWorldParts((w_.folder / "N.ZWD").c_str(), 0x10000, 0), -1);  // only low bits count
  EXPECT_EQ(SaveWorldParts((w_.folder / "N.ZWD").c_str(), PART_MASK_SOUNDS, 0), -1);
  EXPECT_FALSE(testfiles::Exists(w_.folder / "N.ZWD"));
}

TEST_F(ContainerWriter, ExistingTargetAsksAndKeepsABackup) {
  const std::string target = w_.folder / "B.ZWD";
  ASSERT_GT(SaveWorldParts(target.c_str(), PART_MASK_WORLD, 1), 0);
  const Bytes first = ReadBytes(target);
  EXPECT_TRUE(RecordedAlerts().empty());

  ResetAlerts(DIALOGUE_RESULT_CANCEL);
  EXPECT_EQ(SaveWorldParts(target.c_str(), PART_MASK_WORLD | PART_MASK_SHAPES, 1), -1);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(ReadBytes(target), first);

  ResetAlerts(DIALOGUE_RESULT_OK);
  ASSERT_GT(SaveWorldParts(target.c_str(), PART_MASK_WORLD | PART_MASK_SHAPES, 1), 0);
  EXPECT_EQ(ReadBytes(w_.folder / "B.ZW1"), first);
  EXPECT_EQ(MemberNames(ReadBytes(target)), (std::vector<std::string>{"B.WLD", "B.SHP"}));
}

TEST_F(ContainerWriter, ReadOnlyTargetIsLeftAlone) {
  const std::string target = w_.folder / "R.ZWD";
  ASSERT_GT(SaveWorldParts(target.c_str(), PART_MASK_WORLD, 0), 0);
  std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const Bytes before = ReadBytes(target);
  QuietPartErrors = 1;
  EXPECT_EQ(SaveWorldParts(target.c_str(), PART_MASK_WORLD | PART_MASK_SHAPES, 1), -1);
  QuietPartErrors = 0;
  EXPECT_EQ(ReadBytes(target), before);
  // The refusal alone, no overwrite question.
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
  EXPECT_EQ(RecordedAlerts()[0].style, 1);
}

TEST_F(ContainerWriter, UnreadableLibraryStopsTheSaveBeforeWriting) {
  std::string missing = w_.folder / "GONE.DLL";
  w_.libraries[1].path = missing.c_str();
  w_.libraries[1].flags = 0;
  QuietPartErrors = 1;
  EXPECT_EQ(SaveWorldParts((w_.folder / "L.ZWD").c_str(), 0xFFFF, 2), -1);
  EXPECT_EQ(testfiles::FolderNames(w_.folder.path()), (std::vector<std::string>{"RES.DLL", "YIS.DEV"}));
}

TEST_F(ContainerWriter, TheLastTwoBinaryBlocksAreSavedWithTheWorld) {
  Bytes block31(31, 0x31);
  std::strcpy(w_.parts.blocks[31].name, "LAST.PCX");
  w_.parts.blocks[31].data = block31.data();
  w_.parts.blocks[31].length = std::int32_t(block31.size());
  const std::string target = w_.folder / "ALL.ZWD";
  ASSERT_GT(SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 0), 0) << ExitMessagePointer;
  const Bytes container = ReadBytes(target);
  const std::vector<std::string> names = MemberNames(container);
  ASSERT_NE(std::find(names.begin(), names.end(), "LAST.BIN"), names.end());
  Bytes got(64);
  ASSERT_EQ(LoadPart((target + "\\LAST.BIN").c_str(), got.data(), 64, nullptr, 0), 31);
  got.resize(31);
  EXPECT_EQ(got, block31);
  // The configuration names all 32 blocks, the last one by its member.
  int blocks = 0;
  std::string last;
  for (const Record& r : SavedConfiguration(target, "ALL.CFG")) {
    if (r.kind != 5) continue;
    ++blocks;
    last = r.name;
  }
  EXPECT_EQ(blocks, 32);
  EXPECT_EQ(last, "LAST.BIN");
}

TEST_F(ContainerWriter, MoreThanThirtyTwoMembersIsRefused) {
  std::vector<Bytes> blocks(SAVED_BINARY_BLOCKS, Bytes(10, 7));
  for (int i = 0; i < SAVED_BINARY_BLOCKS; ++i) {
    std::snprintf(w_.parts.blocks[i].name, sizeof w_.parts.blocks[i].name, "B%d.DAT", i);
    w_.parts.blocks[i].data = blocks[std::size_t(i)].data();
    w_.parts.blocks[i].length = 10;
  }
  const std::string target = w_.folder / "FULL.ZWD";
  EXPECT_EQ(SaveWorldParts(target.c_str(), 0xFFFF, 0), -1);
  EXPECT_NE(std::string(ExitMessagePointer).find(" - ZWD directory full."), std::string::npos)
      << ExitMessagePointer;
  EXPECT_FALSE(testfiles::Exists(target));
  EXPECT_FALSE(testfiles::Exists(w_.folder / "___ZWD__.ZWD"));
}

// A crash at any call of a whole-world save leaves the old container or the
// new one under the world's name, with both backups; the next save puts
// everything right. The world's banks go back to their first bytes before
// each save, so that every save writes the same container.
TEST_F(ContainerWriter, CrashAtEveryCallKeepsTheWorldAndItsBackups) {
  std::vector<Bytes*> banks = {&w_.cfg, &w_.prefs, &w_.world, &w_.shapes, &w_.palette, &w_.sprites};
  std::vector<Bytes> pristine;
  for (Bytes* b : banks) pristine.push_back(*b);
  const std::string folder = w_.folder.path().string();
  crash_table::Folder start = crash_table::Snapshot(folder);
  start["CASTLE.ZWD"] = "the world as last saved";
  start["CASTLE.ZW1"] = "the world before that";
  start["CASTLE.ZW2"] = "the oldest";
  const std::string target = w_.folder / "CASTLE.ZWD";
  int calls = crash_table::GenerationsAtEveryCall(folder, start, "CASTLE.ZWD", "CASTLE.ZW1", "CASTLE.ZW2",
                                                  "___ZWD__.ZWD", [&] {
                                                    for (std::size_t i = 0; i < banks.size(); ++i) {
                                                      std::copy(pristine[i].begin(), pristine[i].end(), banks[i]->begin());
                                                    }
                                                    ResetAlerts(DIALOGUE_RESULT_OK);
                                                    SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 1);
                                                  });
  EXPECT_GT(calls, 20);
}

// A container that is there but cannot be read is not replaced without its
// question and backups: the save is refused and nothing changes.
TEST_F(ContainerWriter, UnreadableTargetIsAnError) {
  const std::string folder = w_.folder.path().string();
  const std::string target = w_.folder / "U.ZWD";
  testfiles::WriteText(target, "a world that cannot be read now");
  const crash_table::Folder start = crash_table::Snapshot(folder);
  ClearFileFaults();
  FailFileCalls("open", "U.ZWD", EIO);
  EXPECT_EQ(SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 1), -1);
  ClearFileFaults();
  ASSERT_EQ(RecordedAlerts().size(), 1u) << "the failure, and no overwrite question";
  EXPECT_EQ(crash_table::Differences(crash_table::Snapshot(folder), start), "");
}

// A world kept in a container of its own with more in it than its banks:
// its own system messages, a text a script reads, pictures (one in a
// folder of the container), and a binary block read from a picture member.
struct ContainerWorld {
  TempFolder folder;
  std::string source, configurationPath;
  Bytes cfg, world, shapes, palette, messages, resources, sky;
  std::vector<std::pair<std::string, Bytes>> members;  // the container as written
  WorldPartsForSaving parts = {};

  explicit ContainerWorld(const char* worldMessages = "GAME.MSG", const char* systemMessages = "GAMESYS.MSG") {
    source = folder / "GAME.ZWD";
    cfg = Header("CNFG");
    AddRecord(cfg, 8, "GAME.WLD");
    AddRecord(cfg, 7, "GAME.SHP");
    AddRecord(cfg, 1, "GAME.PAL");
    AddRecord(cfg, 11, worldMessages);
    AddRecord(cfg, 29, systemMessages);
    AddRecord(cfg, 20, "GAME.RSC");
    AddRecord(cfg, 5, "SKY.BMP");
    End(cfg);
    world = Filled("WRLD", 900, 1);
    shapes = Filled("SHAP", 300, 2);
    palette = Filled("PALT", 768, 3);
    messages = Filled("MESS", 200, 4);
    resources = Filled("RESC", 400, 5);
    sky = Bytes(70000, 0x5C);  // more than one copy piece
    members = {{"GAME.CFG", cfg},
               {"GAME.WLD", world},
               {"GAME.SHP", shapes},
               {"GAME.PAL", palette},
               {worldMessages, messages},
               {systemMessages, Filled("MESS", 120, 9)},
               {"GAME.RSC", resources},
               {"README.TXT", Bytes{'r', 'e', 'a', 'd', '\n'}},
               {"NOTES.TXT", Bytes{'n', 'o', 't', 'e', 's'}},
               {"PICS\\SKY.BMP", Bytes(5000, 0x33)},
               {"SKY.BMP", sky}};
    std::vector<ContainerMember> list;
    for (const auto& [name, bytes] : members) list.push_back({name.c_str(), bytes.data(), std::uint32_t(bytes.size())});
    EXPECT_GT(SaveMemberContainer(source.c_str(), list.data(), int(list.size()), 0), 0);
    configurationPath = source + "\\GAME.CFG";
    parts.configuration = {cfg.data(), std::int32_t(cfg.size())};
    parts.world = {world.data(), std::int32_t(world.size())};
    parts.shapes = {shapes.data(), std::int32_t(shapes.size())};
    parts.palette = {palette.data(), std::int32_t(palette.size())};
    parts.messages = {messages.data(), std::int32_t(messages.size())};
    parts.resources = {resources.data(), std::int32_t(resources.size())};
    std::strcpy(parts.blocks[0].name, "SKY.BMP");
    parts.blocks[0].data = sky.data();
    parts.blocks[0].length = std::int32_t(sky.size());
    parts.configurationPath = configurationPath.c_str();
  }

  // The bytes of `member` of the container `path`, read by the part store.
  static Bytes Member(const std::string& path, const std::string& member) {
    const std::string at = path + "\\" + member;
    const std::int32_t size = GetPartSize(at.c_str(), nullptr, 0);
    if (size < 0) return {};
    Bytes got(static_cast<std::size_t>(size), 0);
    if (LoadPart(at.c_str(), got.data(), size, nullptr, 0) != size) return {};
    return got;
  }
};

ContainerWorld* g_container_world = nullptr;
WorldPartsForSaving* ProvideContainerWorld() { return &g_container_world->parts; }

class ContainerWorldSave : public ContainerWriter {
 protected:
  void SetUp() override {
    ContainerWriter::SetUp();
    UseWorld(cw_);
  }
  void UseWorld(ContainerWorld& world) {
    g_container_world = &world;
    SetWorldPartsProvider(ProvideContainerWorld);
  }
  ContainerWorld cw_;
};

// Saved in its own place or elsewhere under another name, the world keeps
// every member its container held that the save does not write anew, byte
// for byte, and every part its saved configuration names opens from the new
// container; parts now written under the new name leave their old members.
TEST_F(ContainerWorldSave, KeepsEveryMemberOfItsContainer) {
  const std::vector<std::string> kept = {"GAMESYS.MSG", "README.TXT", "NOTES.TXT", "PICS\\SKY.BMP", "SKY.BMP"};
  struct Case {
    const char* target;  // below the world's folder
    const char* stem;
  } cases[] = {{"GAME.ZWD", "GAME"}, {"saved/CASTLE.ZWD", "CASTLE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ContainerWorld world;
    UseWorld(world);
    const std::string target = world.folder / c.target;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    const Bytes original = ReadBytes(world.source);
    ResetAlerts(DIALOGUE_RESULT_OK);
    ASSERT_GT(SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 1), 0) << ExitMessagePointer;
    const std::string s = c.stem;
    std::vector<std::string> expected = {s + ".CFG", s + ".WLD", s + ".SHP", s + ".PAL", s + ".MSG", s + ".RSC",
                                         "SKY.BIN"};
    expected.insert(expected.end(), kept.begin(), kept.end());
    EXPECT_EQ(MemberNames(ReadBytes(target)), expected);
    for (const auto& [name, bytes] : world.members) {
      if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
        EXPECT_EQ(ContainerWorld::Member(target, name), bytes) << name;
      }
    }
    for (const Record& r : SavedConfiguration(target, (s + ".CFG").c_str())) {
      if (r.kind == 1 || r.kind == 5 || r.kind == 7 || r.kind == 8 || r.kind == 11 || r.kind == 20 || r.kind == 29) {
        EXPECT_FALSE(ContainerWorld::Member(target, r.name).empty()) << r.kind << " " << r.name;
      }
    }
    if (s == "GAME") {
      // The old one is the first backup, and the question said so.
      EXPECT_EQ(ReadBytes(world.folder / "GAME.ZW1"), original);
      ASSERT_EQ(RecordedAlerts().size(), 1u);
      EXPECT_NE(RecordedAlerts()[0].text.find("exists. Replace it? The old one is kept as GAME.ZW1."),
                std::string::npos)
          << RecordedAlerts()[0].text;
    } else {
      EXPECT_TRUE(RecordedAlerts().empty());
      EXPECT_EQ(ReadBytes(world.source), original);
    }
  }
}

// Saved over and over, the world's other members are still there after the
// backups have turned past the first file.
TEST_F(ContainerWorldSave, RepeatedSavesKeepTheOtherMembers) {
  const std::string target = cw_.source;
  for (int n = 0; n < 3; ++n) ASSERT_GT(SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 1), 0) << n;
  EXPECT_TRUE(testfiles::Exists(cw_.folder / "GAME.ZW2"));
  EXPECT_EQ(ContainerWorld::Member(target, "README.TXT"), (Bytes{'r', 'e', 'a', 'd', '\n'}));
  EXPECT_EQ(ContainerWorld::Member(target, "GAMESYS.MSG"), cw_.members[5].second);
  EXPECT_EQ(ContainerWorld::Member(target, "PICS\\SKY.BMP"), Bytes(5000, 0x33));
}

// A world read from a text-form world, or from a container that is gone, has
// no members beside its parts to keep: the save writes what the banks hold.
TEST_F(ContainerWorldSave, AWorldFromNoContainerSavesItsParts) {
  const std::string textForm = cw_.folder / "GAME.YVS";
  testfiles::WriteText(textForm, "a world in text form\n");
  for (const std::string& from : {textForm + "\\GAME.CFG", std::string(cw_.folder / "GONE.ZWD") + "\\GAME.CFG"}) {
    SCOPED_TRACE(from);
    cw_.parts.configurationPath = from.c_str();
    const std::string target = cw_.folder / "NEW.ZWD";
    ASSERT_GT(SaveWorldParts(target.c_str(), 0xFFFFEB0Fu, 0), 0) << ExitMessagePointer;
    EXPECT_EQ(MemberNames(ReadBytes(target)), (std::vector<std::string>{"NEW.CFG", "NEW.WLD", "NEW.SHP", "NEW.PAL",
                                                                      "NEW.MSG", "NEW.RSC", "SKY.BIN"}));
    std::filesystem::remove(target);
  }
}

// A save whose new file would not open, or would lose a member, is refused
// with a box that says so, and the folder stays as it was: the old file, no
// backup turned, no new file left.
TEST_F(ContainerWorldSave, ASaveThatWouldNotOpenIsRefused) {
  struct Case {
    const char* what;
    const char* worldMessages;   // what the configuration's message record names
    std::size_t damagedEntry;    // a member said to run past the end (0: none)
    bool failReadBack;
    const char* boxSays;  // the part errors' words come from the system's message part, not loaded here
  } cases[] = {
      {"the new file cannot be read back", "GAME.MSG", 0, true, "could not be read back"},
      // Its world messages would be written under its system messages' name.
      {"a part would take another's name", "TEXTS.MSG", 0, false, "would lack GAME.MSG"},
      {"a member of the old file is cut short", "GAME.MSG", 7, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContainerWorld world(c.worldMessages, std::strcmp(c.worldMessages, "GAME.MSG") == 0 ? "GAMESYS.MSG" : "GAME.MSG");
    UseWorld(world);
    if (c.damagedEntry != 0) {
      Bytes damaged = ReadBytes(world.source);
      WriteU32LE(&damaged[CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * c.damagedEntry + 18], 0x00FFFFFF);
      testfiles::WriteBytes(world.source, damaged);
    }
    const std::string folder = world.folder.path().string();
    const crash_table::Folder before = crash_table::Snapshot(folder);
    ResetAlerts(DIALOGUE_RESULT_OK);
    ClearFileFaults();
    if (c.failReadBack) FailFileCalls("read", "___ZWD__", EIO);
    EXPECT_EQ(SaveWorldParts(world.source.c_str(), 0xFFFFEB0Fu, 1), -1);
    ClearFileFaults();
    EXPECT_EQ(crash_table::Differences(crash_table::Snapshot(folder), before), "");
    ASSERT_FALSE(RecordedAlerts().empty());
    EXPECT_EQ(RecordedAlerts().back().captionKind, ALERT_CAPTION_ERROR);
    EXPECT_NE(RecordedAlerts().back().text.find(c.boxSays), std::string::npos) << RecordedAlerts().back().text;
  }
}

}  // namespace
