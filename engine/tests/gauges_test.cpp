// Gauges drawn over a viewpoint through the display driver: what each kind
// draws, when it draws again, and what it never reaches.
#include "render/gauges.h"

#include <cstdio>
#include <string>

#include "display_list.h"
#include "engine/display_sprites.h"
#include "engine/tests/frame_test_support.h"
#include "engine/viewpoints.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "world/script_reach.h"
#include "world/tests/readable_room_scope.h"
#include "engine/display_list_buffers.h"

namespace {

// Puts recorders into the display driver's text, polygon and line slots, so that each drawing
// request becomes a readable line in one list. UseGauges builds a viewpoint record with its gauges
// as raw bytes and hooks it into the viewpoint table; Update then empties the list, runs one gauge
// pass over viewpoint 1 and returns what that pass drew. A gauge names a variable, whose value
// comes from WatchedVariables and whose style comes from WatchedVariableExtras. What was last
// drawn is kept in the gauge's own bytes, so calling UseGauges again starts afresh, while repeated
// Update calls show what is drawn again. The sprite test reads the test driver's log instead.
std::vector<std::string>& Drawn() {
  static std::vector<std::string> lines;
  return lines;
}

// The driver word is the address of the parameters, which hold the text as a 32-bit address that
// has to be turned back into a pointer. The text is formatted during the call, so the caller's
// buffer need not outlive it.
DriverWord RecordText(DriverWord argument) {
  TextDrawParams p{};
  std::memcpy(&p, reinterpret_cast<const void*>(argument), sizeof p);
  char line[160];
  std::snprintf(line, sizeof line, "text %d,%d '%s' colour %u on %u font %u align %u flags %u", p.x, p.y,
                static_cast<const char*>(PointerFrom32(p.text)), p.colour, p.background, p.font, p.alignment, p.flags);
  Drawn().push_back(line);
  return 0;
}

// Rectangles come as four-point polygon entries.
DriverWord RecordFill(DriverWord argument) {
  const auto* entry = reinterpret_cast<const std::uint8_t*>(argument);
  // The limits start at the opposite ends of the 16-bit range, so the first point replaces all
  // four and the corners may come in any order.
  int x0 = 32767, y0 = 32767, x1 = -32768, y1 = -32768;
  for (int i = 0; i < 4; ++i) {
    // The points follow directly after the entry's header, each with x in its first two bytes and
    // y in the next two.
    const std::uint8_t* point = entry + sizeof(PolygonEntry) + i * PolygonPointSize;
    x0 = std::min<int>(x0, ReadI16LE(point));
    x1 = std::max<int>(x1, ReadI16LE(point));
    y0 = std::min<int>(y0, ReadI16LE(point + 2));
    y1 = std::max<int>(y1, ReadI16LE(point + 2));
  }
  char line[96];
  std::snprintf(line, sizeof line, "fill %d,%d-%d,%d colour %u", x0, y0, x1, y1, entry[3]);
  Drawn().push_back(line);
  return 0;
}

DriverWord RecordLine(DriverWord argument) {
  LineRequest r{};
  std::memcpy(&r, reinterpret_cast<const void*>(argument), sizeof r);
  char line[96];
  std::snprintf(line, sizeof line, "line %d,%d-%d,%d colour %u", r.x0, r.y0, r.x1, r.y1, r.colour);
  Drawn().push_back(line);
  return 0;
}

std::uintptr_t g_hook_gauge;
void RecordDrawGaugeHook(std::uintptr_t gauge) { g_hook_gauge = gauge; }

struct GaugeSpec {
  std::uint16_t x, y, width, height, kind, variable;
};

// Packs four style bytes, lowest first. For texts they are alignment, font, background and colour:
// Style(1, 2, 15, 4) is expected as "colour 4 on 15 font 2 align 1". Bars take the second byte as
// border colour, the third as background and the fourth as the bar's colour. The last byte is
// widened first because shifting a set top bit into a signed int would go out of its range.
std::uint32_t Style(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return b0 | (b1 << 8) | (b2 << 16) | (static_cast<std::uint32_t>(b3) << 24);
}

class GaugeTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The recorders can go in only after the base SetUp, which opens the display driver whose
    // slots they replace.
    ASSERT_EQ(SetDriverSlot(RecordText, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_DRAW_TEXT), 0);
    ASSERT_EQ(SetDriverSlot(RecordFill, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_DRAW_POLYGON), 0);
    ASSERT_EQ(SetDriverSlot(RecordLine, DRIVER_CLASS_DISPLAY, 0, DISPLAY_SLOT_DRAW_LINE), 0);
    // UseGauges points a table entry into this fixture's storage, which dies with the fixture; the
    // saved copy lets TearDown remove that pointer in time.
    std::memcpy(savedTable, ViewpointPointerTable, sizeof savedTable);
    std::memset(WatchedVariables, 0, sizeof WatchedVariables);
    std::memset(WatchedVariableExtras, 0, sizeof WatchedVariableExtras);
    Drawn().clear();
    g_hook_gauge = 0;
  }
  void TearDown() override {
    std::memcpy(ViewpointPointerTable, savedTable, sizeof savedTable);
    FrameTest::TearDown();
  }

  // Viewpoint 1 as its configuration record holds it, with `stored` gauges
  // behind it and a count word of `count`.
  void UseGauges(const std::vector<GaugeSpec>& gauges, int count = -1) {
    // The bytes are a four-byte head, the viewpoint record and then the gauges back to back.
    // Everything not written below stays zero, including each gauge's last value and last style.
    std::vector<std::uint8_t> bytes(4 + sizeof(ViewpointRecord) + GAUGE_SIZE * gauges.size(), 0);
    WriteU16LE(&bytes[0], 2);
    WriteU16LE(&bytes[2], static_cast<std::uint16_t>(bytes.size()));
    // The count word lies 107 bytes into the record. A negative `count` stands for the true number
    // of gauges; any other value is written as given, while the length word above still tells the
    // real size.
    WriteU16LE(&bytes[4 + 107], static_cast<std::uint16_t>(count < 0 ? gauges.size() : count));
    for (std::size_t g = 0; g < gauges.size(); ++g) {
      std::uint8_t* at = &bytes[4 + sizeof(ViewpointRecord) + GAUGE_SIZE * g];
      const GaugeSpec& s = gauges[g];
      for (auto [offset, value] : {std::pair{GAUGE_X, s.x}, {GAUGE_Y, s.y}, {GAUGE_WIDTH, s.width},
                                   {GAUGE_HEIGHT, s.height}, {GAUGE_KIND, s.kind}, {GAUGE_VARIABLE, s.variable}}) {
        WriteU16LE(at + offset, value);
      }
    }
    storage.Assign(bytes);
    // The table points at the record itself, past the four-byte head. The address is taken after
    // Assign so that it belongs to the new bytes.
    ViewpointPointerTable[1] = storage.data() + 4;
  }
  std::uint8_t* GaugeAt(int g) { return storage.data() + 4 + sizeof(ViewpointRecord) + GAUGE_SIZE * g; }
  // Returns a copy, so a result stays valid when the next call empties the list.
  std::vector<std::string> Update() {
    Drawn().clear();
    UpdateGauges(1);
    return Drawn();
  }

  LowBytes storage;
  std::uint8_t* savedTable[VIEWPOINT_TABLE_SIZE];
};

