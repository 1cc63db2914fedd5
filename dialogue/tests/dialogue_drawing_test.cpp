// Overlapping dialogues on a real frame buffer: the rasteriser saves and
// puts back the screen under each dialogue through the display's sprite
// slots, and the test kind paints each item in its fill colour.
#include <algorithm>

#include "dialogue_test_support.h"
#include "drivers/raster/raster.h"
#include "dialogue/dialogue_manager.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/dialogue_drawing.h"
#include "dialogue/item_messages.h"

namespace {

constexpr int W = 640;
constexpr int H = 480;

// The slot passes a pointer as a plain word, so it is cast back to the placement. The rasteriser's
// result goes back through the slot, where RestoreSlot has nothing to report and gives 0.
DriverWord SaveSlot(DriverWord argument) {
  return RasterDrawSprite(reinterpret_cast<const SpritePlacement*>(argument));
}
DriverWord RestoreSlot(DriverWord argument) {
  RasterRestoreSprite(reinterpret_cast<const std::uint8_t*>(argument));
  return 0;
}

// Paints the item's rectangle in its fill colour (attribute 7).
std::int32_t PaintHandler(ItemMessage* m) {
  // Other messages, such as those for opening and closing, paint nothing, so pixels change through
  // this handler only on a draw.
  if (m->code == ITEM_MSG_DRAW) {
    RasterFillRectangle(m->x0, m->y0, m->x1, m->y1, static_cast<std::uint8_t>(GetItemAttrInt(m->itemRecord, 7)));
  }
  return 0;
}

// A dialogue at (x, y), 100 x 100, whose one item covers it in `colour`.
Bytes Panel(const std::string& name, int x, int y, int colour, std::uint32_t options = 0) {
  // Attributes 1 to 4 place the item at (0, 0) with size 100 x 100 inside the dialogue, and
  // attribute 7 carries the colour that PaintHandler reads back. The options go into the head as
  // attribute 12.
  ItemDef paint{ITEM_KIND_BUTTON, 1, {Int(1, 0), Int(2, 0), Int(3, 100), Int(4, 100), Int(7, colour)}};
  return DialogueRun({DialogueHead(name, x, y, 100, 100, 1, {Int(12, options)}), paint});
}

// Points the rasteriser at a 640 x 480 buffer owned by the fixture, so tests can compare single
// pixels. world_ keeps the picture from before any dialogue, and frame_ is the live screen.
class DrawingTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    frame_.assign(static_cast<std::size_t>(W) * H, 0);
    RasterState& r = Raster();
    // The values follow the member order of Saved; a change of order there must be made here too.
    saved_ = {r.frameBuffer, r.width, r.height, r.stride, r.frameSize};
    r.frameBuffer = frame_.data();
    r.width = W;
    r.height = H;
    r.stride = W;
    r.frameSize = W * H;
    // The first four bytes of entry c all hold c, so a fill in colour 10 leaves the byte 10 in the
    // buffer and tests can compare pixels with colour numbers.
    for (int c = 0; c < 256; ++c) {
      std::uint8_t* e = r.colourTable + c * COLOUR_ENTRY_SIZE;
      std::fill(e, e + 4, static_cast<std::uint8_t>(c));
      std::fill(e + 4, e + 8, 0);
    }
    r.currentTable = r.colourTable;
    ASSERT_EQ(SetDriverSlot(SaveSlot, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_DRAW_SPRITE), 0);
    ASSERT_EQ(SetDriverSlot(RestoreSlot, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_RESTORE_SPRITE), 0);
    ItemKindTable[ITEM_KIND_BUTTON] = PaintHandler;
    // The world's picture: a pattern no dialogue uses.
    for (int y = 0; y < H; ++y) {
      // The values run from 200 to 249, above the dialogue colours 10 to 40: pixel (10, 10) is 200
      // + 20 = 220. Neighbours differ, so a background put back one pixel off shows up too.
      for (int x = 0; x < W; ++x) frame_[static_cast<std::size_t>(y) * W + x] = static_cast<std::uint8_t>(200 + (x + y) % 50);
    }
    world_ = frame_;
  }
  void TearDown() override {
    // The base fixture finishes while the rasteriser still points at frame_; the old buffer goes
    // back afterwards, before frame_ is freed with the fixture.
    DialogueTest::TearDown();
    RasterState& r = Raster();
    r.frameBuffer = saved_.buffer;
    r.width = saved_.width;
    r.height = saved_.height;
    r.stride = saved_.stride;
    r.frameSize = saved_.size;
  }
  std::uint8_t At(int x, int y) const { return frame_[static_cast<std::size_t>(y) * W + x]; }
  std::uint8_t WorldAt(int x, int y) const { return world_[static_cast<std::size_t>(y) * W + x]; }
  std::int16_t OpenAndDraw(const char* name) {
    std::int16_t d = Open(name);
    // A refused open gives a number below 1, which must not be drawn; it is returned so the
    // caller's assertion reports it.
    if (d > 0) DrawDialogue(d, 0);
    return d;
  }

  struct Saved {
    std::uint8_t* buffer;
    std::uint16_t width, height;
    std::uint32_t stride, size;
  } saved_{};
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint8_t> world_;
};

