// A world whose script carries a box out of itself and back, run by the
// viewer program: the script exports the box to a container in the world's
// data folder, imports that container (the copy gets the first free number, 4),
// exports the copy under a second name and lifts it above its source. The
// box shows two of the world's sprites and names one of its dialogues, which
// shows a sprite too: both travel with it, renumbered each way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "include/object_records.h"
#include "include/part_header.h"
#include "platform/world_files.h"
#include "script/byte_code.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/instantiate.h"
#include "world/part_store.h"
#include "world/resource_dialogues.h"
#include "world/tests/old_resource_builder.h"
#include "world/tests/test_files.h"
#include "world/tests/world_builder.h"

namespace {

constexpr std::int32_t kBoxX = 2002500;
constexpr std::int32_t kBoxY = 1500;
constexpr std::int32_t kBoxZ = 1988000;
constexpr std::uint16_t kExport = 0x2B4;
constexpr std::uint16_t kImport = 0x2B5;

// export #2, "BOX.ZWD"; export import("BOX.ZWD", 0), "COPY.ZWD";
// movable #4, 1; ypos #4 = box y + 7000; delete #5 (the script's own object, which ends
// it).
Bytes CarrierScript() {
  Bytes code;
  ObjectLiteral(code, 2);
  TextLiteral(code, "BOX.ZWD");
  Extended(code, kExport);
  code.push_back(OP_DROP);
  TextLiteral(code, "BOX.ZWD");
  IntLiteral(code, 0);
  Extended(code, kImport);
  TextLiteral(code, "COPY.ZWD");
  Extended(code, kExport);
  code.push_back(OP_DROP);
  LiftObject(code, 4, kBoxY + 7000);
  DeleteAndEnd(code, 5);
  return code;
}

// The box's texture images: the world's sprites 3 and 1, in that order.
Bytes TextureImages() { return Record(SLOT_TEXTURE_MAP, {3, 0, 0, 0, 3, 0, 1, 0}); }

// A script that never runs by itself and names the dialogue.
Bytes PanelScript() {
  Bytes code;
  TextLiteral(code, "Panel");
  code.push_back(OP_DROP);
  code.push_back(OP_END);
  return ScriptRecord(SLOT_TRIGGERED_SCRIPT, code, 0);
}

Bytes WorldPart() {
  const TestObject floor = DefaultFloor();
  TestObject box = Cube(2, 6000, kBoxX, kBoxY, kBoxZ);
  TestObject other = box;
  other.number = 3;
  other.position[0] = kBoxX + 8000;
  box.records = {TextureImages(), PanelScript()};
  TestObject carrier;
  carrier.number = 5;
  carrier.records = {ScriptRecord(SLOT_SCRIPT, CarrierScript())};
  const Bytes defaults = CopyPart(DefaultWorldPart());
  Bytes names(defaults.begin() + ReadU32LE(defaults.data() + 240), defaults.end() - 2);
  const Bytes own = NameListBytes({{2, "Box"}, {3, "Other box"}, {5, "Carrier"}});
  names.insert(names.end(), own.begin() + 2, own.end());
  return WorldPartWith({floor, box, other, carrier}, names);
}

// Three 2 x 2 sprites, each of one colour of its own.
Bytes SpritePart() {
  Bytes part = CopyPart(DefaultWorldPart());
  part.resize(256);
  std::memcpy(part.data() + 244, "SPRT", 4);
  WriteU32LE(part.data() + 240, 0);
  constexpr int kSprites = 3;
  Bytes directory(2 + 8 * (kSprites + 1), 0);
  WriteU16LE(directory.data(), kSprites + 1);
  for (int i = 1; i <= kSprites; ++i) {
    std::uint8_t* e = directory.data() + 2 + 8 * i;
    WriteU16LE(e, 2);
    WriteU16LE(e + 2, 2);
    WriteU32LE(e + 4, static_cast<std::uint32_t>(256 + directory.size() + 4 * (i - 1)));
  }
  part.insert(part.end(), directory.begin(), directory.end());
  for (int i = 1; i <= kSprites; ++i) part.insert(part.end(), 4, static_cast<std::uint8_t>(40 + 16 * i));
  return part;
}

// The dialogue the box names, showing the world's sprite 3.
Bytes Dialogues() {
  Bytes part = old_resources::ConvertedPart({{"Panel", 120}});
  if (!old_resources::SetItemNumber(part, 0, 3)) return {};
  return part;
}

// The member of `tag` of a container written by an export.
Bytes Member(const Bytes& file, const char* tag) {
  if (file.size() < CONTAINER_DIRECTORY_OFFSET) return {};
  const int count = ReadU16LE(file.data() + CONTAINER_COUNT_OFFSET);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = file.data() + CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * i;
    const std::size_t offset = ReadU32LE(e + 14);
    const std::size_t size = ReadU32LE(e + 18);
    if (offset + size <= file.size() && size >= PART_HEADER_SIZE &&
        std::memcmp(file.data() + offset + PART_HEADER_TAG, tag, 4) == 0)
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                   file.begin() + static_cast<std::ptrdiff_t>(offset + size));
  }
  return {};
}

