// The services the item kinds share: colour numbers and filter specs, the
// text field engine and its word rules, number formats and name lookups,
// scroll thumbs, the editor's pattern matcher, the pick list, the caret's
// blink and the dialogue beside the running world.
#include "item_picture_support.h"

#include "dialogue/colour_filters.h"
#include "dialogue/dialogue_entry.h"
#include "dialogue/entry_fields.h"
#include "dialogue/item_labels.h"
#include "dialogue/pick_list.h"
#include "dialogue/settings_commands.h"
#include "dialogue/text_editor.h"
#include "dialogue/text_field.h"
#include "dialogue/world_dialogue.h"
#include "engine/base/command_codes.h"
#include "engine/command_dispatch.h"
#include "engine/config_records.h"
#include "engine/engine_settings.h"
#include "engine/frame_phases.h"
#include "engine/viewpoint_record.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

using namespace picture_test;

// Packed fields cannot bind to the macros' references.
template <typename T>
T Val(T value) {
  // The parameter is taken by value, so the macros get a copy of the packed member.
  return value;
}

// ---- Colours and filters ------------------------------------------------------

std::string Accepted(const char* spec) {
  // BuildCharacterMap fills one entry for each character code: 0 refuses the character, any other
  // value is the character it becomes.
  std::uint8_t map[256];
  BuildCharacterMap(spec, map);
  std::string out;
  // Code 0 is left out, since its entry is 0 whether it is accepted or refused.
  for (int c = 1; c < 256; ++c) {
    // What is appended is the mapped character, in the order of the typed codes. For
    // "AA-F0-9;Ma-fA-F" the codes A to F give ABCDEF and the later codes a to f give ABCDEF again,
    // hence the repeat in the expected string.
    if (map[c] != 0) out += static_cast<char>(map[c] == c ? c : map[c]);
  }
  return out;
}

struct FilterCase {
  const char* spec;
  std::string accepts;  // every accepted character, mapped, in code order
};

TEST(FilterSpecs, AcceptAndMapAsTheirSectionsSay) {
  // The expected strings follow character codes and not the order in the spec: '+', '-' and '.'
  // come before the digits. The doubled backslash is C++ escaping, so the spec itself holds \x41,
  // the code of 'A'. In "A9-0" a range written backwards still covers all ten digits.
  const FilterCase cases[] = {
      {"A0-9+'-'.", "+-.0123456789"},
      {"AA-F0-9;Ma-fA-F", "0123456789ABCDEFABCDEF"},
      {"A\\x41", "A"},
      {"AB;Mab", "Bb"},  // a maps to b although b itself is refused
      {"A9-0", "0123456789"},
  };
  for (const FilterCase& c : cases) EXPECT_EQ(Accepted(c.spec), c.accepts) << c.spec;
  // Accepted gives only the mapped results, so the two entries behind "Bb" are looked at directly:
  // typed a becomes b, typed b is refused.
  std::uint8_t map[256];
  BuildCharacterMap("AB;Mab", map);
  EXPECT_EQ(map[std::uint8_t{'a'}], 'b');
  EXPECT_EQ(map[std::uint8_t{'b'}], 0);
}

TEST(FilterSpecs, EmptyAcceptsEverythingAndAnUnknownLetterGivesTheDefault) {
  std::uint8_t map[256];
  BuildCharacterMap("", map);
  for (int c = 0; c < 256; ++c) ASSERT_EQ(map[c], c);
  // Z is not a section letter the builder knows, so its 0-9 has no effect and the whole map must
  // equal the one built from the default spec.
  BuildCharacterMap("Z0-9", map);
  std::uint8_t expected[256];
  BuildCharacterMap(DEFAULT_FILTER_SPEC, expected);
  EXPECT_EQ(std::memcmp(map, expected, 256), 0);
  // The default refuses NUL, tab, line feed and carriage return; the codes right beside them still
  // pass unchanged.
  for (int c : {0, 9, 10, 13}) EXPECT_EQ(expected[c], 0) << c;
  for (int c : {1, 8, 11, 12, 14, 97, 255}) EXPECT_EQ(expected[c], c) << c;
}

