// The system's dialogues worked by a person in the viewer program itself: a
// world binds keys to the about, rates and steps commands, the test presses
// them in the viewer's window on the test X server, reads the dialogue from
// the window's pixels where its records place it, and works it with the
// keyboard and the pointer. A library the world names prints, every fifth
// frame, the frame's number and the view flags, so the test sees what OK and
// Cancel left behind and whether the world's frames run.
#include <gtest/gtest.h>

#include "engine/base/viewer_mode.h"
#include "shell/tests/dialogue_viewer.h"

namespace {

using namespace dialogue_viewer;

TEST_F(DialogueKeysTest, AboutBoxOpensFromItsKeyHoldsTheWorldAndClosesWithEnter) {
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* about = FindDialogueInBank(&SystemResourceBank, "ALERT_ABOUT");
  ASSERT_NE(about, nullptr);

  Type("key --delay 150 F2");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(about, true, &left, &top)) << Output();
  ExpectDrawn("ALERT_ABOUT", {1, 3, 4}, {2}, left, top);
  // A modal box: the world's frames wait behind it.
  EXPECT_LE(FramesOver(1500ms), 5) << Output();

  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(about, false, &left, &top)) << "Enter leaves the about box open";
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run again after the box";
}

// The world's help, two pages divided by a form feed: the first page shows
// with Previous greyed, Next (the pointer) turns to the second, where Next is
// greyed, Alt+P turns back, and Enter (OK) ends the help.
TEST_F(DialogueKeysTest, HelpPagesTurnWithTheirButtonsAndEnterEndsThem) {
  const std::string help = "Welcome to the keys world\rWalk with the arrows\fSecond page\rThe end";
  Bytes text(help.begin(), help.end());
  text.push_back(0);
  testfiles::WriteBytes(folder / "KEYS.WLD", WorldPartWith({DefaultFloor()}, {}, {Record(SLOT_TEXT, text)}));
  WriteConfiguration({{kScanF5, kHelpEvent}});
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* dialogue = FindDialogueInBank(&SystemResourceBank, "ALERT_HELP");
  ASSERT_NE(dialogue, nullptr);
  constexpr std::uint16_t kPage = 1, kOk = 2, kPrevious = 3, kNext = 4;

  Type("key --delay 150 F5");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  ExpectDrawn("ALERT_HELP", {kPage, kNext, kOk}, {kOk}, left, top);
  const ScreenPixels first = Grab(window_);
  EXPECT_LT(TextIn(first, dialogue, kPrevious, left, top), 5) << "Previous is not greyed on the first page";

  const ItemBox next = BoxOf(FindItemById(dialogue, kNext));
  Click(left + next.x + next.width / 2, top + next.y + next.height / 2);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return TextIn(s, dialogue, kNext, left, top) < 5 && TextIn(s, dialogue, kPrevious, left, top) >= 10;
  })) << "Next did not turn to the last page";
  const ScreenPixels second = Grab(window_);
  int changed = 0;
  const ItemBox page = BoxOf(FindItemById(dialogue, kPage));
  for (int y = top + page.y; y < top + page.y + page.height; ++y) {
    for (int x = left + page.x; x < left + page.x + page.width; ++x) changed += first.At(x, y) != second.At(x, y);
  }
  EXPECT_GT(changed, 50) << "the page's text did not change";

  Type("keydown alt sleep 0.2 key p sleep 0.2 keyup alt");
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return TextIn(s, dialogue, kPrevious, left, top) < 5 && TextIn(s, dialogue, kNext, left, top) >= 10;
  })) << "Alt+P did not turn back to the first page";

  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(dialogue, false, &left, &top)) << "Enter leaves the help open";
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run again after the help";
}

// A list of twelve lines that shows seven: its down arrow scrolls it (held
// at its last line however often it is pressed), a row pressed with the
// pointer selects the line shown there, and OK hands the selection to the
// world's script; its thumb dragged back to the top shows the first lines.
constexpr char kListDialogue[] = R"(dialogue PICKLINE 2
  1 int -32768
  2 int -32768
  3 int 200
  4 int 90
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 28 0
  1 int 8
  2 int 8
  3 int 120
  4 int 66
  5 int 0x8000
  6 int 264
  7 int 256
  9 text one\rtwo\rthree\rfour\rfive\rsix\rseven\reight\rnine\rten\releven\rtwelve
  10 int 0
  11 var int 0 32
  12 int 1
  13 int 12
item 2 6 0 O
  1 int 140
  2 int 8
  3 int 52
  4 int 18
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
item 3 6 0 C
  1 int 140
  2 int 34
  3 int 52
  4 int 18
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x58000002
  9 text &Cancel
  10 int 0
)";

