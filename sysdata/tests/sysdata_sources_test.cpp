// The readers of the readable sources: a mistake in a source stops the build
// with its file and line, and what the sources derive (links, offsets, sizes)
// comes out right.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sysdata/sysdata_build.h"
#include "world/part_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Builder = bool (*)(const SourceFile&, Bytes*, std::string*);

// Lines are numbered from 1 by the pre-increment, so an expected "m:2" means the second string of
// the list.
SourceFile Source(const char* name, std::vector<std::string> lines) {
  SourceFile f;
  f.name = name;
  int n = 0;
  for (std::string& l : lines) f.lines.push_back({++n, l});
  return f;
}

// Both stages share one error string, and the && keeps a table that failed to read from reaching
// BuildMessagePart, so the error is that of the first stage to fail.
bool BuildMessages(const SourceFile& s, Bytes* out, std::string* error) {
  MessageTable table;
  return ReadMessageTable(s, &table, error) && BuildMessagePart(table, out, error);
}

// Reading is all there is to check here, so the names are dropped and the output stays untouched;
// the unused parameter only makes the signature fit Builder.
bool ReadWorlds(const SourceFile& s, Bytes*, std::string* error) {
  std::vector<std::string> names;
  return ReadWorldsDialogues(s, &names, error);
}

bool BuildPreferences(const SourceFile& s, Bytes* out, std::string* error) {
  return BuildPreferencesPart(s, out, error);
}

// One faulty source and the place its error must start with. The reader or builder under test is a
// plain function pointer, so sources of every kind share one table and one loop.
struct BadSource {
  const char* what;
  Builder build;
  std::vector<std::string> lines;
  const char* errorLine;  // "file:line" the error must name
};

