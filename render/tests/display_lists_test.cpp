// Building display lists with AddDrawCommand and drawing them through the
// recording display.
#include <cstring>
#include <string>

#include "platform/address_space.h"
#include "render/tests/drawing_fixture.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"
#include "render/draw_2d.h"

namespace {

using DisplayListTest = DrawingTest;

// Queues rectangles, polygons, text and sprites into the three display lists, then checks either
// the raw bytes between DisplayListStarts and DisplayListCursors or the calls a flush causes on
// the recording display. A list is a 24-byte group header followed by records and an end marker at
// the cursor, which the next record overwrites. Start gives a test fresh lists with its own limit
// and display mode, so it has to run before anything is queued. The GroupTreeTest cases skip the
// queueing and write linked groups into list 0 by hand, to test the walk alone.
RectangleEntry Rect(int x0, int y0, int x1, int y1, int colour) {
  return RectangleEntry{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                        static_cast<std::int16_t>(y1), static_cast<std::uint8_t>(colour), 0};
}

// The 0 before the list number asks for no flush, so the entry stays queued unless the list is too
// full to take it.
void AddRect(std::int16_t kind, const RectangleEntry& r, std::int16_t list = FRAME_LIST) {
  AddDrawCommand(kind, &r, sizeof r, 0, list);
}

// Two points make the polygon come out as a line, and both lie in the column numbered like the
// colour. `marked` matters only to the skip counter test.
void AddLine(int colour, std::uint8_t flags = 0, std::int16_t list = FRAME_LIST, bool marked = false) {
  auto e = PolygonBytes(static_cast<std::uint8_t>(colour), flags, {{colour, 0}, {colour, 5}}, marked);
  AddDrawCommand(DRAW_POLYGONS, e.data(), static_cast<std::uint16_t>(e.size()), 0, list);
}

// Keeps the drawing order, which is what the skip counter and group tree tests compare.
std::vector<int> LineColours(const RecordingDisplay& d) {
  std::vector<int> out;
  for (const RecordedLine& l : d.lines) out.push_back(l.colour);
  return out;
}

TEST_F(DisplayListTest, HundredRectanglesShareOneRecord) {
  for (int i = 0; i < 100; ++i) AddRect(DRAW_RECTANGLES, Rect(i, 0, i, 5, 3));
  std::uint8_t* start = DisplayListStarts[FRAME_LIST];
  EXPECT_EQ(ReadU16LE(start), DRAW_GROUP);
  EXPECT_EQ(ReadU16LE(start + 2), 24);
  EXPECT_EQ(ReadU32LE(start + GROUP_NEXT), 0u);
  EXPECT_EQ(ReadU32LE(start + GROUP_FIRST_CHILD), 0u);
  auto records = RecordsOf(start);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, DRAW_RECTANGLES);
  EXPECT_EQ(records[0].count, 100);
  // A record head of 6 bytes plus 100 entries of 10 bytes; the head is paid once for the whole
  // run.
  EXPECT_EQ(records[0].length, 6 + 1000);
  EXPECT_EQ(DisplayListCursors[FRAME_LIST], start + 24 + 1006);
  // The cursor rests on the end marker and not behind it, so the list can be walked at any moment
  // between two commands.
  EXPECT_EQ(ReadU16LE(DisplayListCursors[FRAME_LIST]), DRAW_END);
}