TEST_F(DialogueKeysTest, ALongListScrollsWithItsBarAndItsSelectionReachesTheWorld) {
  const std::string script = "long line[2]; long answer; line[0] = 0; answer = dialog (\"PICKLINE\", line);"
                             "if (answer == " + std::to_string(kAnsweredOk) +
                             ") counter (3) = line[0]; else counter (3) = -1;";
  WriteDialogueWorld(kListDialogue, script.c_str());
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* dialogue = FindDialogueInBank(&ResourceBank, "PICKLINE");
  ASSERT_NE(dialogue, nullptr) << "the world's dialogues are not loaded";
  const ItemBox list = BoxOf(FindItemById(dialogue, 1));
  constexpr int kRowHeight = 8, kLines = 12;
  const int rows = (list.height - 3) / kRowHeight;
  const int lastFirst = kLines - rows;  // the first line shown at the end, from 0
  auto lines = [&](int left, int top) {
    const ScreenPixels s = Grab(window_);
    std::vector<std::uint32_t> out;
    for (int y = top + list.y; y < top + list.y + list.height; ++y) {
      for (int x = left + list.x; x < left + list.x + list.width - 12; ++x) out.push_back(s.At(x, y));
    }
    return out;
  };
  // The middle of row `row` of the lines area.
  auto rowAt = [&](int top, int row) { return top + list.y + 2 + row * kRowHeight + kRowHeight / 2; };

  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  ExpectDrawn("PICKLINE", {1}, {2, 3}, left, top);
  const auto atStart = lines(left, top);
  const int arrowX = left + list.x + list.width - 4;
  for (int i = 0; i < kLines; ++i) Click(arrowX, top + list.y + list.height - 4);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(lines(left, top), atStart) << "the down arrow did not scroll the list";
  Click(left + list.x + 20, rowAt(top, 2));
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(dialogue, false, &left, &top)) << "Enter leaves the list open";
  EXPECT_TRUE(WaitForCounter(1 + lastFirst + 2)) << "the third row shown at the end is not the line selected\n"
                                                 << Output();

  // Again: the list opens at its first line, the thumb is dragged to the
  // bottom and back to the top, and the first row is chosen.
  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  EXPECT_EQ(lines(left, top), atStart) << "the list does not open at its first line";
  // The track lies between the arrows, 11 pixels each.
  const int trackTop = top + list.y + 10, trackBottom = top + list.y + list.height - 11;
  Drag(arrowX, trackTop + 2, arrowX, trackBottom - 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(lines(left, top), atStart) << "the thumb dragged down did not scroll the list";
  Drag(arrowX, trackBottom - 4, arrowX, trackTop + 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(lines(left, top), atStart) << "the thumb dragged up did not bring back the first lines";
  Click(left + list.x + 20, rowAt(top, 0));
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(dialogue, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(1)) << Output();

  // Cancel leaves the world's answer at cancel.
  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(dialogue, true, &left, &top)) << Output();
  Click(left + list.x + 20, rowAt(top, 4));
  Type("key --delay 150 Escape");
  ASSERT_TRUE(WaitForPanel(dialogue, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(-1)) << Output();
}

// A world's dialogue of three items that show more than fits, over the
// variable block its script fills: a text box of twelve lines that shows
// five; a scrolling panel of three rows over eight names, each row a button
// that hands its row back; and a view of the world's floor, whose record the
// script finds from its own root object. The script tells the world what
// came back: for OK the offset of the first '#' in the text, for a row 100 +
// the first name shown + the row, for "View" 1000000 + the view's azimuth.
constexpr char kShowsDialogue[] = R"(dialogue SHOWS 2
  1 int -32768
  2 int -32768
  3 int 300
  4 int 196
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 16 0
  1 int 8
  2 int 8
  3 int 150
  4 int 60
  5 int 0x8000
  6 int 264
  7 int 256
  10 int 0
  11 var text 0
  13 int 64
  14 int 0
  15 var int 64 32
  16 var int 68 32
  17 var int 72 32
  18 var int 76 32
  19 var int 80 32
item 2 15 0
  1 int 170
  2 int 8
  3 int 120
  4 int 40
  5 int 0x48000
  6 int 264
  7 int 256
  11 var int 84 32
  12 int 0
  13 int 56
  14 int 8
  15 int 24
  16 int 8
  17 int 16
  18 int 0
item 3 6 2
  1 int 2
  2 int 2
  3 int 100
  4 int 12
  5 int 0x8040
  6 int 264
  7 int 256
  8 int 0x54000010
  9 var text 128
  10 int 0
item 4 6 2
  1 int 2
  2 int 14
  3 int 100
  4 int 12
  5 int 0x8040
  6 int 264
  7 int 256
  8 int 0x54000011
  9 var text 136
  10 int 0
item 5 6 2
  1 int 2
  2 int 26
  3 int 100
  4 int 12
  5 int 0x8040
  6 int 264
  7 int 256
  8 int 0x54000012
  9 var text 144
  10 int 0
item 6 17 0
  1 int 8
  2 int 76
  3 int 150
  4 int 110
  5 int 0x8000
  6 int 264
  7 int 256
  10 int 0
  11 var int 88 32
  12 var int 92 32
  13 var int 96 32
  14 float 30000
item 7 6 0 O
  1 int 170
  2 int 160
  3 int 52
  4 int 18
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
item 8 6 0 V
  1 int 230
  2 int 160
  3 int 52
  4 int 18
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x54000001
  9 text &View
  10 int 0
)";
// The block: the text (bytes 0-63), the text box's view (64-83), the panel's
// value (84), the view's world record, elevation and azimuth (88-99), the
// names (128 on, eight bytes each). The world record is the root object's,
// whose address the script takes from the reference to its layer word, 56
// bytes into the record.
constexpr char kShowsScript[] =
    "long b[64]; long answer;"
    "strcpy (settype (b, 0x60), \"00\\r01\\r02\\r03\\r04\\r05\\r06\\r07\\r08\\r09\\r10\\r11\");"
    "b[16] = 0; b[17] = 0; b[18] = 0; b[19] = -1; b[20] = -1; b[21] = 0;"
    "b[22] = settype (&layer (object (0)), 0) - 56; b[23] = 4096; b[24] = 0;"
    "strcpy (settype (index (b, 32), 0x60), \"one\");"
    "strcpy (settype (index (b, 34), 0x60), \"two\");"
    "strcpy (settype (index (b, 36), 0x60), \"three\");"
    "strcpy (settype (index (b, 38), 0x60), \"four\");"
    "strcpy (settype (index (b, 40), 0x60), \"five\");"
    "strcpy (settype (index (b, 42), 0x60), \"six\");"
    "strcpy (settype (index (b, 44), 0x60), \"seven\");"
    "strcpy (settype (index (b, 46), 0x60), \"eight\");"
    "answer = dialog (\"SHOWS\", b);"
    "if (answer == 1476395009) counter (3) = strcspn (settype (b, 0x40), \"#\");"
    "else if (answer >= 1409286160 && answer <= 1409286162) counter (3) = 100 + b[21] / 8 + answer - 1409286160;"
    "else if (answer == 1409286145) counter (3) = 1000000 + b[24];"
    "else counter (3) = -1;";