TEST(SysdataSources, MistakesNameTheirLine) {
  // The line expected is the one holding the mistake, not the last one read: a second "item 1" is
  // reported at m:3, where it is repeated, while miscounted copies are reported at the "files 2"
  // line that made the claim. Lines ahead of the faulty one have to be valid, or the error would
  // name them instead.
  const BadSource cases[] = {
      {"message number past the table", BuildMessages, {"3100\tX\tworld\tx"}, "m:1"},
      {"message given twice", BuildMessages, {"5\tA\tworld\ta", "5\tB\tworld\tb"}, "m:2"},
      {"unknown escape", BuildMessages, {"5\tA\tworld\ta\\q"}, "m:1"},
      {"lone backslash", BuildMessages, {"5\tA\tworld\ta\\"}, "m:1"},
      {"escaped NUL", BuildMessages, {"5\tA\tworld\ta\\x00"}, "m:1"},
      {"short hex escape", BuildMessages, {"5\tA\tworld\t\\x1"}, "m:1"},
      {"message without its name", BuildMessages, {"5\ttext"}, "m:1"},
      {"message without whose word it is", BuildMessages, {"5\tA\ttext"}, "m:1"},
      {"neither the system's nor a world's", BuildMessages, {"5\tA\tviewer\ttext"}, "m:1"},
      {"name in lower case", BuildMessages, {"5\tmessage_a\tworld\ta"}, "m:1"},
      {"name given twice", BuildMessages, {"5\tA\tworld\ta", "6\tA\tsystem\tb"}, "m:2"},
      {"family member before a name", BuildMessages, {"5\t-\tworld\ta"}, "m:1"},
      {"world dialogue with a quote", ReadWorlds, {"world PROP\"MENU"}, "m:1"},
      {"world dialogue twice", ReadWorlds, {"world PROP_MENU0", "world PROP_MENU0"}, "m:2"},
      {"world dialogue without its name", ReadWorlds, {"world"}, "m:1"},
      {"field past the record", BuildPreferences, {"record 0 4", "3 u16 1", "end"}, "m:2"},
      {"value too large", BuildPreferences, {"record 0 4", "0 u8 256", "end"}, "m:2"},
      {"unknown type", BuildPreferences, {"record 0 4", "0 u64 1", "end"}, "m:2"},
      {"name too long",
       BuildPreferences,
       {"file 29 " + std::string(80, 'N')},
       "m:1"},
      {"name with a folder", BuildPreferences, {"file 29 YIS.MSG", "file 23 C:\\ORVANE\\HOPWIRE.DLL"}, "m:2"},
      {"name with a Linux folder", BuildPreferences, {"file 6 /opt/YIS.DEV"}, "m:1"},
      {"item before a dialogue", BuildResourcePart, {"item 1 6 0"}, "m:1"},
      {"unknown parent", BuildResourcePart, {"dialogue D 2", "item 1 6 7"}, "m:2"},
      {"item id twice", BuildResourcePart, {"dialogue D 2", "item 1 6 0", "item 1 6 0"}, "m:3"},
      {"item marked as dialogue",
       BuildResourcePart,
       {"dialogue D 2", "item 1 6 0", "5 int 0x20000000"},
       "m:3"},
      {"dialogue name set by hand", BuildResourcePart, {"dialogue D 2", "9 text X"}, "m:2"},
      {"attribute 20", BuildResourcePart, {"dialogue D 2", "20 int 1"}, "m:2"},
      {"rows of two widths", BuildSpritePart, {"colour . 0", "sprite 1", "..", "...", "end"}, "m:4"},
      {"colour without legend", BuildSpritePart, {"sprite 1", "x", "end"}, "m:2"},
      {"sprite 90", BuildSpritePart, {"sprite 90"}, "m:1"},
      {"glyph row too wide", BuildFontPart, {"font 0 2 1", "glyph A", "..."}, "m:3"},
      {"glyph outside a font", BuildFontPart, {"glyph A"}, "m:1"},
      {"glyph twice", BuildFontPart, {"font 0 1 1", "glyph A", "#", "glyph A"}, "m:4"},
      {"macro without its closing %", BuildInstallScript, {"; script", "path %W\\program"}, "m:2"},
      {"second macro without its closing %", BuildInstallScript, {"copy X \"%A%\" %D"}, "m:1"},
      {"copies miscounted", BuildInstallScript, {"[MAIN]", "files 2", "copy X \"%A%\""}, "m:2"},
  };
  // Output and error are fresh for each case, so a message left by one case cannot satisfy the
  // next. The checks are EXPECT, so one failing row does not hide the rows after it.
  for (const BadSource& c : cases) {
    Bytes out;
    std::string error;
    EXPECT_FALSE(c.build(Source("m", c.lines), &out, &error)) << c.what;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The added colon keeps "m:1" from matching an error at "m:12".
    EXPECT_EQ(error.rfind(std::string(c.errorLine) + ":", 0), 0u) << c.what << ": " << error;
  }
}

// Each source stops while a block is still open: a record and a sprite without "end", and a glyph
// with one row in a font that is 1 wide and 2 high. Only the refusal is checked, not the line it
// names.
TEST(SysdataSources, UnfinishedBlocksAreErrors) {
  Bytes out;
  std::string error;
  EXPECT_FALSE(BuildPreferences(Source("m", {"record 0 4"}), &out, &error));
  EXPECT_FALSE(BuildSpritePart(Source("m", {"colour . 0", "sprite 1", "."}), &out, &error));
  EXPECT_FALSE(BuildFontPart(Source("m", {"font 0 1 2", "glyph A", "#"}), &out, &error));
}

TEST(SysdataSources, MessageEscapesBecomeTheirBytes) {
  Bytes out;
  std::string error;
  // The C++ literal doubles each backslash, so the reader sees the escapes still spelled out. The
  // full stop after x10 shows that a hex escape takes two digits and leaves what follows alone.
  ASSERT_TRUE(BuildMessages(Source("m", {"7\tA\tworld\ta\\\\b\\t\\r\\n\\x10.", "8\tB\tsystem\t"}), &out, &error))
      << error;
  ASSERT_EQ(CheckPartHeader("m", out.data(), "MESS", 0), 0);
  RecordWalk walk = PartBodyWalk(out.data(), out.size());
  PartRecord r{};
  ASSERT_EQ(NextRecord(walk, &r), RECORD_STEP_RECORD);
  EXPECT_EQ(r.kind, 7);
  // The text starts four bytes into the record. It is read up to its NUL, so this line also fails
  // if the terminator is missing.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.head + 4)), "a\\b\t\r\n\x10.");
  ASSERT_EQ(NextRecord(walk, &r), RECORD_STEP_RECORD);
  EXPECT_EQ(r.kind, 8);
  // Four bytes stand before the text and one NUL ends it, so an empty text gives 4 + 0 + 1 = 5.
  EXPECT_EQ(r.length, 5) << "a line without a text is the empty text";
  EXPECT_EQ(NextRecord(walk, &r), RECORD_STEP_END);
}