TEST_F(DisplayListTest, RunsOfLikeKindsShareARecord) {
  struct Case {
    std::vector<int> kinds;
    std::vector<int> records;
  };
  // A record is extended only while the same kind follows directly. Kind 4 in {6, 4, 6} leaves no
  // record of its own yet still ends the run, so the second 6 opens a new one; the kinds between
  // the two 1s in the last case do the same.
  const Case cases[] = {
      {{6, 7, 6}, {6, 7, 6}},
      {{6, 4, 6}, {6, 6}},
      {{6, 6, 7, 7}, {6, 7}},
      {{1, 1, 5, 1}, {1, 5, 1}},
      {{1, 6, 1}, {1, 6, 1}},
      {{1, 0, 9, -3, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    Start(40000, 0);
    for (int kind : c.kinds) {
      // Kinds 1 and 5 carry polygon entries of varying length; the others are handed a fixed-size
      // rectangle, including kinds that will be refused.
      if (kind == 1 || kind == 5) {
        auto e = PolygonBytes(2, 0, {{1, 1}, {2, 2}});
        AddDrawCommand(static_cast<std::int16_t>(kind), e.data(), static_cast<std::uint16_t>(e.size()), 0, 0);
      } else {
        RectangleEntry r = Rect(0, 0, 1, 1, 2);
        AddDrawCommand(static_cast<std::int16_t>(kind), &r, sizeof r, 0, 0);
      }
    }
    std::vector<int> kinds;
    for (const ListedRecord& r : RecordsOf(DisplayListStarts[0])) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, c.records) << "case starting with kind " << c.kinds[0];
  }
}

TEST_F(DisplayListTest, PolygonRecordSplitsBeforePassing65000Bytes) {
  // A large limit keeps the list from being flushed, so that only the record's own size can cause
  // the split.
  Start(200000, 0);
  std::vector<std::pair<int, int>> points(400, {1, 1});
  auto e = PolygonBytes(4, 0, points);  // 4006 bytes
  for (int i = 0; i < 17; ++i) AddDrawCommand(DRAW_POLYGONS, e.data(), static_cast<std::uint16_t>(e.size()), 0, 0);
  auto records = RecordsOf(DisplayListStarts[0]);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].count, 16);
  // 6 + 16 * 4006 = 64102 bytes. A 17th entry would make 68108, past 65000 and also past what the
  // 16-bit length field can hold.
  EXPECT_EQ(records[0].length, 6 + 16 * 4006);
  EXPECT_EQ(records[1].kind, DRAW_POLYGONS);
  EXPECT_EQ(records[1].count, 1);
}

TEST_F(DisplayListTest, TextRecordCopiesItsCharacters) {
  struct Case {
    std::int16_t limit;
    int length;
    std::string stored;
  };
  // A record is 21 bytes plus the stored characters. With limit -1 or 40 the nine characters and
  // their terminator are kept, 21 + 10 = 31; limit 5 cuts the text and stores no terminator, 21 +
  // 5 = 26; limit 0 stores nothing.
  const Case cases[] = {{-1, 31, std::string("ninechars") + '\0'}, {5, 26, "ninec"}, {0, 21, ""}, {40, 31, std::string("ninechars") + '\0'}};
  for (const Case& c : cases) {
    Start(40000, 0);
    static char text[16];
    std::strcpy(text, "ninechars");
    QueueText(10, 20, 7, 0, 1, c.limit, TEXT_ALIGN_CENTRE, TEXT_WRITE_PIXELS, text);
    // The new text is as long as the old, so only a copy made while queueing can explain the old
    // characters in the record.
    std::strcpy(text, "changed!!");
    const std::uint8_t* record = DisplayListStarts[0] + 24;
    EXPECT_EQ(ReadU16LE(record), DRAW_TEXT);
    EXPECT_EQ(ReadU16LE(record + 2), c.length) << c.limit;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 21), c.stored.size()), c.stored);
    EXPECT_EQ(ReadU16LE(record + c.length), DRAW_END);
    TextDrawParams params;
    std::memcpy(&params, record + 4, sizeof params);
    // The unary plus passes a plain value instead of a reference to the struct's field.
    EXPECT_EQ(+params.x, 10);
    EXPECT_EQ(+params.limit, c.limit);
    // The record keeps the caller's address as well, but the drawn text below shows that the
    // copied characters are the ones used.
    EXPECT_EQ(+params.text, Address32(text));

    // Kind -1 with no data adds nothing; the 1 asks for the list to be drawn and emptied.
    AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
    ASSERT_EQ(Display().texts.size(), 1u);
    // Cuts the expected text at its terminator. For limit 5 there is none, so find returns npos
    // and substr keeps all five characters.
    EXPECT_EQ(Display().texts[0].text, c.stored.substr(0, c.stored.find('\0')));
    EXPECT_EQ(Display().texts[0].alignment, TEXT_ALIGN_CENTRE);
  }
}