class ShowingItemsTest : public DialogueKeysTest {
 protected:
  void SetUp() override {
    DialogueKeysTest::SetUp();
    if (IsSkipped()) return;
    WriteDialogueWorld(kShowsDialogue, kShowsScript);
    shows_ = FindDialogueInBank(&ResourceBank, "SHOWS");
    ASSERT_NE(shows_, nullptr);
    ASSERT_TRUE(Start()) << Output();
    Type("key --delay 150 F6");
    ASSERT_TRUE(WaitForPanel(shows_, true, &left_, &top_)) << Output();
  }
  // The pixels of item `id`'s box as the window shows it now.
  std::vector<std::uint32_t> PixelsOf(std::uint16_t id) {
    const ScreenPixels s = Grab(window_);
    const ItemBox b = OnScreen(id);
    std::vector<std::uint32_t> out;
    for (int y = b.y; y < b.y + b.height; ++y) {
      for (int x = b.x; x < b.x + b.width; ++x) out.push_back(s.At(x, y));
    }
    return out;
  }
  // How many pixels of item `id` show the text colour.
  int TextPixels(std::uint16_t id) {
    const std::vector<std::uint32_t> pixels = PixelsOf(id);
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), PaletteColour(kTextIndex)));
  }
  void ClickItem(std::uint16_t id) {
    const ItemBox b = OnScreen(id);
    Click(b.x + b.width / 2, b.y + b.height / 2);
  }
  // Where item `id` shows; the panel's rows lie in the panel, the others in
  // the dialogue.
  ItemBox OnScreen(std::uint16_t id) {
    const ItemBox b = BoxOf(FindItemById(shows_, id));
    const ItemBox in = id >= kFirstRow && id < kFirstRow + 3 ? OnScreen(kPanel) : ItemBox{left_, top_, 0, 0};
    return ItemBox{in.x + b.x, in.y + b.y, b.width, b.height};
  }
  static constexpr std::uint16_t kPanel = 2, kFirstRow = 3;
  std::uint8_t* shows_ = nullptr;
  int left_ = 0, top_ = 0;
};

// The text box's down arrow scrolls its lines; a click on the first row
// shown puts the caret at that line's start, and the key typed there is in
// the world's text when OK closes the dialogue.
TEST_F(ShowingItemsTest, ATextBoxScrollsAndTakesTypingWhereItIsClicked) {
  const ItemBox box = OnScreen(1);
  const std::vector<std::uint32_t> atStart = PixelsOf(1);
  EXPECT_GE(TextPixels(1), 40) << "the text box shows no text";
  // The down arrow: the bottom of the right column, inside the frame.
  for (int i = 0; i < 3; ++i) Click(box.x + box.width - 5, box.y + box.height - 5);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels&) { return PixelsOf(1) != atStart; }))
      << "the down arrow did not scroll the text";
  // The first row shown lies one character's height below the box's top
  // strip: its start is line 3, offset 9.
  Click(box.x + 4, box.y + 3 + 8 + 4);
  Type("key --delay 150 numbersign");
  ClickItem(7);
  ASSERT_TRUE(WaitForPanel(shows_, false, &left_, &top_)) << "OK left the dialogue open";
  EXPECT_TRUE(WaitForCounter(9)) << "the '#' was not typed at the start of the first line shown\n" << Output();
}

