// Dialogue records: typed attribute reads and writes, bit fields of the
// variable block, finding dialogues and items, and bad records.
#include <cmath>

#include "dialogue_test_support.h"
#include "platform/low_arena.h"
#include "script/script_memory.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/item_messages.h"

namespace {

// Shorthands for where a slot takes its value: LIT from the record itself, VAR from the variable
// block, IND from the memory whose address the variable block holds. A descriptor ORs one of them
// with a type and optional flags.
constexpr std::uint16_t LIT = ATTR_SOURCE_LITERAL;
constexpr std::uint16_t VAR = ATTR_SOURCE_VARIABLE;
constexpr std::uint16_t IND = ATTR_SOURCE_INDIRECT;

// Copies the bits unchanged, so a float can go into the raw 32-bit value of a slot or block. A
// plain cast would convert the number instead: 2.5f would become 2.
std::uint32_t FloatBits(float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Gives the tests one-item records to read and write through the attribute functions. Variable and
// indirect slots also depend on the globals DialogueVariableBlock, DialogueVariableBlockSize and
// DialogueVariableLoans, which a test sets before the access. Many of those blocks are locals or
// are freed at the end of the test, so the pointer is cleared again before the memory goes.
class RecordTest : public DialogueTest {
 protected:
  // One item record (the dialogue's own) with slot n as given.
  std::uint8_t* Record(std::vector<AttrDef> attrs) {
    // The returned pointer points into bytes_, so the next call to Record ends its validity. A
    // test that needs two records in turn must finish with the first before it builds the second.
    bytes_ = DialogueRun({ItemDef{ITEM_KIND_MODAL_DIALOGUE, 0, std::move(attrs)}});
    return bytes_.data();
  }
  Bytes bytes_;
};

// One slot and what it must give through both numeric readers; the stored type decides how each
// one converts.
struct ReadCase {
  const char* what;
  AttrDef attr;
  std::int32_t asInt;
  float asFloat;
};

// The two rounding rules differ. A float slot truncates toward zero, so -2.75 reads as -2, while a
// fixed-point slot rounds down: type 23 has 8 fraction bits, so -384 is -1.5 and reads as -2. Type
// 16 has one fraction bit, so 7 is 3.5 and reads as 3.
TEST_F(RecordTest, AttributesReadAsTheirType) {
  std::uint8_t block[16] = {};
  // A field of 3 bits from bit 6 of byte 10 takes bits 6 and 7 there and bit 0 of byte 11. With
  // all three set it is 7 unsigned, and -1 when its top bit counts as the sign.
  block[10] = 0xC0;  // bits 6-7 set
  block[11] = 0x01;  // bit 0 set
  WriteU32LE(block + 4, FloatBits(2.5f));
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = sizeof block;
  const ReadCase cases[] = {
      {"integer", Raw(12, LIT | ATTR_TYPE_INTEGER, static_cast<std::uint32_t>(-7)), -7, -7.0f},
      {"float truncates", Raw(12, LIT | ATTR_TYPE_FLOAT, FloatBits(-2.75f)), -2, -2.75f},
      {"fixed 8 bits", Raw(12, LIT | 23, static_cast<std::uint32_t>(-384)), -2, -1.5f},
      {"fixed 1 bit", Raw(12, LIT | 16, 7), 3, 3.5f},
      {"string", Text(12, "label"), 0, 0.0f},
      {"source none", Raw(12, ATTR_TYPE_INTEGER, 99), 0, 0.0f},
      {"source 3", Raw(12, 0x3000 | ATTR_TYPE_INTEGER, 99), 0, 0.0f},
      {"source 6", Raw(12, 0x6000 | ATTR_TYPE_INTEGER, 99), 0, 0.0f},
      {"unsigned 3 bits over two bytes", Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(10, 3, 6)), 7, 7.0f},
      {"signed 3 bits over two bytes", Raw(12, VAR | ATTR_TYPE_INTEGER, FieldValue(10, 3, 6)), -1, -1.0f},
      {"variable float", Raw(12, VAR | ATTR_TYPE_FLOAT, FieldValue(4, 32, 0)), 2, 2.5f},
  };
  for (const ReadCase& c : cases) {
    std::uint8_t* r = Record({c.attr});
    EXPECT_EQ(GetItemAttrInt(r, 12), c.asInt) << c.what;
    EXPECT_FLOAT_EQ(GetItemAttrFloat(r, 12), c.asFloat) << c.what;
  }
  // A string slot reads as 0 through the numeric readers but still gives its text here.
  std::uint8_t* r = Record({Text(12, "label")});
  ASSERT_NE(GetItemAttrString(r, 12), nullptr);
  EXPECT_STREQ(GetItemAttrString(r, 12), "label");
  std::uintptr_t raw = 0;
  // Both unknown sources read as the number 0, yet GetItemAttr tells them apart: source 6 gives 0
  // as its result, source 3 still gives the slot's type.
  EXPECT_EQ(GetItemAttr(Record({Raw(12, 0x6000 | ATTR_TYPE_INTEGER, 1)}), 12, &raw), 0);
  EXPECT_EQ(GetItemAttr(Record({Raw(12, 0x3000 | ATTR_TYPE_INTEGER, 1)}), 12, &raw), ATTR_TYPE_INTEGER);
  DialogueVariableBlock = nullptr;
}

TEST_F(RecordTest, AnIndirectFieldReadsTheBlockWhoseAddressTheVariableBlockHolds) {
  auto* target = static_cast<std::uint8_t*>(AllocateMemory(16));
  std::memset(target, 0, 16);
  target[0] = 0x2A;
  // An indirect slot only follows an address into memory that scripts own, so the target is handed
  // over first, here as writable because the test also writes through it.
  ASSERT_TRUE(HandScriptBlock(target, 16, true));
  std::uint8_t block[8] = {};
  WriteU32LE(block + 4, Address32(target));
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = sizeof block;
  // The offset 4 says where in the variable block the address lies. The width of 8 and the start
  // bit 0 apply to the target, so the field is target[0], 0x2A or 42.
  std::uint8_t* r = Record({Raw(12, IND | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(4, 8, 0))});
  EXPECT_EQ(GetItemAttrInt(r, 12), 42);
  EXPECT_EQ(SetItemAttrInt(r, 12, 17), 1);
  EXPECT_EQ(target[0], 17);
  // The block is withdrawn before it is freed, so no freed address stays registered as script
  // memory.
  WithdrawScriptBlock(target);
  DialogueVariableBlock = nullptr;
  DialogueVariableBlockSize = 0;
  FreeMemory(target);
}

// The address an indirect slot follows comes from the block, which a world
// may fill: it must name the block itself or memory scripts own, whole for
// the field, and writable for a write.
TEST_F(RecordTest, AnIndirectAddressOutsideAllowedMemoryIsNoBlock) {
  auto* loose = static_cast<std::uint8_t*>(AllocateMemory(16));
  // The filler is not zero, so a read that wrongly followed the address would show as 42 instead
  // of the expected 0.
  std::memset(loose, 0x2A, 16);
  auto* handed = static_cast<std::uint8_t*>(AllocateMemory(16));
  std::memset(handed, 0x2A, 16);
  ASSERT_TRUE(HandScriptBlock(handed, 16, /*writable=*/false));
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(12));
  std::memset(block, 0, 12);
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = 12;
  std::uint8_t* r = Record({Raw(12, IND | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(0, 8, 0))});
  // For each address, read is the value GetItemAttrInt must give and written is the result of
  // SetItemAttrInt, 1 for stored and 0 for refused. A read-only block tells the two apart: it
  // reads as 0x2A but refuses the write.
  struct Case {
    const char* what;
    std::uint32_t address;
    std::int32_t read;
    std::int16_t written;
  } cases[] = {
      {"a live block not handed to scripts", Address32(loose), 0, 0},
      {"the program's own data", Address32(&DialogueErrorText), 0, 0},
      {"a made-up address", 0x41414141u, 0, 0},
      {"a read-only handed block", Address32(handed), 0x2A, 0},
      {"the last byte of the handed block", Address32(handed + 15), 0x2A, 0},
      {"the variable block itself", Address32(block + 8), 0x33, 1},
  };
  for (const Case& c : cases) {
    // Bytes 4 to 11 are refilled and the address goes into bytes 0 to 3, so the case that points
    // at block + 8 reads 0x33 before its own write puts 17 there.
    std::memset(block + 4, 0x33, 8);
    WriteU32LE(block, c.address);
    EXPECT_EQ(GetItemAttrInt(r, 12), c.read) << c.what;
    EXPECT_EQ(SetItemAttrInt(r, 12, 17), c.written) << c.what;
  }
  // The results alone do not prove that a refused write left memory alone, so the targets are
  // looked at directly. Only the variable block's byte has changed.
  EXPECT_EQ(loose[0], 0x2A);
  EXPECT_EQ(handed[0], 0x2A);
  EXPECT_EQ(block[8], 17);
  WithdrawScriptBlock(handed);
  DialogueVariableBlock = nullptr;
  DialogueVariableBlockSize = 0;
  FreeMemory(loose);
  FreeMemory(handed);
  FreeMemory(block);
}