TEST_F(DisplayListTest, TextOnTheStackIsCopiedAllTheSame) {
  char text[8] = "stack";
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, text);
  // Overwritten before the flush, so drawing "stack" depends on the copy and not on the caller's
  // buffer.
  std::strcpy(text, "gone");
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  ASSERT_EQ(Display().texts.size(), 1u);
  EXPECT_EQ(Display().texts[0].text, "stack");
}

TEST_F(DisplayListTest, ListNearItsLimitIsDrawnAndRestartsAtItsStart) {
  Start(6000, 0);
  // Header 24 and record head 6: after k entries 30 + 10 k bytes are used,
  // and the next entry fits while 30 + 10 k + 10 + 1000 <= 6000.
  for (int k = 0; k < 497; ++k) AddRect(DRAW_RECTANGLES, Rect(0, k % 400, 3, k % 400, 9));
  // The last entry, k = 496, needs 30 + 4960 + 1010 = 6000 and just fits, so nothing has been
  // drawn yet.
  EXPECT_TRUE(Display().spans.empty());
  EXPECT_EQ(RecordsOf(DisplayListStarts[0])[0].count, 497);
  // For k = 497 the sum is 6010. The list is drawn and emptied first, and this rectangle then
  // opens a new header and record.
  AddRect(DRAW_RECTANGLES, Rect(0, 7, 3, 7, 5));
  EXPECT_EQ(Display().spans.size(), 497u) << "the full list drawn first";
  auto records = RecordsOf(DisplayListStarts[0]);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].count, 1);
  // Header 24, record head 6 and one entry of 10 bytes.
  EXPECT_EQ(DisplayListCursors[0], DisplayListStarts[0] + 24 + 16);
}

TEST_F(DisplayListTest, FlushDrawsInOrderAndEmpties) {
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);  // nothing open: nothing drawn
  EXPECT_TRUE(Display().calls.empty());
  QueueText(1, 1, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "first");
  QueueRectangle(0, 0, 4, 4, 6, DRAW_RECTANGLES);
  QueueText(1, 1, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "last");
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  // The two texts stay on their own sides of the rectangle: drawing follows queueing order and
  // does not gather records by kind.
  EXPECT_EQ(Display().calls, (std::vector<std::string>{"text first", "spans", "text last"}));
  Display().Clear();
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);  // emptied: nothing again
  EXPECT_TRUE(Display().calls.empty());
  QueueText(1, 1, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "again");
  EXPECT_EQ(ReadU16LE(DisplayListStarts[0] + 24), DRAW_TEXT) << "a fresh header at the list's start";
}

TEST_F(DisplayListTest, FlushWithLastRecordDrawsIt) {
  RectangleEntry r = Rect(2, 3, 4, 5, 6);
  // Data and flush in one call: the entry is appended first, so it is part of what gets drawn.
  AddDrawCommand(DRAW_RECTANGLES, &r, sizeof r, 1, OVERLAY_LIST);
  ASSERT_EQ(Display().spans.size(), 1u);
  EXPECT_EQ(Display().spans[0].first, 3);
  EXPECT_EQ(Display().spans[0].rows[0], (std::vector<int>{2, 4}));
}

TEST_F(DisplayListTest, PlainKindsAreBracketedByTheColourMode) {
  AddRect(DRAW_RECTANGLES_PLAIN, Rect(0, 0, 1, 1, 4));
  AddLine(9, 0);
  auto e = PolygonBytes(3, 0, {{0, 0}, {1, 1}});
  AddDrawCommand(DRAW_POLYGONS_PLAIN, e.data(), static_cast<std::uint16_t>(e.size()), 1, FRAME_LIST);
  // Mode 1 is switched on for each plain record and off again after it, so the ordinary line in
  // between is drawn in mode 0 and the list ends in mode 0.
  EXPECT_EQ(Display().calls,
            (std::vector<std::string>{"mode 1", "spans", "mode 0", "line", "mode 1", "line", "mode 0"}));
}

