// Editing the loaded world part in place: byte edits that move the bank and
// everything that points into it, and the tree edits that take an object out
// and link it again where its box fits.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/byte_code.h"
#include "script/script_machine.h"
#include "world/default_parts.h"
#include "world/insert_world_bytes.h"
#include "engine/object_geometry.h"
#include "engine/tests/motion_world.h"
#include "world/instantiate.h"
#include "world/object_index.h"
#include "world/object_tree.h"
#include "world/object_tree_edits.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/sound_world_tree.h"
#include "world/tests/world_builder.h"

namespace {

TestObject Box(std::uint16_t number, std::array<std::int32_t, 3> position, std::array<std::int32_t, 3> size) {
  return Solid(number, position, size);
}

// A little script for the table: two literals.
Bytes TableScript() {
  return {OP_INT32, 1, 0, 0, 0, OP_INT32, 2, 0, 0, 0, OP_END};
}

// The world: the root holds a house (with a table inside), a shed that
// takes nothing inside it and a ball; a second top-level object follows the
// root.
std::vector<TestObject> Objects() {
  TestObject root = Box(0, {0, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  TestObject house = Box(1, {10000, 0, 10000}, {8000, 8000, 8000});
  TestObject table = Box(3, {1000, 0, 1000}, {2000, 1000, 2000});
  table.records.push_back(ScriptRecord(SLOT_SCRIPT, TableScript()));
  house.children = {table};
  TestObject shed = Box(2, {30000, 0, 0}, {4000, 4000, 4000});
  shed.options = OPTION_NO_INSERT_INSIDE;
  TestObject ball = Box(4, {100, 100, 100}, {100, 100, 100});
  root.children = {house, shed, ball};
  TestObject sky = Box(5, {0, 90000, 0}, {10, 10, 10});
  return {root, sky};
}

class ObjectEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WorldBank;
    WorldBank = PartBank{};
    std::memset(&ScriptMachine, 0, sizeof ScriptMachine);
    ResetAlerts(0);
    Load(Objects());
  }
  void TearDown() override {
    std::memset(&ScriptMachine, 0, sizeof ScriptMachine);
    ClearObjectIndex();
    InstantiatedWorld = {};
    FreeMemory(WorldBank.buffer);
    WorldBank = saved_;
  }

  // The part in a bank with no spare room, set up as loading does.
  void Load(const std::vector<TestObject>& top) {
    FreeMemory(WorldBank.buffer);
    ASSERT_TRUE(LoadWorldPartImage(WorldPartImage(top)));
    ASSERT_TRUE(ObjectExists(4));
  }

  static std::uint8_t* O(int n) { return ObjectRecordOf(n); }
  static std::int32_t Pos(int n, int axis) { return ReadI32LE(O(n) + OBJECT_POSITION + 4 * axis); }
  static void SetPos(int n, std::array<std::int32_t, 3> p) {
    std::uint8_t* object = O(n);
    if (object == nullptr) {
      ADD_FAILURE() << "no object " << n;
      return;
    }
    for (int i = 0; i < 3; ++i) WriteU32LE(object + OBJECT_POSITION + 4 * i, static_cast<std::uint32_t>(p[i]));
  }
  static int ParentNumber(int n) {
    const std::uint8_t* p = ParentOf(O(n));
    return p == nullptr ? -1 : ObjectNumberOf(p);
  }

  PartBank saved_{};
};

// ---- Linking by bounds -----------------------------------------------------

struct PlaceCase {
  const char* what;
  std::array<std::int32_t, 3> world;
  std::uint32_t options;
  int parent;  // -1: the top level
  std::array<std::int32_t, 3> local;
};

TEST_F(ObjectEdits, AnObjectGoesUnderTheDeepestBoxThatHoldsIt) {
  const PlaceCase cases[] = {
      {"inside the house, beside the table", {10500, 500, 10500}, 0, 1, {500, 500, 500}},
      {"on the table", {11500, 100, 11500}, 0, 3, {500, 100, 500}},
      {"far away: the root's last child", {50000, 0, 0}, 0, 0, {50000, 0, 0}},
      {"in the shed, which takes nothing", {31000, 100, 100}, 0, 0, {31000, 100, 100}},
      {"half out of the table", {12950, 100, 11500}, 0, 1, {2950, 100, 1500}},
      {"absolute: the top level", {11500, 100, 11500}, OPTION_ABSOLUTE, -1, {11500, 100, 11500}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Load(Objects());
    std::uint8_t* ball = O(4);
    UnlinkObject(ball);
    EXPECT_EQ(ReadU32LE(ball + OBJECT_SIBLING), 0u);
    SetPos(4, c.world);
    WriteU32LE(ball + OBJECT_OPTIONS, c.options);
    InsertObjectByBounds(ball);
    EXPECT_EQ(ParentNumber(4), c.parent);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Pos(4, i), c.local[i]) << "axis " << i;
    if (c.parent == 0) {
      // Appended after the root's other children.
      const std::uint8_t* last = FirstChildOf(O(0));
      while (NextSiblingOf(last) != nullptr) last = NextSiblingOf(last);
      EXPECT_EQ(last, ball);
    }
    if (c.parent == -1) {
      const std::uint8_t* last = O(0);
      while (NextSiblingOf(last) != nullptr) last = NextSiblingOf(last);
      EXPECT_EQ(last, ball);
    }
    ExpectSoundWorldTree();
  }
}

TEST_F(ObjectEdits, UnlinkingTheFirstMiddleOrLastOfAChainKeepsTheRest) {
  for (int n : {1, 2, 4, 5}) {
    SCOPED_TRACE(n);
    Load(Objects());
    UnlinkObject(O(n));
    // Taken out of the walk of its chain; the others are all still reached.
    for (int other : {1, 2, 4, 5}) {
      const std::uint8_t* at = other == 5 ? O(0) : FirstChildOf(O(0));
      bool found = false;
      for (; at != nullptr; at = NextSiblingOf(at)) found = found || at == O(other);
      EXPECT_EQ(found, other != n) << other;
    }
  }
}

TEST_F(ObjectEdits, RebasingUndoesEveryAncestorsPositionAndRotation) {
  // The house turned a quarter about its vertical axis through its centre.
  std::vector<TestObject> top = Objects();
  Bytes rotation(ROTATION_RECORD_SIZE - 4, 0);
  WriteU16LE(&rotation[8], 0x4000);  // the second starting angle: a quarter turn about y
  for (int at : {14, 22}) WriteU32LE(&rotation[at], 4000);  // centre x and z (offsets 18, 26)
  top[0].children[0].records.insert(top[0].children[0].records.begin(), Record(SLOT_ROTATION, rotation));
  Load(top);
  std::uint8_t* ball = O(4);
  UnlinkObject(ball);
  // One unit along world x from the house's centre.
  SetPos(4, {14001, 0, 14000});
  RebaseObjectPosition(0, O(1), ball);
  const std::int32_t dx = Pos(4, 0) - 4000;
  const std::int32_t dz = Pos(4, 2) - 4000;
  // Turned a quarter: the step along x became a step along z.
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(std::abs(dz), 1);

  // A box turned a quarter about y: its 2000 x 1000 x 4000 becomes 4000 wide
  // in x and 2000 deep in z, about the turn's centre.
  Bytes turn = Record(SLOT_ROTATION, Bytes(ROTATION_RECORD_SIZE - 4, 0));
  WriteU16LE(&turn[6], 0x4000);
  WriteU32LE(O(3) + OBJECT_SIZE + 8, 4000);
  std::int32_t lo[3], hi[3];
  ObjectBounds(O(3), turn.data(), &lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]);
  EXPECT_EQ(hi[0] - lo[0], 4000);
  EXPECT_EQ(hi[1] - lo[1], 1000);
  EXPECT_EQ(hi[2] - lo[2], 2000);
  EXPECT_TRUE(lo[0] == 1000 || hi[0] == 1000) << lo[0] << " " << hi[0];
  std::int32_t plain[6];
  ObjectBounds(O(3), nullptr, &plain[0], &plain[1], &plain[2], &plain[3], &plain[4], &plain[5]);
  EXPECT_EQ(plain[0], 1000);
  EXPECT_EQ(plain[1], 3000);
  EXPECT_EQ(plain[5], 5000);
}