using Lines = std::vector<std::string>;

TEST_F(GaugeTest, ANumberIsDrawnOnceUntilItsValueOrStyleChanges) {
  // The width of 5 counts characters here: 123 is padded on the left to five places.
  UseGauges({{10, 20, 5, 8, GAUGE_DECIMAL, 3}});
  WatchedVariables[3] = 123;
  WatchedVariableExtras[3] = Style(1, 2, 15, 4);
  // The display reports flag 0x40 after its mode set: texts draw opaque.
  EXPECT_EQ(Update(), Lines{"text 10,20 '  123' colour 4 on 15 font 2 align 1 flags 3"});
  EXPECT_EQ(Update(), Lines{});
  WatchedVariables[3] = -7;
  EXPECT_EQ(Update(), Lines{"text 10,20 '   -7' colour 4 on 15 font 2 align 1 flags 3"});
  // Only the style changes and the value stays at -7, which shows that either one alone causes a
  // new drawing.
  WatchedVariableExtras[3] = Style(0, 0, 0, 9);
  EXPECT_EQ(Update(), Lines{"text 10,20 '   -7' colour 9 on 0 font 0 align 0 flags 3"});
  EXPECT_EQ(ReadI32LE(GaugeAt(0) + GAUGE_LAST_VALUE), -7);
  EXPECT_EQ(ReadU32LE(GaugeAt(0) + GAUGE_LAST_STYLE), Style(0, 0, 0, 9));
}