TEST_F(DisplayListTest, SpriteRecordGoesToTheDriverUnchanged) {
  SpritePlacement p{10, 20, 8, 8, 1, 1, 1, 0, 77};
  AddDrawCommand(DRAW_SPRITE, &p, sizeof p, 0, FRAME_LIST);
  EXPECT_EQ(ReadU16LE(DisplayListStarts[0] + 24 + 2), 26);
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  ASSERT_EQ(Display().sprites.size(), 1u);
  EXPECT_EQ(std::uint16_t{Display().sprites[0].x}, 10);
  EXPECT_EQ(std::uint32_t{Display().sprites[0].imageHandle}, 77u);
}

TEST_F(DisplayListTest, SkipCounterHoldsBackEntriesUntilTheMarkedOnes) {
  PolygonSkipCounter = 2;
  AddLine(1);
  AddLine(2, 0, FRAME_LIST, true);
  AddLine(3);
  AddLine(4, 0, FRAME_LIST, true);
  AddLine(5);
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  EXPECT_EQ(LineColours(Display()), (std::vector<int>{4, 5}));
  EXPECT_EQ(PolygonSkipCounter, 0);
}

// A tree of groups as the 3-D pipeline writes it into list 0.
class GroupTreeTest : public DrawingTest {
 protected:
  // The write position. After Group or Lines it stands on an end marker, which the next record
  // overwrites; after End it stands behind the marker, ready for a new group.
  std::uint8_t* at_ = nullptr;

  void SetUp() override {
    DrawingTest::SetUp();
    // The groups are built inside a real list buffer because the walk refuses addresses outside
    // the buffers.
    at_ = DisplayListBuffers[FRAME_LIST];
  }
  std::uint8_t* Group() {
    std::uint8_t* g = at_;
    // Clearing the header also sets its links to 0, meaning no next group and no child, so a test
    // fills in only the links it needs.
    std::memset(g, 0, 24);
    WriteU16LE(g + 2, 24);
    at_ += 24;
    // With the end marker in place at once, a group that gets no records is already complete.
    WriteU16LE(at_, DRAW_END);
    return g;
  }
  // Appends one polygon record of lines in the given colours to the group
  // just written (before its 0xFFFF).
  void Lines(std::vector<std::pair<int, std::uint8_t>> colours) {
    // The record's start is kept because its length and count can be written only after the
    // entries are in.
    std::uint8_t* record = at_;
    WriteU16LE(record, DRAW_POLYGONS);
    at_ += 6;
    for (auto [colour, flags] : colours) {
      auto e = PolygonBytes(static_cast<std::uint8_t>(colour), flags, {{0, 0}, {1, 1}});
      std::memcpy(at_, e.data(), e.size());
      at_ += e.size();
    }
    WriteU16LE(record + 2, static_cast<std::uint16_t>(at_ - record));
    WriteU16LE(record + 4, static_cast<std::uint16_t>(colours.size()));
    WriteU16LE(at_, DRAW_END);
  }
  void End() {
    // Steps over the two-byte marker so that the next group does not overwrite it, while the
    // cursor stays on the marker as AddDrawCommand leaves it.
    at_ += 2;
    DisplayListCursors[FRAME_LIST] = at_ - 2;
  }
  // Links are 32-bit addresses at a byte offset in the header, which works only because the
  // buffers lie low in memory.
  static void Link(std::uint8_t* g, std::size_t field, const std::uint8_t* to) {
    WriteU32LE(g + field, Address32(to));
  }
};

