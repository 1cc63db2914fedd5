// Shape, bend, sprite, texture and motion attribute built-ins: each keyword
// gives a reference of its type to its field, or the null reference of that
// type when the record or entry is missing.
#include "engine/engine_settings.h"
#include "engine/object_motion.h"
#include "script/tests/attribute_world.h"

namespace {

// Runs attribute opcodes on the small script machine against the world of objects 1 and 2 and
// compares the type and address left on the stack with a place inside a record. Most tests feed
// tables of cases to a shared checker or to a local loop, which try the found form on object 1 and
// the null form on object 2 or on a bad entry number. Offsets count from the record's start, so
// they include its 4-byte header. In the type codes the 0x20 bit separates a writable reference
// from a read-only one, as 0x63 from 0x43.
struct FieldCase {
  const char* name;
  std::uint16_t opcode;
  std::uint16_t type;
  int slot;
  std::size_t field;  // from the record's start
};

class AttributeTable : public AttributeBuiltins {
 protected:
  // Runs each case with `args` on object 1 and, for the null form, on
  // object 2 (which has no records).
  void Check(const std::vector<FieldCase>& cases, bool entryArgument) {
    // With entryArgument set, the record must hold exactly two entries: entry 2 has to be found,
    // while 0 and 3 are the nearest numbers outside the range. Without it the number 2 passed to
    // args is ignored.
    for (const FieldCase& c : cases) {
      SCOPED_TRACE(c.name);
      auto args = [&](std::uint16_t object, std::int32_t n) {
        return entryArgument ? CallWith(c.opcode, {Obj(object), Num(n)}) : CallWith(c.opcode, {Obj(object)});
      };
      ASSERT_EQ(Run(args(1, 2)), SCRIPT_STOPPED);
      EXPECT_EQ(TopType(), c.type);
      EXPECT_EQ(static_cast<std::uint8_t*>(PointerFrom32(Top())), W().record(1, c.slot) + c.field);
      ASSERT_EQ(Run(args(2, 2)), SCRIPT_STOPPED);
      // Comparing the whole stack, not just its top, also shows that the arguments were consumed
      // and a single null reference was pushed.
      EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{c.type, 0}}));
      if (entryArgument) {
        for (std::int32_t n : {0, 3}) {
          ASSERT_EQ(Run(args(1, n)), SCRIPT_STOPPED);
          EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{c.type, 0}})) << n;
        }
      }
    }
  }
};

TEST_F(AttributeTable, TextureAndCollisionBoxEntries) {
  // Entry 2 of the textures starts at 6 + 26, of the boxes (one entry only:
  // its entry 2 is missing, so box cases use entry 1 below).
  const std::size_t t = 6 + 26;
  // Each initial field lies 12 bytes after its current one: tpsize is at 32 + 12 = 44 and itpsize
  // at 32 + 24 = 56.
  Check({{"tpsize", 0x1B1, 0x69, SLOT_TEXTURE, t + 12},   {"itpsize", 0x1B2, 0x49, SLOT_TEXTURE, t + 24},
         {"timgref", 0x1B3, 0x61, SLOT_TEXTURE, t + 2},   {"itimgref", 0x1B4, 0x41, SLOT_TEXTURE, t + 14},
         {"txscale", 0x1B5, 0x69, SLOT_TEXTURE, t + 4},   {"itxscale", 0x1B6, 0x49, SLOT_TEXTURE, t + 16},
         {"tyscale", 0x1B7, 0x69, SLOT_TEXTURE, t + 6},   {"ityscale", 0x1BB, 0x49, SLOT_TEXTURE, t + 18},
         {"txoff", 0x1BC, 0x69, SLOT_TEXTURE, t + 8},     {"itxoff", 0x1BD, 0x49, SLOT_TEXTURE, t + 20},
         {"tyoff", 0x1BE, 0x69, SLOT_TEXTURE, t + 10},    {"ityoff", 0x1BF, 0x49, SLOT_TEXTURE, t + 22}},
        true);
  // The first six fields are writable and the next six read-only, repeating the same layout 24
  // bytes further on.
  struct Box {
    std::uint16_t opcode, type;
    std::size_t field;
  } boxes[] = {{0x1C8, 0x63, 0},  {0x1C9, 0x63, 4},  {0x1CA, 0x63, 8},  {0x1CB, 0x63, 12},
               {0x1CC, 0x63, 16}, {0x1CD, 0x63, 20}, {0x1CE, 0x43, 24}, {0x1CF, 0x43, 28},
               {0x1D0, 0x43, 32}, {0x1D1, 0x43, 36}, {0x1D2, 0x43, 40}, {0x1D3, 0x43, 44}};
  for (const Box& b : boxes) {
    const auto [type, address] = Result(b.opcode, {Obj(1), Num(1)});
    EXPECT_EQ(type, b.type) << b.opcode;
    EXPECT_EQ(Target(address), W().record(1, SLOT_COLLISION_BOXES) + 6 + b.field) << b.opcode;
    EXPECT_EQ(Result(b.opcode, {Obj(1), Num(2)}), Entry(b.type, 0));
  }
  // Reading through the reference ties an offset to its meaning: the box was built from sizes 40,
  // 50, 60 and offsets 1, 2, 3, so byte 4 gives 50 and byte 20 gives 3.
  EXPECT_EQ(ReadI32LE(Target(Result(0x1C9, {Obj(1), Num(1)}).second)), 50);  // cysize
  EXPECT_EQ(ReadI32LE(Target(Result(0x1CD, {Obj(1), Num(1)}).second)), 3);   // czoff
}