TEST_F(GaugeTest, NumbersInHexAndBinaryAndTextsDrawnWhileADialogueIsUp) {
  UseGauges({{0, 0, 4, 8, GAUGE_HEX, 0}, {0, 10, 6, 8, GAUGE_BINARY, 1}});
  WatchedVariables[0] = 0xBEEF;
  WatchedVariables[1] = 5;
  // With PresentMode set the texts are expected with flags 2 in place of 3. It goes back to 0
  // before the check because the fixture's SetUp does not reset it.
  PresentMode = 1;
  const Lines drawn = Update();
  PresentMode = 0;
  EXPECT_EQ(drawn, (Lines{"text 0,0 'BEEF' colour 0 on 0 font 0 align 0 flags 2",
                          "text 0,10 '   101' colour 0 on 0 font 0 align 0 flags 2"}));
}

// Memory the world's scripts may read, as this test has it: one text.
const char kScriptText[] = "Score";
// Has no terminating zero within its three bytes, so a reader that trusted the start address alone
// would run past the end.
const char kUnended[3] = {'a', 'b', 'c'};
// Gives the number of readable bytes from an address, and 0 for an address scripts may not read.
// Only the exact start of the two texts is known.
std::size_t ScriptTextRoom(std::uint32_t address) {
  if (address == Address32(kScriptText)) return sizeof kScriptText;
  return address == Address32(kUnended) ? sizeof kUnended : 0;
}

TEST_F(GaugeTest, ATextGaugeShowsOnlyTextsScriptsMayRead) {
  const ReadableRoomScope scope(ScriptTextRoom);
  UseGauges({{5, 6, 0, 0, GAUGE_TEXT, 2}});
  WatchedVariables[2] = static_cast<std::int32_t>(Address32(kScriptText));
  EXPECT_EQ(Update(), Lines{"text 5,6 'Score' colour 0 on 0 font 0 align 0 flags 3"});
  // A value that is no such text (a text of the viewer's own, in its
  // arena or among its variables, one whose end lies past its memory, no
  // memory at all) draws the empty text.
  LowBytes arena(std::vector<std::uint8_t>{'S', 'e', 'c', 'r', 'e', 't', 0});
  static const char kViewerText[] = "viewer";
  // Each value differs from the one before, so each pass has a reason to draw, and an empty text
  // shows that the value was refused and not merely skipped.
  for (std::uint32_t value : {Address32(arena.data()), Address32(kViewerText), Address32(kUnended), 0x10u}) {
    WatchedVariables[2] = static_cast<std::int32_t>(value);
    EXPECT_EQ(Update(), Lines{"text 5,6 '' colour 0 on 0 font 0 align 0 flags 3"}) << value;
  }
  // Zero means no text at all: nothing is drawn, not even the empty text.
  WatchedVariables[2] = 0;
  EXPECT_EQ(Update(), Lines{});
}