TEST_F(GroupTreeTest, ChildrenComeBetweenFlaggedAndOtherEntries) {
  std::uint8_t* root = Group();
  Lines({{1, POLYGON_BEFORE_CHILDREN}, {9, 0}, {2, POLYGON_BEFORE_CHILDREN}});
  End();
  std::uint8_t* childA = Group();
  Lines({{3, 0}});
  End();
  std::uint8_t* childB = Group();
  End();
  std::uint8_t* grandChild = Group();
  Lines({{4, 0}});
  End();
  std::uint8_t* sibling = Group();
  Lines({{5, 0}});
  End();
  Link(root, GROUP_FIRST_CHILD, childA);
  Link(childA, GROUP_NEXT, childB);
  Link(childB, GROUP_PREVIOUS, childA);
  Link(childB, GROUP_FIRST_CHILD, grandChild);
  Link(root, GROUP_NEXT, sibling);
  DrawDisplayList(root);
  EXPECT_EQ(LineColours(Display()), (std::vector<int>{1, 2, 3, 4, 9, 5}));
}

TEST_F(GroupTreeTest, GroupWithoutPolygonsDrawsChildrenLast) {
  std::uint8_t* root = Group();
  // The text address is 0, so the characters have to come from the bytes stored at offset 21.
  TextDrawParams t{0, 0, 0, 0, -1, 0, 1, 0, TEXT_WRITE_PIXELS};
  WriteU16LE(at_, DRAW_TEXT);
  // 21 fixed bytes plus "hi" and its terminator make 24, the amount at_ moves on below.
  WriteU16LE(at_ + 2, 21 + 3);
  std::memcpy(at_ + 4, &t, sizeof t);
  std::memcpy(at_ + 21, "hi", 3);
  at_ += 24;
  WriteU16LE(at_, DRAW_END);
  End();
  std::uint8_t* child = Group();
  Lines({{7, 0}});
  End();
  Link(root, GROUP_FIRST_CHILD, child);
  DrawDisplayList(root);
  EXPECT_EQ(Display().calls, (std::vector<std::string>{"text hi", "line"}));
}

TEST_F(GroupTreeTest, DamagedListsEndTheirWalk) {
  // A loop of next links, a child that is its own parent, a link out of the
  // buffer, a record of length 0 and one running past the buffer's end.
  std::uint8_t* a = Group();
  Lines({{1, 0}});
  End();
  std::uint8_t* b = Group();
  Lines({{2, 0}});
  End();
  Link(a, GROUP_NEXT, b);
  Link(b, GROUP_NEXT, a);
  Link(b, GROUP_FIRST_CHILD, b);
  DrawDisplayList(a);
  EXPECT_GT(Display().lines.size(), 2u);
  // The loop is followed for a while but ends: 80000 / 24 = 3333 is the number of headers the
  // buffer could hold, which bounds the groups visited.
  EXPECT_LE(Display().lines.size(), static_cast<std::size_t>(2 * 40000 / 24 + 2));

  Display().Clear();
  WriteU32LE(b + GROUP_NEXT, 0x1000);  // outside every buffer
  WriteU32LE(b + GROUP_FIRST_CHILD, 0);
  // A zero length would never move the walk forward, so it ends group a's records. The link to b
  // is still followed, which is why 2 is drawn.
  WriteU16LE(a + 24 + 2, 0);  // record length 0
  DrawDisplayList(a);
  EXPECT_EQ(LineColours(Display()), (std::vector<int>{2}));

  Display().Clear();
  // Leaves 30 bytes: a 24-byte header and just the 6-byte head of a record that claims 60000.
  std::uint8_t* last = DisplayListBuffers[0] + 2 * 40000 - 30;
  std::memset(last, 0, 24);
  WriteU16LE(last + 2, 24);
  WriteU16LE(last + 24, DRAW_RECTANGLES);
  WriteU16LE(last + 26, 60000);  // runs past the end
  // Ten bytes before the end there is no room for another header, so this link must not be
  // followed.
  WriteU32LE(last + GROUP_NEXT, Address32(DisplayListBuffers[0] + 2 * 40000 - 10));  // too near the end
  DrawDisplayList(last);
  EXPECT_TRUE(Display().calls.empty());

  int outside = 0;
  // A local variable lies in no list buffer, so the walk does not even begin.
  DrawDisplayList(&outside);
  EXPECT_TRUE(Display().calls.empty());
}

