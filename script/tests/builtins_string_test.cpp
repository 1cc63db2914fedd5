/*
 * Checks the script string built-ins by the entry each leaves on the value stack and by the bytes
 * it writes. Most tests push typed arguments straight to a handler through Apply. Text supplies
 * read-only strings in the world's records and Buffer a writable block whose allocated size is
 * known to the script side, so copies can be checked right up to the last byte. The closing test
 * runs a complete script instead, because there the bound comes from a declared variable.
 */
#include <cstring>
#include <string>

#include "engine/base/system_messages.h"
#include "platform/low_arena.h"
#include "script/tests/builtins_test_support.h"

namespace {

// Apply calls the handler directly and no end opcode runs, so success leaves the machine running.
// A whole script ends with SCRIPT_STOPPED.
constexpr std::int16_t OK = SCRIPT_RUNNING;
constexpr std::uint16_t ATOF = 0x29C, ATOL = 0x29D, FTOA = 0x29E, LTOA = 0x29F, STRCAT = 0x2A0;
constexpr std::uint16_t STRCHR = 0x2A1, STRCMP = 0x2A2, STRCPY = 0x2A3, STRCSPN = 0x2A4;
constexpr std::uint16_t STRLEN = 0x2A5, STRNCAT = 0x2A6, STRNCMP = 0x2A7, STRNCPY = 0x2A8;
constexpr std::uint16_t STRPBRK = 0x2A9, STRRCHR = 0x2AA, STRSPN = 0x2AB, STRSTR = 0x2AC;
// The type decides whether a destination may be written: STRCPY through TEXT leaves the bytes
// alone, through BUFFER it stores them. The copying built-ins hand their destination back as TEXT.
constexpr std::uint16_t TEXT = 0x40, BUFFER = 0x60;
// The result of a failed search and of a refused write. Its type differs from TEXT, so a TEXT
// entry with address 0 does not compare equal to it.
const Entry NullString{0x50, 0};

class StringBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Fixes the formats the expected number texts rely on: %g gives 0.25 where %f would give
    // 0.250000.
    SystemMessageTable[290] = "%g";
    SystemMessageTable[291] = "%ld";
  }
  void TearDown() override {
    RestoreBuiltInSystemMessages();
    BuiltinTest::TearDown();
  }
  static std::vector<std::uint8_t> Padded(const std::string& text, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    // A text longer than `size` is cut and then has no NUL. Text avoids this by asking for one
    // byte more than the length.
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
    return bytes;
  }
  // A live block holding `text` (NUL-padded), handed to scripts: its storage
  // is the block's allocated size.
  std::uint8_t* Buffer(const std::string& text, std::size_t size) {
    std::uint8_t* block = PlaceOutside(Padded(text, size));
    HandScriptBlock(block, LowArenaBlockSize(block), true);
    return block;
  }
  // A text in the world's records.
  std::uint8_t* Text(const std::string& text) { return Place(Padded(text, text.size() + 1)); }
  static std::string At(const std::uint8_t* p, std::size_t size) {
    // The bounded length keeps a text that fills its storage without a NUL from being read past
    // the end.
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
  }
};

TEST_F(StringBuiltins, SearchesAndMeasures) {
  std::uint8_t* s = Text("hello world");
  Entry hs = R(TEXT, s);
  // Search results are addresses inside "hello world": the first o is at 4, the last at 7, the
  // closing NUL at 11. STRPBRK with "rw" gives 6, since w comes before r in the text whatever the
  // order of the set. STRCMP gives the difference of the first unequal bytes, so "ab" against
  // "abc" is 0 - 'c'.
  struct Case {
    std::uint16_t opcode;
    std::vector<Entry> args;
    Entry result;
  } cases[] = {
      {STRCHR, {hs, I('o')}, R(TEXT, s + 4)},
      {STRCHR, {hs, I('z')}, NullString},
      {STRCHR, {hs, I(0x100 + 'w')}, R(TEXT, s + 6)},  // used as a byte
      {STRCHR, {hs, I(0)}, R(TEXT, s + 11)},
      {STRRCHR, {hs, I('o')}, R(TEXT, s + 7)},
      {STRPBRK, {hs, R(TEXT, Text("rw"))}, R(TEXT, s + 6)},
      {STRPBRK, {hs, R(TEXT, Text("xyz"))}, NullString},
      {STRSTR, {hs, R(TEXT, Text("wor"))}, R(TEXT, s + 6)},
      {STRSTR, {hs, R(TEXT, Text("worlds"))}, NullString},
      {STRSTR, {hs, R(TEXT, Text(""))}, R(TEXT, s)},
      {STRCMP, {hs, R(TEXT, Text("hello world"))}, I(0)},
      {STRCMP, {R(TEXT, Text("abc")), R(TEXT, Text("abd"))}, I('c' - 'd')},
      {STRCMP, {R(TEXT, Text("ab")), R(TEXT, Text("abc"))}, I(-'c')},
      {STRCMP, {hs, R(TEXT, 0u)}, I(0)},
      {STRNCMP, {R(TEXT, Text("abcx")), R(TEXT, Text("abcy")), I(3)}, I(0)},
      {STRCSPN, {hs, R(TEXT, Text(" "))}, I(5)},
      {STRSPN, {hs, R(TEXT, Text("leh"))}, I(4)},
      {STRLEN, {hs}, I(11)},
      {STRLEN, {I(5)}, I(0)},  // not a string: the null string, no error
      {ATOL, {R(TEXT, Text("-123xyz"))}, I(-123)},
      {ATOF, {R(TEXT, Text("2.5"))}, F(2.5f)},
      {ATOL, {R(TEXT, 0u)}, I(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.opcode, c.args), OK) << c.opcode;
    EXPECT_EQ(Entries(), (std::vector<Entry>{c.result})) << c.opcode;
  }
}