TEST(ColourNumbers, SystemColoursComeFromTheInterfaceRecord) {
  std::uint8_t body[89] = {};
  // System colours are numbered from 256 and their bytes start at offset 34 of the record: 300 -
  // 256 = 44, so colour 300 is read from byte 78. Colour 256 + 60 would need byte 94, past the 89
  // bytes given here. Numbers below 256, such as 17, stand for themselves.
  body[34 + 44] = 123;
  const ConfigRecord saved = DialogueAppearanceRecord;
  DialogueAppearanceRecord = ConfigRecord{24, body, sizeof body};
  EXPECT_EQ(MapColourIndex(300), 123);
  EXPECT_EQ(MapColourIndex(17), 17);
  EXPECT_EQ(MapColourIndex(256 + 60), 0);  // beyond the record: no colour
  // The record is shared by the whole program, so the saved one must go back before the local body
  // goes out of scope.
  DialogueAppearanceRecord = saved;
}

// ---- The text field engine -------------------------------------------------------

class FieldTest : public PictureTest {
 protected:
  // A field of `columns` columns over `text` in an open dialogue, taken as
  // the current item's (it owns the text cursor).
  void Make(int columns, const char* text, const char* filter = "") {
    UseWorldDialogues({DialogueRun({DialogueHead("F", 0, 0, 150, 40, 1),
                                    ItemDef{5, 1, {Int(1, 2), Int(2, 2), Int(3, 100), Int(4, 12)}}})});
    ASSERT_EQ(Open("F"), 1);
    // The dispatch context names item 1 of dialogue 1 as the current item. It has to be in place
    // before TakeTextCursor, which takes the cursor for the current item.
    CurrentDispatch = DispatchContext{DialogueIndex[1].record, DialogueIndex[1].items[1].record, 1, 1};
    TakeTextCursor();
    std::memset(&field_, 0, sizeof field_);
    // The copy has no length check: with its terminator, a text must fit the 32 bytes of buffer_,
    // so at most 31 characters.
    std::strcpy(buffer_, text);
    field_.text = buffer_;
    // The positions start at -1, before any character; the tests place the caret with
    // SetFieldCaret before they send keys.
    field_.caret = field_.anchor = field_.end = -1;
    field_.columns = static_cast<std::int16_t>(columns);
    field_.maxLength = 20;
    BuildCharacterMap(filter, field_.filter);
  }
  void TearDown() override {
    // The cursor is released while the dispatch context still names its owner, and both are undone
    // before the base class takes the dialogue down.
    ReleaseTextCursor();
    CurrentDispatch = DispatchContext{};
    PictureTest::TearDown();
  }
  // Sends one key as character, scan code and shift state. The result is 1 when the field used the
  // key and 0 when it did not; the redraw wish is dropped.
  std::int16_t Key(std::uint16_t c, std::uint16_t k, std::uint16_t s = 0) {
    bool redraw = false;
    return HandleTextFieldKey(&field_, c, k, s, &redraw);
  }
  TextField field_{};
  char buffer_[32] = {};
};

TEST_F(FieldTest, ALongTextScrollsSoThatTheCaretStaysInView) {
  Make(10, "abcdefghijklmnopqrstuvwxy");
  SetFieldCaret(&field_, 25, 0);
  // The caret behind character 25 needs the view to start at 25 - 10 = 15. Moving back to 3, left
  // of that view, pulls the start to 3.
  EXPECT_EQ(field_.first, 15);
  SetFieldCaret(&field_, 3, 0);
  EXPECT_EQ(field_.first, 3);
}