// A text field writes its value back through the room of its string: an
// indirect string the world's block points at may take no more than the
// writable memory it lies in, whatever length the item allows.
TEST_F(RecordTest, AnIndirectStringHasTheRoomOfTheMemoryItLiesIn) {
  auto* handed = static_cast<std::uint8_t*>(AllocateMemory(16));
  std::memset(handed, 'x', 16);
  handed[15] = 0;
  ASSERT_TRUE(HandScriptBlock(handed, 16, true));
  auto* shown = static_cast<std::uint8_t*>(AllocateMemory(16));
  std::memset(shown, 0, 16);
  ASSERT_TRUE(HandScriptBlock(shown, 16, /*writable=*/false));
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(12));
  std::memset(block, 0, 12);
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = 12;
  std::uint8_t* r = Record({Raw(12, IND | ATTR_TYPE_STRING, FieldValue(0, 8, 0))});
  // The room is counted from the address to the end of the writable memory around it: handed + 12
  // leaves 16 - 12 = 4 bytes, and block + 10 leaves 12 - 10 = 2. Read-only memory gives no room at
  // all, though its text may be read.
  struct Case {
    const char* what;
    std::uint32_t address;
    std::size_t room;
  } cases[] = {
      {"the last four bytes of a handed block", Address32(handed + 12), 4},
      {"the start of a handed block", Address32(handed), 16},
      {"a read-only handed block", Address32(shown), 0},
      {"the variable block's own end", Address32(block + 10), 2},
  };
  for (const Case& c : cases) {
    WriteU32LE(block, c.address);
    EXPECT_EQ(ItemAttrStringRoom(r, 12, 256), c.room) << c.what;
  }
  // The smaller of the two limits wins: 16 bytes are writable from here, but the item allows 8.
  WriteU32LE(block, Address32(handed));
  EXPECT_EQ(ItemAttrStringRoom(r, 12, 8), 8u) << "the item's own limit still holds";
  WithdrawScriptBlock(handed);
  WithdrawScriptBlock(shown);
  DialogueVariableBlock = nullptr;
  DialogueVariableBlockSize = 0;
  FreeMemory(handed);
  FreeMemory(shown);
  FreeMemory(block);
}