// The panel's down arrow steps its rows over the names, stopping where the
// last name fills the last row; the row pressed hands back the name shown
// there.
TEST_F(ShowingItemsTest, AScrollingPanelStepsItsRowsOverItsRecords) {
  const ItemBox panel = OnScreen(kPanel);
  const std::vector<std::uint32_t> firstRow = PixelsOf(kFirstRow);
  EXPECT_GE(TextPixels(kFirstRow), 10) << "the first row shows no name";
  for (int i = 0; i < 7; ++i) Click(panel.x + panel.width - 5, panel.y + panel.height - 5);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels&) { return PixelsOf(kFirstRow) != firstRow; }))
      << "the panel's down arrow did not change the names shown";
  ClickItem(kFirstRow + 1);
  ASSERT_TRUE(WaitForPanel(shows_, false, &left_, &top_)) << "the row pressed left the dialogue open";
  // Eight names, three rows: the last first name shown is the sixth.
  EXPECT_TRUE(WaitForCounter(100 + 5 + 1)) << Output();
}

// The view item draws the world's floor; dragged across half its width it
// turns its camera half a turn round the floor, which the picture and the
// world's azimuth show.
TEST_F(ShowingItemsTest, AViewItemShowsTheWorldAndTurnsWhenDragged) {
  const ItemBox view = OnScreen(6);
  const std::vector<std::uint32_t> before = PixelsOf(6);
  const auto background = PaletteColour(1);
  const auto drawn = std::count_if(before.begin(), before.end(), [&](std::uint32_t c) { return c != background; });
  EXPECT_GT(drawn, static_cast<long>(before.size() / 10)) << "the view shows nothing but its background\n" << Output();
  const int y = view.y + view.height / 2;
  Drag(view.x + view.width / 4, y, view.x + view.width * 3 / 4, y);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels&) { return PixelsOf(6) != before; }))
      << "the drag did not turn the view";
  ClickItem(8);
  ASSERT_TRUE(WaitForPanel(shows_, false, &left_, &top_));
  EXPECT_TRUE(WaitForFrame([](const FrameLine& l) { return l.counter > 1000000 + 25000 && l.counter < 1000000 + 40000; },
                           30s))
      << "the azimuth did not turn about half a turn\n" << Output();
}

// A menu of three command entries: the first is highlighted when it opens,
// the arrow keys move the highlight, Enter runs the highlighted entry, a hot
// key runs its entry at once, Escape closes the menu without an entry.
constexpr char kMenuDialogue[] = R"(dialogue PICKMENU 2
  1 int -32768
  2 int -32768
  3 int 100
  4 int 46
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 23 0 R
  1 int 4
  2 int 4
  3 int 92
  4 int 12
  5 int 0x108000
  6 int 264
  7 int 256
  8 int 101
  9 text &Red
  10 int 0
item 2 23 0 G
  1 int 4
  2 int 17
  3 int 92
  4 int 12
  5 int 0x108000
  6 int 264
  7 int 256
  8 int 102
  9 text &Green
  10 int 0
item 3 23 0 B
  1 int 4
  2 int 30
  3 int 92
  4 int 12
  5 int 0x108000
  6 int 264
  7 int 256
  8 int 103
  9 text &Blue
  10 int 0
)";

TEST_F(DialogueKeysTest, AMenuIsWalkedWithTheArrowKeysAndRunsTheEntryChosen) {
  WriteDialogueWorld(kMenuDialogue, "long block[1]; counter (3) = dialog (\"PICKMENU\", block);");
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* menu = FindDialogueInBank(&ResourceBank, "PICKMENU");
  ASSERT_NE(menu, nullptr) << "the world's dialogues are not loaded";
  // The entry shown highlighted: the one whose box is mostly the text colour.
  auto highlighted = [&](int left, int top) {
    const ScreenPixels s = Grab(window_);
    int found = 0;
    for (std::uint16_t id = 1; id <= 3; ++id) {
      const ItemBox b = BoxOf(FindItemById(menu, id));
      if (TextIn(s, menu, id, left, top) * 2 > b.width * b.height) found = found == 0 ? id : -1;
    }
    return found;
  };
  auto waitHighlighted = [&](int id, int left, int top) {
    for (int i = 0; i < 50; ++i) {
      if (highlighted(left, top) == id) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  };

  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
  EXPECT_TRUE(waitHighlighted(1, left, top)) << "the first entry is not highlighted when the menu opens";
  Type("key --delay 150 Down");
  EXPECT_TRUE(waitHighlighted(2, left, top)) << "Down did not move to the second entry";
  Type("key --delay 150 Down");
  EXPECT_TRUE(waitHighlighted(3, left, top)) << "Down did not move to the third entry";
  Type("key --delay 150 Up");
  EXPECT_TRUE(waitHighlighted(2, left, top)) << "Up did not move back";
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "Enter leaves the menu open";
  EXPECT_TRUE(WaitForCounter(102)) << "Enter did not run the highlighted entry\n" << Output();

  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
  Type("key --delay 150 b");
  ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "the hot key leaves the menu open";
  EXPECT_TRUE(WaitForCounter(103)) << "the hot key did not run its entry\n" << Output();

  Type("key --delay 150 F6");
  ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
  Type("key --delay 150 Down Escape");
  ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "Escape leaves the menu open";
  EXPECT_TRUE(WaitForCounter(kAnsweredCancel)) << "Escape ran an entry\n" << Output();
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run again after the menu";
}

// The rates: the frame rate typed into its field, the limit mode chosen by
// its hot key, TAB between the fields; OK applies them, Cancel leaves the
// view flags as they were.
TEST_F(DialogueKeysTest, RatesTypedAndChosenByHotKeyApplyOnOkOnly) {
  // Cancel, pressed with the pointer, after a choice: nothing changes.
  int left = 0, top = 0;
  std::uint8_t* rates = OpenRatesOfARunningWorld(&left, &top);
  ASSERT_NE(rates, nullptr);
  ExpectDrawn("EDIT_RATES", {1, 2, 3, 4, 5, 6}, {7, 8}, left, top);
  Type(kAltTwo);
  const ItemBox cancel = BoxOf(FindItemById(rates, 8));
  Click(left + cancel.x + cancel.width / 2, top + cancel.y + cancel.height / 2);
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "the Cancel button leaves the rates open";
  const int seen = LastFrame().frame;
  ASSERT_TRUE(WaitForFrame([&](const FrameLine& l) { return l.frame > seen + 5; }, 30s)) << Output();
  EXPECT_EQ(LastFrame().flags & VIEW_FLAG_FRAME_RATE_LIMIT, 0u) << "Cancel applied the limit";

  // OK: a frame rate of 4 typed into the first field, TAB to the next, the
  // second mode by its hot key, Enter for the default button.
  Type("key --delay 150 F3");
  ASSERT_TRUE(WaitForPanel(rates, true, &left, &top)) << Output();
  TypeFourFramesInModeTwo();
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "Enter leaves the rates open";
  ExpectFourFramesASecond();
}

// The clock rate typed into the rates is the rate the world's clock then
// runs at (the world's script shows it in counter 3).
TEST_F(DialogueKeysTest, TheClockRateTypedIntoTheRatesIsTheRateTheClockRunsAt) {
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("counter (3) = timewarp;"))};
  testfiles::WriteBytes(folder / "KEYS.WLD", WorldPartWith({DefaultFloor(), box}));
  std::uint8_t* rates = FindDialogueInBank(&SystemResourceBank, "EDIT_RATES");
  ASSERT_NE(rates, nullptr);
  ASSERT_TRUE(Start()) << Output();
  ASSERT_TRUE(WaitForCounter(256)) << Output();
  int left = 0, top = 0;
  Type("key --delay 150 F3");
  ASSERT_TRUE(WaitForPanel(rates, true, &left, &top)) << Output();
  Type("key --delay 150 Tab Tab End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace 5 1 2 Return");
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "Enter leaves the rates open";
  EXPECT_TRUE(WaitForCounter(512)) << Output();
}