TEST_F(FieldTest, AShortRightAlignedTextStandsInTheLastColumns) {
  Make(10, "42");
  field_.rightAlign = 1;
  SetFieldCaret(&field_, 2, 0);
  // A negative first column stands for blank columns before the text: 2 characters in 10 columns
  // give 2 - 10 = -8.
  EXPECT_EQ(field_.first, -8);
}

TEST_F(FieldTest, ShiftExtendsTheSelectionAndAPlainMoveDropsIt) {
  Make(10, "abcdefgh");
  SetFieldCaret(&field_, 2, 0);
  // The caret goes from 2 to 5 while the other end of the selection stays at 2. The plain move
  // afterwards goes on from the caret, to 6, and not from an end of the dropped selection.
  for (int i = 0; i < 3; ++i) Key(0, SCAN_RIGHT, DIALOGUE_SHIFT_LEFT);
  int lo = 0, hi = 0;
  ASSERT_TRUE(FieldSelection(&field_, &lo, &hi));
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 5);
  Key(0, SCAN_RIGHT);
  EXPECT_FALSE(FieldSelection(&field_, &lo, &hi));
  EXPECT_EQ(field_.caret, 6);
}

TEST_F(FieldTest, PasteStopsAtTheFirstRefusedCharacterAndCopyNeedsASelection) {
  Make(10, "", "A0-9");
  ASSERT_EQ(CopyToClipboardBuffer("12a4", 4), 1);
  SetFieldCaret(&field_, 0, 0);
  // Shift+Insert pastes. The filter takes digits only, so the paste ends at the a, and the 4
  // behind it is not taken although it would pass.
  EXPECT_EQ(Key(0, SCAN_INSERT, DIALOGUE_SHIFT_LEFT), 1);
  EXPECT_STREQ(buffer_, "12");
  // Ctrl+C without a selection keeps the shared buffer.
  EXPECT_EQ(Key(0, SCAN_C, DIALOGUE_SHIFT_CONTROL), 1);
  EXPECT_STREQ(ClipboardBuffer, "12a4");
  // A refused character is not used.
  EXPECT_EQ(Key('x', 45), 0);
}

TEST(TextRange, AReplacementThatWouldBeTooLongChangesNothing) {
  char text[16] = "hello";
  // The second argument is the longest text allowed, without the terminator. An empty range, 5 to
  // 5, inserts; this fills the text to exactly 6, so one more character is refused.
  EXPECT_EQ(ReplaceTextRange(text, 6, 5, 5, "!"), 1);
  EXPECT_STREQ(text, "hello!");
  EXPECT_EQ(ReplaceTextRange(text, 6, 6, 6, "?"), 0);
  EXPECT_STREQ(text, "hello!");
  // The range 4 to 1 is read as 1 to 4, its end not included: "ell" gives way to "E".
  EXPECT_EQ(ReplaceTextRange(text, 6, 4, 1, "E"), 1);  // ends given the wrong way round
  EXPECT_STREQ(text, "hEo!");
}

TEST(WordRules, WordsRunOverLettersDigitsColonsAndPoints) {
  EXPECT_EQ(NextWordStart("foo  bar", 0), 5);
  EXPECT_EQ(PreviousWordStart("foo  bar", 8), 5);
  int start = 0, end = 0;
  const char path[] = "c:\\data\\file.txt";
  // Both functions return the length and store the start and the end. Here start and length happen
  // to be 8 alike; the line check below, with length 3 and start 4, tells them apart.
  EXPECT_EQ(WordBounds(path, 9, &start, &end), 8);
  EXPECT_EQ(std::string(path + start, static_cast<std::size_t>(end - start)), "file.txt");
  EXPECT_EQ(LineBounds("one\rtwo\rthree", 5, &start, &end), 3);
  EXPECT_EQ(start, 4);
}

// ---- Numbers and names ------------------------------------------------------------

struct NumberCase {
  std::uint32_t word;
  std::uint16_t descriptor;
  std::uint32_t value;
  const char* text;
};