// Memory the program lends beside a block is reached through it within the
// loan's size, read only unless lent writable, and only while that block is
// the one in use.
TEST_F(RecordTest, MemoryLentBesideTheBlockIsReachedWithinItsLoan) {
  // Static arrays are neither the variable block nor memory handed to scripts, so a loan is the
  // only way an indirect slot can reach them.
  static char text[] = "lent text";
  static char buffer[8] = "abc";
  static char kept[] = "not lent";
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(12));
  std::memset(block, 0, 12);
  DialogueLoans loans;
  // LendText lends for reading only; the flag passed to Lend below makes the buffer writable.
  ASSERT_TRUE(loans.LendText(text));
  ASSERT_TRUE(loans.Lend(buffer, sizeof buffer, true));
  // Both slots take their address from offset 0 of the block, so one stored address is tried as a
  // string through slot 12 and as a single byte through slot 13.
  std::uint8_t* r = Record({Raw(12, IND | ATTR_TYPE_STRING, FieldValue(0, 8, 0)),
                            Raw(13, IND | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(0, 8, 0))});
  struct Case {
    const char* what;
    const void* at;
    const char* read;  // null: no string
    std::size_t room;
    std::int16_t written;
  } cases[] = {
      {"a lent text", text, "lent text", 0, 0},
      {"inside a lent text", text + 5, "text", 0, 0},
      {"a writable loan", buffer, "abc", sizeof buffer, 1},
      {"the last byte of a writable loan", buffer + 7, "", 1, 1},
      {"the program's memory not lent", kept, nullptr, 0, 0},
  };
  {
    // The scope puts the block, its size and its loans in use together and ends their use when it
    // is left.
    const DialogueBlockScope scope(block, 12, &loans);
    for (const Case& c : cases) {
      WriteU32LE(block, Address32(c.at));
      // The string is read before slot 13 writes 'z' to the same address. In the other order, the
      // text at buffer would start with 'z', and the one at buffer + 7 would lose the NUL that
      // makes it empty.
      const char* read = GetItemAttrString(r, 12);
      if (c.read == nullptr) {
        EXPECT_EQ(read, nullptr) << c.what;
      } else {
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_STREQ(read, c.read) << c.what;
      }
      EXPECT_EQ(ItemAttrStringRoom(r, 12, 256), c.room) << c.what;
      EXPECT_EQ(SetItemAttrInt(r, 13, 'z'), c.written) << c.what;
    }
  }
  // The read-only loan and the array that was not lent keep their first letters; only the writable
  // buffer took the 'z'.
  EXPECT_STREQ(text, "lent text");
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(kept[0], 'n');
  // The same loans beside another block lend nothing: they go with theirs.
  auto* other = static_cast<std::uint8_t*>(AllocateMemory(12));
  WriteU32LE(other, Address32(text));
  {
    DialogueLoans moved = loans;
    // Loans record the block they belong to. Here they name block while other is the one in use,
    // so the mismatch alone must make the text unreachable.
    moved.block = block;
    DialogueVariableBlock = other;
    DialogueVariableBlockSize = 12;
    DialogueVariableLoans = moved;
    EXPECT_EQ(GetItemAttrString(r, 12), nullptr);
  }
  // Once the scope has ended nothing is lent any more.
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = 12;
  // The block is back in use with an empty set of loans, so the address that read as "lent text"
  // before now gives no string.
  DialogueVariableLoans = DialogueLoans{};
  WriteU32LE(block, Address32(text));
  EXPECT_EQ(GetItemAttrString(r, 12), nullptr);
  DialogueVariableBlock = nullptr;
  DialogueVariableBlockSize = 0;
  FreeMemory(block);
  FreeMemory(other);
}