// The generated names: each named line a constant of its number, a family
// member none, and the world's numbers listed in order for the lookup.
TEST(SysdataSources, MessageNamesAndWhoseWordTheyAreBecomeTheHeader) {
  MessageTable table;
  MessageNames names;
  std::string error;
  // The numbers are deliberately out of order and mix both owners. 2711 has "-" for a name, which
  // is allowed here because a named line comes before it.
  ASSERT_TRUE(ReadMessageTable(Source("m", {"2710\tMESSAGE_PATTERN\tsystem\t*.CFG", "2711\t-\tsystem\t*.WLD",
                                            "0\tMESSAGE_EMPTY\tworld\t", "504\tMESSAGE_SUFFIX\tworld\t[%d]"}),
                               &table, &error, &names))
      << error;
  const std::string header = MessageNamesHeader(names);
  EXPECT_NE(header.find("constexpr MessageNumber MESSAGE_PATTERN = 2710;\n"), std::string::npos) << header;
  EXPECT_NE(header.find("constexpr MessageNumber MESSAGE_SUFFIX = 504;\n"), std::string::npos) << header;
  // A family member has no name to search for, so its number must be absent from the whole header.
  EXPECT_EQ(header.find("2711"), std::string::npos) << header;
  // Only the lines marked "world" are listed, so 2710 is left out. The closing brace in the
  // pattern proves that nothing follows 504.
  EXPECT_NE(header.find("WORLD_WORDED_MESSAGES[] = {\n    0,\n    504,\n};"), std::string::npos) << header;

  std::vector<std::string> worlds;
  // The "dialogue" line is accepted but adds no name, and its repeat of PROP_MENU0 does not count
  // as a duplicate; only "world" lines are collected.
  ASSERT_TRUE(ReadWorldsDialogues(Source("d", {"world PROP_MENU0", "dialogue PROP_MENU0 3", "world ALERT_HELP"}),
                                  &worlds, &error))
      << error;
  // The names keep the order of the source and are not sorted, or ALERT_HELP would come first.
  EXPECT_EQ(worlds, (std::vector<std::string>{"PROP_MENU0", "ALERT_HELP"}));
  EXPECT_NE(WorldsDialoguesHeader(worlds).find("{\n    \"PROP_MENU0\",\n    \"ALERT_HELP\",\n};"),
            std::string::npos);
}

