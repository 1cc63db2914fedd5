// Object subtrees written to an exported container and merged back into a
// world: what arrives, how it is renumbered and named, and that a broken
// container changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tests/motion_world.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "script/byte_code.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/object_export.h"
#include "world/object_index.h"
#include "world/object_tree.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/part_commands.h"
#include "world/part_store.h"
#include "world/resource_bank.h"
#include "world/resource_dialogues.h"
#include "world/shape_store.h"
#include "world/sound_bank.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/old_resource_builder.h"
#include "world/tests/sound_world_tree.h"
#include "world/tests/test_files.h"
#include "world/tests/world_builder.h"

namespace {

using testfiles::TempFolder;

// A script that never runs by itself; it names its object's child (6) and
// itself (3).
Bytes TableScript() {
  // Each literal is an opcode and a 16-bit number, low byte first, so the two numbers sit at code
  // offsets 1 and 4. The first test reads them back there after the import: 6 has become 5 and 3
  // has become 4.
  const Bytes code = {OP_OBJECT_LITERAL, 6, 0, OP_OBJECT_LITERAL, 3, 0, OP_DROP, OP_DROP, OP_END};
  return ScriptRecord(SLOT_TRIGGERED_SCRIPT, code, 0);
}

// A script that never runs by itself and names a dialogue.
Bytes PanelScript() {
  // The 16-bit 6 after the opcode matches the five letters plus the closing zero, and the text
  // itself starts at code offset 3, where the dialogue test looks for it.
  const Bytes code = {OP_TEXT, 6, 0, 'P', 'a', 'n', 'e', 'l', 0, OP_DROP, OP_END};
  return ScriptRecord(SLOT_TRIGGERED_SCRIPT, code, 0);
}

// The root holds a house (a table in it, a lamp on the table) and a shed;
// the table carries a sound list.
std::vector<TestObject> Objects() {
  // Positions are relative to the parent. The table's (1000, 0, 1000) is inside the house only as
  // long as it is the house's child; taken from the root it lies clear of both the house at 10000
  // and the shed at 30000.
  TestObject root = Solid(0, {0, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  TestObject house = Solid(1, {10000, 0, 10000}, {8000, 8000, 8000});
  TestObject table = Solid(3, {1000, 0, 1000}, {2000, 1000, 2000});
  table.records.push_back(TableScript());
  // The second word, at offset 6 of the finished record, is the number of the sound used. Sound 1
  // is chosen rather than 0 so that the renumbering to 0 in the container shows.
  table.records.push_back(Record(SLOT_SOUNDS, {1, 0, 1, 0}));
  TestObject lamp = Solid(6, {100, 100, 100}, {50, 50, 50});
  lamp.records.push_back(PanelScript());
  // The tree is put together from the inside out: a child goes in as a copy, so records added to
  // it afterwards would not reach its parent.
  table.children = {lamp};
  house.children = {table};
  root.children = {house, Solid(2, {30000, 0, 0}, {4000, 4000, 4000})};
  return {root};
}

// A sound part of two sounds of 16 samples each (sound n's samples all n).
Bytes TwoSounds() {
  Bytes part(PART_HEADER_SIZE, 0);
  std::memcpy(part.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(part.data() + PART_HEADER_TAG, "SOUN", 4);
  for (std::uint8_t s = 0; s < 2; ++s) {
    // The fill value is the sound's own number. The writes below replace the first 12 bytes, and
    // bytes 12 to 27 keep the fill as the 16 samples, which lets a test tell from a single sample
    // which sound it has.
    Bytes entry(28, s);
    WriteU16LE(entry.data(), 0);
    // The entry length counts the 12 leading bytes as well: 12 + 16 = 28.
    WriteU32LE(entry.data() + 2, 28);
    entry[6] = 64;
    entry[7] = 0;
    WriteU32LE(entry.data() + 8, 3);
    part.insert(part.end(), entry.begin(), entry.end());
  }
  // The word 0xFFFF stands where a further entry would begin and ends the list.
  part.push_back(0xFF);
  part.push_back(0xFF);
  // The length is taken after the end word but before the last four bytes, which it therefore
  // leaves out: it is PART_HEADER_SIZE + 2 * 28 + 2, four less than the size of the returned part.
  WriteU32LE(part.data() + 240, static_cast<std::uint32_t>(part.size()));
  part.insert(part.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  return part;
}

std::string NameOf(std::uint16_t n) {
  const std::uint8_t* record = FindWorldItemRecord(n, 0);
  // The text starts 6 bytes into the record. A missing record gives "(none)", so a comparison
  // fails with a readable message instead of reading through null.
  return record == nullptr ? std::string("(none)") : std::string(reinterpret_cast<const char*>(record + 6));
}

// Where the member of `tag` lies in a container image.
struct Member {
  std::size_t offset = 0;
  // Zero means that the container has no such member; the tests use this to check for absence too.
  std::size_t size = 0;
};
// Goes through the directory and compares the tag in each member's own header, not the name in its
// entry; the first match wins. Offsets are used as they stand, so the image must be a well-formed
// container.
Member FindMember(const Bytes& file, const char* tag) {
  const int count = ReadU16LE(file.data() + CONTAINER_COUNT_OFFSET);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = file.data() + CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * i;
    const std::size_t offset = ReadU32LE(e + 14);
    if (std::memcmp(file.data() + offset + PART_HEADER_TAG, tag, 4) == 0) return {offset, ReadU32LE(e + 18)};
  }
  return {};
}

class ObjectExport : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorld_ = WorldBank;
    savedShapes_ = ShapeBank;
    savedSounds_ = SoundBank;
    savedResources_ = ResourceBank;
    savedResourceCount_ = ResourceCount;
    // These three banks are emptied, not freed, because the saved copies still point to the old
    // buffers. What a test loads then gets buffers of its own.
    ResourceBank = PartBank{};
    ResourceCount = 0;
    ShapeBank = PartBank{};
    SoundBank = PartBank{};
    const DefaultPart shapes = DefaultShapesPart();
    ASSERT_TRUE(FillPartBank(ShapeBank, shapes.bytes, shapes.size, 0));
    const Bytes sounds = TwoSounds();
    ASSERT_TRUE(FillPartBank(SoundBank, sounds.data(), static_cast<std::uint32_t>(sounds.size()), 0));
    ResetAlerts(0);
    Load();
  }
  void TearDown() override {
    // The index and InstantiatedWorld are reset while the world buffer still exists. The saved
    // banks go back only after the test's own buffers are freed; the other way round, the saved
    // buffers would be the ones released.
    ClearObjectIndex();
    InstantiatedWorld = {};
    FreeMemory(WorldBank.buffer);
    FreeMemory(ShapeBank.buffer);
    FreeMemory(SoundBank.buffer);
    FreePartBank(ResourceBank);
    ResourceBank = savedResources_;
    ResourceCount = savedResourceCount_;
    WorldBank = savedWorld_;
    ShapeBank = savedShapes_;
    SoundBank = savedSounds_;
  }
  // Puts the starting tree back, dropping whatever an earlier import added. Tests that run several
  // cases call it for each, so that the next free number is 4 every time.
  void Load() {
    FreeMemory(WorldBank.buffer);
    ASSERT_TRUE(LoadWorldPartImage(
        WorldPartImage(Objects(), NameListBytes({{1, "House"}, {3, "Table"}, {6, "Lamp[6]"}, {2, "Shed"}}))));
  }
  // The world's dialogues: none for an empty list.
  void UseDialogues(const std::vector<std::pair<std::string, std::int16_t>>& dialogues) {
    FreePartBank(ResourceBank);
    // The count is kept apart from the bank and has to be reset with it; the early return below
    // relies on both being empty.
    ResourceCount = 0;
    if (dialogues.empty()) return;
    const std::string file = folder / "WORLD.RSC";
    testfiles::WriteBytes(file, old_resources::ConvertedPart(dialogues));
    ASSERT_EQ(LoadResourcePart(file.c_str()), 0);
  }
  static std::vector<std::string> DialogueNames(const std::uint8_t* part, std::uint32_t size) {
    std::vector<std::string> names;
    std::uint32_t length = 0;
    // The null that ends the loop comes from asking for an index past the last dialogue, so an
    // empty part gives an empty list.
    for (int i = 0; const std::uint8_t* d = ResourceDialogueAt(part, size, i, &length); ++i)
      names.push_back(ResourceDialogueName(d, length));
    return names;
  }
  Bytes WorldBytes() const { return Bytes(WorldBank.buffer, WorldBank.buffer + WorldBank.used); }
  static std::uint8_t* O(int n) { return ObjectRecordOf(n); }
  static int ParentNumber(int n) {
    // The root's number is 0, so -1 is what marks an object without a parent.
    const std::uint8_t* p = ParentOf(O(n));
    return p == nullptr ? -1 : ObjectNumberOf(p);
  }

  TempFolder folder;
  PartBank savedWorld_{};
  PartBank savedShapes_{};
  PartBank savedSounds_{};
  PartBank savedResources_{};
  std::int16_t savedResourceCount_ = 0;
};

TEST_F(ObjectExport, AnExportedSubtreeComesBackRenumberedAndRenamed) {
  const std::string file = folder / "TABLE.ZWD";
  // Cleared first, so that a flag left by loading the world can't be mistaken for one set by the
  // export.
  PartModifiedFlags = 0;
  ASSERT_EQ(ExportObjects(3, file.c_str()), 0);
  EXPECT_EQ(PartModifiedFlags, 0) << "an export never marks the world changed";

  // The container holds the objects as a world of their own, numbered from
  // 1, with the one sound they use as sound 0.
  const Bytes image = testfiles::ReadBytes(file);
  const Member world = FindMember(image, "WRLD");
  ASSERT_NE(world.size, 0u);
  const Bytes part(image.begin() + static_cast<std::ptrdiff_t>(world.offset),
                   image.begin() + static_cast<std::ptrdiff_t>(world.offset + world.size));
  EXPECT_TRUE(CheckWorldPart(part.data(), static_cast<std::uint32_t>(part.size())));
  EXPECT_EQ(ReadU16LE(part.data() + PART_HEADER_SIZE + OBJECT_NUMBER), 1);
  EXPECT_NE(FindMember(image, "SHAP").size, 0u);
  const Member sounds = FindMember(image, "SOUN");
  ASSERT_NE(sounds.size, 0u);
  // The samples begin 12 bytes into the entry and still carry their old number, although the sound
  // is now number 0 in the container.
  EXPECT_EQ(image[sounds.offset + PART_HEADER_SIZE + 12], 1) << "the exported sound is the world's sound 1";
  // One entry is 28 bytes long, so the end word right behind it shows that no second sound was
  // written.
  EXPECT_EQ(ReadU16LE(image.data() + sounds.offset + PART_HEADER_SIZE + 28), 0xFFFF) << "and only that one";

  // Imported into the same world: numbers 0 to 3 and 6 are taken.
  EXPECT_EQ(ImportObjects(file.c_str(), 0), 4);
  ASSERT_NE(O(4), nullptr);
  ASSERT_NE(O(5), nullptr);
  EXPECT_EQ(FirstChildOf(O(4)), O(5));
  EXPECT_EQ(ParentNumber(4), 0) << "the table's box lies in no other box of the world";
  EXPECT_EQ(ReadI32LE(O(4) + OBJECT_POSITION), 1000);
  // The table was 3 and is now 4, the lamp was 6 and is now 5. The script's references must
  // follow: the first literal named the lamp, the second the table itself.
  const std::uint8_t* code = ObjectSlotRecord(4, SLOT_TRIGGERED_SCRIPT) + MASKED_SCRIPT_CODE_OFFSET;
  EXPECT_EQ(ReadU16LE(code + 1), 5);
  EXPECT_EQ(ReadU16LE(code + 4), 4);
  // The sound it uses was already there: reused, not added.
  const std::uint8_t* list = ObjectSlotRecord(4, SLOT_SOUNDS);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ReadU16LE(list + 6), 1);
  // An unchanged bank size shows that no second copy of the sound was appended.
  EXPECT_EQ(SoundBank.used, TwoSounds().size());
  // A clashing name takes the suffix; a numbered one its new number.
  EXPECT_EQ(NameOf(4), "Table[4]");
  EXPECT_EQ(NameOf(5), "Lamp[5]");
  EXPECT_EQ(NameOf(3), "Table");
  ExpectSoundWorldTree();

  // Exporting again keeps the previous file as the first backup.
  ASSERT_EQ(ExportObjects(1, file.c_str()), 0);
  EXPECT_EQ(testfiles::ReadBytes(folder / "TABLE.ZW1"), image);
}

// The dialogues the exported scripts name go with them, and arrive under a
// name of their own when the world has another dialogue of that name.
TEST_F(ObjectExport, TheDialoguesTheScriptsNameTravelWithThem) {
  // "Panel" comes second, behind a dialogue that no script names, so copying the whole bank or
  // just its first entry would fail the check below.
  UseDialogues({{"Unused", 100}, {"Panel", 120}});
  const std::string file = folder / "TABLE.ZWD";
  ASSERT_EQ(ExportObjects(3, file.c_str()), 0);
  const Bytes image = testfiles::ReadBytes(file);
  const Member resources = FindMember(image, "RESC");
  ASSERT_NE(resources.size, 0u);
  EXPECT_EQ(DialogueNames(image.data() + resources.offset, static_cast<std::uint32_t>(resources.size)),
            std::vector<std::string>{"Panel"});
  const std::string shed = folder / "SHED.ZWD";
  ASSERT_EQ(ExportObjects(2, shed.c_str()), 0);
  EXPECT_EQ(FindMember(testfiles::ReadBytes(shed), "RESC").size, 0u) << "no script names a dialogue";

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::int16_t>> world;
    const char* literal;
    std::vector<std::string> names;
  };
  // Dialogues built with equal name and width are equal. Width 120 therefore matches the exported
  // one, while 90 makes a different dialogue of the same name. The replacement "Pa[2]" has five
  // characters like "Panel", so the text in the script keeps its length.
  const Case cases[] = {
      {"the world has the same dialogue", {{"Unused", 100}, {"Panel", 120}}, "Panel", {"Unused", "Panel"}},
      {"another dialogue has its name", {{"Panel", 90}}, "Pa[2]", {"Panel", "Pa[2]"}},
      {"the world has no dialogues", {}, "Panel", {"Panel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    UseDialogues(c.world);
    ASSERT_EQ(ImportObjects(file.c_str(), 0), 4);
    // Object 5 is the imported lamp, whose script holds the text; the + 3 below skips the opcode
    // and the 16-bit length.
    const std::uint8_t* script = ObjectSlotRecord(5, SLOT_TRIGGERED_SCRIPT);
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(script + MASKED_SCRIPT_CODE_OFFSET + 3), c.literal);
    EXPECT_EQ(DialogueNames(ResourceBank.buffer, ResourceBank.used), c.names);
    EXPECT_EQ(ResourceCount, static_cast<std::int16_t>(c.names.size()));
  }
}

TEST_F(ObjectExport, ExportRefusesWhatIsNoObject) {
  const std::string file = folder / "NONE.ZWD";
  // Number 9 is small but unused, 32700 lies far above any number in the tree. Both must be
  // refused without leaving a file behind.
  EXPECT_EQ(ExportObjects(9, file.c_str()), -1);
  EXPECT_EQ(ExportObjects(32700, file.c_str()), -1);
  EXPECT_FALSE(testfiles::Exists(file));
}

// A broken container changes nothing in the world.
TEST_F(ObjectExport, ABrokenContainerChangesNothing) {
  const std::string good = folder / "GOOD.ZWD";
  ASSERT_EQ(ExportObjects(3, good.c_str()), 0);
  const Bytes image = testfiles::ReadBytes(good);
  const Member world = FindMember(image, "WRLD");
  ASSERT_NE(world.size, 0u);
  const std::size_t top = world.offset + PART_HEADER_SIZE;
  // The top object's run holds its own record and the script and sound records after it. The next
  // object, the lamp, starts where that run ends.
  const std::size_t second = top + ReadU16LE(image.data() + top + OBJECT_RUN_LENGTH);
  struct Case {
    const char* what;
    void (*spoil)(Bytes& file, std::size_t top, std::size_t second, const Member& world);
  };
  const Case cases[] = {
      {"a child link out of the part",
       [](Bytes& f, std::size_t t, std::size_t, const Member&) { WriteU32LE(f.data() + t + OBJECT_CHILD, 0x7FFFFFF0); }},
      {"a child link back to the top",
       [](Bytes& f, std::size_t t, std::size_t s, const Member&) {
         // A child link is a distance from the object's own record. With the top at 1000 and the
         // child at 1100 this stores -100 as 0xFFFFFF9C, which closes a loop that a walk without a
         // check would follow forever.
         WriteU32LE(f.data() + s + OBJECT_CHILD, static_cast<std::uint32_t>(t - s));
       }},
      {"two objects of one number",
       [](Bytes& f, std::size_t t, std::size_t s, const Member&) {
         WriteU16LE(f.data() + s + OBJECT_NUMBER, ReadU16LE(f.data() + t + OBJECT_NUMBER));
       }},
      {"a record longer than its run",
       [](Bytes& f, std::size_t t, std::size_t, const Member&) { WriteU16LE(f.data() + t + 2, 0xFFF0); }},
      {"a child that is no object",
       [](Bytes& f, std::size_t, std::size_t s, const Member&) { WriteU16LE(f.data() + s, SLOT_COLOURS); }},
      {"a world root at the top",
       [](Bytes& f, std::size_t t, std::size_t, const Member&) { WriteU16LE(f.data() + t + OBJECT_NUMBER, 0); }},
      {"a world part cut short",
       [](Bytes& f, std::size_t, std::size_t, const Member& w) {
         for (int i = 0; i < ReadU16LE(f.data() + CONTAINER_COUNT_OFFSET); ++i) {
           std::uint8_t* e = f.data() + CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * i;
           // The entry is found by its offset, and only its size is lowered. The member's bytes
           // stay as they were, so the directory no longer agrees with the part it points to.
           if (ReadU32LE(e + 14) == w.offset) WriteU32LE(e + 18, static_cast<std::uint32_t>(w.size - 30));
         }
       }},
      {"a script without its end",
       [](Bytes& f, std::size_t t, std::size_t, const Member&) {
         std::size_t script = t;
         while (ReadU16LE(f.data() + script) != SLOT_TRIGGERED_SCRIPT) script += ReadU16LE(f.data() + script + 2);
         const std::size_t length = ReadU16LE(f.data() + script + 2);
         // Every code byte becomes OP_DROP, the end included, while the record keeps its length.
         // The records still chain, and only a check of the script itself can notice.
         std::memset(f.data() + script + MASKED_SCRIPT_CODE_OFFSET, OP_DROP, length - MASKED_SCRIPT_CODE_OFFSET);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    // Each case spoils a fresh copy, so the damage of one doesn't add to the next.
    Bytes spoilt = image;
    c.spoil(spoilt, top, second, world);
    const std::string file = folder / "BAD.ZWD";
    testfiles::WriteBytes(file, spoilt);
    const Bytes before = WorldBytes();
    // Shapes travel in the container too, so a refused import must not have added any before the
    // fault was found.
    const std::uint32_t shapes = ShapeBank.used;
    EXPECT_EQ(ImportObjects(file.c_str(), 0), 0);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(ShapeBank.used, shapes);
    // 4 is the number a successful import would have given the top object.
    EXPECT_FALSE(ObjectExists(4));
  }
}

TEST_F(ObjectExport, AContainerWithoutShapesIsRefused) {
  const std::string good = folder / "GOOD.ZWD";
  ASSERT_EQ(ExportObjects(3, good.c_str()), 0);
  const Bytes image = testfiles::ReadBytes(good);
  const Member world = FindMember(image, "WRLD");
  // The world part is passed on intact, so the lack of shapes is the only reason left for a
  // refusal. The member points into `image`, which has to live until the container is saved.
  const ContainerMember only{"EXPORT.WLD", image.data() + world.offset, static_cast<std::uint32_t>(world.size)};
  const std::string file = folder / "BARE.ZWD";
  ASSERT_GT(SaveMemberContainer(file.c_str(), &only, 1, 1), 0);
  const Bytes before = WorldBytes();
  // Clears the record just before the import, so the alert found at the end belongs to it and not
  // to the export or the save.
  ResetAlerts(0);
  EXPECT_EQ(ImportObjects(file.c_str(), 0), 0);
  EXPECT_EQ(WorldBytes(), before);
  EXPECT_FALSE(RecordedAlerts().empty());
}

}  // namespace