// Values are thousandths of the box. A width of 101 from x 100 spans 100 to 200, so 500 ends a
// rightward bar at 150. Values are held within 0 to 1000: 2000 fills the box, and -3 still leaves
// the single column at x 100.
TEST_F(GaugeTest, BarsFillTheirShareAndDrawAgainInEveryFrame) {
  struct Case {
    std::uint16_t kind;
    std::int32_t value;
    const char* bar;
  } cases[] = {
      {GAUGE_BAR_RIGHT, 500, "fill 100,50-150,59 colour 7"},
      {GAUGE_BAR_RIGHT, 2000, "fill 100,50-200,59 colour 7"},
      {GAUGE_BAR_RIGHT, -3, "fill 100,50-100,59 colour 7"},
      {GAUGE_BAR_LEFT, 500, "fill 150,50-200,59 colour 7"},
      {GAUGE_BAR_UP, 1000, "fill 100,50-200,59 colour 7"},
      {GAUGE_BAR_UP, 0, "fill 100,59-200,59 colour 7"},
      {GAUGE_BAR_DOWN, 500, "fill 100,50-200,55 colour 7"},
  };
  for (const Case& c : cases) {
    UseGauges({{100, 50, 101, 10, c.kind, 4}});
    WatchedVariables[4] = c.value;
    WatchedVariableExtras[4] = Style(0, 0, 2, 7);
    // The background has to come first, since it covers the whole box and would hide the bar.
    EXPECT_EQ(Update(), (Lines{"fill 100,50-200,59 colour 2", c.bar})) << c.kind << " " << c.value;
    EXPECT_EQ(Update().size(), 2u) << "drawn again";
  }
}

TEST_F(GaugeTest, ABorderIsDrawnRoundTheBox) {
  UseGauges({{0, 0, 11, 5, GAUGE_BAR_RIGHT, 0}});
  WatchedVariables[0] = 0;
  WatchedVariableExtras[0] = Style(0, 9, 2, 7);
  // The box of 11 by 5 has its far corner at 10,4. After the background and the empty bar's one
  // column come the left, right, top and bottom edges, each one pixel thick, in the colour 9 of
  // the second style byte.
  EXPECT_EQ(Update(), (Lines{"fill 0,0-10,4 colour 2", "fill 0,0-0,4 colour 7", "fill 0,0-0,4 colour 9",
                             "fill 10,0-10,4 colour 9", "fill 0,0-10,0 colour 9", "fill 0,4-10,4 colour 9"}));
}

// The box of 21 by 21 has its centre at 10,10 and a needle of length 10. Angles run clockwise and
// y grows downwards, so 90 degrees ends at 20,10 and 180 at 10,20.
TEST_F(GaugeTest, ADialsNeedlePointsByDegreesFromUp) {
  UseGauges({{0, 0, 21, 21, GAUGE_DIAL, 0}});
  WatchedVariableExtras[0] = Style(0, 0, 1, 12);
  WatchedVariables[0] = 90;
  EXPECT_EQ(Update(), (Lines{"fill 0,0-20,20 colour 1", "line 10,10-20,10 colour 12"}));
  WatchedVariables[0] = 0;
  EXPECT_EQ(Update(), (Lines{"fill 0,0-20,20 colour 1", "line 10,10-10,0 colour 12"}));
  WatchedVariables[0] = 180;
  EXPECT_EQ(Update(), (Lines{"fill 0,0-20,20 colour 1", "line 10,10-10,20 colour 12"}));
}

TEST_F(GaugeTest, GaugesOffTheDisplayOrRemovedAreNeverDrawn) {
  // The test display's mode is 640 x 480.
  UseGauges({{640, 0, 3, 8, GAUGE_DECIMAL, 0}, {0, 480, 3, 8, GAUGE_DECIMAL, 0},
             {0, 0, 3, 8, GAUGE_REMOVED, 0}, {0, 0, 3, 8, GAUGE_DECIMAL, 100}});
  // A value other than the stored 0 would make an ordinary gauge draw, so the empty result comes
  // from the gauges being passed over.
  WatchedVariables[0] = 5;
  EXPECT_EQ(Update(), Lines{});
  EXPECT_EQ(ReadI32LE(GaugeAt(0) + GAUGE_LAST_VALUE), 0) << "not stored";
}

TEST_F(GaugeTest, OnlyTheViewModesOfAWorldDrawGauges) {
  UseGauges({{0, 0, 1, 8, GAUGE_DECIMAL, 0}});
  WatchedVariables[0] = 1;
  ViewModeByte = 32;
  EXPECT_EQ(Update(), Lines{});
  // The pass in mode 32 drew nothing and left the gauge due, so it appears as soon as the mode
  // allows it, with its value unchanged.
  ViewModeByte = 64;
  EXPECT_EQ(Update().size(), 1u);
}

