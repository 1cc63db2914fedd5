// Viewpoint window and screen drawing built-ins against a recording display,
// and the loader, user, picture and shape-point built-ins.
#include <cstring>
#include <vector>

#include "display_list.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "script/tests/attribute_world.h"
#include "world/shape_store.h"
#include "world/world_load.h"

namespace {

// Script opcodes under test. Tests below pass these to Do(), which writes them after the pushed
// arguments.
constexpr std::uint16_t GETWIN = 0x280, SETWIN = 0x281, NEXTWIN = 0x282, SETWSIZE = 0x283, XWINSIZE = 0x284,
                        IYWNCENT = 0x28B, XSCALE = 0x28C, ZOOM = 0x28E, ASCALE = 0x28F, WINOFF = 0x290,
                        WINON = 0x291, WINON_TEST = 0x292, SETACT = 0x293, CLRWIN = 0x294, CLRSCRN = 0x295,
                        DRAWRECT = 0x296, SCREENH = 0x29A, SCREENW = 0x29B;

// What the recording display was asked to fill: per call the colour and
// the rows' first and last line and their x range.
struct Fill {
  int colour, top, bottom, x0, x1;
  bool operator==(const Fill&) const = default;
};
std::vector<Fill> g_fills;

// Stands in for the display's fill routine. The driver word carries the address of a SpanList. The
// last line is derived from first line and count, so 41 lines from 20 end at 60. Only the first
// row's x range is kept, which is enough to describe a rectangle, and an empty list leaves no
// entry.
DriverWord RecordSpans(DriverWord argument) {
  const auto* s = reinterpret_cast<const SpanList*>(argument);
  if (s->lineCount > 0) {
    const SpanRow& row = s->rows[s->firstLine];
    g_fills.push_back({s->colour, s->firstLine, s->firstLine + s->lineCount - 1, row.x[0], row.x[1]});
  }
  return 0;
}

// Swaps the global display driver, view mode and viewpoint chain for small known ones, so that
// each built-in's effect can be read from CameraRecord, records_ or g_fills. These globals point
// into the fixture's own members while a test runs, so TearDown has to put the old pointers back
// before the fixture is destroyed.
class WindowBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    FillDefaultDriverSlots(&display_);
    // Has to follow the filling of the default slots, which could otherwise replace the recorder.
    display_.slot[DISPLAY_SLOT_FILL_SPANS] = RecordSpans;
    saved_.table = DriverClasses.table[DRIVER_CLASS_DISPLAY][0];
    saved_.record = DisplayRecords[0];
    saved_.selected = SelectedDriverCounts[DRIVER_CLASS_DISPLAY];
    saved_.current = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
    saved_.mode = ViewModeByte;
    saved_.camera = CameraRecord;
    saved_.viewpoint = CurrentViewpoint;
    saved_.head = ViewpointChainHead;
    std::memcpy(saved_.pointers, ViewpointPointerTable, sizeof saved_.pointers);
    saved_.count = ViewpointPointerCount;
    DriverClasses.table[DRIVER_CLASS_DISPLAY][0] = &display_;
    // The first two values are the width and height that SCREENW and SCREENH must return and that
    // fills are clipped to.
    mode_ = DisplayModeRecord{320, 200, 256, 0, 8, 1};
    DisplayRecords[0] = &mode_;
    SelectedDriverCounts[DRIVER_CLASS_DISPLAY] = 1;
    SelectedDriverLists[DRIVER_CLASS_DISPLAY][0] = 0;
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
    // SETWIN, DRAWRECT and CLRSCRN are expected to do nothing in the other mode tried below, 32.
    ViewModeByte = 16;
    g_fills.clear();
    // Viewpoints 1 to 3 chained 1 -> 2 -> 3; 3 heads a group of its own.
    for (int n = 1; n <= 3; ++n) {
      ViewpointRecord& r = records_[n];
      r = ViewpointRecord{};
      // A different width for each record shows which one the camera was loaded from: 200 means
      // viewpoint 2.
      r.xwinsize = static_cast<std::uint16_t>(100 * n);
      r.ywinsize = 50;
      r.winleft = 10;
      r.winright = 20;
      r.wintop = 30;
      r.winbottom = 40;
      r.worldvp = static_cast<std::uint16_t>(60 + n);
      r.nextwin = static_cast<std::int16_t>(n < 3 ? n + 1 : -1);
      // Viewpoint 3 starts hidden, so a cleared WIN_OFF after SETWIN proves that its group was
      // shown.
      r.winflags = n == 3 ? WIN_GROUP | WIN_OFF : 0;
      ViewpointPointerTable[n] = reinterpret_cast<std::uint8_t*>(&r);
    }
    // One more than the highest number, because the records are entered from index 1.
    ViewpointPointerCount = 4;
    ViewpointChainHead = 1;
    CurrentViewpoint = 1;
    // The camera is a working copy of the record. Changes to CameraRecord reach records_ only when
    // something writes them back, as SETWIN does.
    LoadCameraFrom(&records_[1]);
  }
  void TearDown() override {
    DriverClasses.table[DRIVER_CLASS_DISPLAY][0] = saved_.table;
    DisplayRecords[0] = saved_.record;
    SelectedDriverCounts[DRIVER_CLASS_DISPLAY] = saved_.selected;
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = saved_.current;
    ViewModeByte = saved_.mode;
    CameraRecord = saved_.camera;
    CurrentViewpoint = saved_.viewpoint;
    ViewpointChainHead = saved_.head;
    std::memcpy(ViewpointPointerTable, saved_.pointers, sizeof saved_.pointers);
    ViewpointPointerCount = saved_.count;
    ScriptTest::TearDown();
  }
  // Pushes the arguments in the order given, calls the built-in and ends the script. The return
  // value is the run's status; anything the built-in pushed is left for Stack() or Top() to read.
  std::int16_t Do(std::uint16_t opcode, std::initializer_list<std::int32_t> args) {
    Asm code;
    for (std::int32_t a : args) code.Int(a);
    Call(code, opcode).Op(OP_END);
    return Run(code);
  }

  DriverTable display_{};
  DisplayModeRecord mode_{};
  ViewpointRecord records_[4]{};
  struct {
    DriverTable* table;
    DisplayModeRecord* record;
    std::uint8_t selected;
    std::uint16_t current;
    std::uint8_t mode;
    ViewpointRecord camera;
    std::uint16_t viewpoint;
    std::int16_t head;
    std::uint8_t* pointers[VIEWPOINT_TABLE_SIZE];
    int count;
  } saved_{};
};