TEST_F(AttributeTable, SizesPositionsAndTheLabel) {
  // In the sorting box the offsets come before the sizes (4 and 16), the reverse of a collision
  // box. The entry number is left out because these records hold one set of fields.
  Check({{"sxsize", 0x1A0, 0x43, SLOT_SORTING_BOX, 16}, {"szsize", 0x1A2, 0x43, SLOT_SORTING_BOX, 24},
         {"sxoff", 0x1A3, 0x43, SLOT_SORTING_BOX, 4},   {"szoff", 0x1A5, 0x43, SLOT_SORTING_BOX, 12},
         {"ixsize", 0x1D4, 0x43, SLOT_INITIAL_SIZE, 4}, {"izsize", 0x1D6, 0x43, SLOT_INITIAL_SIZE, 12},
         {"ixpos", 0x1D8, 0x43, SLOT_INITIAL_POSITION, 4}, {"izpos", 0x1DA, 0x43, SLOT_INITIAL_POSITION, 12},
         {"spmess", 0x1B8, 0x41, SLOT_LABEL, 18},       {"spsprite", 0x1B9, 0x61, SLOT_LABEL, 8}},
        false);
  // The label's text pointer: a writable pointer to text, 0xF0 when absent.
  EXPECT_EQ(Result(0x1BA, {Obj(1)}).first, 0xE0);
  // This opcode changes its type when the label is missing, which Check cannot express since it
  // expects the same type in both forms.
  EXPECT_EQ(Target(Result(0x1BA, {Obj(1)}).second), W().record(1, SLOT_LABEL) + 14);
  EXPECT_EQ(Result(0x1BA, {Obj(2)}), Entry(0xF0, 0));
}

TEST_F(AttributeTable, TheInitialPositionAsThreeValues) {
  const std::uint8_t* r = W().record(1, SLOT_INITIAL_POSITION);
  ASSERT_EQ(Run(CallWith(0x1DB, {Obj(1)})), SCRIPT_STOPPED);
  // The values are plain integers (type 0), with the one from byte 4 lowest on the stack. A
  // missing record still gives three zeros, so the depth a script sees does not depend on the
  // object.
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{
                         {0, ReadU32LE(r + 4)}, {0, ReadU32LE(r + 8)}, {0, ReadU32LE(r + 12)}}));
  ASSERT_EQ(Run(CallWith(0x1DB, {Obj(2)})), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 0}, {0, 0}, {0, 0}}));
}

TEST_F(AttributeTable, BendsTakeTheObjectLast) {
  struct Bend {
    std::uint16_t opcode, type;
    std::size_t field;
  } bends[] = {{0x1A8, 0x62, 0}, {0x1A9, 0x62, 2},  {0x1AA, 0x62, 4},  {0x1AB, 0x42, 6}, {0x1AC, 0x42, 8},
               {0x1AD, 0x42, 10}, {0x1AE, 0x49, 12}, {0x1AF, 0x49, 14}, {0x1B0, 0x49, 16}};
  for (const Bend& b : bends) {
    // Entries are 18 bytes after a 6-byte start, so entry 2 begins at 24 and its last field, 16,
    // lies at 40.
    const auto [type, address] = Result(b.opcode, {Num(2), Obj(1)});
    EXPECT_EQ(type, b.type);
    EXPECT_EQ(Target(address), W().record(1, SLOT_BENDS) + 6 + 18 + b.field);
    EXPECT_EQ(Result(b.opcode, {Num(0), Obj(1)}), Entry(b.type, 0));
    EXPECT_EQ(Result(b.opcode, {Num(3), Obj(1)}), Entry(b.type, 0));
    // Number 1 would be valid on object 1; here the null comes from the missing record alone.
    EXPECT_EQ(Result(b.opcode, {Num(1), Obj(2)}), Entry(b.type, 0));
  }
  // Without bends a fixed index is not an integer.
  Asm code;
  // The index type is checked even though object 2 has nothing to look up, so the run stops
  // instead of giving a null reference.
  code.Fixed(1.0).Object(2);
  Call(code, 0x1A8).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_TYPE_MISMATCH);
}