// A block whose opener gives no size (a library's, through its service
// slot) is measured: an arena block to its end, anything else is no block.
TEST_F(RecordTest, ABlockWithoutASizeIsMeasuredOrIsNoBlock) {
  auto* library = static_cast<std::uint8_t*>(AllocateMemory(16));
  // The arena may give more than the 16 bytes asked for, so the test takes the real size instead
  // of assuming it.
  const std::size_t size = LowArenaBlockSize(library);
  std::memset(library, 0x11, size);
  DialogueVariableBlock = library;
  // A size of 0 means that it is not known, which leaves the bounds of the reads below to the
  // measuring.
  DialogueVariableBlockSize = 0;
  EXPECT_EQ(MeasureVariableBlock(library, 0), size);
  const int last = static_cast<int>(size) - 1;
  // The last byte of the measured block reads as 0x11, and the byte after it is outside and reads
  // as 0.
  EXPECT_EQ(GetItemAttrInt(Record({Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(last, 8, 0))}), 12), 0x11);
  EXPECT_EQ(GetItemAttrInt(Record({Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(last + 1, 8, 0))}), 12), 0);
  // Static memory is not an arena block, so with no size given it measures as 0, which means no
  // block. A size that is given is returned as it stands.
  static std::uint8_t program_data[16] = {0x11};
  EXPECT_EQ(MeasureVariableBlock(program_data, 0), 0u);
  EXPECT_EQ(MeasureVariableBlock(program_data, 16), 16u);
  DialogueVariableBlock = nullptr;
  FreeMemory(library);
}