TEST_F(DisplayListTest, RecordThatCannotFitIsRefused) {
  // A start moved next to its buffer's end leaves no room for a header.
  std::uint8_t* end = DisplayListBuffers[UNDERLAY_LIST] + 2 * 40000;
  // 20 bytes remain, less than the 24 a group header takes.
  DisplayListStarts[UNDERLAY_LIST] = end - 20;
  DisplayListCursors[UNDERLAY_LIST] = end - 20;
  std::vector<std::uint8_t> before(end - 20, end);
  AddRect(DRAW_RECTANGLES, Rect(0, 0, 1, 1, 2), UNDERLAY_LIST);
  // Comparing with the earlier bytes shows that a refusal writes nothing, not even part of a
  // header.
  EXPECT_EQ(std::vector<std::uint8_t>(end - 20, end), before);
  EXPECT_EQ(DisplayListCursors[UNDERLAY_LIST], end - 20);

  // A start outside the buffer altogether.
  int elsewhere[8] = {};
  DisplayListStarts[UNDERLAY_LIST] = reinterpret_cast<std::uint8_t*>(elsewhere);
  AddRect(DRAW_RECTANGLES, Rect(0, 0, 1, 1, 2), UNDERLAY_LIST);
  for (int v : elsewhere) EXPECT_EQ(v, 0);

  // A text request shorter than its record and a list number out of range.
  std::uint8_t shortText[8] = {};
  AddDrawCommand(DRAW_TEXT, shortText, sizeof shortText, 0, OVERLAY_LIST);
  AddDrawCommand(DRAW_RECTANGLES, shortText, sizeof shortText, 0, 3);
  // The cursor has not moved from the start, so the refused text did not leave an open header
  // behind.
  EXPECT_EQ(DisplayListCursors[OVERLAY_LIST], DisplayListStarts[OVERLAY_LIST]);

  // A refused record still lets its call flush the list.
  AddRect(DRAW_RECTANGLES, Rect(0, 0, 1, 1, 2), OVERLAY_LIST);
  AddDrawCommand(DRAW_TEXT, shortText, sizeof shortText, 1, OVERLAY_LIST);
  EXPECT_EQ(Display().spans.size(), 1u);
}

TEST_F(DisplayListTest, CursorNearTheBufferEndDrawsTheListFirst) {
  AddRect(DRAW_RECTANGLES, Rect(0, 1, 1, 1, 2), OVERLAY_LIST);
  // The cursor moved far on (as the scene does in list 0) while the header
  // stays open: the next record would pass the buffer's end.
  std::uint8_t* end = DisplayListBuffers[OVERLAY_LIST] + 2 * 40000;
  DisplayListCursors[OVERLAY_LIST] = end - 8;
  WriteU16LE(end - 8, DRAW_END);
  AddRect(DRAW_RECTANGLES, Rect(0, 2, 1, 2, 3), OVERLAY_LIST);
  // A record of one rectangle needs 6 + 10 = 16 bytes and only 8 are left. The first rectangle is
  // drawn to make room and the second is queued again from the list's start.
  EXPECT_EQ(Display().spans.size(), 1u);
  EXPECT_EQ(DisplayListCursors[OVERLAY_LIST], DisplayListStarts[OVERLAY_LIST] + 24 + 16);
}

TEST_F(DisplayListTest, LongTextIsCutToWhatARecordHolds) {
  Start(200000, 0);
  std::string text(70000, 'x');
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, text.c_str());
  const std::uint8_t* record = DisplayListStarts[0] + 24;
  // The text limit is a signed 16-bit number, so at most 32767 characters are stored; 21 + 32767 =
  // 32788 still fits the 16-bit length field.
  EXPECT_EQ(ReadU16LE(record + 2), 21 + 0x7FFF);
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  ASSERT_EQ(Display().texts.size(), 1u);
  // The request's -1, for the whole string, has been replaced by the number of characters actually
  // kept, since the cut text has no terminator.
  EXPECT_EQ(Display().texts[0].limit, 0x7FFF);
  EXPECT_EQ(Display().texts[0].text.size(), 0x7FFFu);
}