TEST_F(AttributeTable, TextureCountsAndImageNumbers) {
  EXPECT_EQ(Result(0x1A6, {Obj(1)}), Entry(0, 2));
  EXPECT_EQ(Result(0x1A6, {Obj(2)}), Entry(0, 0));
  // Image numbers count from 0, unlike the entry numbers elsewhere, so with three images 2 is the
  // last and 3 is already outside. The stored -3 comes back as -1, the same answer as for a
  // missing image.
  EXPECT_EQ(Result(0x193, {Obj(1), Num(0)}), Entry(0, 5));
  EXPECT_EQ(Result(0x193, {Obj(1), Num(1)}), Entry(0, 7));
  EXPECT_EQ(Result(0x193, {Obj(1), Num(2)}), Entry(0, 0xFFFFFFFFu));  // stored negative
  EXPECT_EQ(Result(0x193, {Obj(1), Num(3)}), Entry(0, 0xFFFFFFFFu));  // the count
  EXPECT_EQ(Result(0x193, {Obj(1), Num(-1)}), Entry(0, 0xFFFFFFFFu));
  EXPECT_EQ(Result(0x193, {Obj(2), Num(0)}), Entry(0, 0xFFFFFFFFu));
  // The result refers to a global variable, not to a record, so the opcode takes no object and has
  // no null form here.
  const auto [type, address] = Result(0x1A7, {});
  EXPECT_EQ(type, 0x60);
  EXPECT_EQ(PointerFrom32(address), static_cast<void*>(&DetailLevel));
}

TEST_F(AttributeTable, MotionFields) {
  // Three-part fields keep the initial set right after the current one: 12 bytes on for 32-bit
  // parts (xdrive 36, ixdrive 48) and 6 for 16-bit parts (xgfric at 108, so izgfric is at 108 + 6
  // + 4 = 118).
  Check({{"mtype", 0x1E0, 0x63, SLOT_MOTION, 4},     {"imtype", 0x1E1, 0x43, SLOT_MOTION, 8},
         {"grav", 0x1E4, 0x61, SLOT_MOTION, 28},     {"igrav", 0x1E5, 0x41, SLOT_MOTION, 30},
         {"climb", 0x1E6, 0x61, SLOT_MOTION, 32},    {"iclimb", 0x1E7, 0x41, SLOT_MOTION, 34},
         {"xdrive", 0x1E8, 0x63, SLOT_MOTION, 36},   {"ixdrive", 0x1E9, 0x43, SLOT_MOTION, 48},
         {"zdrive", 0x1EC, 0x63, SLOT_MOTION, 44},   {"izdrive", 0x1ED, 0x43, SLOT_MOTION, 56},
         {"yextern", 0x1F0, 0x63, SLOT_MOTION, 64},  {"iyextern", 0x1F1, 0x43, SLOT_MOTION, 76},
         {"zmforce", 0x1F8, 0x63, SLOT_MOTION, 92},  {"izmforce", 0x1F9, 0x43, SLOT_MOTION, 104},
         {"xgfric", 0x1FA, 0x61, SLOT_MOTION, 108},  {"izgfric", 0x1FF, 0x41, SLOT_MOTION, 118},
         {"xmxvel", 0x20C, 0x63, SLOT_MOTION, 180},  {"izmxvel", 0x211, 0x43, SLOT_MOTION, 200},
         {"fuel", 0x21D, 0x63, SLOT_MOTION, 12},     {"ifuel", 0x21E, 0x43, SLOT_MOTION, 16},
         {"zrest", 0x221, 0x61, SLOT_MOTION, 148},   {"ixrest", 0x222, 0x41, SLOT_MOTION, 150},
         {"xvel", 0x225, 0x63, SLOT_MOTION, 156},    {"izvel", 0x22A, 0x43, SLOT_MOTION, 176}},
        false);
}

TEST_F(AttributeTable, ANegativeVelocityIsStoredWhole) {
  Asm code;
  code.Object(1);
  // The value needs more than 16 bits; cut to its low half it would read 31072. The store leaves
  // an entry on the stack, which OP_DROP removes.
  Call(code, 0x225).Int(-100000).Op(0x42).Op(OP_DROP).Op(OP_END);  // xvel(#1) = -100000
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(W().M32(1, MOTION_VELOCITY), -100000);
  Asm initial;
  initial.Object(1);
  // No OP_DROP is needed, because the run already ends at the refused store.
  Call(initial, 0x228).Int(5).Op(0x42).Op(OP_END);  // ixvel is read-only
  EXPECT_EQ(Run(initial), SCRIPT_READ_ONLY);
}

}  // namespace
