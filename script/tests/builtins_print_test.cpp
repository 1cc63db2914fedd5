/*
 * Tests the script built-ins that print values and texts into a ring of lines, and those that lead
 * from a viewpoint's gauges to the variables they watch. Each test hands typed entries to one
 * built-in through Apply and then looks at the status, the stack and the engine memory it should
 * have changed. The print fixture installs its own format texts and clears the ring, so the
 * expected lines depend on nothing left by earlier tests. The gauge fixture builds on it with two
 * chained viewpoints whose gauge bytes the tests read and alter directly.
 */
#include <cstring>
#include <string>

#include "engine/base/system_messages.h"
#include "engine/viewpoint_record.h"
#include "script/builtin_engine_links.h"
#include "script/script_window_record.h"
#include "script/tests/builtins_test_support.h"

namespace {

constexpr std::int16_t OK = SCRIPT_RUNNING;
constexpr std::uint16_t PRINTSTR = 0x97, PRINT = 0x9F, INSTR = 0xA0, INS2 = 0xA1, UPDATE = 0xA7;

// Formats of the kind the system message part carries.
const std::pair<int, const char*> kFormats[] = {
    {259, "u:"},          {260, "%d (0x%X)"}, {261, "object %d"}, {262, "%.4f"},
    {263, "%e"},          {264, "%f"},        {265, "%s&char 0x%08X"}, {266, "%s&short 0x%08X"},
    {271, "%s*char 0x%08X"}, {277, "%snull"},  {278, "%sshort array"}, {284, "%sshort pointer array"},
    {289, "type 0x%04X: %d (0x%X)"},
};

class PrintBuiltins : public BuiltinTest {
 protected:
  // Clearing the whole ring also puts next at 0, and clearing outputPending lets a test tell
  // whether printing raised it.
  void SetUp() override {
    BuiltinTest::SetUp();
    for (auto [n, text] : kFormats) SystemMessageTable[n] = text;
    std::memset(&PrintRing, 0, sizeof PrintRing);
    ScriptWindowRecord.outputPending = 0;
  }
  // SystemMessageTable is shared by the whole process, so the built-in texts must return before
  // another test uses them.
  void TearDown() override {
    RestoreBuiltInSystemMessages();
    BuiltinTest::TearDown();
  }
  // The line just written.
  std::string LastLine() const { return PrintRing.shown[PRINT_RING_LINES - 1]; }
  // Builds the line PRINT should leave: at most 39 characters of text, then spaces. "-2
  // (0xFFFFFFFE)" has 15 characters and gets 24 spaces. The inner min keeps the unsigned
  // subtraction from wrapping for texts over 39, and the cap of 35 means a text under 4 characters
  // ends short of 39.
  static std::string Padded(const std::string& text) {
    std::size_t pad = std::min<std::size_t>(39 - std::min<std::size_t>(text.size(), 39), 35);
    return text.substr(0, 39) + std::string(pad, ' ');
  }
};

TEST_F(PrintBuiltins, ValuesByType) {
  // Floats change format with their size: 1e-5 and 2e7 print with an exponent, 0 and 2.5 without.
  // References print their element kind and address, or a null form when the address is 0, with
  // "u:" in front for unsigned elements. A type word with no format of its own, such as 0x17,
  // falls back to showing the type and the raw value.
  struct Case {
    Entry value;
    std::string line;
  } cases[] = {
      {I(-2), "-2 (0xFFFFFFFE)"},
      {Entry{SCRIPT_TYPE_UNSIGNED, 7}, "7 (0x7)"},
      {O(12), "object 12"},
      {X(1.5), "1.5000"},
      {F(1e-5f), "1.000000e-05"},
      {F(0.0f), "0.000000"},
      {F(2.5f), "2.500000"},
      {F(2e7f), "2.000000e+07"},
      {R(0x60, 0x1234u), "&char 0x00001234"},
      {R(0x69, 0x10u), "u:&short 0x00000010"},
      {R(0xE0, 0x20u), "*char 0x00000020"},
      {R(0x50, 0u), "null"},
      {R(0x71, 0u), "short array"},
      {R(0xD9, 0u), "u:short pointer array"},
      {Entry{0x17, 5}, "type 0x0017: 5 (0x5)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(PRINT, {c.value}), OK) << c.line;
    EXPECT_EQ(LastLine(), Padded(c.line)) << c.value;
    EXPECT_TRUE(Entries().empty());
  }
  // Still 1 after fifteen prints, so this marks waiting output and does not count lines.
  EXPECT_EQ(ScriptWindowRecord.outputPending, 1u);
}

TEST_F(PrintBuiltins, ElevenLinesKeepTheLastTenOldestFirst) {
  for (int n = 1; n <= 11; ++n) Apply(PRINT, {I(n)});
  // Line k holds k + 2: the value 1 has dropped out, 2 is at the top and 11 at the bottom.
  for (int k = 0; k < PRINT_RING_LINES; ++k) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d (0x%X)", k + 2, k + 2);
    EXPECT_EQ(std::string(PrintRing.shown[k]), Padded(buf)) << k;
  }
  // Eleven writes into ten slots wrap once, so the next slot is 11 - 10 = 1.
  EXPECT_EQ(PrintRing.next, 1);
}

TEST_F(PrintBuiltins, TextsAreCutAndPadded) {
  std::string fifty(50, 'x');
  // One zero byte more than the text, which ends the string.
  std::uint8_t* terminated = Place(std::vector<std::uint8_t>(fifty.size() + 1, 0));
  std::memcpy(terminated, fifty.data(), fifty.size());
  EXPECT_EQ(Apply(PRINTSTR, {R(0x40, terminated)}), OK);
  EXPECT_EQ(LastLine(), std::string(39, 'x'));
  EXPECT_EQ(std::strlen(PrintRing.shown[9]), 39u);

  // Padded does not fit here: it would add only 35 spaces to a two-letter text, giving 37
  // characters.
  std::uint8_t* hi = Place(std::vector<std::uint8_t>{'h', 'i', 0});
  Apply(PRINTSTR, {R(0x40, hi)});
  // Left-justified in a field of 32 characters, then padded to 39.
  EXPECT_EQ(LastLine(), "hi" + std::string(37, ' '));

  // A null text is no error; it is printed as a reference value instead.
  Apply(PRINTSTR, {R(0x40, 0u)});
  EXPECT_EQ(LastLine(), Padded("&char 0x00000000"));
}

// Both refusals must come before the ring is touched, so next stays 0.
TEST_F(PrintBuiltins, PrintstrOfANonTextWritesNothing) {
  EXPECT_EQ(Apply(PRINTSTR, {I(5)}), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(PrintRing.next, 0);
  EXPECT_EQ(ScriptWindowRecord.outputPending, 0u);
  // A text address outside script memory is refused, not read.
  EXPECT_EQ(Apply(PRINTSTR, {R(0x40, 0x10u)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(PrintRing.next, 0);
}

// Two chained viewpoints with gauges in writable blocks.
class GaugeBuiltins : public PrintBuiltins {
 protected:
  // Viewpoint 1 leads to viewpoint 2, whose next number of -1 ends the chain. Both have a gauge on
  // index 2, while indexes 6 and 7 are watched on the second one only.
  void SetUp() override {
    PrintBuiltins::SetUp();
    std::memcpy(saved_table_, ViewpointPointerTable, sizeof saved_table_);
    saved_current_ = CurrentViewpoint;
    first_ = AddViewpoint(1, 2, {{0, 2}});
    second_ = AddViewpoint(2, -1, {{5, 6}, {3, 7}, {0, 2}});
    CurrentViewpoint = 1;
    std::memset(WatchedVariables, 0, sizeof WatchedVariables);
    std::memset(WatchedVariableExtras, 0, sizeof WatchedVariableExtras);
  }
  // Undoes SetUp in reverse, so the table stops pointing into this test's blocks before the base
  // fixture cleans up.
  void TearDown() override {
    std::memcpy(ViewpointPointerTable, saved_table_, sizeof saved_table_);
    CurrentViewpoint = saved_current_;
    PrintBuiltins::TearDown();
  }
  // Viewpoint n with gauges {kind, watched index}, as its configuration
  // record {kind 2, length, record, gauges} holds it; returns its gauges.
  std::uint8_t* AddViewpoint(int n, std::int16_t next, const std::vector<std::pair<int, int>>& gauges) {
    // Each gauge takes 20 bytes after the record: its kind at +8, its watched index at +10, and at
    // +16 the long that UPDATE changes.
    constexpr std::size_t kHead = 4;
    std::vector<std::uint8_t> bytes(kHead + sizeof(ViewpointRecord) + 20 * gauges.size());
    WriteU16LE(&bytes[0], 2);
    WriteU16LE(&bytes[2], static_cast<std::uint16_t>(bytes.size()));
    auto* record = reinterpret_cast<ViewpointRecord*>(bytes.data() + kHead);
    record->nextwin = next;
    record->gaugecount = static_cast<std::uint16_t>(gauges.size());
    for (std::size_t g = 0; g < gauges.size(); ++g) {
      WriteU16LE(&bytes[kHead + sizeof(ViewpointRecord) + 20 * g + 8], static_cast<std::uint16_t>(gauges[g].first));
      WriteU16LE(&bytes[kHead + sizeof(ViewpointRecord) + 20 * g + 10], static_cast<std::uint16_t>(gauges[g].second));
    }
    // The table points at the record itself, past the 4-byte head that is counted in the stored
    // length.
    std::uint8_t* placed = Place(bytes) + kHead;
    ViewpointPointerTable[n] = placed;
    return placed + sizeof(ViewpointRecord);
  }
  std::uint8_t* saved_table_[VIEWPOINT_TABLE_SIZE];
  std::uint16_t saved_current_ = 0;
  std::uint8_t* first_ = nullptr;
  std::uint8_t* second_ = nullptr;
};

TEST_F(GaugeBuiltins, WatchedValuesOfGaugesAlongTheChain) {
  // Script numbers start at 1, so n reads index n - 1. The gauge's kind decides the type pushed:
  // kinds 0 and 5 give 0x63, kind 3 gives 0xE0. Numbers out of range or unwatched give a null
  // reference with a good status.
  struct Case {
    std::int32_t n;
    Entry result;
  } cases[] = {
      {3, R(0x63, &WatchedVariables[2])},  // the first viewpoint's number gauge
      {7, R(0x63, &WatchedVariables[6])},  // on the second viewpoint
      {8, R(0xE0, &WatchedVariables[7])},  // a text gauge
      {5, R(0x63, 0u)},                    // no gauge watches index 4
      {0, R(0x63, 0u)},
      {101, R(0x63, 0u)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(INSTR, {I(c.n)}), OK) << c.n;
    EXPECT_EQ(Entries(), (std::vector<Entry>{c.result})) << c.n;
  }
  // A removed gauge is not found.
  WriteU16LE(second_ + 20 + 8, 0xFFFF);
  // The word just overwritten is the kind of gauge {3, 7}, the one that answered number 8 above.
  Apply(INSTR, {I(8)});
  EXPECT_EQ(Top(), 0u);
}

TEST_F(GaugeBuiltins, ExtrasAndUpdate) {
  // Extras need no gauge: 100 is accepted although none watches index 99.
  EXPECT_EQ(Apply(INS2, {I(100)}), OK);
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x63, &WatchedVariableExtras[99])}));
  Apply(INS2, {I(101)});
  EXPECT_EQ(Entries(), (std::vector<Entry>{R(0x63, 0u)}));

  WatchedVariableExtras[2] = 40;
  // Number 3 means index 2, watched by the first viewpoint's gauge and by the second's third gauge
  // at offset 40. Both get 41, one more than the extra's 40.
  EXPECT_EQ(Apply(UPDATE, {I(3)}), OK);
  EXPECT_EQ(ReadU32LE(first_ + 16), 41u);
  EXPECT_EQ(ReadU32LE(second_ + 40 + 16), 41u);
  EXPECT_EQ(ReadU32LE(second_ + 16), 0u);  // watches another index
  EXPECT_EQ(Apply(UPDATE, {I(0)}), OK);     // a bad number does nothing
  EXPECT_EQ(Apply(UPDATE, {I(500)}), OK);
}

}  // namespace
