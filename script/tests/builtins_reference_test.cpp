/*
 * Tests the built-ins that read, store, combine and step values through typed references, and the
 * casts between entry types. A table of cases drives one parameterised test that compares the
 * status, the element's bytes and the stack after a single operation. The fixture tests cover what
 * does not fit that pattern: null and foreign addresses, entries that are no references, short
 * stacks, statement forms and casts. The last test joins the parts in byte code, building a
 * reference from an integer, storing through it and reading it back.
 */
#include <cmath>

#include "script/tests/builtins_test_support.h"

namespace {

constexpr std::int16_t OK = SCRIPT_RUNNING;
constexpr std::uint16_t ASSIGN = 0x42, PLUS = 0x4B, MINUS = 0x4C, AND = 0x4D, OR = 0x4E, XOR = 0x4F;
constexpr std::uint16_t INDEX = 0x6F, ASSIGN_STMT = 0x70, READ = 0x71, PLUS_STMT = 0x72;
constexpr std::uint16_t INC = 0x74, DEC = 0x75, NEG = 0x76, OR_STMT = 0x79;
constexpr std::uint16_t WRITE = 0x7B, OBJECT = 0x7C, INT = 0x7D, FIX = 0x7E, SETTYPE = 0x7F;

// Writable reference types by element kind.
constexpr std::uint16_t W = SCRIPT_TYPE_REFERENCE | SCRIPT_TYPE_WRITABLE;
constexpr std::uint16_t CHAR = W | ELEMENT_CHAR, UCHAR = W | ELEMENT_CHAR | SCRIPT_TYPE_UNSIGNED;
constexpr std::uint16_t SHORT = W | ELEMENT_SHORT, USHORT = W | ELEMENT_SHORT | SCRIPT_TYPE_UNSIGNED;
// An angle is a 16-bit fraction of a turn: 16384 is 90 degrees, so 65536 would be a full circle.
constexpr std::uint16_t ANGLE = W | ELEMENT_ANGLE, LONG = W | ELEMENT_LONG;
constexpr std::uint16_t FIXED = W | ELEMENT_FIXED, FLOAT = W | ELEMENT_FLOAT;
constexpr std::uint16_t OBJNUM = W | ELEMENT_OBJNUM;
// Here the element is itself a 32-bit address. Reading such a variable pushes a reference to what
// it points at: a PCHAR holding 0x1234 gives type 0x60 with address 0x1234.
constexpr std::uint16_t PCHAR = W | SCRIPT_TYPE_POINTER | ELEMENT_CHAR;
constexpr std::uint16_t PSHORT = W | SCRIPT_TYPE_POINTER | ELEMENT_SHORT;
constexpr std::uint16_t PFLOAT = W | SCRIPT_TYPE_POINTER | ELEMENT_FLOAT;

// One element in a low arena block: the initial bytes, the operation, and the
// bytes and stack afterwards.
struct Case {
  const char* what;
  std::uint16_t type;        // the reference's type word
  // Little-endian. Its length also sets how many bytes are compared afterwards, so bytes that must
  // stay untouched have to be listed too.
  std::vector<std::uint8_t> before;
  std::uint16_t opcode;
  std::vector<Entry> after;  // arguments following the reference
  std::int16_t status;
  // Needs as many bytes as before, because the vectors are compared with their lengths; a refused
  // operation repeats the initial bytes.
  std::vector<std::uint8_t> stored;
  // Empty after a refused store: the arguments are gone and no result replaces them.
  std::vector<Entry> stack;
};

// Test names show the case's description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<std::uint8_t> Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

class ElementOperations : public BuiltinTest, public ::testing::WithParamInterface<Case> {};

// Places the initial bytes in script memory, passes the reference first and the other arguments
// after it, then rereads the same bytes to see what the operation stored.
TEST_P(ElementOperations, StoreAndPush) {
  const Case& c = GetParam();
  std::uint8_t* element = Place(c.before);
  std::vector<Entry> args{R(c.type, element)};
  args.insert(args.end(), c.after.begin(), c.after.end());
  EXPECT_EQ(Apply(c.opcode, args), c.status) << c.what;
  EXPECT_EQ(std::vector<std::uint8_t>(element, element + c.before.size()), c.stored) << c.what;
  EXPECT_EQ(Entries(), c.stack) << c.what;
}

// An assignment pushes the value before it is narrowed: 300 stores 300 - 256 = 44 in a char but
// leaves 300. Arithmetic pushes the element as stored: 127 + 1 gives byte 0x80 and -128, or 128
// when unsigned. A degree added to an angle is 65536 / 360, cut to 182. The bit operations on a
// short pointer touch its low half only: 0x10000 or 0x12345 stores 0x12345 but pushes 0x2345.
const Case kElementCases[] = {
    {"read a char sign-extended", CHAR, {0xFF}, READ, {}, OK, {0xFF}, {I(-1)}},
    {"read an unsigned char", UCHAR, {0xFF}, READ, {}, OK, {0xFF}, {I(255)}},
    {"read an unsigned short", USHORT, {0x00, 0x80}, READ, {}, OK, {0x00, 0x80}, {I(32768)}},
    {"read an angle as fixed degrees", ANGLE, {0x00, 0x40}, READ, {}, OK, {0x00, 0x40}, {X(90.0)}},
    {"read an object number", OBJNUM, {5, 0}, READ, {}, OK, {5, 0}, {O(5)}},
    {"read an unsigned object number", OBJNUM | SCRIPT_TYPE_UNSIGNED, {5, 0}, READ, {},
     SCRIPT_TYPE_MISMATCH, {5, 0}, {I(0)}},
    {"read a pointer variable", PCHAR, Le32(0x1234), READ, {}, OK, Le32(0x1234), {R(0x60, 0x1234u)}},
    {"assign 300 to a char", CHAR, {0}, ASSIGN, {I(300)}, OK, {44}, {I(300)}},
    {"assign fixed 90 to an angle", ANGLE, {0, 0}, ASSIGN, {X(90.0)}, OK, {0x00, 0x40}, {I(16384)}},
    {"assign float 2.7 to a long", LONG, Le32(0), ASSIGN, {F(2.7f)}, OK, Le32(2), {I(2)}},
    {"assign float 2.7 to a fixed", FIXED, Le32(0), ASSIGN, {F(2.7f)}, OK,
     Le32(static_cast<std::uint32_t>(static_cast<std::int32_t>(2.7f * 65536.0))),
     {{SCRIPT_TYPE_FIXED, static_cast<std::uint32_t>(static_cast<std::int32_t>(2.7f * 65536.0))}}},
    {"assign an integer to a float", FLOAT, Le32(0), ASSIGN, {I(3)}, OK, Le32(FloatBitsOf(3.0f)), {F(3.0f)}},
    {"assign an object number", OBJNUM, {0, 0}, ASSIGN, {O(7)}, OK, {7, 0}, {I(7)}},
    {"assign an integer to a pointer stores null", PCHAR, Le32(0x99), ASSIGN, {I(5)}, OK, Le32(0),
     {R(0x60, 0u)}},
    {"assign a text to a char pointer", PCHAR, Le32(0), ASSIGN, {R(0x40, 0x5000u)}, OK, Le32(0x5000),
     {R(0x60, 0x5000u)}},
    {"assign an object number to a long", LONG, Le32(1), ASSIGN, {O(7)}, SCRIPT_TYPE_MISMATCH, Le32(1), {}},
    {"assign through a read-only reference", LONG & ~SCRIPT_TYPE_WRITABLE, Le32(1), ASSIGN, {I(2)},
     SCRIPT_READ_ONLY, Le32(1), {}},
    {"add 1.5 to a float", FLOAT, Le32(FloatBitsOf(1.0f)), PLUS, {F(1.5f)}, OK, Le32(FloatBitsOf(2.5f)),
     {F(2.5f)}},
    {"add to a char wraps in its width", CHAR, {127}, PLUS, {I(1)}, OK, {0x80}, {I(-128)}},
    {"add to an unsigned char", UCHAR, {127}, PLUS, {I(1)}, OK, {0x80}, {I(128)}},
    {"subtract from a long", LONG, Le32(10), MINUS, {I(3)}, OK, Le32(7), {I(7)}},
    {"subtract an integer from a fixed", FIXED, Le32(FixedBits(2.0)), MINUS, {I(1)}, OK, Le32(FixedBits(1.0)),
     {X(1.0)}},
    {"add to an object number", OBJNUM, {1, 0}, PLUS, {I(1)}, SCRIPT_TYPE_MISMATCH, {1, 0}, {}},
    {"increment an angle by a degree", ANGLE, {0, 0}, INC, {}, OK, {182, 0}, {I(182)}},
    {"increment a fixed by 1.0", FIXED, Le32(0), INC, {}, OK, Le32(0x10000), {X(1.0)}},
    {"decrement a float", FLOAT, Le32(FloatBitsOf(0.5f)), DEC, {}, OK, Le32(FloatBitsOf(-0.5f)), {F(-0.5f)}},
    {"increment a short pointer by one element", PSHORT, Le32(0x1000), INC, {}, OK, Le32(0x1002),
     {R(0x61, 0x1002u)}},
    {"increment a null pointer", PCHAR, Le32(0), INC, {}, OK, Le32(0), {R(0x60, 0u)}},
    {"increment a float pointer", PFLOAT, Le32(0x1000), INC, {}, SCRIPT_TYPE_MISMATCH, Le32(0x1000), {}},
    {"and into an unsigned short", USHORT, {0xFF, 0xFF}, AND, {I(0x8001)}, OK, {0x01, 0x80}, {I(0x8001)}},
    {"or into a char", CHAR, {0x01}, OR, {I(0x80)}, OK, {0x81}, {I(-127)}},
    {"exclusive or into a long", LONG, Le32(0xFF), XOR, {I(0x0F)}, OK, Le32(0xF0), {I(0xF0)}},
    {"and into a pointer variable", PCHAR, Le32(0xFF), AND, {I(1)}, SCRIPT_TYPE_MISMATCH, Le32(0xFF), {}},
    {"or into a short pointer changes two bytes", PSHORT, Le32(0x10000), OR, {I(0x12345)}, OK,
     Le32(0x12345), {I(0x2345)}},
    {"or into a fixed", FIXED, Le32(0), OR, {I(1)}, SCRIPT_TYPE_MISMATCH, Le32(0), {}},
    {"negate a short", SHORT, {5, 0}, NEG, {}, OK, {0xFB, 0xFF}, {}},
    {"negate a float", FLOAT, Le32(FloatBitsOf(1.5f)), NEG, {}, OK, Le32(FloatBitsOf(-1.5f)), {}},
    {"negate an object number", OBJNUM, {1, 0}, NEG, {}, SCRIPT_TYPE_MISMATCH, {1, 0}, {}},
    {"index a short array", SHORT, {0, 0}, INDEX, {I(70000)}, OK, {0, 0}, {}},  // stack checked below
};

// Leaves out the table's last entry, whose result is an address that depends on where the block
// was placed. New cases must go before that entry, or they will not run.
INSTANTIATE_TEST_SUITE_P(Table, ElementOperations, ::testing::ValuesIn(std::begin(kElementCases),
                                                                      std::end(kElementCases) - 1));

class ReferenceBuiltins : public BuiltinTest {};

// The index is cut to 16 bits with its sign and scaled by the element size: 70000 becomes 70000 -
// 65536 = 4464 shorts, or 8928 bytes, and -1 steps back one long, 4 bytes.
TEST_F(ReferenceBuiltins, IndexTakesA16BitIndex) {
  EXPECT_EQ(Apply(INDEX, {R(SHORT, 0x10000u), I(70000)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(SHORT, 0x10000u + 2 * 4464)}));
  EXPECT_EQ(Apply(INDEX, {R(LONG, 0x10000u), I(-1)}), OK);
  EXPECT_EQ(Top(), 0x10000u - 4);
  // A null base stays null whatever the index. An address of 12 here would no longer be recognised
  // as null by the next store.
  EXPECT_EQ(Apply(INDEX, {R(LONG, 0u), I(3)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(LONG, 0u)}));
}

// A null reference is a quiet no-op, not an error: the status stays good and an integer 0 stands
// in for the result, so the expression around it still finds its operand. NEG has no result and
// leaves nothing.
TEST_F(ReferenceBuiltins, NullTargetsStoreNothingAndPushZero) {
  for (std::uint16_t op : {ASSIGN, PLUS, MINUS, AND, OR, XOR}) {
    EXPECT_EQ(Apply(op, {R(LONG, 0u), I(5)}), OK) << op;
    EXPECT_EQ(Entries(), (std::vector<Entry>{I(0)})) << op;
  }
  EXPECT_EQ(Apply(READ, {R(LONG, 0u)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(0)}));
  EXPECT_EQ(Apply(NEG, {R(LONG, 0u)}), OK);
  EXPECT_TRUE(Entries().empty());
}

// Unlike null, an address other than 0 that lies outside script memory stops the script. The
// arguments are consumed and no result is pushed.
TEST_F(ReferenceBuiltins, AddressesOutsideScriptMemoryAreRefused) {
  // An address no arena block or viewer variable holds.
  constexpr std::uint32_t kWild = 0x10;
  for (std::uint16_t op : {ASSIGN, PLUS, OR}) {
    EXPECT_EQ(Apply(op, {R(LONG, kWild), I(5)}), SCRIPT_NOT_ADDRESS) << op;
    EXPECT_TRUE(Entries().empty()) << op;
  }
  EXPECT_EQ(Apply(READ, {R(LONG, kWild)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Apply(NEG, {R(LONG, kWild)}), SCRIPT_NOT_ADDRESS);
  // A reference into the machine's own registers.
  EXPECT_EQ(Apply(ASSIGN, {R(LONG, &ScriptMachine.status), I(1)}), SCRIPT_NOT_ADDRESS);
}

// The type word decides, not the value: a plain integer is refused whatever address it holds. A
// script has to turn it into a reference with SETTYPE first.
TEST_F(ReferenceBuiltins, NonReferencesAreNotAddresses) {
  EXPECT_EQ(Apply(ASSIGN, {I(0x1000), I(5)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Apply(READ, {I(0x1000)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Apply(AND, {I(0x1000), I(5)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Apply(NEG, {X(1.0)}), SCRIPT_NOT_ADDRESS);
}

// One entry is given where two are needed, and it must still be there afterwards, so the depth
// check comes ahead of the first pop.
TEST_F(ReferenceBuiltins, DepthIsTestedBeforeAnythingIsPopped) {
  for (std::uint16_t op : {ASSIGN, PLUS, AND, ASSIGN_STMT, SETTYPE}) {
    EXPECT_EQ(Apply(op, {I(1)}), SCRIPT_STACK_UNDERFLOW) << op;
    EXPECT_EQ(Entries(), (std::vector<Entry>{I(1)})) << op;
  }
  for (std::uint16_t op : {INC, NEG, WRITE, OBJECT, INT, FIX}) {
    EXPECT_EQ(Apply(op, {}), SCRIPT_STACK_UNDERFLOW) << op;
  }
}

// The reference is on top here, the reverse of the expression forms. The stores build on each
// other: -3, then -3 + 5 = 2, then 2 or 8 = 10.
TEST_F(ReferenceBuiltins, StatementFormsTakeTheValueFirstAndDropTheResult) {
  std::uint8_t* element = Place(Le32(10));
  EXPECT_EQ(Apply(ASSIGN_STMT, {I(-3), R(LONG, element)}), OK);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(ReadI32LE(element), -3);
  EXPECT_EQ(Apply(PLUS_STMT, {I(5), R(LONG, element)}), OK);
  EXPECT_EQ(ReadI32LE(element), 2);
  EXPECT_EQ(Apply(OR_STMT, {I(8), R(LONG, element)}), OK);
  EXPECT_EQ(ReadI32LE(element), 10);
  EXPECT_TRUE(Entries().empty());
  // Dropping the result does not relax the write check.
  EXPECT_EQ(Apply(ASSIGN_STMT, {I(1), R(LONG & ~SCRIPT_TYPE_WRITABLE, element)}), SCRIPT_READ_ONLY);
}

TEST_F(ReferenceBuiltins, Casts) {
  // A refused cast leaves its entry as it was, so out repeats in. Fixed and float round
  // differently: fixed -1.5 goes down to -2, while float -2.7 loses its fraction and also gives
  // -2. WRITE only adds the writable flag, turning 0x43 into 0x63.
  struct CastCase {
    std::uint16_t opcode;
    Entry in;
    std::int16_t status;
    Entry out;
  } cases[] = {
      {WRITE, R(0x43, 0x2000u), OK, R(0x63, 0x2000u)},
      {WRITE, I(5), SCRIPT_TYPE_MISMATCH, I(5)},
      {OBJECT, I(4), OK, O(4)},
      {OBJECT, X(1.0), SCRIPT_BAD_CAST, X(1.0)},
      {INT, O(12), OK, I(12)},
      {INT, X(-1.5), OK, I(-2)},
      {INT, F(-2.7f), OK, I(-2)},
      {INT, R(0x63, 4u), SCRIPT_BAD_CAST, R(0x63, 4u)},
      {FIX, I(3), OK, X(3.0)},
      {FIX, F(0.5f), OK, X(0.5)},
      {FIX, O(1), SCRIPT_BAD_CAST, O(1)},
  };
  for (const CastCase& c : cases) {
    EXPECT_EQ(Apply(c.opcode, {c.in}), c.status) << c.opcode << " " << c.in;
    EXPECT_EQ(Entries(), (std::vector<Entry>{c.out})) << c.opcode << " " << c.in;
  }
  // The type number is on top and only its low 16 bits count: 0x10063 makes the 7 below it a
  // reference of type 0x63.
  EXPECT_EQ(Apply(SETTYPE, {I(7), I(0x10063)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x63, 7u)}));
}

TEST_F(ReferenceBuiltins, AngleAssignedAndReadBackThroughByteCode) {
  // Starts as zero, so the 90 degrees read at the end can only come from the store.
  std::uint8_t* element = Place(std::vector<std::uint8_t>(2));
  Asm code;
  // An address and a type number become a reference through SETTYPE. ASSIGN leaves the stored
  // 16384 on the stack, and OP_DROP removes it so that only the value read back remains. READ
  // turns 16384 into 16384 x 360 / 65536 = 90.0 degrees.
  code.Int(static_cast<std::int32_t>(Address32(element))).Int(ANGLE).Op(SETTYPE)
      .Fixed(90.0).Op(ASSIGN).Op(OP_DROP)
      .Int(static_cast<std::int32_t>(Address32(element))).Int(ANGLE).Op(SETTYPE).Op(READ)
      .Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(ReadU16LE(element), 16384);
  EXPECT_EQ(Entries(), (std::vector<Entry>{X(90.0)}));
}

}  // namespace