TEST(SysdataSources, PreferencesWriteFieldsLittleEndianAndBareNames) {
  Bytes out;
  std::string error;
  // The fields sit at odd offsets on purpose: the u16 fills bytes 1 and 2, the i32 bytes 3 to 6.
  // Bytes 0 and 7 belong to no field and must come out as zero.
  ASSERT_TRUE(BuildPreferences(Source("m", {"record 0 8", "1 u16 0x1234  # comment", "3 i32 -2",
                                            "end", "file 29 YIS.MSG"}),
                               &out, &error))
      << error;
  // Each record opens with two 16-bit words, its kind and its length, hence the 4 bytes skipped
  // after the part header.
  const std::uint8_t* body = out.data() + PART_HEADER_SIZE + 4;
  const std::uint8_t expected[8] = {0, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(std::memcmp(body, expected, 8), 0);
  const std::uint8_t* name = body + 8;
  EXPECT_EQ(ReadU16LE(name), 29);
  // The length counts the record's own 4-byte head, which leaves 80 bytes for the name and its
  // NUL. That is why 80 letters are too long in the table of mistakes.
  EXPECT_EQ(ReadU16LE(name + 2), 84);
  EXPECT_STREQ(reinterpret_cast<const char*>(name + 4), "YIS.MSG");
}

TEST(SysdataSources, DialogueLinksAndTabRingAreDerived) {
  Bytes out;
  std::string error;
  // An item line gives number, type, parent and an optional hot key. Items 2 and 4 lie inside
  // frame 1, the others directly in the dialogue, so the tree order and the TAB order differ.
  ASSERT_TRUE(BuildResourcePart(Source("m", {"dialogue D 2", "item 1 5 0", "item 2 8 1",
                                             "9 text one", "item 3 6 0 K", "item 4 18 1",
                                             "item 5 8 0"}),
                                &out, &error))
      << error;
  std::vector<const std::uint8_t*> records;
  std::size_t at = PART_HEADER_SIZE;
  // Records follow each other without gaps, each giving its own length at byte 2, until the end
  // word 0xFFFF takes the place of a kind.
  while (ReadU16LE(&out[at]) != 0xFFFF) {
    records.push_back(&out[at]);
    at += ReadU16LE(&out[at + 2]);
  }
  // The dialogue itself is record 0, so item n is records[n]. The loop below indexes the expected
  // table by record, so a wrong count has to stop the test here.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(ReadU16LE(&out[at + 2]), 0xFFFF) << "the bank ends after the dialogue";
  EXPECT_EQ(at + 4, out.size());
  // Head fields: first child, next sibling, next TAB, previous TAB, link, key.
  struct Links {
    std::uint16_t child, sibling, nextTab, previousTab, link, key;
  };
  // 0xFFFF stands for no such item. A sibling need not be the next record: frame 1 is followed by
  // 3, because 2 is its child. The ring passes over the frame and the button, and crosses from the
  // frame's children to item 5 outside it.
  const Links expected[] = {
      {1, 0xFFFF, 2, 0xFFFF, 0, 0},            // the dialogue: TAB order starts at 2
      {2, 3, 0xFFFF, 0xFFFF, 1, 0},            // frame: children 2 and 4
      {0xFFFF, 4, 4, 5, 2, 0},                 // text field: ring 2 -> 4 -> 5 -> 2
      {0xFFFF, 5, 0xFFFF, 0xFFFF, 3, 'K'},     // button with its hot key
      {0xFFFF, 0xFFFF, 5, 2, 4, 0},            // number field
      {0xFFFF, 0xFFFF, 2, 4, 5, 0},            // last text field
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint8_t* r = records[i];
    const Links& e = expected[i];
    EXPECT_EQ(ReadU16LE(r + 6), e.child) << i;
    EXPECT_EQ(ReadU16LE(r + 8), e.sibling) << i;
    EXPECT_EQ(ReadU16LE(r + 10), e.nextTab) << i;
    EXPECT_EQ(ReadU16LE(r + 12), e.previousTab) << i;
    EXPECT_EQ(ReadU16LE(r + 14), e.link) << i;
    EXPECT_EQ(ReadU16LE(r + 16), e.key) << i;
  }
  // Attribute 11 of the dialogue reaches past its end word; attribute 9 is
  // its name; item 2's text lies in its string data.
  EXPECT_EQ(ReadU16LE(records[0] + 12 + 6 * 11), 0x1001);
  // The value is a distance from the start of the dialogue, which lies right after the part
  // header. Adding 2 to the position of the end word takes that word in.
  EXPECT_EQ(ReadU32LE(records[0] + 12 + 6 * 11 + 2), at + 2 - PART_HEADER_SIZE);
  // Attribute n has a six-byte slot at 12 + 6 * n: a 16-bit descriptor, then a 32-bit value. Slot
  // 1 therefore starts at byte 18, just past the key at 16. For a text the value is an offset from
  // the start of its own record.
  std::uint32_t nameAt = ReadU32LE(records[0] + 12 + 6 * 9 + 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[0] + nameAt), "D");
  // This bit in attribute 5 marks the record as a dialogue; the builder sets it itself and refuses
  // it when a source sets it on an item.
  EXPECT_EQ(ReadU32LE(records[0] + 12 + 6 * 5 + 2) & 0x20000000u, 0x20000000u);
  std::uint32_t textAt = ReadU32LE(records[2] + 12 + 6 * 9 + 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[2] + textAt), "one");
}

