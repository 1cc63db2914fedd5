// The object operations as a world's scripts use them: "dup", "create" and
// "delete" run from an object's script in the object-script pass, on a world
// part loaded into the world bank, while the part grows and moves under the
// running script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/object_scripts.h"
#include "engine/tests/motion_world.h"
#include "script/tests/object_builtin_world.h"
#include "world/default_parts.h"
#include "world/object_operations.h"
#include "world/object_tree.h"
#include "world/shape_store.h"
#include "world/tests/sound_world_tree.h"
#include "world/tests/world_builder.h"

namespace {

constexpr std::uint16_t OP_DUP = 0x2B1;
constexpr std::uint16_t OP_CREATE = 0x2B2;
constexpr std::uint16_t OP_DELETE = 0x2B3;
constexpr std::uint16_t OP_SETTYPE = 0x07F;

TestObject Box(std::uint16_t number, std::array<std::int32_t, 3> position, std::array<std::int32_t, 3> size) {
  return Solid(number, position, size);
}

// A script that never runs by itself (its trigger mask is empty) and names
// its own object's child and an object outside the subtree.
Bytes TableScript() {
  Asm code;
  code.Object(6).Object(1).Op(OP_DROP).Op(OP_DROP).Op(OP_END);
  return ScriptRecord(SLOT_TRIGGERED_SCRIPT, code.Bytes(), 0);
}

// The root holds a house (a table in it, a lamp on the table), a shed and
// the actor, whose main script is the test's.
std::vector<TestObject> Objects(const Asm& actorScript) {
  TestObject root = Box(0, {0, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  TestObject house = Box(1, {10000, 0, 10000}, {8000, 8000, 8000});
  TestObject table = Box(3, {1000, 0, 1000}, {2000, 1000, 2000});
  table.records.push_back(TableScript());
  table.children = {Box(6, {100, 100, 100}, {50, 50, 50})};
  house.children = {table};
  TestObject actor = Box(4, {20000, 0, 0}, {100, 100, 100});
  actor.records.push_back(ScriptRecord(SLOT_SCRIPT, actorScript.Bytes()));
  root.children = {house, Box(2, {30000, 0, 0}, {4000, 4000, 4000}), actor};
  return {root};
}

std::string NameOf(std::uint16_t n) {
  const std::uint8_t* record = FindWorldItemRecord(n, 0);
  return record == nullptr ? std::string("(none)") : std::string(reinterpret_cast<const char*>(record + 6));
}

class ObjectOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorld_ = WorldBank;
    savedShapes_ = ShapeBank;
    ShapeBank = PartBank{};
    const DefaultPart shapes = DefaultShapesPart();
    ASSERT_TRUE(FillPartBank(ShapeBank, shapes.bytes, shapes.size, 0));
    std::memset(&ScriptMachine, 0, sizeof ScriptMachine);
  }
  void TearDown() override {
    std::memset(&ScriptMachine, 0, sizeof ScriptMachine);
    ClearObjectIndex();
    InstantiatedWorld = {};
    FreeMemory(behind_);
    FreeMemory(WorldBank.buffer);
    FreeMemory(ShapeBank.buffer);
    WorldBank = savedWorld_;
    ShapeBank = savedShapes_;
  }

  // Loads the world with the actor's script and runs one object-script pass.
  // A block right behind the bank keeps it from growing where it is, so
  // every growth moves it under the running script.
  void RunActor(const Asm& script) {
    ASSERT_TRUE(LoadWorldPartImage(WorldPartImage(
        Objects(script), NameListBytes({{1, "House"}, {3, "Box[3]"}, {6, "Lamp"}, {4, "Actor"}}))));
    loaded_ = WorldBank.buffer;
    behind_ = AllocateMemory(64);
    RunObjectScripts(ObjectRecordOf(0));
  }
  static std::vector<std::pair<std::uint16_t, std::uint32_t>> Stack() {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    for (int i = 0; i < ScriptMachine.valueDepth; ++i)
      out.push_back({ScriptMachine.valueTypes[i], ScriptMachine.values[i]});
    return out;
  }
  static std::uint8_t* O(int n) { return ObjectRecordOf(n); }
  static int ParentNumber(int n) {
    const std::uint8_t* p = ParentOf(O(n));
    return p == nullptr ? -1 : ObjectNumberOf(p);
  }

  PartBank savedWorld_{};
  PartBank savedShapes_{};
  void* behind_ = nullptr;
  const std::uint8_t* loaded_ = nullptr;
};

using Entries = std::vector<std::pair<std::uint16_t, std::uint32_t>>;

TEST_F(ObjectOperations, DupCopiesTheSubtreeBesideItsSource) {
  Asm script;
  script.Object(3);
  Call(script, OP_DUP);
  script.Object(0);
  Call(script, OP_DUP);
  script.Object(99);
  Call(script, OP_DUP);
  script.Op(OP_END);
  RunActor(script);
  // Numbers 0 to 4 and 6 are taken: the table's copy is 5, the lamp's 7. The
  // script went on after the world moved under it.
  EXPECT_EQ(Stack(), (Entries{{SCRIPT_TYPE_OBJECT, 5}, {SCRIPT_TYPE_OBJECT, 0}, {SCRIPT_TYPE_OBJECT, 0}}));
  EXPECT_NE(loaded_, WorldBank.buffer);
  ASSERT_NE(O(5), nullptr);
  ASSERT_NE(O(7), nullptr);
  EXPECT_EQ(NextSiblingOf(O(3)), O(5));
  EXPECT_EQ(ParentNumber(5), 1);
  EXPECT_EQ(FirstChildOf(O(5)), O(7));
  EXPECT_EQ(ParentNumber(7), 5);
  EXPECT_EQ(ReadI32LE(O(5) + OBJECT_POSITION), 1000);
  EXPECT_EQ(ReadI32LE(O(7) + OBJECT_POSITION), 100);
  // References inside the copy follow it; one outside stays.
  const std::uint8_t* code = ObjectSlotRecord(5, SLOT_TRIGGERED_SCRIPT) + MASKED_SCRIPT_CODE_OFFSET;
  EXPECT_EQ(ReadU16LE(code + 1), 7);
  EXPECT_EQ(ReadU16LE(code + 4), 1);
  code = ObjectSlotRecord(3, SLOT_TRIGGERED_SCRIPT) + MASKED_SCRIPT_CODE_OFFSET;
  EXPECT_EQ(ReadU16LE(code + 1), 6);
  EXPECT_EQ(NameOf(5), "Box[5]");
  EXPECT_EQ(NameOf(7), "Lamp[7]");
  EXPECT_EQ(NameOf(3), "Box[3]");
  EXPECT_EQ(NameOf(6), "Lamp");
  ExpectSoundWorldTree();
}

TEST_F(ObjectOperations, DeleteTakesTheSubtreeAndItsNames) {
  Asm script;
  script.Object(1);
  Call(script, OP_DELETE);
  script.Object(0);
  Call(script, OP_DELETE);
  script.Object(77);
  Call(script, OP_DELETE);
  script.Op(OP_END);
  RunActor(script);
  EXPECT_EQ(Stack(), (Entries{{SCRIPT_TYPE_INTEGER, 3}, {SCRIPT_TYPE_INTEGER, 0}, {SCRIPT_TYPE_INTEGER, 0}}));
  for (int n : {1, 3, 6}) {
    EXPECT_EQ(O(n), nullptr) << n;
    EXPECT_EQ(NameOf(static_cast<std::uint16_t>(n)), "(none)") << n;
  }
  EXPECT_EQ(NameOf(4), "Actor");
  EXPECT_EQ(FirstChildOf(O(0)), O(2));
  ExpectSoundWorldTree();
}

TEST_F(ObjectOperations, AScriptThatDeletesItsOwnObjectStops) {
  Asm script;
  script.Object(4);
  Call(script, OP_DELETE);
  script.Int(99).Op(OP_END);
  RunActor(script);
  EXPECT_EQ(Stack(), (Entries{{SCRIPT_TYPE_INTEGER, 1}}));
  EXPECT_EQ(O(4), nullptr);
  ExpectSoundWorldTree();
}

struct CreateCase {
  const char* what;
  std::int32_t shape;
  std::vector<std::uint8_t> kinds;  // i16 kinds, little-endian, ended by -1
  std::int16_t status;
  int highestKind;  // -1: nothing made
};

// Pushes a reference to the kinds as a 16-bit list: a text literal holding
// them, its type changed with `settype`.
Asm CreateScript(std::int32_t shape, const std::vector<std::uint8_t>& kinds) {
  Asm script;
  script.Int(shape);
  script.Op(OP_TEXT).U16(static_cast<std::uint16_t>(kinds.size()));
  for (std::uint8_t b : kinds) script.Op(b);
  script.Int(0x41);
  Call(script, OP_SETTYPE);
  Call(script, OP_CREATE);
  script.Op(OP_END);
  return script;
}

TEST_F(ObjectOperations, CreateMakesTheAskedRecordsAtTheOrigin) {
  const CreateCase cases[] = {
      {"no shape, with a rotation", -1, {3, 0, 0xFF, 0xFF}, SCRIPT_STOPPED, SLOT_ROTATION},
      {"kinds never made are left out", -1, {6, 0, 9, 0, 17, 0, 0xFF, 0xFF}, SCRIPT_STOPPED, SLOT_OBJECT},
      {"a kind of 30 is refused", -1, {30, 0, 0xFF, 0xFF}, SCRIPT_TYPE_MISMATCH, -1},
      {"colours from the shape", 0, {1, 0, 7, 0, 10, 0, 0xFF, 0xFF}, SCRIPT_STOPPED, SLOT_ANIMATED_COLOURS},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.what);
    FreeMemory(WorldBank.buffer);
    FreeMemory(behind_);
    RunActor(CreateScript(c.shape, c.kinds));
    EXPECT_EQ(ScriptMachine.status, c.status);
    if (c.highestKind < 0) {
      EXPECT_EQ(ScriptMachine.valueDepth, 0);
      EXPECT_EQ(O(5), nullptr);
      continue;
    }
    EXPECT_EQ(Stack(), (Entries{{SCRIPT_TYPE_OBJECT, 5}}));
    ASSERT_NE(O(5), nullptr);
    EXPECT_EQ(ObjectHighestKind(5), c.highestKind);
    EXPECT_EQ(ParentNumber(5), 0);
    EXPECT_EQ(NameOf(5), "Object[5]");
    EXPECT_EQ(ReadI16LE(O(5) + OBJECT_SHAPE), c.shape);
    if (c.shape < 0) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadI32LE(O(5) + OBJECT_SIZE + 4 * i), 1000);
    }
    if (const std::uint8_t* rotation = ObjectSlotRecord(5, SLOT_ROTATION)) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadI32LE(rotation + 18 + 4 * i), 500);
    }
    if (const std::uint8_t* colours = ObjectSlotRecord(5, SLOT_COLOURS)) {
      // The shape's colour table, and an animated table of one frame of it.
      const std::uint16_t length = ReadU16LE(colours + 2);
      const std::uint8_t* animated = ObjectSlotRecord(5, SLOT_ANIMATED_COLOURS);
      ASSERT_NE(animated, nullptr);
      EXPECT_EQ(ReadU16LE(animated + 2), ReadU16LE(animated + 6) * (length - 4) + 8);
      EXPECT_EQ(ReadU16LE(animated + 4), length - 4);
    }
    ExpectSoundWorldTree();
  }
}