TEST_F(DisplayListTest, DisplayThatRunsListsGetsTheWholeList) {
  Start(40000, DISPLAY_MODE_RUNS_LISTS);
  ViewFlags = 0x08000001;
  AddRect(DRAW_RECTANGLES, Rect(0, 0, 1, 1, 2));
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "abc");
  PolygonSkipCounter = 3;
  struct Case {
    std::uint8_t mode;
    std::uint32_t flags;
  };
  // Modes 16 and 64 pass the view flags on unchanged, while modes 0 and 32 lose the bit
  // 0x08000000. DrawDisplayList does not empty the list, so one list serves all four cases.
  for (Case c : {Case{16, 0x08000001}, Case{64, 0x08000001}, Case{0, 0x00000001}, Case{32, 0x00000001}}) {
    Display().Clear();
    ViewModeByte = c.mode;
    DrawDisplayList(DisplayListStarts[0]);
    ASSERT_EQ(Display().lists.size(), 1u);
    const RecordedList& r = Display().lists[0];
    EXPECT_EQ(+r.request.start, Address32(DisplayListStarts[0]));
    EXPECT_EQ(+r.request.first, +r.request.start);
    EXPECT_EQ(+r.request.length, static_cast<std::uint32_t>(DisplayListCursors[0] - DisplayListStarts[0]));
    // The counter goes along in the request, leaving the skipping to the display that runs the
    // list.
    EXPECT_EQ(+r.request.skipCounter, 3);
    EXPECT_EQ(+r.request.viewFlags, c.flags) << int(c.mode);
    EXPECT_EQ(r.groups, 1);
    EXPECT_EQ(r.records, 2);
    // The rectangle was not filled in software as well.
    EXPECT_TRUE(Display().spans.empty());
  }
}

TEST_F(DisplayListTest, FrameFlushDrawsUnderlayFrameOverlay) {
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "frame");
  TextDrawParams t{0, 0, 0, 0, -1, 0, 1, Address32("under"), TEXT_WRITE_PIXELS};
  AddDrawCommand(DRAW_TEXT, &t, sizeof t, 0, UNDERLAY_LIST);
  // The struct can be reused at once because the first call has already copied it into the list.
  t.text = Address32("over");
  AddDrawCommand(DRAW_TEXT, &t, sizeof t, 0, OVERLAY_LIST);
  // The frame text was queued first, yet the underlay is drawn before it: list order decides here,
  // not the time of queueing.
  FlushDrawLists();
  EXPECT_EQ(Display().calls, (std::vector<std::string>{"text under", "text frame", "text over"}));
  Display().Clear();
  FlushDrawLists();  // lists 1 and 2 were emptied, list 0 is kept
  EXPECT_EQ(Display().calls, (std::vector<std::string>{"text frame"}));
}

TEST_F(DisplayListTest, BuffersAreLowAndLimitHasAFloor) {
  // The fixture's lists are released before new ones are allocated.
  FreeDisplayLists();
  ASSERT_EQ(AllocateDisplayLists(100), 0);
  EXPECT_EQ(DisplayListLimit, DISPLAY_LIST_LIMIT_MIN);
  for (int n = 0; n < DISPLAY_LIST_COUNT; ++n) {
    // Each buffer is twice the limit in size; the spare half is what KeepPointerViewList relies
    // on.
    EXPECT_TRUE(IsLowAddress(DisplayListBuffers[n], 2 * DISPLAY_LIST_LIMIT_MIN));
    EXPECT_EQ(DisplayListStarts[n], DisplayListBuffers[n]);
    EXPECT_EQ(ReadU16LE(DisplayListCursors[n]), DRAW_END);
  }
  SetPolygonPointSize(3);
  SetPolygonPointSize(21);
  // Sizes 3 and 21 are refused and leave the 10 in place, while 4 is accepted below.
  EXPECT_EQ(PolygonPointSize, 10);
  SetPolygonPointSize(4);
  EXPECT_EQ(PolygonPointSize, 4);
  FreeDisplayLists();
  AddRect(DRAW_RECTANGLES, Rect(0, 0, 1, 1, 2));  // no lists: nothing happens
  FlushDrawLists();
  EXPECT_TRUE(Display().calls.empty());
}

}  // namespace