TEST(SysdataSources, VariableAttributesCarryTheirFieldInTheSlotValue) {
  Bytes out;
  std::string error;
  ASSERT_TRUE(BuildResourcePart(Source("m", {"dialogue D 2", "item 1 15 0", "11 var int 0 32",
                                             "12 var int -2 3 6", "13 ind text 18",
                                             "14 var text 4", "15 fix8 -1.5", "16 var fix16 8 32"}),
                                &out, &error))
      << error;
  const std::uint8_t* dialogue = out.data() + PART_HEADER_SIZE;
  // The length of the dialogue record leads to the one after it, item 1, to which the attribute
  // lines belong.
  const std::uint8_t* d = dialogue + ReadU16LE(dialogue + 2);
  const struct {
    int n;
    std::uint16_t descriptor;
    // For a numeric field the low 16 bits hold the offset, bits 24 to 28 the width less one, and
    // the top three bits the first bit. Thus "-2 3 6" gives 0xFFFE, 2 and 6, and a width of 32
    // gives 0x1F. A text field holds its offset alone, and fix8 -1.5 is -1.5 * 256 = -384.
    std::uint32_t value;
  } expected[] = {{11, 0x2001, 0x1F000000u},
                  {12, 0x2001, 0xFFFEu | (2u << 24) | (6u << 29)},
                  {13, 0x5003, 18u},
                  {14, 0x2003, 4u},
                  {15, 0x1017, static_cast<std::uint32_t>(-384)},
                  {16, 0x201F, 0x1F000008u}};
  for (const auto& e : expected) {
    EXPECT_EQ(ReadU16LE(d + 12 + 6 * e.n), e.descriptor) << e.n;
    EXPECT_EQ(ReadU32LE(d + 14 + 6 * e.n), e.value) << e.n;
  }
  // Widths beyond 32 bits and first bits beyond 7 do not fit the slot.
  EXPECT_FALSE(BuildResourcePart(Source("m", {"dialogue D 2", "5 var int 0 33"}), &out, &error));
  // The first bit has three bits of room, so 7 is the highest that fits; the width has five, which
  // hold 32 as 31.
  EXPECT_FALSE(BuildResourcePart(Source("m", {"dialogue D 2", "5 ind int 0 8 8"}), &out, &error));
  EXPECT_FALSE(BuildResourcePart(Source("m", {"dialogue D 2", "5 fix17 1"}), &out, &error));
  EXPECT_FALSE(BuildResourcePart(Source("m", {"dialogue D 2", "5 fix8 1x"}), &out, &error));
}

TEST(SysdataSources, SpriteFlagsAndHotSpotFollowTheImage) {
  Bytes out;
  std::string error;
  // The image is 3 wide and 2 high, and sprites 0 and 1 are left undefined to show how gaps in the
  // numbering are filled.
  ASSERT_TRUE(BuildSpritePart(Source("m", {"colour . 0", "colour x 9", "sprite 2 hotspot 1 0 nosave",
                                           "x.x", ".x.", "end"}),
                              &out, &error))
      << error;
  // The table has an entry for each number from 0 to the highest one used, so sprite 2 alone makes
  // 3 entries of 8 bytes.
  ASSERT_EQ(ReadU16LE(&out[PART_HEADER_SIZE]), 3);
  const std::uint8_t* e1 = &out[PART_HEADER_SIZE + 2 + 8];
  EXPECT_EQ(ReadU32LE(e1) | ReadU32LE(e1 + 4), 0u) << "sprite 1 is an empty entry";
  const std::uint8_t* e2 = e1 + 8;
  // The width shares its word with two flag bits at the top, so a reader has to mask them off to
  // get 3.
  EXPECT_EQ(ReadU16LE(e2), 3 | 0x4000 | 0x8000);
  EXPECT_EQ(ReadU16LE(e2 + 2), 2);
  // The image offset counts from the start of the part, header included.
  const std::uint8_t* image = &out[ReadU32LE(e2 + 4)];
  // Six pixels come first, row by row, then the hot spot as two 16-bit words, x = 1 and y = 0.
  const std::uint8_t expected[] = {9, 0, 9, 0, 9, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(image, expected, sizeof expected), 0);
}

}  // namespace