TEST(NumberFormats, EachNotationShowsTheValueItsWay) {
  // Copies the bits of the float unchanged into the 32-bit word that an attribute's value is
  // stored in; a cast would convert the number instead.
  const auto f = [](float v) {
    std::uint32_t raw;
    std::memcpy(&raw, &v, 4);
    return raw;
  };
  // The word chooses the notation, the descriptor says how the raw value is stored. In the angle
  // case 65536 units make a full turn, so 16384 is 16384 / 65536 * 360 = 90.0 degrees. The last
  // word gives no text at all.
  const NumberCase cases[] = {
      {0x000, ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER, static_cast<std::uint32_t>(-42), "-42"},
      {0x200100, ATTR_SOURCE_LITERAL | ATTR_TYPE_FLOAT, f(2.5f), "2.50"},
      {0x100200, ATTR_SOURCE_LITERAL | ATTR_TYPE_FLOAT, f(1500.0f), "1.5e+03"},
      {0x300, ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER, 255, "FF"},
      {0x100400, ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER, 16384, "90.0"},
      {0x500, ATTR_SOURCE_LITERAL | ATTR_TYPE_INTEGER, 7, ""},
  };
  for (const NumberCase& c : cases) {
    Bytes run = DialogueRun({DialogueHead("N", 0, 0, 10, 10, 1), ItemDef{18, 1, {Raw(11, c.descriptor, c.value)}}});
    EXPECT_STREQ(FormatItemNumber(c.word, FindItemById(run.data(), 1), 11), c.text) << std::hex << c.word;
  }
}

TEST(NumberText, HexadecimalAfterLeadingSpacesAndDecimalOtherwise) {
  // Text after the number is ignored, and text without a leading number counts as 0.
  EXPECT_EQ(ParseNumberText("  0x1F"), 31);
  EXPECT_EQ(ParseNumberText("12abc"), 12);
  EXPECT_EQ(ParseNumberText("abc"), 0);
  EXPECT_EQ(NumberOfName("12", NAMES_OF_OBJECTS), -1);  // no world: no names at all
}

TEST(ScrollThumbs, AThumbIsAtLeastEightPixelsLong) {
  ScrollView v{true, false, true, 100, 10, 0, 0, 0, 0};
  ScrollThumbs t{};
  EXPECT_EQ(ComputeScrollThumbs(v, 0, 50, &t), -1);
  // In proportion, 10 of 100 lines on a 50 pixel track would give 5 pixels, so the minimum of 8
  // applies.
  EXPECT_EQ(t.verticalEnd - t.verticalStart + 1, 8);
  EXPECT_EQ(t.verticalStart, 0);
  v.firstLine = 90;
  ComputeScrollThumbs(v, 0, 50, &t);
  // The last possible first line is 100 - 10 = 90, and there the thumb ends with the track: 50 - 8
  // = 42.
  EXPECT_EQ(t.verticalStart, 42);
}

// ---- The editor's search ---------------------------------------------------------

struct MatchCase {
  const char* text;
  const char* pattern;
  bool wildcards;
  bool exactCase;
  std::int32_t length;  // 0: no match
};

TEST(PatternMatch, WildcardsClassesAndCase) {
  const MatchCase cases[] = {
      {"abc", "a?c", true, false, 3},
      {"abc", "ab*", true, false, 2},
      {"ab", "ab*", true, false, 0},   // the text ends before the star
      {"abc", "*", true, false, 0},    // a star alone finds nothing
      {"x", "[^0-9]", true, false, 1},
      {"5", "[^0-9]", true, false, 0},
      {"*", "@*", true, false, 1},
      {"abxy", "a*xyz", true, false, 0},
      {"abc", "ABC", false, false, 3},
      {"abc", "ABC", false, true, 0},
      {"a", "[A]", true, false, 0},    // classes never fold case
      {"a?c", "a?c", false, false, 3}, // without wildcards every character is itself
  };
  for (const MatchCase& c : cases) {
    // The options are shared state that MatchAt reads, so they are set before each match and
    // cleared after the loop. Note the order, exact case first, which is the reverse of the fields
    // in MatchCase.
    SetMatchOptions(c.exactCase, c.wildcards);
    EXPECT_EQ(MatchAt(c.text, c.pattern), c.length) << c.text << " / " << c.pattern;
  }
  SetMatchOptions(false, false);
}