// Choosing a radio button by its hot key shows the one chosen before as off:
// the marker of "None" comes to look as "1" looked, and "2" as "None" did.
TEST_F(DialogueKeysTest, ARadioButtonChosenShowsTheOneBeforeItOff) {
  int left = 0, top = 0;
  std::uint8_t* rates = OpenRatesOfARunningWorld(&left, &top);
  ASSERT_NE(rates, nullptr);
  // The marker's columns of a radio button (its sprite is 9 pixels wide; the
  // label starts 4 pixels after it).
  auto marker = [&](const ScreenPixels& s, std::uint16_t id) {
    const ItemBox b = BoxOf(FindItemById(rates, id));
    std::vector<std::uint32_t> out;
    for (int y = top + b.y; y < top + b.y + b.height; ++y) {
      for (int x = left + b.x; x < left + b.x + 10; ++x) out.push_back(s.At(x, y));
    }
    return out;
  };
  const ScreenPixels before = Grab(window_);
  const std::vector<std::uint32_t> on = marker(before, 4), off = marker(before, 5);
  ASSERT_NE(on, off) << "None and 1 look alike before a choice";
  Type(kAltTwo);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) { return marker(s, 6) == on; }))
      << "2 does not look chosen";
  const ScreenPixels after = Grab(window_);
  EXPECT_EQ(marker(after, 4), off) << "None still looks chosen beside 2";
  EXPECT_EQ(marker(after, 5), off);
}

// The steps run beside the world: its keys still move the view behind the
// dialogue, the detail slider follows the pointer, and Escape (cancel) takes
// the dialogue down.
TEST_F(DialogueKeysTest, StepsRunWithTheWorldAndTheirSliderFollowsThePointer) {
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* steps = FindDialogueInBank(&SystemResourceBank, "EDIT_STEPS");
  ASSERT_NE(steps, nullptr);

  Type("key --delay 150 F4");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(steps, true, &left, &top)) << Output();
  ExpectDrawn("EDIT_STEPS", {1, 2, 3, 4}, {6, 7, 8}, left, top);

  // The slider: its picture changes as the thumb is dragged to its left end.
  const ItemBox slider = BoxOf(FindItemById(steps, 5));
  const ScreenPixels before = Grab(window_);
  Drag(left + slider.x + slider.width / 2, top + slider.y + slider.height / 2, left + slider.x + 2,
       top + slider.y + slider.height / 2);
  std::this_thread::sleep_for(500ms);
  const ScreenPixels after = Grab(window_);
  int changed = 0;
  for (int y = top + slider.y; y < top + slider.y + slider.height; ++y) {
    for (int x = left + slider.x; x < left + slider.x + slider.width; ++x) changed += before.At(x, y) != after.At(x, y);
  }
  EXPECT_GT(changed, 20) << "the slider did not follow the pointer";

  // The world's key moves the view behind the dialogue: the picture outside
  // the panel changes.
  const ScreenPixels still = Grab(window_);
  Type("key --delay 150 Up Up Up Up Up Up");
  std::this_thread::sleep_for(1s);
  const ScreenPixels moved = Grab(window_);
  int outside = 0;
  for (int y = 0; y < std::min(still.height, moved.height); y += 2) {
    for (int x = 0; x < std::min(still.width, moved.width); x += 2) {
      const bool inPanel = x >= left - 4 && x < left + BoxOf(steps).width + 4 && y >= top - 4 &&
                           y < top + BoxOf(steps).height + 4;
      if (!inPanel) outside += still.At(x, y) != moved.At(x, y);
    }
  }
  EXPECT_GT(outside, 100) << "the world's keys do not reach the world behind the steps";
  int stillLeft = 0, stillTop = 0;
  EXPECT_TRUE(WaitForPanel(steps, true, &stillLeft, &stillTop)) << "the dialogue went with the world's keys";

  Type("key --delay 150 Escape");
  EXPECT_TRUE(WaitForPanel(steps, false, &left, &top)) << "Escape leaves the steps open";
}