// An arena block's storage is its allocated size (requests are rounded up);
// a char array variable bounds a copy to its own elements (below).
TEST_F(StringBuiltins, CopiesStayInsideTheDestination) {
  std::uint8_t* dst = Buffer("abcdefgh", 16);
  const std::size_t room = LowArenaBlockSize(dst);
  EXPECT_EQ(Apply(STRCAT, {R(BUFFER, dst), R(TEXT, Text("ij"))}), OK);
  EXPECT_EQ(At(dst, room), "abcdefghij");
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(TEXT, dst)}));
  // Longer than the block however far the arena rounded it up, so each unbounded copy of it must
  // be cut.
  const std::string long_text(room + 40, 'k');
  Apply(STRCAT, {R(BUFFER, dst), R(TEXT, Text(long_text))});
  // With a room of 16, the ten letters already there leave space for five k and the NUL.
  EXPECT_EQ(At(dst, room), "abcdefghij" + std::string(room - 11, 'k'));  // and the NUL in the last byte
  Apply(STRCPY, {R(BUFFER, dst), R(TEXT, Text(long_text))});
  EXPECT_EQ(At(dst, room), std::string(room - 1, 'k'));
  Apply(STRCPY, {R(BUFFER, dst), R(TEXT, Text("x"))});
  Apply(STRNCAT, {R(BUFFER, dst), R(TEXT, Text("yzw")), I(2)});
  EXPECT_EQ(At(dst, room), "xyz");
  // The filler shows how far STRNCPY writes: q and three NULs make up the count of 4, and the next
  // two bytes keep their '#'.
  std::memset(dst, '#', room);
  Apply(STRNCPY, {R(BUFFER, dst), R(TEXT, Text("q")), I(4)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 6), std::string("q\0\0\0##", 6));
  Apply(STRNCPY, {R(BUFFER, dst), R(TEXT, Text(long_text)), I(100000)});
  // STRNCPY is cut to the storage too, but unlike STRCPY it puts no NUL in the last byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), room), std::string(room, 'k'));
}

TEST_F(StringBuiltins, NumbersIntoText) {
  std::uint8_t* dst = Buffer("", 16);
  EXPECT_EQ(Apply(LTOA, {R(BUFFER, dst), I(-123456)}), OK);
  EXPECT_EQ(At(dst, 16), "-123456");
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(TEXT, dst)}));
  Apply(FTOA, {R(BUFFER, dst), F(0.25f)});
  EXPECT_EQ(At(dst, 16), "0.25");
  // An integer is accepted where a float is expected and is converted before formatting.
  Apply(FTOA, {R(BUFFER, dst), I(3)});
  EXPECT_EQ(At(dst, 16), "3");
}

TEST_F(StringBuiltins, ReadOnlyAndNullDestinationsAreNotWritten) {
  std::uint8_t* literal = Text("const");
  // A refused write is no script error: the status stays OK and the null string tells the script
  // that nothing was stored.
  EXPECT_EQ(Apply(STRCPY, {R(TEXT, literal), R(TEXT, Text("x"))}), OK);
  EXPECT_EQ(At(literal, 6), "const");
  EXPECT_EQ(Entries(), (std::vector<Entry>{NullString}));
  EXPECT_EQ(Apply(LTOA, {R(BUFFER, 0u), I(5)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{NullString}));
  // An address outside script memory is the null string, not an error.
  EXPECT_EQ(Apply(STRCPY, {R(BUFFER, 0x10u), R(TEXT, Text("x"))}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{NullString}));
}

TEST_F(StringBuiltins, AnUnterminatedTextEndsWithItsStorage) {
  std::uint8_t* block = Buffer("abcdefghijklmnop", 16);
  // Fills the allocated size, not the 16 bytes asked for, as a zero left in the rounding would end
  // the text early.
  std::memset(block, 'z', LowArenaBlockSize(block));  // no NUL in the block
  EXPECT_EQ(Apply(STRLEN, {R(TEXT, block)}), OK);
  EXPECT_EQ(Top(), LowArenaBlockSize(block));
}

TEST_F(StringBuiltins, ACharArrayVariableBoundsTheCopy) {
  // char a[4]; long b; ltoa(var(0), 123456) leaves b untouched.
  std::vector<std::uint8_t> code = {
      OP_DEFVAR, 2, 16, 0,
      0x20, 6, 0,           // a: char array at +6
      0x63, 12, 0,          // b: long at +12
      4, 0, 0, 0, 0, 0,     // a: count 4, elements
      0x11, 0x22, 0x33, 0x44,  // b
  };
  Asm body;
  body.Int(0).Op(0x8E).Int(123456).Extended(LTOA).Op(OP_END);
  std::vector<std::uint8_t> b = body.Bytes();
  code.insert(code.end(), b.begin(), b.end());
  std::uint8_t* at = Place(code);
  EXPECT_EQ(RunScript(at), SCRIPT_STOPPED);
  // Variable offsets count from behind the four header bytes. Array a starts at +6 with a two-byte
  // count, so its elements begin at +8 and end where b starts, at +12. Of "123456" only three
  // digits and the NUL fit.
  EXPECT_EQ(At(at + 4 + 8, 4), "123");
  // The bytes 11 22 33 44 read as a little-endian long. A fifth byte written to a would change the
  // lowest one.
  EXPECT_EQ(ReadU32LE(at + 4 + 12), 0x44332211u);
}

}  // namespace