TEST_F(RecordTest, A32BitFieldAtBit4SpansFiveBytesAndRoundTrips) {
  std::uint8_t block[8];
  // The two halves of 0xA5 differ, so damage to the bits beside the field shows. The field is the
  // high half of byte 1, bytes 2 to 4 and the low half of byte 5; storing 0x12345678 leaves bytes
  // 1 to 5 as 85 67 45 23 A1.
  std::memset(block, 0xA5, sizeof block);
  DialogueVariableBlock = block;
  DialogueVariableBlockSize = sizeof block;
  std::uint8_t* r = Record({Raw(12, VAR | ATTR_TYPE_INTEGER, FieldValue(1, 32, 4))});
  EXPECT_EQ(SetItemAttrInt(r, 12, 0x12345678), 1);
  EXPECT_EQ(GetItemAttrInt(r, 12), 0x12345678);
  EXPECT_EQ(block[0], 0xA5);
  EXPECT_EQ(block[1] & 0x0F, 0x05);  // the four bits below the field stay
  EXPECT_EQ(block[5] & 0xF0, 0xA0);  // the four bits above it stay
  EXPECT_EQ(block[6], 0xA5);
  DialogueVariableBlock = nullptr;
}

TEST_F(RecordTest, BitFieldsStartingAtBit8MoveOnByAByte) {
  std::uint8_t block[8] = {0, 0x0F, 0, 0, 0, 0, 0, 0};
  // The arguments are start bit, width and byte offset, the reverse of FieldValue. Bit 8 of byte 0
  // is bit 0 of byte 1, whose low four bits are 15.
  EXPECT_EQ(ReadVarBits(block, 8, 4, 0, true), 15);
  EXPECT_EQ(ReadVarBits(block, 0, 40, 1, true), 15);  // widths above 32 count as 32
  // Bit 9 is bit 1 of byte 1. Clearing two bits from there takes 0x06 out of 0x0F and leaves 0x09.
  WriteVarBits(block, 9, 2, 0, 0);
  EXPECT_EQ(block[1], 0x09);
  EXPECT_EQ(ReadVarBits(nullptr, 0, 8, 0, true), 0);
}

// The result of the write and the value read afterwards are kept apart because a write may report
// 1 and still store nothing.
struct WriteCase {
  const char* what;
  AttrDef attr;
  bool withBlock;
  std::int32_t value;
  std::int16_t result;
  std::int32_t readBack;
};

TEST_F(RecordTest, WritesConvertToTheSlotTypeOrAreRefused) {
  std::uint8_t block[8] = {};
  const WriteCase cases[] = {
      {"integer", Raw(12, LIT | ATTR_TYPE_INTEGER, 0), false, 9, 1, 9},
      {"fixed 8 bits stores 768", Raw(12, LIT | 23, 0), false, 3, 1, 3},
      {"float", Raw(12, LIT | ATTR_TYPE_FLOAT, 0), false, -4, 1, -4},
      {"read-only", Raw(12, ATTR_READ_ONLY | LIT | ATTR_TYPE_INTEGER, 5), false, 9, 0, 5},
      {"string", Text(12, "abc"), false, 9, 0, 0},
      {"variable without block", Raw(12, VAR | ATTR_TYPE_INTEGER, FieldValue(0, 8, 0)), false, 9, 0, 0},
      {"variable with block", Raw(12, VAR | ATTR_TYPE_INTEGER, FieldValue(0, 8, 0)), true, 9, 1, 9},
      {"source none", Raw(12, ATTR_TYPE_INTEGER, 5), false, 9, 1, 0},
      {"source 4", Raw(12, 0x4000 | ATTR_TYPE_INTEGER, 5), false, 9, 0, 0},
  };
  for (const WriteCase& c : cases) {
    DialogueVariableBlock = c.withBlock ? block : nullptr;
    DialogueVariableBlockSize = sizeof block;
    std::uint8_t* r = Record({c.attr});
    // Record has just filled bytes_, so this copy is the record as it was before the write.
    Bytes before = bytes_;
    EXPECT_EQ(SetItemAttrInt(r, 12, c.value), c.result) << c.what;
    EXPECT_EQ(GetItemAttrInt(r, 12), c.readBack) << c.what;
    // A refused write must leave the record byte for byte as it was. So must a write to a slot
    // without a source, which reports 1 but stores nothing and reads back as 0.
    if (c.result == 0 || (c.attr.descriptor & ATTR_SOURCE_MASK) == 0) {
      EXPECT_EQ(bytes_, before) << c.what;
    }
  }
  DialogueVariableBlock = nullptr;
  std::uint8_t* fixed = Record({Raw(12, LIT | 23, 0)});
  SetItemAttrInt(fixed, 12, 3);
  // The value of attribute n is four bytes at 14 + 6 * n, here 86. Looking at the stored bytes
  // catches a scaling mistake that reading and writing might share: 3 * 256 is 768, and -1.5 * 256
  // is -384.
  EXPECT_EQ(ReadU32LE(fixed + 14 + 6 * 12), 768u);
  EXPECT_EQ(SetItemAttrFloat(fixed, 12, -1.5f), 1);
  EXPECT_EQ(ReadI32LE(fixed + 14 + 6 * 12), -384);
  std::uint8_t* integer = Record({Raw(12, LIT | ATTR_TYPE_INTEGER, 0)});
  // A float written to an integer slot is truncated toward zero, so -2.9 becomes -2 and not -3.
  EXPECT_EQ(SetItemAttrFloat(integer, 12, -2.9f), 1);
  EXPECT_EQ(GetItemAttrInt(integer, 12), -2);
}