// The display changes size while the rates are worked: the open dialogue is
// put away and opened again for the new size, where a dialogue of its place
// opens; what was typed before stays, and the run goes on to apply it.
TEST_F(DialogueKeysTest, TheRatesComeBackAfterTheDisplayChangesSizeAndStillApply) {
  int left = 0, top = 0;
  std::uint8_t* rates = OpenRatesOfARunningWorld(&left, &top);
  ASSERT_NE(rates, nullptr);
  TypeFourFramesInModeTwo();
  ASSERT_TRUE(viewer_run::ResizeWindow(std::stoul(window_), 900, 700));
  int movedLeft = 0, movedTop = 0;
  ASSERT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return FindPanel(s, BoxOf(rates).width, BoxOf(rates).height, &movedLeft, &movedTop) &&
           (movedLeft != left || movedTop != top);
  })) << "the rates are not laid out again for the new size";
  ExpectDrawn("EDIT_RATES", {1, 2, 3, 4, 5, 6}, {7, 8}, movedLeft, movedTop);
  EXPECT_TRUE(Running());

  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(rates, false, &left, &top)) << "Enter no longer answers the rates";
  ExpectFourFramesASecond();

  // Opened afresh at this size, the rates show where the change put them.
  Type("key --delay 150 F3");
  int freshLeft = 0, freshTop = 0;
  ASSERT_TRUE(WaitForPanel(rates, true, &freshLeft, &freshTop)) << Output();
  EXPECT_EQ(freshLeft, movedLeft);
  EXPECT_EQ(freshTop, movedTop);
  Type("key --delay 150 Escape");
  EXPECT_TRUE(WaitForPanel(rates, false, &left, &top));
}

// The window sized anew while the about box is up: the run goes on through
// it (the box stays, Enter still answers it) and the view takes the new size
// once the box is answered.
TEST_F(DialogueKeysTest, ABoxOutlivesAResizeOfTheWindow) {
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* about = FindDialogueInBank(&SystemResourceBank, "ALERT_ABOUT");
  ASSERT_NE(about, nullptr);
  Type("key --delay 150 F2");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(about, true, &left, &top)) << Output();
  ASSERT_TRUE(viewer_run::ResizeWindow(std::stoul(window_), 800, 640));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(WaitForPanel(about, true, &left, &top)) << "the box went with the resize";
  EXPECT_TRUE(Running());

  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForPanel(about, false, &left, &top)) << "Enter no longer answers the box";
  EXPECT_GT(FramesOver(2000ms), 0) << "the world does not run after the box";
  // The view fills the new width: its right part shows the world.
  std::string why;
  bool shows = false;
  for (int i = 0; i < 20 && !shows; ++i) {
    shows = viewer_run::PictureShowsAWorld(viewer_run::ReadWindowPicture(std::stoul(window_)), &why);
    if (!shows) std::this_thread::sleep_for(500ms);
  }
  EXPECT_TRUE(shows) << why;
}

// A world whose key 5 asks for a name in a dialogue of its own, the name
// Alice given: OK leaves 1 in counter 3 when the name came back as it was,
// 2 when it changed, and cancel -1.
constexpr std::uint16_t kScanFive = 0x06;
constexpr char kNameDialogue[] = R"(dialogue ASKNAME 2
  1 int -32768
  2 int -32768
  3 int 200
  4 int 50
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 8 0 N
  1 int 8
  2 int 8
  3 int 184
  4 int 12
  5 int 0x8000
  6 int 264
  7 int 256
  9 text Name ________________
  10 int 0
  11 var text 0
  13 int 15
item 2 6 0 O
  1 int 74
  2 int 28
  3 int 52
  4 int 16
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
)";
constexpr char kNameScript[] =
    "char name[16] = \"Alice\"; long answer; answer = dialog (\"ASKNAME\", name);"
    "if (answer == 1476395009) { if (strcmp (name, \"Alice\") == 0) counter (3) = 1; else counter (3) = 2; }"
    "else counter (3) = -1;";

class WorldKeyDialogueTest : public DialogueKeysTest {
 protected:
  void SetUpNameWorld() {
    WriteDialogueWorld(kNameDialogue, kNameScript, kScanFive);
    ask_ = FindDialogueInBank(&ResourceBank, "ASKNAME");
    ASSERT_NE(ask_, nullptr);
  }
  std::uint8_t* ask_ = nullptr;
};