TEST_F(WindowBuiltins, CameraFieldReferences) {
  struct Case {
    std::uint16_t opcode, type;
    const void* field;
  } cases[] = {{NEXTWIN, 0x41, &CameraRecord.nextwin},   {XWINSIZE, 0x49, &CameraRecord.xwinsize},
               {IYWNCENT, 0x49, &CameraRecord.iywncent}, {XSCALE, 0x61, &CameraRecord.xscale},
               {ZOOM, 0x61, &CameraRecord.zoom}};
  for (const Case& c : cases) {
    ASSERT_EQ(Do(c.opcode, {}), SCRIPT_STOPPED);
    // These built-ins push a typed reference to the live camera field, not its value. Comparing
    // the whole stack also proves that nothing else was left on it.
    EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{c.type, Address32(c.field)}}));
  }
  EXPECT_EQ(Do(GETWIN, {}), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 1u);
  EXPECT_EQ(Do(SCREENW, {}), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 320u);
  EXPECT_EQ(Do(SCREENH, {}), SCRIPT_STOPPED);
  EXPECT_EQ(Top(), 200u);
  EXPECT_EQ(Do(SETACT, {5}), SCRIPT_STOPPED);
  // SETACT takes its argument off the stack and returns nothing.
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
}

TEST_F(WindowBuiltins, SetwinSwitchesTheCameraAndShowsTheNewGroup) {
  CameraRecord.xvoff = 77;  // the frame's change to viewpoint 1 is kept
  EXPECT_EQ(Do(SETWIN, {2}), SCRIPT_STOPPED);
  EXPECT_EQ(CurrentViewpoint, 2);
  // The unary plus yields a temporary value, so the macro's reference parameter does not bind to
  // the record's field itself.
  EXPECT_EQ(+(CameraRecord.xwinsize), 200);
  EXPECT_EQ(+(records_[1].xvoff), 77);
  // Into the other group: the first group is hidden, the new one shown.
  EXPECT_EQ(Do(SETWIN, {3}), SCRIPT_STOPPED);
  EXPECT_EQ(CurrentViewpoint, 3);
  // Hiding covers the whole old group: viewpoint 1 is marked off although viewpoint 2 was the
  // current one.
  EXPECT_NE(+(records_[1].winflags & WIN_OFF), 0);
  EXPECT_NE(+(records_[2].winflags & WIN_OFF), 0);
  EXPECT_EQ(+(records_[3].winflags & WIN_OFF), 0);
  // The camera copy must agree with the record, or a later write-back would hide the window again.
  EXPECT_EQ(+(CameraRecord.winflags & WIN_OFF), 0);
  // Beyond the table, or outside view mode 16: nothing.
  EXPECT_EQ(Do(SETWIN, {9}), SCRIPT_STOPPED);
  EXPECT_EQ(CurrentViewpoint, 3);
  ViewModeByte = 32;
  EXPECT_EQ(Do(SETWIN, {1}), SCRIPT_STOPPED);
  EXPECT_EQ(CurrentViewpoint, 3);
}

