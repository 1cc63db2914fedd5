/*
 * Checks the bank of palette records: the built-in tables used without one, and how records are
 * replaced, appended, deleted and validated. Record and PalettePart build a part whose bytes are
 * marks, InstalledBank makes it the current bank, an edit runs, and Listing reads the result back
 * as pairs that show which record ended up where. The current table pointers, the out-of-memory
 * flag and the low arena's fault hook are globals, so the fixture resets them around each test.
 */
#include "world/palette_bank.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/alert_box.h"
#include "platform/low_arena.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/bank_fixture.h"

namespace {

// A palette record of `kind` whose body bytes all hold `mark`.
std::vector<std::uint8_t> Record(std::uint16_t kind, std::uint8_t mark) {
  // The length counts the four bytes of kind and length too, hence the fill of length - 4. A kind
  // above 2 gets the shades length, which lets a case build a record of an unknown kind, such as
  // 7.
  const std::uint16_t length = kind == 0 ? PALETTE_COLOURS_LENGTH
                               : kind == 1 ? PALETTE_COLOUR_TABLE_LENGTH
                                           : PALETTE_SHADES_LENGTH;
  Bytes r;
  r.u16(kind).u16(length).fill(length - 4u, mark);
  return r.b;
}

// A palette part: `palettes` palettes of one record of each kind, marks 10 +
// the palette's number, then a NameList of one empty run.
Bytes PalettePart(int palettes) {
  Bytes p = PartHead("PALT");
  for (int i = 1; i <= palettes; ++i) {
    for (std::uint16_t kind = 0; kind < 3; ++kind) p.add(Record(kind, static_cast<std::uint8_t>(10 + i)));
  }
  p.u16(0xFFFF);
  // The offset is taken after the list's end word is written, so it names the first byte behind
  // that word.
  SetNameListOffset(p, static_cast<std::uint32_t>(p.size()));
  p.u16(0xFFFF).u16(0xFFFF);
  return p;
}

// The list as (kind, mark) pairs.
std::vector<std::pair<int, int>> Listing(const std::uint8_t* bank) {
  std::vector<std::pair<int, int>> out;
  // Each step adds the record's own length, so the walk needs nonzero lengths and the 0xFFFF end
  // word; nothing else stops it. One body byte is enough, as Record fills the whole body with the
  // mark.
  for (std::uint32_t at = PART_HEADER_SIZE; ReadU16LE(bank + at) != 0xFFFF; at += ReadU16LE(bank + at + 2)) {
    out.emplace_back(ReadU16LE(bank + at), bank[at + 4]);
  }
  return out;
}

class PaletteBankTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(DIALOGUE_RESULT_OK);
    UseBuiltInPalette();
    OutOfMemoryFlag = 0;
  }
  void TearDown() override {
    // A hook left in place would refuse memory to the next test as well.
    SetLowArenaFaultHook(nullptr);
    UseBuiltInPalette();
  }
};

TEST_F(PaletteBankTest, BuiltInShadeTableMarksTheRamps) {
  // An entry holds how many steps its ramp still has from there: 16 gives 31 because that ramp
  // ends at 47, and 80 gives 7 because the ramp ends at 87, where 88 starts a new one.
  const std::pair<int, int> cases[] = {{0, 0},   {15, 0},  {16, 31}, {47, 0},  {48, 15}, {63, 0},
                                       {64, 15}, {80, 7},  {87, 0},  {88, 7},  {159, 0}, {160, 15},
                                       {223, 0}, {224, 0}, {226, 0}, {255, 0}};
  for (auto [index, shades] : cases) {
    SCOPED_TRACE(index);
    EXPECT_EQ(BuiltInPalette.shades[index], shades);
  }
}