class EditorSearch : public ::testing::Test {
 protected:
  // Builds a bare editor record with just the text address and the options set. The address is
  // stored in 32 bits, which is why the tests keep their texts in static arrays. The same buffer
  // is handed out each time, so a second call replaces the record of the first.
  std::uint8_t* Editor(char* text, std::uint16_t options) {
    std::memset(editor_, 0, sizeof editor_);
    WriteU32LE(editor_ + EDITOR_TEXT, Address32(text));
    WriteU16LE(editor_ + EDITOR_OPTIONS, options);
    return editor_;
  }
  alignas(4) std::uint8_t editor_[TEXT_EDITOR_SIZE];
};

TEST_F(EditorSearch, OverlappingHitsAreFoundOneAfterAnother) {
  static char text[] = "aaaa";
  std::uint8_t* e = Editor(text, 0);
  std::vector<std::int32_t> hits;
  std::int32_t length = 0;
  // SearchText returns the hit's distance from the start position, or a negative number when there
  // is none. Going on one character behind the hit, and not behind its whole length, is what finds
  // overlapping hits: starts 0, 1 and 2 hit, start 3 has too little text left.
  for (std::int32_t from = 0, p; (p = SearchText(e, from, "aa", &length)) >= 0; from = from + p + 1) {
    hits.push_back(from + p);
  }
  EXPECT_EQ(hits, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(EditorSearch, WholeWordsSkipHitsInsideWords) {
  static char text[] = "concat cats cat.";
  std::uint8_t* e = Editor(text, EDIT_OPTION_WORDS);
  std::int32_t length = 0;
  // The cat at 3 has a letter before it and the one at 7 a letter after it. The one at 12 stands
  // between a space and a point, and the point does not make it part of a longer word.
  EXPECT_EQ(SearchText(e, 0, "cat", &length), 12);
  static char start[] = "cat";
  // A hit that fills the whole text counts as a word, with no character on either side.
  EXPECT_EQ(SearchText(Editor(start, EDIT_OPTION_WORDS), 0, "cat", &length), 0);
}

// ---- The pick list ------------------------------------------------------------------

TEST(PickNames, LowerCaseFirstThenExactly) {
  static char beta[] = "beta", alpha[] = "alpha", Alpha[] = "Alpha";
  PickListEntry entries[3] = {{Address32(beta), 1, 0}, {Address32(alpha), 2, 0}, {Address32(Alpha), 3, 0}};
  SortPickList(entries, 3);
  // Alpha and alpha are equal when case is ignored, so the exact comparison decides and the
  // capital comes first; beta follows both. The index fields show which entry went where.
  EXPECT_EQ(Val(entries[0].index), 3);
  EXPECT_EQ(Val(entries[1].index), 2);
  EXPECT_EQ(Val(entries[2].index), 1);
  EXPECT_EQ(ComparePickNames("ab", "abc"), -1);
  EXPECT_EQ(ComparePickNames("x", "x"), 0);
}

class PickTest : public PictureTest {
 protected:
  void SetUp() override {
    // The base class sets the small picture display, so the larger size has to be set after it.
    PictureTest::SetUp();
    UseSystemResources();
    // The pick list is 208 x 172: it needs a display of that size.
    mode_.width = 640;
    mode_.height = 480;
  }
  // Three entries C, A, B (sorted A, B, C in the rows).
  std::vector<PickListEntry> Entries() {
    // The entry with a zero name ends the array; the list has no separate count.
    return {{Address32(c_), 3, 0}, {Address32(a_), 1, 0}, {Address32(b_), 2, 0}, {0, 0, 0}};
  }
  // The dialogue is centred; its rows are 10 pixels high from y 2 of the
  // panel at (8, 8); OK lies at (38, 150), Cancel at (110, 150).
  void ClickAt(int x, int y) {
    // The same centring as the dialogue's, in whole numbers: x0 = 431 / 2 = 215 and y0 = 307 / 2 =
    // 153.
    const int x0 = (640 - 208 - 1) / 2, y0 = (480 - 172 - 1) / 2;
    // The pointer first arrives with the button up, then the button goes down and up again, which
    // makes one full click.
    for (int b : {0, 0, 1, 0}) {
      ScriptMousePosition(static_cast<std::uint16_t>(x0 + x), static_cast<std::uint16_t>(y0 + y), static_cast<std::uint32_t>(b));
    }
  }
  // The click lands 3 pixels into the 10 pixel row. Row 2 gives y = 8 + 2 + 20 + 3 = 33 in the
  // dialogue.
  void PressRow(int row) { ClickAt(8 + 2 + 20, 8 + 2 + 10 * row + 3); }
  void PressOk() { ClickAt(60, 157); }
  void PressCancel() { ClickAt(130, 157); }
  // Names the work list can address in 32 bits.
  static inline char a_[2] = "A", b_[2] = "B", c_[2] = "C";
};

TEST_F(PickTest, TheChosenEntriesComeBackInTheOrderTheyWereChosen) {
  std::vector<PickListEntry> entries = Entries();
  // Rows are counted in sorted order, not in the order of the array. The clicks are only queued
  // here; RunPickList reads them once it runs, so they must be scripted first.
  PressRow(2);  // C
  PressRow(0);  // A
  PressRow(1);  // B
  PressOk();
  PickListEntry* result = RunPickList(0, entries.data(), 0, nullptr);
  // The result is written over the caller's array, with a zero name behind the last chosen entry.
  ASSERT_EQ(result, entries.data());
  EXPECT_EQ(Val(entries[0].index), 3);
  EXPECT_EQ(Val(entries[1].index), 1);
  EXPECT_EQ(Val(entries[2].index), 2);
  EXPECT_EQ(Val(entries[3].name), 0u);
}

TEST_F(PickTest, WithSingleChoiceOnlyTheLastRowPressedStays) {
  std::vector<PickListEntry> entries = Entries();
  PressRow(0);
  PressRow(2);
  PressOk();
  ASSERT_EQ(RunPickList(0, entries.data(), PICK_SINGLE, nullptr), entries.data());
  EXPECT_EQ(Val(entries[0].index), 3);
  EXPECT_EQ(Val(entries[1].name), 0u);
}

TEST_F(PickTest, CancelGivesNothingAndAnEmptyArray) {
  std::vector<PickListEntry> entries = Entries();
  PressRow(0);
  PressCancel();
  // Cancel also clears the caller's array, although a row had been chosen, so the entries cannot
  // be used again afterwards.
  EXPECT_EQ(RunPickList(0, entries.data(), 0, nullptr), nullptr);
  EXPECT_EQ(Val(entries[0].name), 0u);
}

// ---- The caret ----------------------------------------------------------------------

TEST_F(FieldTest, TheCaretBlinksFiveHundredMillisecondsOnAndOff) {
  Make(10, "abc");
  SetTime(10000);
  SetFieldCaret(&field_, 1, 0);
  ASSERT_EQ(Caret.shown, 1);
  // The last flip is set by hand so that the steps count from a known time: 400 ms later nothing
  // changes, 501 ms later the phase flips. The next interval runs from that flip at 10501, so
  // 10900 is too early and 11002 flips it back.
  Caret.lastFlip = 10000;
  const std::uint8_t first = Caret.phase;
  SetTime(10400);
  BlinkCaret();
  EXPECT_EQ(Caret.phase, first);
  SetTime(10501);
  BlinkCaret();
  EXPECT_NE(Caret.phase, first);
  SetTime(10900);
  BlinkCaret();
  EXPECT_NE(Caret.phase, first);
  SetTime(11002);
  BlinkCaret();
  EXPECT_EQ(Caret.phase, first);
}

// ---- A dialogue beside the running world -------------------------------------------

class WorldDialogueTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    UseSystemResources();
    // The frame calls are global; they are saved before the view call is replaced and put back in
    // TearDown.
    savedPhases_ = FrameCalls;
    FrameCalls.renderView = [](std::uint8_t*) { ++Redraws(); };
    MovementStep = 100;
    Redraws() = 0;
  }
  void TearDown() override {
    FrameCalls = savedPhases_;
    DialogueTest::TearDown();
  }
  // The counter is static because the replaced view call captures nothing and has no fixture to
  // reach. It therefore outlives each test, and SetUp sets it to 0.
  static int& Redraws() {
    static int n = 0;
    return n;
  }
  FramePhases savedPhases_{};
};