TEST_F(DrawingTest, ClosingALowerDialogueRestoresTheWorldUnderItAndKeepsTheUpperOne) {
  // A covers 0 to 99 and B 50 to 149 both ways, so they share the square 50 to 99, where B's saved
  // background holds A's pixels.
  UseWorldDialogues({Panel("A", 0, 0, 10), Panel("B", 50, 50, 20)});
  ASSERT_EQ(OpenAndDraw("A"), 1);
  ASSERT_EQ(OpenAndDraw("B"), 2);
  EXPECT_EQ(At(10, 10), 10);
  EXPECT_EQ(At(60, 60), 20);
  // After this close B is number 1, which is why the second close below names 1 again.
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 160; ++x) {
      bool inB = x >= 50 && x < 150 && y >= 50 && y < 150;
      ASSERT_EQ(At(x, y), inB ? 20 : WorldAt(x, y)) << x << "," << y;
    }
  }
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  // Had B kept its first saved background, closing it would bring A's colour 10 back in the shared
  // square.
  EXPECT_EQ(frame_, world_);
}

TEST_F(DrawingTest, RedrawingTheBottomDialogueLeavesTheUpperOnesAsTheyWere) {
  UseWorldDialogues({Panel("A", 0, 0, 10), Panel("B", 50, 50, 20), Panel("C", 80, 20, 30)});
  ASSERT_EQ(OpenAndDraw("A"), 1);
  ASSERT_EQ(OpenAndDraw("B"), 2);
  ASSERT_EQ(OpenAndDraw("C"), 3);
  std::vector<std::uint8_t> before = frame_;
  // The redraw paints A in another colour: only A's visible part changes.
  WriteU32LE(DialogueIndex[1].items[1].record + 14 + 6 * 7, 11);
  // RedrawItem takes no arguments: it works on the item named by the dispatch context, here item 1
  // of dialogue 1.
  CurrentDispatch = DispatchContext{DialogueIndex[1].record, DialogueIndex[1].items[1].record, 1, 1};
  RedrawItem();
  CurrentDispatch = DispatchContext{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool inA = x < 100 && y < 100;
      // B spans 50 to 149 both ways, C 80 to 179 across and 20 to 119 down. So (10, 10) turns to
      // 11, while (60, 60) stays 20 and (90, 30) stays 30.
      bool covered = (x >= 50 && x < 150 && y >= 50 && y < 150) || (x >= 80 && x < 180 && y >= 20 && y < 120);
      std::uint8_t expected = inA && !covered ? 11 : before[static_cast<std::size_t>(y) * W + x];
      ASSERT_EQ(At(x, y), expected) << x << "," << y;
    }
  }
  // Closing everything from the bottom still gives the world back.
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  EXPECT_EQ(frame_, world_);
}

TEST_F(DrawingTest, ADialogueWithoutSavedBackgroundLeavesItsPictureWhenClosed) {
  UseWorldDialogues({Panel("A", 0, 0, 10, DIALOGUE_OPTION_NO_BACKGROUND)});
  ASSERT_EQ(OpenAndDraw("A"), 1);
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  // With no background saved there is nothing to put back, so A's colour stays on the screen after
  // the close.
  EXPECT_EQ(At(10, 10), 10);
}