TEST_F(ObjectEdits, AnObjectWithADeepSubtreeLandsUnderTheRoot) {
  // A chain of 33 generations under the ball: too deep to go inside anything.
  std::vector<TestObject> top = Objects();
  TestObject* at = &top[0].children[2];
  for (int g = 0; g < 33; ++g) {
    at->children = {Box(static_cast<std::uint16_t>(100 + g), {0, 0, 0}, {1, 1, 1})};
    at = &at->children[0];
  }
  Load(top);
  EXPECT_EQ(SubtreeDepth(O(4), 0), 33);
  EXPECT_EQ(SubtreeDepth(O(3), 0), 0);
  std::uint8_t* ball = O(4);
  UnlinkObject(ball);
  SetPos(4, {11500, 100, 11500});
  InsertObjectByBounds(ball);
  EXPECT_EQ(ParentNumber(4), 0);
  ExpectSoundWorldTree();
}

// ---- Byte edits --------------------------------------------------------------

TEST_F(ObjectEdits, AGrowingEditMovesTheBankAndEveryPointerIntoIt) {
  // The table's script is running: its registers point into the part.
  std::uint8_t* code = ObjectSlotRecord(3, SLOT_SCRIPT) + SCRIPT_CODE_OFFSET;
  const Bytes script = TableScript();
  ScriptMachine.programCounter = code + 5;
  ScriptMachine.currentOpcodeAddress = code;
  ScriptMachine.valueDepth = 2;
  ScriptMachine.valueTypes[0] = SCRIPT_TYPE_INTEGER;
  ScriptMachine.values[0] = Address32(code);  // a number that looks like an address
  ScriptMachine.valueTypes[1] = SCRIPT_TYPE_REFERENCE;
  ScriptMachine.values[1] = Address32(O(3) + OBJECT_POSITION);
  // A block right behind the bank: it cannot grow where it is.
  void* behind = AllocateMemory(64);
  const std::uint8_t* before = WorldBank.buffer;
  const std::uint32_t names = ReadU32LE(WorldBank.buffer + 240);
  const Bytes nameList(WorldBank.buffer + names, WorldBank.buffer + WorldBank.used);

  // An unlinked run put between the root's run and the house's: the root's
  // child link spans the edit.
  TestObject loose = Box(9, {0, 0, 0}, {1, 1, 1});
  Bytes run = ObjectRecordBytes(loose);
  run.push_back(0xFF);
  run.push_back(0xFF);
  const std::int32_t moved = InsertWorldBytes(O(1), static_cast<std::int32_t>(run.size()), 0,
                                              WorldBank.buffer + WorldBank.capacity, run.data());
  ASSERT_EQ(OutOfMemoryFlag, 0);
  EXPECT_NE(WorldBank.buffer, before);
  EXPECT_EQ(moved, WorldBank.buffer - before);
  EXPECT_EQ(ReadU32LE(WorldBank.buffer + 240), names + run.size());
  EXPECT_EQ(Bytes(WorldBank.buffer + names + run.size(), WorldBank.buffer + WorldBank.used), nameList);

  code = ObjectSlotRecord(3, SLOT_SCRIPT) + SCRIPT_CODE_OFFSET;
  EXPECT_EQ(Bytes(code, code + script.size()), script);
  EXPECT_EQ(ScriptMachine.programCounter, code + 5);
  EXPECT_EQ(ScriptMachine.currentOpcodeAddress, code);
  EXPECT_EQ(ScriptMachine.values[0], Address32(before + (code - WorldBank.buffer) - run.size()));
  EXPECT_EQ(ScriptMachine.values[1], Address32(O(3) + OBJECT_POSITION));
  EXPECT_EQ(FirstChildOf(O(0)), O(1));
  EXPECT_FALSE(ObjectExists(9));  // not linked, so not indexed
  ExpectSoundWorldTree();
  FreeMemory(behind);
}