TEST_F(WorldDialogueTest, CancelPutsTheStepsBackAndOkKeepsThem) {
  // The movement step field has the focus; 250 replaces its 100 and Escape
  // cancels the dialogue.
  for (const char* p = "250"; *p != 0; ++p) ScriptKeyRecord(static_cast<std::uint8_t>(*p), 0, 0);
  ScriptKeyRecord(27, 1, 0);
  // Returns when the dialogue has closed, so the closing key must already be in the queue behind
  // the digits.
  RunDialogueWithWorld("EDIT_STEPS");
  EXPECT_EQ(MovementStep, 100);
  EXPECT_EQ(DialogueCount, 0);
  // The world's view was drawn while the dialogue was open.
  EXPECT_GT(Redraws(), 0);

  for (const char* p = "250"; *p != 0; ++p) ScriptKeyRecord(static_cast<std::uint8_t>(*p), 0, 0);
  ScriptKeyRecord(13, 28, 0);
  RunDialogueWithWorld("EDIT_STEPS");
  EXPECT_EQ(MovementStep, 250);
  EXPECT_EQ(DialogueCount, 0);
}

TEST_F(WorldDialogueTest, TheRatesCommandTurnsTheFrameRateIntoTheShortestFramePeriod) {
  // The command works on global settings, so they are saved here and restored at the end.
  const std::uint16_t savedPeriod = ShortestFramePeriod;
  const std::uint32_t savedFlags = ViewFlags;
  ShortestFramePeriod = 100;
  // The frame rate field has the focus: 20 frames a second replaces the 10
  // shown; Escape leaves the period as it was, Enter takes it.
  for (const char* p = "20"; *p != 0; ++p) ScriptKeyRecord(static_cast<std::uint8_t>(*p), 0, 0);
  ScriptKeyRecord(27, 1, 0);
  DispatchCommand(COMMAND_RATES);
  EXPECT_EQ(ShortestFramePeriod, 100);

  for (const char* p = "20"; *p != 0; ++p) ScriptKeyRecord(static_cast<std::uint8_t>(*p), 0, 0);
  ScriptKeyRecord(13, 28, 0);
  DispatchCommand(COMMAND_RATES);
  // The period is in milliseconds: 1000 / 20 = 50, just as the 100 set above is shown as 10 frames
  // a second.
  EXPECT_EQ(ShortestFramePeriod, 50);
  EXPECT_EQ(DialogueCount, 0);
  ShortestFramePeriod = savedPeriod;
  ViewFlags = savedFlags;
}

TEST_F(WorldDialogueTest, ANameThatIsNotThereChangesNothing) {
  RunDialogueWithWorld("NOT_THERE");
  EXPECT_EQ(MovementStep, 100);
  // With no dialogue to open, the call returns without drawing a single frame of the world.
  EXPECT_EQ(Redraws(), 0);
}

}  // namespace