TEST_F(RecordTest, AttributeNumbersOutside1To19AndNullRecordsSetTheErrorText) {
  std::uint8_t* r = Record({Int(12, 1)});
  for (int n : {0, 20, -1}) {
    // Cleared on each turn, so the number seen below comes from this attribute number and not from
    // the turn before.
    DialogueErrorNumber = 0;
    EXPECT_EQ(GetItemAttrInt(r, n), 0);
    EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_ATTRIBUTE_RANGE) << n;
    EXPECT_EQ(SetItemAttrInt(r, n, 1), 0);
  }
  EXPECT_EQ(GetItemAttrString(nullptr, 9), nullptr);
  EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_NULL_RECORD);
  EXPECT_EQ(DialogueErrorText, SystemMessage(DIALOGUE_ERROR_NULL_RECORD));
}

TEST_F(RecordTest, AStringOffsetOutsideTheRecordReadsAsNoString) {
  std::uint8_t* r = Record({Text(9, "abc")});
  // The value of a string slot is an offset within the record, and 5000 is far beyond this small
  // one.
  WriteU32LE(r + 14 + 6 * ATTR_NAME, 5000);
  EXPECT_EQ(GetItemAttrString(r, 9), nullptr);
  // A string whose NUL lies past the record's end.
  Bytes run = DialogueRun({ItemDef{ITEM_KIND_MODAL_DIALOGUE, 0, {Text(9, "abc")}}});
  std::uint16_t size = ItemSize(run.data());
  // This overwrites the last byte of the record, the NUL of its only string. The search for the
  // end of the text must stop at the record's size and give no string.
  run[size - 1] = 'x';
  EXPECT_EQ(GetItemAttrString(run.data(), 9), nullptr);
}

// Each world dialogue carries its own number in slot 12, so the value read back shows which record
// the search chose when a system dialogue has the same name.
TEST_F(RecordTest, AWorldDialogueNeverTakesTheNameOfASystemDialogue) {
  UseWorldDialogues({DialogueRun({DialogueHead("ALERT_SURE", 0, 0, 100, 50, NO_DIALOGUE_ITEM, {Int(12, 77)})}),
                     DialogueRun({DialogueHead("OWN", 0, 0, 100, 50, NO_DIALOGUE_ITEM, {Int(12, 78)})})});
  UseSystemResources();
  std::uint8_t* found = FindDialogueRecord("ALERT_SURE");
  ASSERT_NE(found, nullptr);
  EXPECT_NE(GetItemAttrInt(found, 12), 77);
  EXPECT_TRUE(found >= SystemResourceBank.buffer && found < SystemResourceBank.buffer + SystemResourceBank.used);
  std::uint8_t* own = FindDialogueRecord("OWN");
  ASSERT_NE(own, nullptr) << "the world's own dialogue is still its own";
  EXPECT_EQ(GetItemAttrInt(own, 12), 78);
  EXPECT_NE(FindDialogueRecord("EDIT_PICKLIST"), nullptr);
  // Names are compared with regard to case, and a null name or a null bank finds nothing.
  EXPECT_EQ(FindDialogueRecord("alert_sure"), nullptr);
  EXPECT_EQ(FindDialogueRecord(nullptr), nullptr);
  EXPECT_EQ(FindDialogueInBank(nullptr, "ALERT_SURE"), nullptr);
}