TEST_F(GaugeTest, ACountBeyondTheRecordReachesOnlyTheGaugesItStores) {
  // The count word claims 500 gauges while the bytes hold one; following the word would read far
  // past the storage.
  UseGauges({{0, 0, 1, 8, GAUGE_DECIMAL, 0}}, 500);
  WatchedVariables[0] = 1;
  EXPECT_EQ(Update().size(), 1u);
  EXPECT_EQ(GaugesOfRecord(ViewpointAt(1)).count, 1);
  EXPECT_EQ(GaugesOfRecord(ViewpointAt(0)).count, 0) << "the built-in viewpoint stores none";
}

TEST_F(GaugeTest, LibraryKindsAreDrawnThroughTheHook) {
  ViewerServiceRecord.slot[ServiceSlot::HookDrawGauge] = reinterpret_cast<void*>(&RecordDrawGaugeHook);
  // Kind 12 is expected to reach the hook with the address of the gauge's own bytes, and to cause
  // no text, fill or line.
  UseGauges({{0, 0, 1, 1, 12, 0}});
  WatchedVariables[0] = 1;
  EXPECT_EQ(Update(), Lines{});
  EXPECT_EQ(g_hook_gauge, reinterpret_cast<std::uintptr_t>(GaugeAt(0)));
}

TEST_F(GaugeTest, ASpriteGaugeMovesItsWorldSpriteAndTakesThePreviousOneAway) {
  SpritePlacement* placements = WorldSpritePlacements[0];
  ASSERT_NE(placements, nullptr);
  const std::uint16_t savedCount = WorldSpriteCount;
  // With a count of 8, sprites 3 and 5 are valid numbers and 9 is not.
  WorldSpriteCount = 8;
  // Sprite 3 gets the first eight bytes and sprite 5 the last eight. The 0xEE filling makes a
  // write visible: the first byte must have become 1 once sprite 3 is shown.
  LowBytes saveAreas(std::vector<std::uint8_t>(16, 0xEE));
  placements[3].imageHandle = 1;
  placements[3].saveArea = Address32(saveAreas.data());
  placements[5].imageHandle = 1;
  placements[5].saveArea = Address32(saveAreas.data() + 8);
  UseGauges({{30, 40, 0, 0, GAUGE_SPRITE, 0}});
  // For a sprite the lowest style byte is handed on to the driver, which logs it as "shown 5".
  WatchedVariableExtras[0] = Style(0x5, 0, 0, 0);
  WatchedVariables[0] = 3;
  TestDriverLog().clear();
  Update();
  EXPECT_EQ(TestDriverLogLines("sprite"), Lines{"sprite display A at 30,40 shown 5"});
  EXPECT_EQ(saveAreas.data()[0], 1);
  WatchedVariables[0] = 5;
  // The log is emptied before each pass, so the lines checked next belong to the change from
  // sprite 3 to sprite 5 alone: one area restored, one sprite shown.
  TestDriverLog().clear();
  Update();
  EXPECT_EQ(TestDriverLogLines("restore"), Lines{"restore display A area"});
  EXPECT_EQ(TestDriverLogLines("sprite"), Lines{"sprite display A at 30,40 shown 5"});
  // A number that is no world sprite draws nothing.
  WatchedVariables[0] = 9;
  TestDriverLog().clear();
  Update();
  EXPECT_EQ(TestDriverLogLines("sprite"), Lines{});
  WorldSpriteCount = savedCount;
}

TEST_F(GaugeTest, ForcingAViewpointsGaugesDrawsThemAgain) {
  UseGauges({{0, 0, 1, 8, GAUGE_DECIMAL, 0}});
  WatchedVariables[0] = 4;
  Update();
  // The first pass used up the change, so this one draws nothing; the drawing after ForceGauges
  // can therefore only come from the forcing.
  EXPECT_EQ(Update(), Lines{});
  ForceGauges(ViewpointAt(1));
  EXPECT_EQ(Update().size(), 1u);
}

}  // namespace