// The key that opens a dialogue is the world's: it is not typed into the
// dialogue's first field.
TEST_F(WorldKeyDialogueTest, TheKeyThatOpensADialogueIsNotTypedIntoIt) {
  SetUpNameWorld();
  ASSERT_TRUE(Start()) << Output();
  Type("key --delay 150 5");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(ask_, true, &left, &top)) << Output();
  std::this_thread::sleep_for(500ms);
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(ask_, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(1)) << "the name did not come back as it was given\n" << Output();
}

// Escape closes the dialogue; an Escape pressed while no dialogue is open is
// the world's, and the next dialogue opens and waits for its answer.
TEST_F(WorldKeyDialogueTest, AnEscapeWithNoDialogueOpenDoesNotCancelTheNextDialogue) {
  SetUpNameWorld();
  ASSERT_TRUE(Start()) << Output();
  Type("key --delay 150 5");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(ask_, true, &left, &top)) << Output();
  Type("key --delay 150 Escape");
  ASSERT_TRUE(WaitForPanel(ask_, false, &left, &top));
  ASSERT_TRUE(WaitForCounter(-1)) << Output();
  const int seen = LastFrame().frame;
  ASSERT_TRUE(WaitForFrame([&](const FrameLine& l) { return l.frame > seen + 5; }, 30s));
  Type("key --delay 150 Escape");
  ASSERT_TRUE(WaitForFrame([&](const FrameLine& l) { return l.frame > seen + 15; }, 30s));

  Type("key --delay 150 5");
  ASSERT_TRUE(WaitForPanel(ask_, true, &left, &top)) << "the next dialogue does not show";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(WaitForPanel(ask_, true, &left, &top)) << "the next dialogue went at once";
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(ask_, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(1)) << Output();
}

// A menu bar of two titles whose File title drops a menu of three entries:
// Down on the title opens the menu with its first entry highlighted, the
// entries show their labels after the mark column and the sub-menu entry its
// arrow; Enter runs the highlighted entry.
constexpr char kMenuBarDialogue[] = R"(dialogue MENUBAR 2
  1 int 20
  2 int 20
  3 int 120
  4 int 16
  5 int 0x800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 22 0 F
  1 int 2
  2 int 2
  3 int 50
  4 int 12
  5 int 0x8008000
  6 int 264
  7 int 256
  8 text FILEMENU
  9 text &File
  10 int 0
item 2 22 0 E
  1 int 60
  2 int 2
  3 int 50
  4 int 12
  5 int 0x8008000
  6 int 264
  7 int 256
  8 text FILEMENU
  9 text &Edit
  10 int 0
dialogue FILEMENU 1
  1 int 0
  2 int 0
  3 int 100
  4 int 56
  5 int 0x800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 23 0 O
  1 int 2
  2 int 2
  3 int 96
  4 int 12
  5 int 0x8000
  6 int 264
  7 int 256
  8 int 201
  9 text &Open
  10 int 0
item 2 23 0 S
  1 int 2
  2 int 15
  3 int 96
  4 int 12
  5 int 0x8000
  6 int 264
  7 int 256
  8 int 202
  9 text &Save
  10 int 0
item 3 21 0 M
  1 int 2
  2 int 28
  3 int 96
  4 int 12
  5 int 0x8008000
  6 int 264
  7 int 256
  8 text FILEMENU
  9 text &More
  10 int 0
item 4 23 0 Q
  1 int 2
  2 int 41
  3 int 96
  4 int 12
  5 int 0x8000
  6 int 264
  7 int 256
  8 int 203
  9 text &Quit
  10 int 0
)";