// ---- The library calls ---------------------------------------------------------

Bytes LibraryRun(std::uint16_t number, std::int32_t x) {
  TestObject o = Box(number, {x, 0, x}, {10, 10, 10});
  Bytes run = ObjectRecordBytes(o);
  run.push_back(0xFF);
  run.push_back(0xFF);
  WriteU16LE(&run[OBJECT_RUN_LENGTH], static_cast<std::uint16_t>(run.size()));
  return run;
}

TEST_F(ObjectOperations, LibrariesReplaceAndRemoveObjects) {
  Asm idle;
  idle.Op(OP_END);
  RunActor(idle);
  // In place: the same number, the new run and name; its children unlinked.
  const Bytes table = LibraryRun(40, 12500);
  EXPECT_EQ(ReplaceObject(table.data(), "Desk", 3), 3);
  ASSERT_NE(O(3), nullptr);
  EXPECT_EQ(ParentNumber(3), 1);
  EXPECT_EQ(ReadI32LE(O(3) + OBJECT_POSITION), 2500);
  EXPECT_EQ(FirstChildOf(O(3)), nullptr);
  EXPECT_EQ(O(6), nullptr);
  EXPECT_EQ(NameOf(3), "Desk");
  ExpectSoundWorldTree();
  // A free number.
  EXPECT_EQ(ReplaceObject(table.data(), nullptr, -1), 5);
  EXPECT_EQ(NameOf(5), "Object[5]");
  ExpectSoundWorldTree();
  // Refused: the root, a number past the limit, a run that is not whole.
  Bytes broken = table;
  WriteU16LE(&broken[OBJECT_RUN_LENGTH], static_cast<std::uint16_t>(broken.size() + 4));
  EXPECT_EQ(ReplaceObject(table.data(), nullptr, 0), -1);
  EXPECT_EQ(ReplaceObject(table.data(), nullptr, 32700), -1);
  EXPECT_EQ(ReplaceObject(broken.data(), nullptr, -1), -1);
  EXPECT_EQ(O(8), nullptr);

  EXPECT_EQ(RemoveObject(1), 0);
  EXPECT_EQ(O(1), nullptr);
  EXPECT_EQ(RemoveObject(1), -1);
  EXPECT_EQ(RemoveObject(-3), -1);
  ExpectSoundWorldTree();
}

}  // namespace