TEST_F(ObjectEdits, EditsOutsideThePartOrTooBigChangeNothing) {
  const Bytes part(WorldBank.buffer, WorldBank.buffer + WorldBank.used);
  std::uint8_t* buffer = WorldBank.buffer;
  const std::uint8_t one = 1;
  struct Case {
    const char* what;
    std::uint8_t* at;
    std::int32_t newLength;
    std::int32_t oldLength;
  };
  const Case cases[] = {
      {"inside the header", buffer + 10, 1, 0},
      {"past the used end", buffer + WorldBank.used + 1, 1, 0},
      {"old bytes past the end", buffer + WorldBank.used - 2, 1, 8},
      {"a negative length", buffer + 300, -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InsertWorldBytes(c.at, c.newLength, c.oldLength, buffer + WorldBank.capacity, &one);
    EXPECT_EQ(OutOfMemoryFlag, 1);
    EXPECT_EQ(WorldBank.buffer, buffer);
    EXPECT_EQ(Bytes(WorldBank.buffer, WorldBank.buffer + WorldBank.used), part);
  }
  EXPECT_TRUE(RecordedAlerts().empty());

  // More than the arena can give: the alert, the flag, the part as it was.
  InsertWorldBytes(buffer + 300, 0x7FFFFF00, 0, buffer + WorldBank.capacity, nullptr);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(Bytes(WorldBank.buffer, WorldBank.buffer + WorldBank.used), part);
  ExpectSoundWorldTree();
}

TEST_F(ObjectEdits, AnEditOfTheSameLengthCopiesAndReindexes) {
  const std::uint8_t* buffer = WorldBank.buffer;
  Bytes head(O(4), O(4) + OBJECT_RECORD_SIZE);
  WriteU16LE(&head[OBJECT_NUMBER], 44);
  InsertWorldBytes(O(4), OBJECT_RECORD_SIZE, OBJECT_RECORD_SIZE, WorldBank.buffer + WorldBank.capacity, head.data());
  EXPECT_EQ(OutOfMemoryFlag, 0);
  EXPECT_EQ(WorldBank.buffer, buffer);
  EXPECT_FALSE(ObjectExists(4));
  ASSERT_TRUE(ObjectExists(44));
  EXPECT_EQ(ParentNumber(44), 0);
  ExpectSoundWorldTree();
}

}  // namespace