namespace {

TEST_F(DisplayListTest, ViewListsStartWhereTheLastViewLeftThem) {
  TextDrawParams t{0, 0, 0, 0, -1, 0, 1, Address32("old"), TEXT_WRITE_PIXELS};
  AddDrawCommand(DRAW_TEXT, &t, sizeof t, 0, UNDERLAY_LIST);
  // Lists 1 and 2 now start at their cursors, so "old" lies before the start and a flush no longer
  // reaches it.
  StartViewDisplayLists();
  EXPECT_EQ(DisplayListStarts[UNDERLAY_LIST], DisplayListCursors[UNDERLAY_LIST]);
  EXPECT_EQ(DisplayListStarts[OVERLAY_LIST], DisplayListCursors[OVERLAY_LIST]);
  FlushDrawLists();  // nothing queued since: nothing drawn
  EXPECT_TRUE(Display().calls.empty());
}

TEST_F(DisplayListTest, PointerViewListIsKeptInTheFirstHalf) {
  std::uint8_t* buffer = DisplayListBuffers[FRAME_LIST];
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "pointer view");
  std::uint8_t* kept = DisplayListStarts[FRAME_LIST];
  KeepPointerViewList();
  // The buffer pointer moves on by the limit, half of the 80000 bytes, so the next list cannot
  // overwrite the kept one.
  EXPECT_EQ(DisplayListBuffers[FRAME_LIST], buffer + 40000);
  // The next view builds its list in the spare half.
  DisplayListStarts[FRAME_LIST] = DisplayListBuffers[FRAME_LIST];
  DisplayListCursors[FRAME_LIST] = DisplayListBuffers[FRAME_LIST];
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "second view");
  // An address in the spare half must still be recognised as list 0, or the walk would refuse it.
  EXPECT_EQ(DisplayListHolding(DisplayListStarts[FRAME_LIST]), FRAME_LIST);
  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  RestorePointerViewList();
  EXPECT_EQ(DisplayListBuffers[FRAME_LIST], buffer);
  EXPECT_EQ(DisplayListStarts[FRAME_LIST], kept);
  // The kept list is drawn after the second view was built and flushed, which shows that its bytes
  // were left alone.
  DrawDisplayList(kept);
  EXPECT_EQ(Display().calls, (std::vector<std::string>{"text second view", "text pointer view"}));
}

TEST_F(DisplayListTest, ListRunningDisplayMeasuresEachListByItsOwnCursor) {
  Start(40000, DISPLAY_MODE_RUNS_LISTS);
  // Makes list 0 the longer one, so measuring the overlay with the wrong cursor would give a
  // different length.
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "a frame list far longer than the overlay");
  RectangleEntry r = Rect(0, 0, 1, 1, 2);
  AddDrawCommand(DRAW_RECTANGLES, &r, sizeof r, 1, OVERLAY_LIST);
  // Flushing the overlay sends that list alone; the frame text stays queued.
  ASSERT_EQ(Display().lists.size(), 1u);
  const RecordedList& list = Display().lists[0];
  EXPECT_EQ(+list.request.start, Address32(DisplayListStarts[OVERLAY_LIST]));
  EXPECT_EQ(+list.request.length, 24u + 16u + 2u) << "header, record and end marker";
  EXPECT_EQ(list.records, 1);
}

}  // namespace