TEST_F(PaletteBankTest, BuiltInColourTableAndColours) {
  const std::uint8_t* t = BuiltInPalette.colourTable;
  // Entries are eight bytes apart, so colour 5 starts at byte 40. Its first four bytes repeat one
  // value, which is the index for 0 and 5 but 7 and 8 for 224 and 225.
  const std::vector<std::uint8_t> zero(t, t + 8), five(t + 40, t + 48), c224(t + 224 * 8, t + 225 * 8),
      c225(t + 225 * 8, t + 226 * 8);
  EXPECT_EQ(zero, (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(five, (std::vector<std::uint8_t>{5, 5, 5, 5, 0, 0, 0, 0}));
  EXPECT_EQ(c224, (std::vector<std::uint8_t>{7, 7, 7, 7, 0, 0xFF, 0xFF, 0}));
  EXPECT_EQ(c225, (std::vector<std::uint8_t>{8, 8, 8, 8, 0, 0xFF, 0xFF, 0}));
  const std::uint8_t* c = BuiltInPalette.colours;
  EXPECT_EQ(std::vector<std::uint8_t>(c + 9 * 3, c + 10 * 3), (std::vector<std::uint8_t>{0, 187, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(c + 16 * 3, c + 17 * 3), (std::vector<std::uint8_t>{255, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(c + 47 * 3, c + 48 * 3), (std::vector<std::uint8_t>{0, 0, 0}));
  // The bytes are unsigned, so a sum of 0 means all three are 0.
  for (int i : {224, 225, 240, 255}) EXPECT_EQ(c[i * 3] + c[i * 3 + 1] + c[i * 3 + 2], 0) << i;
  // Ramps run from light to dark.
  for (int i = 48; i < 63; ++i) EXPECT_GE(c[i * 3], c[i * 3 + 3]) << i;
  EXPECT_EQ(CurrentColourTable, BuiltInPalette.colourTable);
}

struct ReplaceCase {
  const char* what;
  int palettes;
  std::vector<std::vector<std::uint8_t>> run;
  // The palette to replace, counted from 1; -1 appends a new one.
  std::int16_t n;
  std::int16_t result;
  std::vector<std::pair<int, int>> listing;
};

TEST_F(PaletteBankTest, ReplacePaletteRecordCases) {
  // Palette n is made of the nth record of each kind. With two palettes and n = 5, a lone kind 0
  // record is therefore added three times, as the third, fourth and fifth of its kind. Kind 7 is
  // skipped, and the order of the run does not change the order in the bank.
  const std::vector<ReplaceCase> cases = {
      {"append a whole palette", 1, {Record(0, 50), Record(1, 51), Record(2, 52)}, -1, 2,
       {{0, 11}, {1, 11}, {2, 11}, {0, 50}, {1, 51}, {2, 52}}},
      {"kind 0 up to palette 5", 2, {Record(0, 60)}, 5, 5,
       {{0, 11}, {1, 11}, {2, 11}, {0, 12}, {1, 12}, {2, 12}, {0, 60}, {0, 60}, {0, 60}}},
      {"the last record of a kind counts", 1, {Record(0, 70), Record(7, 1), Record(0, 71)}, 1, 1,
       {{0, 71}, {1, 11}, {2, 11}}},
      {"in place keeps the order", 2, {Record(2, 80), Record(1, 81), Record(0, 82)}, 1, 1,
       {{0, 82}, {1, 81}, {2, 80}, {0, 12}, {1, 12}, {2, 12}}},
      {"palette 0 changes nothing", 1, {Record(0, 90)}, 0, 0, {{0, 11}, {1, 11}, {2, 11}}},
      {"wrong record length refused", 1, {{0, 0, 8, 0, 1, 2, 3, 4}}, 1, -1, {{0, 11}, {1, 11}, {2, 11}}},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Sixteen spare bytes hold no palette record, so the appending cases must also grow the bank.
    InstalledBank bank(PaletteBankFields, PalettePart(c.palettes).b, 16);
    Bytes run;
    for (const auto& r : c.run) run.add(r);
    run.u16(0xFFFF);
    EXPECT_EQ(ReplacePaletteRecord(run.b.data(), c.n), c.result);
    EXPECT_EQ(Listing(bank.data()), c.listing);
    // The NameList still follows the list.
    const std::uint32_t names = ReadU32LE(bank.data() + PART_HEADER_NAME_LIST);
    // Both 0xFFFF words of the empty run are read as one value.
    EXPECT_EQ(ReadU32LE(bank.data() + names), 0xFFFFFFFFu);
    // The NameList is the last thing in the bank, so its end must equal the used size; a wrong
    // count of moved bytes would show here.
    EXPECT_EQ(names + 4, bank.used());
  }
}

// Deleting palette 1 makes the old palette 2 the first. Numbers 0 and 3 name no palette here,
// which changes nothing and still returns 0.
TEST_F(PaletteBankTest, DeleteKeepsTheOtherPalettes) {
  const std::pair<std::int16_t, std::vector<std::pair<int, int>>> cases[] = {
      {1, {{0, 12}, {1, 12}, {2, 12}}},
      {2, {{0, 11}, {1, 11}, {2, 11}}},
      {0, {{0, 11}, {1, 11}, {2, 11}, {0, 12}, {1, 12}, {2, 12}}},
      {3, {{0, 11}, {1, 11}, {2, 11}, {0, 12}, {1, 12}, {2, 12}}},
  };
  for (const auto& [n, listing] : cases) {
    SCOPED_TRACE(n);
    InstalledBank bank(PaletteBankFields, PalettePart(2).b);
    EXPECT_EQ(DeletePaletteRecord(n), 0);
    EXPECT_EQ(Listing(bank.data()), listing);
  }
}

TEST_F(PaletteBankTest, CurrentTablesStayOnTheirRecords) {
  InstalledBank bank(PaletteBankFields, PalettePart(2).b, 0);
  // Palette 2 is selected: the pointers sit on its records' bodies.
  std::uint8_t* second = bank.data() + PART_HEADER_SIZE + PALETTE_COLOURS_LENGTH +
                         PALETTE_COLOUR_TABLE_LENGTH + PALETTE_SHADES_LENGTH;
  // The pointers skip the four bytes of kind and length. The mark 12 below is 10 plus palette
  // number 2, so it tells whether they still name the same records.
  CurrentPaletteRecord = second + 4;
  CurrentColourTable = second + PALETTE_COLOURS_LENGTH + 4;
  LightShadeTable = reinterpret_cast<std::int8_t*>(second + PALETTE_COLOURS_LENGTH + PALETTE_COLOUR_TABLE_LENGTH + 4);
  // Growing moves the bank (no spare room); the pointers follow.
  Bytes run;
  run.add(Record(0, 40)).add(Record(1, 41)).add(Record(2, 42)).u16(0xFFFF);
  EXPECT_EQ(ReplacePaletteRecord(run.b.data(), -1), 3);
  EXPECT_EQ(CurrentPaletteRecord[0], 12);
  EXPECT_EQ(CurrentColourTable[0], 12);
  EXPECT_EQ(LightShadeTable[0], 12);
  // Removing palette 1 in front of them keeps them on palette 2's records.
  EXPECT_EQ(DeletePaletteRecord(1), 0);
  // With palette 1 gone, the old palette 2 starts right behind the part header.
  EXPECT_EQ(CurrentPaletteRecord, bank.data() + PART_HEADER_SIZE + 4);
  EXPECT_EQ(CurrentPaletteRecord[0], 12);
  EXPECT_EQ(CurrentColourTable[0], 12);
  EXPECT_EQ(LightShadeTable[0], 12);
  // Removing the current palette itself falls back to the built-in tables.
  EXPECT_EQ(DeletePaletteRecord(1), 0);
  // The appended palette is still in the bank, but it is not selected in place of the deleted one.
  EXPECT_EQ(CurrentPaletteRecord, BuiltInPalette.colours);
  EXPECT_EQ(CurrentColourTable, BuiltInPalette.colourTable);
  EXPECT_EQ(LightShadeTable, BuiltInPalette.shades);
}

TEST_F(PaletteBankTest, GrowthFailureShowsNothingAndKeepsTheDoneSteps) {
  InstalledBank bank(PaletteBankFields, PalettePart(1).b, 0);
  const std::vector<std::uint8_t> before = bank.bytes();
  // Refuses every request, so any edit that needs a larger block fails.
  SetLowArenaFaultHook([](std::size_t) { return true; });
  Bytes run;
  run.add(Record(0, 40)).u16(0xFFFF);
  EXPECT_EQ(ReplacePaletteRecord(run.b.data(), -1), -1);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  // The failure is reported through the result and the flag alone, with no box.
  EXPECT_TRUE(RecordedAlerts().empty());
  EXPECT_EQ(bank.bytes(), before);
  // Replacing in place needs no growth.
  EXPECT_EQ(ReplacePaletteRecord(run.b.data(), 1), 1);
  EXPECT_EQ(bank.data()[PART_HEADER_SIZE + 4], 40);
}

TEST_F(PaletteBankTest, RangeOutsideTheBankIsRefused) {
  InstalledBank bank(PaletteBankFields, PalettePart(1).b);
  const std::vector<std::uint8_t> before = bank.bytes();
  std::uint8_t outside[4] = {};
  // An insertion of two bytes at an address that is not in the bank.
  ReplacePaletteRange(outside, 2, 0, outside);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  // Only two used bytes are left from here, so removing eight would run past the end.
  ReplacePaletteRange(bank.data() + bank.used() - 2, 0, 8, nullptr);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  EXPECT_EQ(bank.bytes(), before);
}

TEST_F(PaletteBankTest, CheckPalettePartCases) {
  Bytes good = PalettePart(2);
  Bytes shortColours = PartHead("PALT");
  shortColours.u16(0).u16(8).u32(0).u16(0xFFFF);
  Bytes runaway = PartHead("PALT");
  runaway.add(Record(2, 1));
  // The first record starts at 256, behind the header, and its length is at +2; 9000 reaches
  // beyond the part.
  WriteU16LE(runaway.b.data() + 256 + 2, 9000);
  Bytes noEnd = PartHead("PALT");
  noEnd.add(Record(1, 1));
  Bytes otherKinds = PartHead("PALT");
  // Kind 9 is unknown, yet its length of 6 leads exactly to the end word, so the part is accepted.
  otherKinds.u16(9).u16(6).u16(0).u16(0xFFFF);
  const std::pair<Bytes*, bool> cases[] = {
      {&good, true}, {&shortColours, false}, {&runaway, false}, {&noEnd, false}, {&otherKinds, true}};
  for (const auto& [part, ok] : cases) {
    EXPECT_EQ(CheckPalettePart(part->b.data(), static_cast<std::uint32_t>(part->size())), ok);
  }
}

TEST_F(PaletteBankTest, ServicesWithoutABankFail) {
  std::uint8_t run[2] = {0xFF, 0xFF};
  EXPECT_EQ(ReplacePaletteRecord(run, 1), -1);
  // With a bank installed, a number that names no palette gives 0; the missing bank gives -1.
  EXPECT_EQ(DeletePaletteRecord(1), -1);
  EXPECT_EQ(ReplacePaletteRecord(nullptr, 1), -1);
}

}  // namespace