// The x position and width as stored in the dialogue's head. A width of 0 or less is measured from
// the far edge when x is positive: w - x + 640, so 40 and 0 give 600, while 700 and -100 give -160
// and do not fit.
struct FitCase {
  int x, w;
  bool foundByName;
};

TEST_F(RecordTest, FindDialogueByNameNeedsTheDialogueToFitTheDisplay) {
  const FitCase cases[] = {
      {0, 640, true}, {0, 641, false}, {40, 0, true},  // width 600 from the far edge
      {-40, 0, true},                                   // half the display
      {700, -100, false},                               // -100 - 700 + 640 < 0
  };
  for (const FitCase& c : cases) {
    UseWorldDialogues({DialogueRun({DialogueHead("D", c.x, 0, c.w, 10, NO_DIALOGUE_ITEM)})});
    // FindDialogueRecord ignores the fit, so a failure by name below comes from the size and not
    // from a missing record.
    EXPECT_NE(FindDialogueRecord("D"), nullptr);
    EXPECT_EQ(FindDialogueByName("D") != nullptr, c.foundByName) << c.x << " " << c.w;
  }
}

TEST_F(RecordTest, FindItemByIdWalksOneDialogue) {
  // The head names item 3 as its first and item 3 names item 5 as its next. The gap at 4 gives an
  // id that is not there.
  Bytes run = DialogueRun({DialogueHead("D", 0, 0, 100, 100, 3), Button(3, 0, 0, 0, 1, 5), Button(5, 0, 30, 0, 2)});
  ASSERT_NE(FindItemById(run.data(), 5), nullptr);
  EXPECT_EQ(ItemId(FindItemById(run.data(), 5)), 5);
  EXPECT_EQ(ItemId(FindItemById(run.data(), 3)), 3);
  EXPECT_EQ(FindItemById(run.data(), 4), nullptr);
  // A search must start at a dialogue's head. One record further on is a button, which is refused
  // with an error.
  EXPECT_EQ(FindItemById(run.data() + ItemSize(run.data()), 5), nullptr);
  EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_NOT_A_DIALOGUE);
  EXPECT_EQ(FindItemById(nullptr, 0), nullptr);
}

// One 16-bit value to overwrite in an otherwise good bank, so each case breaks a single rule.
struct BrokenCase {
  const char* what;
  std::size_t at;  // offset in the bank image
  std::uint16_t value;
};

// The broken dialogue comes first and the search is for the good one behind it. Its sizes are what
// lead to the next dialogue, so once they cannot be relied on the search must stop with an error,
// not guess where B begins.
TEST_F(RecordTest, ABrokenDialogueInTheBankEndsTheSearchWithoutReadingPastIt) {
  Bytes first = DialogueRun({DialogueHead("A", 0, 0, 100, 100, 1), Button(1, 0, 0, 0, 1)});
  Bytes second = DialogueRun({DialogueHead("B", 0, 0, 100, 100, NO_DIALOGUE_ITEM)});
  // The head's ATTR_VALUE slot holds the size of the whole dialogue. Each record also has its own
  // size, two bytes in; adding the head's size, as the cases below do, reaches that of the button.
  std::size_t sizeSlot = PART_HEADER_SIZE + 14 + 6 * ATTR_VALUE;
  const BrokenCase cases[] = {
      {"dialogue size past the bank", sizeSlot, 0xF000},
      {"record size past the dialogue", PART_HEADER_SIZE + ItemSize(first.data()) + 2, 0x7000},
      {"record size below a head", PART_HEADER_SIZE + ItemSize(first.data()) + 2, 4},
      {"no dialogue flag", PART_HEADER_SIZE + 14 + 6 * ATTR_FLAGS + 3, 0},
  };
  for (const BrokenCase& c : cases) {
    // The image is built afresh on each turn, so the damage of one case does not carry over to the
    // next.
    Bytes image = BankImage({first, second});
    WriteU16LE(&image[c.at], c.value);
    FillBank(ResourceBank, image);
    DialogueErrorNumber = 0;
    EXPECT_EQ(FindDialogueInBank(&ResourceBank, "B"), nullptr) << c.what;
    EXPECT_EQ(DialogueErrorNumber, DIALOGUE_ERROR_NOT_A_DIALOGUE) << c.what;
  }
  // A bank cut inside its first dialogue.
  Bytes image = BankImage({first});
  // Only 30 bytes of the head remain, too few for its slots, so even the dialogue at the very
  // start is not found.
  image.resize(PART_HEADER_SIZE + 30);
  FillBank(ResourceBank, image);
  EXPECT_EQ(FindDialogueInBank(&ResourceBank, "A"), nullptr);
}