TEST_F(WindowBuiltins, ShowingHidingAndTheAspect) {
  EXPECT_EQ(Do(WINOFF, {}), SCRIPT_STOPPED);
  EXPECT_NE(+(CameraRecord.winflags & WIN_OFF), 0);
  Do(WINON_TEST, {});
  EXPECT_EQ(Top(), 0u);
  Do(WINON, {});
  Do(WINON_TEST, {});
  // True is returned as -1, with all bits set.
  EXPECT_EQ(Top(), 0xFFFFFFFFu);
  CameraRecord.xwinsize = 320;
  CameraRecord.ywinsize = 240;
  Do(ASCALE, {});
  // The longer side is scaled down and the other stays at 16384: 16384 x 240 / 320 = 12288.
  EXPECT_EQ(+(CameraRecord.xscale), 12288);
  EXPECT_EQ(+(CameraRecord.yscale), 16384);
  CameraRecord.xwinsize = 120;
  Do(ASCALE, {});
  EXPECT_EQ(+(CameraRecord.xscale), 16384);
  // Now the height is the longer side: 16384 x 120 / 240 = 8192.
  EXPECT_EQ(+(CameraRecord.yscale), 8192);
  CameraRecord.ywinsize = 0;
  Do(ASCALE, {});
  // A height of zero gives no ratio, so the scale from the previous call stays.
  EXPECT_EQ(+(CameraRecord.yscale), 8192);
}

TEST_F(WindowBuiltins, FillsClippedToTheDisplay) {
  EXPECT_EQ(Do(DRAWRECT, {50, 60, 10, 20, 7, 0}), SCRIPT_STOPPED);  // corners in reverse
  EXPECT_EQ(Do(DRAWRECT, {-10, 190, 400, 300, 8, 1}), SCRIPT_STOPPED);
  EXPECT_EQ(Do(DRAWRECT, {400, 10, 500, 20, 9, 0}), SCRIPT_STOPPED);  // wholly to the right
  EXPECT_EQ(Do(CLRWIN, {3}), SCRIPT_STOPPED);
  EXPECT_EQ(Do(CLRSCRN, {0}), SCRIPT_STOPPED);
  // Five calls leave four fills, since the rectangle wholly off the display never reaches the
  // driver. Reversed corners come out sorted, and -10 to 400 is cut to 0 to 319.
  EXPECT_EQ(g_fills, (std::vector<Fill>{{7, 20, 60, 10, 50}, {8, 190, 199, 0, 319}, {3, 30, 40, 10, 20},
                                        {0, 0, 199, 0, 319}}));
  EXPECT_EQ(FullRedrawFlag, 1);
  FullRedrawFlag = 0;
  ViewModeByte = 32;
  g_fills.clear();
  Do(DRAWRECT, {0, 0, 5, 5, 1, 0});
  Do(CLRSCRN, {1});
  EXPECT_TRUE(g_fills.empty());
}

TEST_F(WindowBuiltins, SetwsizeFitsTheNewRectangle) {
  EXPECT_EQ(Do(SETWSIZE, {160, 100, 80, 50}), SCRIPT_STOPPED);
  EXPECT_EQ(+(CameraRecord.xwincent), 160);
  EXPECT_EQ(+(CameraRecord.ywincent), 100);
  EXPECT_EQ(+(CameraRecord.xwinsize), 80);
  EXPECT_EQ(+(CameraRecord.ywinsize), 50);
  // The last two arguments are half sizes around the centre: 160 - 80 = 80 on the left and 160 +
  // 80 = 240 on the right.
  EXPECT_EQ(+(CameraRecord.winleft), 80);
  EXPECT_EQ(+(CameraRecord.winright), 240);
}

class LoaderBuiltins : public AttributeBuiltins {};

TEST_F(LoaderBuiltins, UsersOfTheSession) {
  const std::int16_t savedLocal = LocalStation, savedCurrent = CurrentStation, savedCount = UserCount;
  // Three different values, so a built-in that reads the wrong variable is noticed.
  LocalStation = 2;
  CurrentStation = 1;
  UserCount = 3;
  EXPECT_EQ(Result(0x11C, {}), Entry(0, 2));
  EXPECT_EQ(Result(0x11D, {}), Entry(0, 3));
  EXPECT_EQ(Result(0x11F, {}), Entry(0, 1));
  LocalStation = savedLocal;
  CurrentStation = savedCurrent;
  UserCount = savedCount;
}