TEST_F(DrawingTest, AModelessDialogueWithFreshBackgroundsIsOffTheScreenBetweenRuns) {
  UseWorldDialogues({Panel("M", 0, 0, 40, DIALOGUE_OPTION_MODELESS | DIALOGUE_OPTION_RESAVE_EACH_RUN |
                                               DIALOGUE_OPTION_REDRAW_EACH_RUN)});
  // The run returns with the dialogue still open, yet its picture is already taken down: the count
  // is 1 while the world shows at (10, 10).
  EXPECT_EQ(RunDialogue("M"), DIALOGUE_RESULT_NOTHING);
  ASSERT_EQ(DialogueCount, 1);
  EXPECT_EQ(At(10, 10), WorldAt(10, 10));
  // The world draws there meanwhile; the next run grabs the new picture.
  frame_[10 * W + 10] = 7;
  // Refreshing first saves the screen, with the 7 just written, and then draws the dialogue over
  // it. That order lets the take-down below give back 7 and not the older 220.
  RefreshDialoguesForRun(0);
  EXPECT_EQ(At(10, 10), 40);
  TakeDownModelessDialogues(0);
  EXPECT_EQ(At(10, 10), 7);
}

TEST_F(DrawingTest, BringingADialogueToTheFrontShowsItOverTheOthers) {
  UseWorldDialogues({Panel("A", 0, 0, 10), Panel("B", 50, 50, 20)});
  ASSERT_EQ(OpenAndDraw("A"), 1);
  ASSERT_EQ(OpenAndDraw("B"), 2);
  // The result is A's new number: A moves from 1 to 2 and B drops to 1. The close below therefore
  // names 2 to remove A.
  EXPECT_EQ(BringDialogueToFront(1), 2);
  EXPECT_EQ(At(60, 60), 10);
  ASSERT_EQ(CloseDialogue(2, 0), 1);
  EXPECT_EQ(At(60, 60), 20);
  EXPECT_EQ(At(10, 10), WorldAt(10, 10));
}

}  // namespace

namespace {

DriverWord LineSlot(DriverWord argument) {
  RasterDrawLine(reinterpret_cast<const LineRequest*>(argument));
  return 0;
}

// Starts each test with A open as dialogue 1 at 0 to 99 both ways, and adds the line slot needed
// for the drag outline.
class MoveTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    ASSERT_EQ(SetDriverSlot(LineSlot, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_DRAW_LINE), 0);
    UseWorldDialogues({Panel("A", 0, 0, 10)});
    ASSERT_EQ(OpenAndDraw("A"), 1);
  }
};

TEST_F(MoveTest, DraggingTheOutlineMovesTheDialogueAndItsPicture) {
  // The script presses at (10, 10), moves by 20 and 30 with the button held, then lets go. The
  // dialogue moves by the same distance, from (0, 0) to (20, 30).
  ScriptMousePosition(10, 10, 1);
  ScriptMousePosition(30, 40, 1);
  ScriptMousePosition(30, 40, 0);
  MoveDialogue(1);
  EXPECT_EQ(DialogueIndex[1].items[0].x0, 20);
  EXPECT_EQ(DialogueIndex[1].items[1].y0, 30);
  // The move is also written to the record's position attributes, not just to the open entry's
  // rectangles.
  EXPECT_EQ(GetItemAttrInt(DialogueIndex[1].record, ATTR_X), 20);
  EXPECT_EQ(GetItemAttrInt(DialogueIndex[1].record, ATTR_Y), 30);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool inside = x >= 20 && x < 120 && y >= 30 && y < 130;
      ASSERT_EQ(At(x, y), inside ? 10 : WorldAt(x, y)) << x << "," << y;
    }
  }
  ASSERT_EQ(CloseDialogue(1, 0), 1);
  EXPECT_EQ(frame_, world_);
}

TEST_F(MoveTest, EscapeDuringTheDragPutsTheDialogueBack) {
  std::vector<std::uint8_t> before = frame_;
  ScriptMousePosition(10, 10, 1);
  ScriptKeyRecord(27, 1, 0);
  // The corners are inclusive, so 0 to 99 is 100 pixels wide.
  std::int16_t rect[4] = {0, 0, 99, 99};
  EXPECT_EQ(DragDialogueOutline(rect), 0);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(frame_, before);  // the outline is gone again
}

TEST_F(MoveTest, TheDraggedRectangleStaysOnTheDisplay) {
  ScriptMousePosition(10, 10, 1);
  ScriptMousePosition(900, 900, 1);
  ScriptMousePosition(900, 900, 0);
  std::int16_t rect[4] = {0, 0, 99, 99};
  // The pointer asks for a shift of 890 both ways, but the rectangle stops at the edges: left is
  // 640 - 100 = 540 and bottom is 479.
  EXPECT_EQ(DragDialogueOutline(rect), 1);
  EXPECT_EQ(rect[0], W - 100);
  EXPECT_EQ(rect[3], H - 1);
}

}  // namespace