// The text the exported top object's script names.
std::string ScriptText(const Bytes& world) {
  std::size_t at = PART_HEADER_SIZE;
  const std::size_t end = PART_HEADER_SIZE + ReadU16LE(world.data() + PART_HEADER_SIZE + OBJECT_RUN_LENGTH);
  for (at += ReadU16LE(world.data() + at + 2); at + 4 < end; at += ReadU16LE(world.data() + at + 2)) {
    if (ReadU16LE(world.data() + at) == SLOT_TRIGGERED_SCRIPT && world[at + MASKED_SCRIPT_CODE_OFFSET] == OP_TEXT)
      return reinterpret_cast<const char*>(world.data() + at + MASKED_SCRIPT_CODE_OFFSET + 3);
    if (ReadU16LE(world.data() + at + 2) < 4) break;
  }
  return {};
}

using ObjectExportWorld = ViewerWorldTest;

TEST_F(ObjectExportWorld, TheViewerRunsAWorldThatExportsAndImportsABox) {
  WorldFileParts parts;
  parts.world = WorldPart();
  parts.sprites = SpritePart();
  parts.resources = Dialogues();
  ASSERT_FALSE(parts.resources.empty());
  ASSERT_TRUE(WriteWorldContainer(folder / "CARRY.ZWD", parts));
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS"))
    std::filesystem::copy_file(folder / "CARRY.ZWD", std::string(keep) + "/CARRY.ZWD",
                               std::filesystem::copy_options::overwrite_existing);
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' CARRY.ZWD",
      std::chrono::milliseconds(1500));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;

  // Both containers hold one object as a world part of its own: the box
  // where it stands, and its copy where the import placed it, at the origin
  // of the box it copies (whose box holds its own), exported before it was
  // lifted. The second could only be written from the import's result.
  // The copy's script names the dialogue that the import added under a name
  // of its own, since the world's Panel shows another sprite number; the
  // dialogue's sprite is exported as the file's sprite 1 each time, so the
  // import renumbered it to the world's sprite 3 (sprite 1 would have been
  // exported as 2).
  struct Expected {
    const char* file;
    std::int32_t position[3];
    const char* dialogue;
  };
  const Expected expected[] = {{"BOX.ZWD", {kBoxX, kBoxY, kBoxZ}, "Panel"}, {"COPY.ZWD", {0, 0, 0}, "Pa[2]"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    EXPECT_FALSE(testfiles::Exists(folder / e.file));
    const Bytes file = testfiles::ReadBytes(WorldDataFolder((folder / "CARRY.ZWD").c_str()) + "/" + e.file);
    const Bytes world = Member(file, "WRLD");
    ASSERT_FALSE(world.empty());
    EXPECT_TRUE(CheckWorldPart(world.data(), static_cast<std::uint32_t>(world.size())));
    const std::uint8_t* top = world.data() + PART_HEADER_SIZE;
    EXPECT_EQ(ReadU16LE(top + OBJECT_NUMBER), 1);
    EXPECT_EQ(ReadU32LE(top + OBJECT_CHILD), 0u);
    EXPECT_EQ(ReadU16LE(top + ReadU16LE(top + OBJECT_RUN_LENGTH)), 0xFFFF) << "one object alone";
    for (int a = 0; a < 3; ++a) EXPECT_EQ(ReadI32LE(top + OBJECT_POSITION + 4 * a), e.position[a]) << "axis " << a;
    EXPECT_EQ(ScriptText(world), e.dialogue);
    const Bytes dialogues = Member(file, "RESC");
    const auto size = static_cast<std::uint32_t>(dialogues.size());
    ASSERT_EQ(CountDialogues(dialogues.data(), size), 1);
    std::uint32_t length = 0;
    const std::uint8_t* d = ResourceDialogueAt(dialogues.data(), size, 0, &length);
    EXPECT_STREQ(ResourceDialogueName(d, length), e.dialogue);
    EXPECT_EQ(old_resources::ItemNumber(dialogues.data(), size, 0), 1);
    EXPECT_EQ(ReadU16LE(Member(file, "SPRT").data() + PART_HEADER_SIZE), 3) << "two sprites";
  }
  // Each export went through a new file that took the target's name.
  EXPECT_FALSE(testfiles::Exists(folder / "___ZWD__.ZWD"));
}

}  // namespace