TEST_F(LoaderBuiltins, AWorldThatIsNotThereChangesNothing) {
  char saved[WORLD_PATH_SIZE];
  std::memcpy(saved, CurrentWorldPath, sizeof saved);
  Asm code;
  // The length 13 counts the eleven characters and both zero bytes.
  code.Op(OP_TEXT).U16(13).Ops({'N', 'O', 'W', 'O', 'R', 'L', 'D', '.', 'Z', 'W', 'D', 0, 0});
  // The 5 is pushed after the call. Finding it alone on the stack shows that the script went on
  // and that the call consumed its text and left no result.
  Call(code, 0x2B0).Int(5).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 5}}));
  EXPECT_EQ(std::memcmp(saved, CurrentWorldPath, sizeof saved), 0);
}

TEST_F(LoaderBuiltins, ShapePointsAndFacetAttributes) {
  // Shape 0: a points record of two points (one plain, one animated over
  // two frames) and a facet record with facet 7 of three points.
  std::vector<std::uint8_t> run;
  // Appends a word low byte first, the order in which ReadI16LE reads it back.
  auto u16 = [&](std::uint16_t v) { run.push_back(v & 0xFF); run.push_back(v >> 8); };
  u16(SHAPE_RECORD_POINTS);
  // Record length: 8 bytes of header, 8 for the plain point (a flag word and three coordinates)
  // and 14 for the animated one (a flag word and two frames of three).
  u16(8 + 8 + 14);
  u16(2);
  u16(2);
  u16(1); u16(0); u16(0); u16(0);                          // point 8: plain, movable
  u16(0x8001); u16(0); u16(0); u16(0); u16(0); u16(0); u16(0);  // point 9: animated
  u16(SHAPE_RECORD_FACETS);
  // Record length: tag and length, the facet count, the facet's 4 leading bytes and three point
  // numbers of 2 bytes.
  u16(4 + 2 + 4 + 6);
  u16(1);
  run.push_back(3); run.push_back(0x55); u16(7); u16(8); u16(9); u16(8);
  u16(0xFFFF);
  std::uint8_t* shape = Place(run);
  const std::uint32_t savedRun = ShapeIndex.runs[1];
  const std::uint32_t savedFacets = ShapeIndex.facets[1];
  // The index is the shape number plus one, so shape 0 uses entry 1.
  ShapeIndex.runs[1] = Address32(shape);
  // Skips the 30 bytes of the points record and the facet record's tag and length, to land on the
  // facet count.
  ShapeIndex.facets[1] = Address32(shape + 30 + 4);
  WriteU16LE(W().object(1) + OBJECT_SHAPE, 0);
  for (int i = 0; i < 3; ++i) WriteU32LE(W().object(1) + OBJECT_SIZE + 4 * i, 100);
  // Arguments are object, point, frame and the three coordinates, which are scaled by the object's
  // size before they are stored.
  EXPECT_EQ(Run(CallWith(0x11E, {Obj(1), Num(8), Num(1), Num(50), Num(25), Num(-100)})), SCRIPT_STOPPED);
  // (v x 16384 + 8192) / size, truncated.
  EXPECT_EQ(ReadI16LE(shape + 10), 8273);
  EXPECT_EQ(ReadI16LE(shape + 12), 4177);
  EXPECT_EQ(ReadI16LE(shape + 14), -16302);
  EXPECT_EQ(Run(CallWith(0x11E, {Obj(1), Num(9), Num(2), Num(100), Num(0), Num(0)})), SCRIPT_STOPPED);
  // Point 9 starts at byte 16; its flag word takes 2 bytes and frame 1 takes 6.
  EXPECT_EQ(ReadI16LE(shape + 16 + 2 + 6), 16465);  // frame 2 of point 9
  // Out of range: point 7 (a box corner), frame 3, no shape.
  const std::vector<std::uint8_t> before(shape, shape + run.size());
  Run(CallWith(0x11E, {Obj(1), Num(7), Num(1), Num(1), Num(1), Num(1)}));
  Run(CallWith(0x11E, {Obj(1), Num(8), Num(3), Num(1), Num(1), Num(1)}));
  Run(CallWith(0x11E, {Obj(2), Num(8), Num(1), Num(1), Num(1), Num(1)}));
  EXPECT_EQ(std::vector<std::uint8_t>(shape, shape + run.size()), before);
  const auto [type, address] = Result(0x127, {Num(0), Num(7)});
  EXPECT_EQ(type, 0x68);
  // The reference leads to the attribute byte inside the shape itself, so a script can reach it in
  // place.
  EXPECT_EQ(*Target(address), 0x55);
  // An unknown facet, like an unknown shape number, keeps the reference type but gets address 0.
  EXPECT_EQ(Result(0x127, {Num(0), Num(8)}), Entry(0x68, 0));
  EXPECT_EQ(Result(0x127, {Num(5001), Num(7)}), Entry(0x68, 0));
  // The entries point at this test's own shape data and must not outlive it.
  ShapeIndex.runs[1] = savedRun;
  ShapeIndex.facets[1] = savedFacets;
}

}  // namespace