TEST_F(RecordTest, EverySystemDialogueIsFoundAndOpens) {
  UseSystemResources();
  std::uint32_t at = PART_HEADER_SIZE;
  int count = 0;
  // Two bytes must be left before the end mark 0xFFFF can be read, and the walk also stops where
  // the bank's used part ends.
  while (at + 2 <= SystemResourceBank.used && ReadU16LE(SystemResourceBank.buffer + at) != 0xFFFF) {
    std::uint8_t* d = SystemResourceBank.buffer + at;
    std::uint32_t size = CheckDialogueRun(d, SystemResourceBank.used - at);
    // A size of 0 means a bad dialogue. The test must stop here, because at would no longer move
    // and the loop would not end.
    ASSERT_GT(size, 0u) << at;
    const char* name = GetItemAttrString(d, ATTR_NAME);
    ASSERT_NE(name, nullptr);
    // Getting the same record back shows that no earlier dialogue has this name and that it fits
    // the display.
    EXPECT_EQ(FindDialogueByName(name), d) << name;
    std::int16_t opened = OpenDialogue(d, 0, nullptr);
    EXPECT_EQ(opened, 1) << name;
    // Closing it leaves no dialogue open, so the next one gets number 1 again.
    if (opened == 1) {
      EXPECT_EQ(CloseDialogue(1, 0), 1) << name;
    }
    at += size;
    ++count;
  }
  // Without a lower limit, an empty or shortened bank would end the loop early and the test would
  // pass with little or nothing checked.
  EXPECT_GE(count, 13);
}

}  // namespace

namespace {

// A field and whether it lies wholly inside the block; a field that is only partly inside counts
// as outside.
struct BoundCase {
  const char* what;
  AttrDef attr;
  bool inside;
};

TEST_F(RecordTest, FieldsOutsideABlockOfKnownSizeReadZeroAndRefuseWrites) {
  std::uint8_t block[8];
  // The filler is not zero, so the 0 expected from a refused read cannot come from the block's own
  // bytes. Four bits from bit 6 of byte 7 would need two bits of byte 8, and four bytes from
  // offset 6 would end at byte 9, both past this 8-byte block.
  std::memset(block, 0x11, sizeof block);
  const BoundCase cases[] = {
      {"last byte", Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(7, 8, 0)), true},
      {"one byte past", Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(8, 8, 0)), false},
      {"bits running past the end", Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(7, 4, 6)), false},
      {"negative offset", Raw(12, VAR | ATTR_UNSIGNED | ATTR_TYPE_INTEGER, FieldValue(-2, 8, 0)), false},
      {"float over the end", Raw(12, VAR | ATTR_TYPE_FLOAT, FieldValue(6, 32, 0)), false},
      {"indirect address over the end", Raw(12, IND | ATTR_TYPE_INTEGER, FieldValue(6, 8, 0)), false},
  };
  for (const BoundCase& c : cases) {
    DialogueVariableBlock = block;
    DialogueVariableBlockSize = sizeof block;
    std::uint8_t* r = Record({c.attr});
    EXPECT_EQ(GetItemAttrInt(r, 12), c.inside ? 0x11 : 0) << c.what;
    EXPECT_EQ(SetItemAttrInt(r, 12, 0x22), c.inside ? 1 : 0) << c.what;
    // Undoes the 0x22 that an accepted write leaves in the last byte, so each case starts from the
    // same block.
    std::memset(block, 0x11, sizeof block);
  }
  DialogueVariableBlock = nullptr;
  DialogueVariableBlockSize = 0;
}

}  // namespace