TEST_F(DialogueKeysTest, DownOnAMenuBarTitleOpensItsMenuAtTheFirstEntry) {
  WriteDialogueWorld(kMenuBarDialogue, "long block[1]; counter (3) = dialog (\"MENUBAR\", block);");
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* bar = FindDialogueInBank(&ResourceBank, "MENUBAR");
  std::uint8_t* menu = FindDialogueInBank(&ResourceBank, "FILEMENU");
  ASSERT_TRUE(bar != nullptr && menu != nullptr);
  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(bar, true, &left, &top)) << Output();
  Type("key --delay 150 Down");
  // The menu drops below the title at the title's left edge, less 4.
  const ItemBox title = BoxOf(FindItemById(bar, 1));
  const int menuLeft = left + title.x - 4, menuTop = top + title.y + title.height;
  auto entry = [&](std::uint16_t id) {
    const ItemBox b = BoxOf(FindItemById(menu, id));
    return ItemBox{menuLeft + b.x, menuTop + b.y, b.width, b.height};
  };
  auto ink = [&](const ScreenPixels& s, const ItemBox& b, int from, int to) {
    return s.Count(b.x + from, b.y, b.x + to, b.y + b.height - 1, PaletteColour(kTextIndex));
  };
  // Highlighted: the entry's box is mostly the text colour.
  auto highlighted = [&](const ScreenPixels& s) {
    int found = 0;
    for (std::uint16_t id = 1; id <= 4; ++id) {
      const ItemBox b = entry(id);
      if (ink(s, b, 0, b.width - 1) * 2 > b.width * b.height) found = found == 0 ? id : -1;
    }
    return found;
  };
  ASSERT_TRUE(WaitForScreen([&](const ScreenPixels& s) { return highlighted(s) != 0; })) << "no menu shows";
  const ScreenPixels shown = Grab(window_);
  EXPECT_EQ(highlighted(shown), 1) << "Down did not open the menu at its first entry";
  // Quit's label lies after the mark column, at the entry's left; its right
  // half is empty. More shows its arrow at its right end, Quit none.
  const ItemBox quit = entry(4), more = entry(3);
  EXPECT_EQ(ink(shown, quit, 0, 7), 0) << "the mark column is not left free";
  EXPECT_GE(ink(shown, quit, 8, 30), 10) << "Quit's label does not start after the mark column";
  EXPECT_EQ(ink(shown, quit, quit.width / 2, quit.width - 1), 0) << "Quit's label is not at the left";
  EXPECT_GE(ink(shown, more, more.width - 8, more.width - 1), 8) << "More shows no arrow";
  EXPECT_EQ(ink(shown, quit, quit.width - 8, quit.width - 1), 0) << "a command entry shows an arrow";

  // Escape closes the menu, and again the bar: the world's script hears
  // cancel.
  Type("key --delay 150 Escape");
  Type("key --delay 150 Escape");
  ASSERT_TRUE(WaitForPanel(bar, false, &left, &top)) << "Escape leaves the menu bar open";
  EXPECT_TRUE(WaitForCounter(kAnsweredCancel)) << Output();
}

// A colour grid of all 256 palette colours, 10 pixels a cell: every cell
// shows its own palette colour (224 and 225 among them), and the cell
// pressed is the value the world's script gets on OK.
constexpr char kGridDialogue[] = R"(dialogue PICKCOLOUR 2
  1 int -32768
  2 int -32768
  3 int 176
  4 int 200
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 11 0
  1 int 8
  2 int 8
  3 int 160
  4 int 160
  5 int 0x8000
  6 int 264
  7 int 256
  11 var int 0 32
  12 int 16
  13 int 16
  14 int -1
item 2 6 0 O
  1 int 62
  2 int 176
  3 int 52
  4 int 16
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
)";

TEST_F(DialogueKeysTest, AColourGridShowsEveryPaletteColourAndHandsOnTheCellPressed) {
  const std::string script = "long picked[1]; picked[0] = 0; if (dialog (\"PICKCOLOUR\", picked) == " +
                             std::to_string(kAnsweredOk) + ") counter (3) = picked[0]; else counter (3) = -1;";
  WriteDialogueWorld(kGridDialogue, script.c_str());
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* grid = FindDialogueInBank(&ResourceBank, "PICKCOLOUR");
  ASSERT_NE(grid, nullptr);
  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(grid, true, &left, &top)) << Output();
  const ScreenPixels screen = Grab(window_);
  // The middle of each cell (clear of the selection outline round cell 0).
  for (int cell : {1, 15, 16, 100, 223, 224, 225, 226, 255}) {
    const int x = left + 8 + (cell % 16) * 10, y = top + 8 + (cell / 16) * 10;
    EXPECT_EQ(screen.Count(x + 2, y + 2, x + 7, y + 7, PaletteColour(cell)), 36) << "cell " << cell;
  }
  const int x225 = left + 8 + 1 * 10 + 5, y225 = top + 8 + 14 * 10 + 5;
  Click(x225, y225);
  std::this_thread::sleep_for(300ms);
  Type("key --delay 150 Return");
  ASSERT_TRUE(WaitForPanel(grid, false, &left, &top));
  EXPECT_TRUE(WaitForCounter(225)) << Output();
}

// Clicks as a quick hand makes them: the pointer moved onto an entry and
// the button pressed and released at once, all between two polls of the
// dialogue. Each click acts on the entry it was made on.
TEST_F(DialogueKeysTest, AQuickClickRightAfterAMoveActsWhereItWasMade) {
  WriteDialogueWorld(kMenuDialogue, "long block[1]; counter (3) = dialog (\"PICKMENU\", block);");
  ASSERT_TRUE(Start()) << Output();
  std::uint8_t* menu = FindDialogueInBank(&ResourceBank, "PICKMENU");
  ASSERT_NE(menu, nullptr);
  int answer = 0;
  for (std::uint16_t id : {2, 3, 1, 3}) {
    Type("key --delay 150 F6");
    int left = 0, top = 0;
    ASSERT_TRUE(WaitForPanel(menu, true, &left, &top)) << Output();
    const ItemBox b = BoxOf(FindItemById(menu, id));
    Type("mousemove --window " + window_ + " " + std::to_string(left + b.x + b.width / 2) + " " +
         std::to_string(top + b.y + b.height / 2) + " click 1");
    ASSERT_TRUE(WaitForPanel(menu, false, &left, &top)) << "the click on entry " << id << " did nothing";
    answer = 100 + id;
    EXPECT_TRUE(WaitForCounter(answer)) << "the click on entry " << id << " ran another\n" << Output();
    // The pointer leaves, so the next click starts from elsewhere.
    Type("mousemove --window " + window_ + " 5 5");
  }
}

}  // namespace
