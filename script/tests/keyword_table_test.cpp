/*
 * Checks the script keyword table and the byte-code length reader against fixed expected values.
 * The table tests first examine the built-in rows as they stand, then add and remove library
 * keywords through AddScriptKeyword and RemoveScriptKeyword, looking rows up again by opcode. Some
 * tests leave their library rows filled, while others expect 0x400 to be free, so each table test
 * needs to start with unused library rows. The byte-code test needs no fixture, because it hands
 * GetInstructionLength its own buffers.
 */
#include <cstring>
#include <set>
#include <string>

#include "script/tests/script_test_support.h"

namespace {

class KeywordTableTest : public ScriptTest {};

TEST_F(KeywordTableTest, RowsAreInOpcodeOrderWithTheLibraryRowsAndDeclarationsLast) {
  ASSERT_GT(KeywordCount, 0);
  ASSERT_LE(KeywordCount, KEYWORD_TABLE_SIZE);
  // Equal neighbours pass, since several names may share one opcode. The unary plus hands the
  // macro a promoted copy instead of a reference to the field.
  for (int i = 1; i < KeywordCount; ++i)
    ASSERT_LE(+KeywordTable[i - 1].opcode, +KeywordTable[i].opcode) << KeywordTable[i].name;
  int free_rows = 0;
  for (int i = 0; i < KeywordCount; ++i) {
    const KeywordRecord& k = KeywordTable[i];
    if (k.opcode >= 0x400 && k.opcode <= 0x4FF) {
      EXPECT_STREQ(k.name, "APP");
      EXPECT_EQ(+k.classWord, KEYWORD_CLASS_FREE);
      ++free_rows;
    }
  }
  EXPECT_EQ(free_rows, 256);
  const KeywordRecord& last = KeywordTable[KeywordCount - 1];
  EXPECT_STREQ(last.name, "unsigned");
  EXPECT_EQ(+last.opcode, 0x5FF);
  EXPECT_STREQ(FindKeywordByOpcode(0x5F0 + ELEMENT_OBJNUM)->name, "objnum");
}

TEST_F(KeywordTableTest, FindingByOpcodeGivesTheLastOfSharedNames) {
  struct Case {
    std::uint16_t opcode;
    const char* name;
  } cases[] = {{0x003, "endif"}, {0x007, "wend"}, {0x051, "!="}, {0x030, "+"}, {0x09F, "print"}, {0x280, "getwin"},
               {0x08E, "var"},   {0x2C6, "ddenew?"}, {0x1C7, "p7"}, {0x28E, "zoom"}};
  for (const Case& c : cases) {
    const KeywordRecord* k = FindKeywordByOpcode(c.opcode);
    // This must be an ASSERT, because the next line dereferences k.
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_STREQ(k->name, c.name);
  }
  EXPECT_EQ(FindKeywordByOpcode(0x0B), nullptr);   // the short call has no name
  EXPECT_EQ(FindKeywordByOpcode(0x2FF), nullptr);
}

TEST_F(KeywordTableTest, RowsCarryArityClassAndTypes) {
  const KeywordRecord* plus = FindKeywordByOpcode(0x030);
  // The high four bits of arity count the arguments: 0x21 takes two. Below, 0xA0 takes ten, so
  // argumentTypes[9] is the last one.
  EXPECT_EQ(plus->arity, 0x21);
  EXPECT_EQ(+plus->classWord, 0x8B);
  const KeywordRecord* assign = FindKeywordByOpcode(0x042);
  EXPECT_EQ(+assign->classWord, 0x97);
  const KeywordRecord* xpos = FindKeywordByOpcode(0x110);
  EXPECT_EQ(xpos->arity, 0x11);
  EXPECT_EQ(+xpos->classWord, KEYWORD_CLASS_WRITE_REFERENCE);
  EXPECT_EQ(xpos->argumentTypes[0], OPERAND_OBJECT);
  const KeywordRecord* objname = FindKeywordByOpcode(0x194);
  EXPECT_EQ(+objname->classWord, KEYWORD_CLASS_TEXT);
  const KeywordRecord* aposrot = FindKeywordByOpcode(0x10D);
  EXPECT_EQ(aposrot->arity, 0xA0);
  EXPECT_EQ(aposrot->argumentTypes[9], OPERAND_WRITABLE);
  EXPECT_EQ(FindKeywordByOpcode(0x00A)->handler, 10);  // proc
  // Names are unique on 8 characters, apart from names that share an opcode
  // family on purpose (two-form keywords).
  std::set<std::pair<std::string, std::uint16_t>> seen;
  for (int i = 0; i < KeywordCount; ++i) {
    std::string name(KeywordTable[i].name, strnlen(KeywordTable[i].name, 10));
    EXPECT_LE(name.size(), 8u) << name;
    // The set holds name and opcode together, so one name under two opcodes passes and only a
    // repeated pair fails, with "$" and "%" exempt even then.
    EXPECT_TRUE(seen.insert({name, static_cast<std::uint16_t>(+KeywordTable[i].opcode)}).second || name == "$" || name == "%")
        << name;
  }
}

TEST_F(KeywordTableTest, LibraryKeywordsTakeTheirRequestedRowOrTheFirstFree) {
  KeywordRecord k = {"alpha", 0x405, 0x01, 0, 0, 0, {}};
  EXPECT_EQ(AddScriptKeyword(&k, RejectOpcode), 0x405);
  EXPECT_STREQ(FindKeywordByOpcode(0x405)->name, "alpha");
  KeywordRecord taken = {"beta", 0x405, 0x01, 0, 0x0100, 0x40, {}};
  // Row 0x405 already belongs to alpha, so the request falls back to the lowest free row.
  EXPECT_EQ(AddScriptKeyword(&taken, RejectOpcode), 0x400);
  KeywordRecord anywhere = {"gamma", 0, 0x01, 0, 0x2100, 0x60, {}};
  // Opcode 0 asks for no particular row; beta holds 0x400, so 0x401 is next.
  EXPECT_EQ(AddScriptKeyword(&anywhere, RejectOpcode), 0x401);
  // The function table is indexed from the first library row: 0x401 - 0x400 = 1.
  EXPECT_EQ(LibraryFunctionTable[1], &RejectOpcode);

  KeywordRecord handler = {"delta", 0, 0, 3, 0, 0, {}};
  KeywordRecord operator_class = {"delta", 0, 0x21, 0, 0x8B, 0, {}};
  KeywordRecord builtin_name = {"xpos", 0, 0x11, 0, 0, 0, {}};
  KeywordRecord same_eight = {"alpha", 0, 0, 0, 0x0101, 0, {}};
  EXPECT_EQ(AddScriptKeyword(&handler, RejectOpcode), -2);
  EXPECT_EQ(AddScriptKeyword(&operator_class, RejectOpcode), -3);
  EXPECT_EQ(AddScriptKeyword(&builtin_name, RejectOpcode), -4);
  // The differing class word does not help: the name alone decides.
  EXPECT_EQ(AddScriptKeyword(&same_eight, RejectOpcode), -4);

  EXPECT_EQ(RemoveScriptKeyword(5), 0);
  EXPECT_STREQ(FindKeywordByOpcode(0x405)->name, "APP");
  EXPECT_EQ(LibraryFunctionTable[5], nullptr);
  // The row is free again by now, so a second removal reports -1.
  EXPECT_EQ(RemoveScriptKeyword(5), -1);
  // A library may hand back the opcode it was given: only the low byte counts.
  EXPECT_EQ(RemoveScriptKeyword(0x400), 0);
  EXPECT_STREQ(FindKeywordByOpcode(0x400)->name, "APP");
  // 257 is 0x101, whose low byte 1 selects gamma's row 0x401.
  EXPECT_EQ(RemoveScriptKeyword(256 + 1), 0);
  EXPECT_STREQ(FindKeywordByOpcode(0x401)->name, "APP");
  EXPECT_EQ(RemoveScriptKeyword(0x401), -1);
}

TEST_F(KeywordTableTest, NamesLongerThanEightCharactersCompareOnEight) {
  KeywordRecord k = {"longname1", 0, 0, 0, 0, 0, {}};
  ASSERT_GE(AddScriptKeyword(&k, RejectOpcode), 0x400);
  KeywordRecord k2 = {"longname2", 0, 0, 0, 0, 0, {}};
  // Both names cut to "longname", so the second counts as a duplicate.
  EXPECT_EQ(AddScriptKeyword(&k2, RejectOpcode), -4);
}

TEST_F(KeywordTableTest, AllLibraryRowsCanBeFilledAndNoMore) {
  for (int n = 0; n < 256; ++n) {
    KeywordRecord k = {};
    // Each name must differ, or the add would return -4. The opcode stays 0, so rows fill upwards
    // from 0x400.
    std::snprintf(k.name, sizeof k.name, "f%d", n);
    ASSERT_EQ(AddScriptKeyword(&k, RejectOpcode), 0x400 + n);
  }
  KeywordRecord more = {"more", 0, 0, 0, 0, 0, {}};
  EXPECT_EQ(AddScriptKeyword(&more, RejectOpcode), -1);
}

TEST(ByteCode, InstructionLengthsFromTheFirstByte) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    // Whole instruction in bytes, opcode included. OP_TEXT with count bytes 5, 0 gives 1 + 2 + 5 =
    // 8; OP_ALLOC with 0, 1 reads 256, low byte first, and gives 259.
    std::int16_t length;
  } cases[] = {
      {{OP_RESUME, 0, 0, 0, 0, 2, 3}, 31},
      {{OP_CALL, 0, 0, 0x31, 0}, 8},
      {{OP_CALL_SHORT, 4}, 2},
      {{OP_IF, 0, 0}, 3},
      {{OP_SWITCH, 0, 0}, 3},
      {{OP_PROC}, 12},
      {{OP_CASE}, 7},
      {{OP_DEFVAR, 2, 10, 0}, 14},
      {{OP_INIT, 0, 1, 0}, 5},
      {{OP_TABLE, 3}, 14},
      {{OP_TEXT, 5, 0}, 8},
      {{OP_ALLOC, 0, 1}, 259},
      {{OP_OBJECT_LITERAL}, 3},
      {{0xF4}, 2}, {{0xF9}, 3}, {{0xF2}, 4}, {{0xFB}, 5},
      {{OP_FLOAT_LITERAL}, 5}, {{OP_FIXED_LITERAL}, 5},
      {{0xFC, 0x99}, 2}, {{0xFF, 0}, 2},
      {{0x30}, 1}, {{OP_END}, 1},
      // Broken lengths: a walker must stop.
      {{OP_DEFVAR, 0, 0xF0, 0xFF}, -1},
      {{OP_TEXT, 0xFF, 0xFF}, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> padded = c.bytes;
    // Zero padding lets operands be read behind a one-byte case such as OP_PROC. A case longer
    // than 16 bytes would be cut short here.
    padded.resize(16);
    EXPECT_EQ(GetInstructionLength(padded.data()), c.length) << std::hex << int(c.bytes[0]);
  }
}

}  // namespace
