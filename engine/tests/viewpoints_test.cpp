/*
 * Checks how a viewpoint is fitted to the 640 x 480 test display, how one is chosen along the
 * chain, and what a choice brings with it: camera, key table and pointer zones. Further tests
 * cover background pictures, gauges, the palette and the frame that writes the camera back. They
 * change the records in Views() or build lists for UseParts, call the engine and read its globals,
 * while driver calls are read from DisplayCalls(), where the recording slots put them. UseParts
 * has to follow each change of a list, as it takes spans of the vectors.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/display_sprites.h"
#include "engine/frame_phases.h"
#include "engine/tests/viewpoint_test_support.h"
#include "world/memory_blocks.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"

namespace {

// One row for the horizontal fit: the input pair, then the expected left edge, centre, half size
// and right edge.
struct FitCase {
  const char* name;
  std::uint16_t flags;
  std::int16_t ixcent, ixsize;  // initial (with edge flags) or current centre and half size
  std::uint16_t left, centre, half, right;
};

class FitTest : public ViewpointTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, PlacesTheRectangleOnTheDisplay) {
  const FitCase& c = GetParam();
  ViewpointRecord r{};
  r.winflags = c.flags;
  // The same pair goes into the current and the initial fields, so a row works whichever of them
  // its flags bring into use. The cast keeps the bits of a negative offset.
  r.xwincent = static_cast<std::uint16_t>(c.ixcent);
  r.xwinsize = static_cast<std::uint16_t>(c.ixsize);
  r.ixwncent = c.ixcent;
  r.ixwnsize = c.ixsize;
  r.ywincent = 100;
  r.ywinsize = 50;
  r.iywncent = 100;
  r.iywnsize = 100;
  FitViewpointToDisplay(&r);
  EXPECT_EQ(V(r.winleft), c.left);
  EXPECT_EQ(V(r.xwincent), c.centre);
  EXPECT_EQ(V(r.xwinsize), c.half);
  EXPECT_EQ(V(r.winright), c.right);
  // The clip corners must follow the fitted edges, not the requested ones: 500 and 638 for
  // OverTheRightEdge, where 500 and 700 were asked.
  EXPECT_EQ(V(r.clipcorners[0]), V(r.winleft));
  EXPECT_EQ(V(r.clipcorners[2]), V(r.winright));
  EXPECT_EQ(V(r.clipcorners[8]), V(r.winleft));
}

// The half size is rounded down and the right edge follows from it, so an odd span ends one pixel
// short: 500 to 639 gives a half of 69, a centre of 569 and a right edge of 638. With
// WIN_FROM_RIGHT the pair is an offset and a full width: 639 - 100 = 539, and 60 more is 599. With
// WIN_TO_RIGHT the second value is a margin: 100 to 639 - 40 = 599 gives a half of 249 and a right
// edge of 598.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FitTest,
    ::testing::Values(FitCase{"WholeDisplay", WIN_FULL, 0, 0, 1, 320, 319, 639},
                      FitCase{"KeptAsGiven", 0, 200, 100, 100, 200, 100, 300},
                      // A centre left of its half size moves to the left edge.
                      FitCase{"PastTheLeftEdge", 0, 10, 20, 0, 15, 15, 30},
                      // A rectangle starting beyond the display becomes a strip at its right.
                      FitCase{"BeyondTheRightEdge", 0, 700, 10, 630, 634, 4, 638},
                      FitCase{"OverTheRightEdge", 0, 600, 100, 500, 569, 69, 638},
                      // An offset from the right edge and a margin from the right edge.
                      FitCase{"FromTheRight", WIN_FROM_RIGHT, -100, 60, 539, 569, 30, 599},
                      FitCase{"ToTheRight", WIN_TO_RIGHT, 100, -40, 100, 349, 249, 598}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewpointTest, WholeDisplayScalesForItsAspect) {
  ViewpointRecord r{};
  r.winflags = WIN_FULL;
  FitViewpointToDisplay(&r);
  EXPECT_EQ(V(r.ywincent), 240);
  EXPECT_EQ(V(r.ywinsize), 239);
  EXPECT_EQ(V(r.wintop), 1);
  EXPECT_EQ(V(r.winbottom), 479);
  // The vertical scale is 16384, and the horizontal one is that times half height over half width:
  // 16384 * 239 / 319 = 12275, rounded down.
  EXPECT_EQ(V(r.yscale), 16384);
  EXPECT_EQ(V(r.xscale), 12275);
}

TEST_F(ViewpointTest, UncorrectedRectangleKeepsItsScalesUnlessAspectIsAsked) {
  ViewpointRecord r{};
  r.xwincent = 200;
  r.xwinsize = 100;
  r.ywincent = 200;
  r.ywinsize = 50;
  r.xscale = 111;
  r.yscale = 222;
  FitViewpointToDisplay(&r);
  EXPECT_EQ(V(r.xscale), 111);
  r.winflags = WIN_ASPECT;
  FitViewpointToDisplay(&r);
  EXPECT_EQ(V(r.yscale), 16384);
  // Half sizes of 50 and 100 give 16384 * 50 / 100 = 8192.
  EXPECT_EQ(V(r.xscale), 8192);
}

TEST_F(ViewpointTest, SurfaceWithoutSpriteImageIsSwitchedOff) {
  ViewpointRecord r{};
  r.winflags = WIN_SURFACE;
  r.zonerecord = 4;
  FitViewpointToDisplay(&r);
  EXPECT_NE(r.winflags & WIN_OFF, 0);
}

TEST_F(ViewpointTest, SelectingLoadsTheCameraFromTheRecord) {
  Views()[2].xvoff = 1234;
  Views()[2].worldvp = 7;
  ASSERT_EQ(SelectViewpoint(2), 0);
  EXPECT_EQ(CurrentViewpoint, 2);
  EXPECT_EQ(PointerViewpoint, 2);
  EXPECT_EQ(V(CameraRecord.xvoff), 1234);
  EXPECT_EQ(V(CameraRecord.winright), 639);  // fitted before it was copied
}

// The search follows nextwin from the number asked for: 2 is off, 3 is a surface, so 4 is taken.
// The result is still 0, so only CurrentViewpoint tells which one was chosen.
TEST_F(ViewpointTest, SelectingSkipsSwitchedOffAndSurfaceViewpoints) {
  Views()[2].winflags |= WIN_OFF;
  Views()[3].winflags |= WIN_SURFACE;
  Views()[4].xvoff = 44;
  ASSERT_EQ(SelectViewpoint(2), 0);
  EXPECT_EQ(CurrentViewpoint, 4);
  EXPECT_EQ(V(CameraRecord.xvoff), 44);
}

// A failed selection still changes CurrentViewpoint: the -1 in the last link is kept as the 16-bit
// value 0xFFFF.
TEST_F(ViewpointTest, SelectingFailsWhenEveryViewpointIsOff) {
  for (int n = 1; n < kTestViewpoints; ++n) Views()[n].winflags |= WIN_OFF;
  EXPECT_EQ(SelectViewpoint(1), -1);
  EXPECT_EQ(CurrentViewpoint, 0xFFFF);  // the last number tried: the chain's end
  EXPECT_EQ(SelectViewpoint(40), -1);   // an empty entry
}

// Viewpoints 1 and 2 link to each other and both are off, so the search needs a bound to end at
// all. Viewpoint 5 is still in the table, but only the links count.
TEST_F(ViewpointTest, ChainThatLoopsEndsTheSearch) {
  Views()[1].winflags |= WIN_OFF;
  Views()[2].winflags |= WIN_OFF;
  Views()[2].nextwin = 1;
  EXPECT_EQ(SelectViewpoint(1), -1);
  EXPECT_EQ(FindChainViewpoint(5), -1);  // not on the looping chain
}

// SetUp fills entries 1 to 7 only, so neither 45 nor 1000 leads to a record, and the link has to
// be checked before it is followed.
TEST_F(ViewpointTest, ChainLinkToMissingRecordEndsTheChain) {
  Views()[1].winflags |= WIN_OFF;
  Views()[1].nextwin = 45;
  EXPECT_EQ(SelectViewpoint(1), -1);
  Views()[1].nextwin = 1000;
  EXPECT_EQ(SelectViewpoint(1), -1);
}

// Viewpoint 3 is selected first so that there is a camera to keep. Selecting 2 then returns 0 and
// applies its key record, where -1 clears the mark in entry 5, but the camera and CurrentViewpoint
// stay with 3. If only the number moved on, the next frame would write the camera of 3 into record
// 2.
TEST_F(ViewpointTest, DisplayOnlyRecordLeavesTheCamera) {
  ASSERT_EQ(SelectViewpoint(3), 0);
  Views()[2].xwinsize = VIEWPOINT_DISPLAY_ONLY;
  Views()[2].winflags = 0;
  Views()[2].xvoff = 99;
  Views()[2].keyrecord = -1;
  KeyTable[5] = 1;
  ASSERT_EQ(SelectViewpoint(2), 0);
  EXPECT_EQ(KeyTable[5], 0u);  // its key table was set up
  EXPECT_NE(V(CameraRecord.xvoff), 99);
  EXPECT_EQ(CurrentViewpoint, 3);  // the frame still writes the camera into 3
}

struct GroupCase {
  int n;
  int head;
};
// Starts at 3 and 6 split the chain into 1-2, 3-5 and 6-7. Viewpoint 1 has no WIN_GROUP, yet heads
// its group as the first of the chain; 0 is not on the chain and gives -1.
TEST_F(ViewpointTest, GroupHeadIsTheLastGroupStartUpToTheViewpoint) {
  Views()[3].winflags |= WIN_GROUP;
  Views()[6].winflags |= WIN_GROUP;
  for (GroupCase c : {GroupCase{1, 1}, {2, 1}, {3, 3}, {5, 3}, {6, 6}, {7, 6}, {0, -1}}) {
    EXPECT_EQ(FindChainViewpoint(c.n), c.head) << c.n;
  }
  ViewpointChainHead = -1;
  EXPECT_EQ(FindChainViewpoint(1), -1);
}

TEST_F(ViewpointTest, KeyRecordsReplaceOrOverlayTheTable) {
  Preferences() = PartBuilder().Record(4, KeyRecord({{1, 0x46000018}, {2, 0x46000019}})).Finish();
  // Kind 18 changes single entries of the table, while kind 4 holds a whole one. Index 1023 is the
  // highest one expected to be stored; 1024 and -1 stand beside it as indexes with no expected
  // entry.
  Configuration() = PartBuilder().Record(18, KeyRecord({{2, 0x46000077}, {1023, 5}, {1024, 9}, {-1, 9}})).Finish();
  UseParts();
  ASSERT_EQ(SelectKeyTable(0), 0);
  EXPECT_EQ(KeyTable[1], 0x46000018u);
  EXPECT_EQ(KeyTable[2], 0x46000077u);  // overlaid by the configuration's record
  EXPECT_EQ(KeyTable[1023], 5u);
  EXPECT_EQ(SelectedKeyRecord, 0);

  Configuration() = PartBuilder().Record(4, KeyRecord({{3, 7}})).Finish();
  UseParts();
  ASSERT_EQ(SelectKeyTable(0), 0);
  EXPECT_EQ(KeyTable[1], 0u);  // a whole table replaces the preferences' one
  EXPECT_EQ(KeyTable[3], 7u);
  // There is no record 1. The failure still empties the table and drops the selection, so keys of
  // the earlier table do not stay active.
  EXPECT_EQ(SelectKeyTable(1), -1);
  EXPECT_EQ(KeyTable[3], 0u);
  EXPECT_EQ(SelectedKeyRecord, 0xFFFF);
}

TEST_F(ViewpointTest, KeyRecordClaimingMoreEntriesThanItHoldsIsReadToItsEnd) {
  std::vector<std::uint8_t> body = KeyRecord({{4, 44}});
  // The body has room for one entry, so the record's length and not this count has to end the
  // reading.
  WriteU16LE(body.data(), 5000);
  Configuration() = PartBuilder().Record(4, body).Finish();
  UseParts();
  ASSERT_EQ(SelectKeyTable(0), 0);
  EXPECT_EQ(KeyTable[4], 44u);
}

// Record 0 loads a table, 0xFFFE keeps whatever is loaded and -1 empties it. Viewpoint 2 comes
// after 1 so that there is something to keep.
TEST_F(ViewpointTest, ViewpointKeyRecordKeepsOrClearsTheTable) {
  Configuration() = PartBuilder().Record(4, KeyRecord({{9, 90}})).Finish();
  UseParts();
  Views()[1].keyrecord = 0;
  Views()[2].keyrecord = static_cast<std::int16_t>(0xFFFE);
  Views()[3].keyrecord = -1;
  ASSERT_EQ(SelectViewpoint(1), 0);
  EXPECT_EQ(KeyTable[9], 90u);
  ASSERT_EQ(SelectViewpoint(2), 0);
  EXPECT_EQ(KeyTable[9], 90u);
  ASSERT_EQ(SelectViewpoint(3), 0);
  EXPECT_EQ(KeyTable[9], 0u);
}

TEST_F(ViewpointTest, ZoneRecordSelectionSpansZoneZeroOverTheDisplays) {
  std::vector<std::uint8_t> zones(2 + 2 * POINTER_ZONE_SIZE, 0);
  WriteU16LE(zones.data(), 2);
  Preferences() = PartBuilder().Record(3, zones).Record(3, zones).Finish();
  Configuration() = PartBuilder().Record(3, zones).Finish();
  UseParts();
  const PointerRange savedRange = ViewerPointerRange;
  ViewerPointerRange = PointerRange{0, 0, 639, 479, 0, 0};
  Views()[1].zonerecord = 1;  // the configuration has one: the preferences' second
  ASSERT_EQ(SelectViewpoint(1), 0);
  EXPECT_EQ(SelectedZoneRecord, 1);
  ASSERT_NE(PointerZoneSelection, nullptr);
  // Points at the body of the second record: past the first one's 4-byte header and body, then
  // past the second header.
  EXPECT_EQ(PointerZoneSelection, Preferences().data() + 4 + zones.size() + 4);
  // Zone 0 starts behind the 2-byte count. Its words at 4 and 6 were zero and now hold one more
  // than the last pointer coordinates, 639 and 479, so selecting writes into the part's own bytes.
  EXPECT_EQ(ReadU16LE(PointerZoneSelection + 2 + 4), 640);
  EXPECT_EQ(ReadU16LE(PointerZoneSelection + 2 + 6), 480);
  EXPECT_EQ(CurrentPointerZones.data, PointerZoneSelection);

  EXPECT_EQ(SelectPointerZoneRecord(5), -1);
  EXPECT_EQ(PointerZoneSelection, nullptr);
  EXPECT_EQ(SelectedZoneRecord, 0xFFFF);
  // The base fixture does not save this range, so the test puts it back itself.
  ViewerPointerRange = savedRange;
}

TEST_F(ViewpointTest, BackgroundPictureIsDrawnOnceUnlessForced) {
  auto* picture = static_cast<std::uint8_t*>(AllocateMemory(16));
  ASSERT_NE(picture, nullptr);
  std::memset(picture, 0, 16);
  picture[0] = 1;
  ASSERT_TRUE(TakeBinaryBlockBuffer(3, picture, 16, 16));
  Views()[2].backpicture = 3;
  // The pass starts at viewpoint 1 and reaches 2 along the chain. The driver is called on each
  // pass; what changes is the 4 in the word at offset 8, which is there at first, missing when the
  // same picture comes again, and back when the second argument is 1.
  ApplyViewpointDisplay(1, 0);
  ASSERT_EQ(DisplayCalls().size(), 1u);
  EXPECT_EQ(ReadU16LE(DisplayCalls()[0].argument.data() + 8), 2 + 4);  // new picture
  EXPECT_EQ(ReadU16LE(DisplayCalls()[0].argument.data() + 14), 640);
  ApplyViewpointDisplay(1, 0);
  EXPECT_EQ(ReadU16LE(DisplayCalls()[1].argument.data() + 8), 2);
  ApplyViewpointDisplay(1, 1);
  EXPECT_EQ(ReadU16LE(DisplayCalls()[2].argument.data() + 8), 2 + 4);
  EXPECT_EQ(FullRedrawFlag, 1);
  SetBinaryBlockUsed(3, 0);  // an empty block is no picture
  ApplyViewpointDisplay(1, 1);
  EXPECT_EQ(DisplayCalls().size(), 3u);
  // Empties block 3 again, so that later tests do not find this picture.
  TakeBinaryBlockBuffer(3, nullptr, 0, 0);
}

TEST_F(ViewpointTest, GaugesOfShownViewpointsAreForced) {
  // Static because the lambda captures nothing and still has to reach the list.
  static std::vector<ViewpointRecord*> forced;
  forced.clear();
  ViewpointCalls.forceGauges = [](ViewpointRecord* r) { forced.push_back(r); };
  Views()[3].winflags |= WIN_OFF;
  // Cuts the chain behind 5. From 2 the pass then meets 2, 3, 4 and 5, and 3 is off.
  Views()[5].nextwin = -1;
  ApplyViewpointDisplay(2, 0);
  EXPECT_EQ(forced, (std::vector<ViewpointRecord*>{&Views()[2], &Views()[4], &Views()[5]}));
}

TEST_F(ViewpointTest, PaletteSelectionSendsTheColoursOnce) {
  std::vector<std::uint8_t> colours(768, 7), table(2048, 1), shades(256, 2);
  colours[0] = 42;
  // Two records of each kind make two palettes, 0 and 1. Only the second set of colours has 42 in
  // front, which shows which one was taken, and number 2 does not exist.
  std::vector<std::uint8_t> part =
      PartBuilder().Record(0, std::vector<std::uint8_t>(768, 0)).Record(0, colours).Record(1, table).Record(1, table)
          .Record(2, shades).Record(2, shades).Finish();
  part.insert(part.begin(), PART_HEADER_SIZE, 0);
  // The records and the end mark take 6170 bytes, which must fit here together with the part
  // header.
  static std::uint8_t bank[8192];
  std::memcpy(bank, part.data(), part.size());
  std::uint8_t* savedBuffer = *PaletteBankFields.buffer;
  const std::uint32_t savedUsed = *PaletteBankFields.used;
  *PaletteBankFields.buffer = bank;
  *PaletteBankFields.used = static_cast<std::uint32_t>(part.size());

  ASSERT_EQ(SelectPalette(1), 0);
  EXPECT_EQ(CurrentPalette, 1);
  EXPECT_EQ(WorkingPalette[0], 42);
  EXPECT_EQ(CurrentPaletteColours, WorkingPalette);
  ASSERT_EQ(DisplayCalls().size(), 2u);
  EXPECT_EQ(DisplayCalls()[0].slot, DISPLAY_SLOT_SET_PALETTE);
  EXPECT_EQ(ReadU16LE(DisplayCalls()[0].argument.data() + 2), 256);
  EXPECT_EQ(DisplayCalls()[1].slot, DISPLAY_SLOT_SET_COLOUR_TABLE);
  EXPECT_EQ(SelectPalette(1), 0);  // the same number again does nothing
  EXPECT_EQ(DisplayCalls().size(), 2u);
  EXPECT_EQ(SelectPalette(2), -1);

  *PaletteBankFields.buffer = savedBuffer;
  *PaletteBankFields.used = savedUsed;
  // The base fixture does not restore the palette, so the test goes back to the built-in one
  // itself.
  UseBuiltInPalette();
}

// The base fixture leaves the frame phases alone, so they are reset on both sides of a test, and
// at the end before the table is given back.
class ViewpointFrameTest : public ViewpointTest {
 protected:
  void SetUp() override {
    ViewpointTest::SetUp();
    ResetFramePhases();  // the frame reads the engine's viewpoint table
  }
  void TearDown() override {
    ResetFramePhases();
    ViewpointTest::TearDown();
  }
};

TEST_F(ViewpointFrameTest, FrameWritesTheCameraBackIntoTheCurrentRecord) {
  ASSERT_EQ(SelectViewpoint(2), 0);
  FrameCalls.worldRoot = [] { return reinterpret_cast<std::uint8_t*>(&CameraRecord); };
  FrameCalls.updateObjectMotion = [](std::uint8_t*) { CameraRecord.zvoff += 500; };
  // Set after the selection, which loaded the camera with 0. Reaching 510 therefore shows the
  // order within a frame: the record is read into the camera, the motion hook adds 500, and the
  // camera is written back. The second frame starts from 510 and gives 1010.
  Views()[2].zvoff = 10;
  RunFrame(-1);
  EXPECT_EQ(V(Views()[2].zvoff), 510);
  RunFrame(-1);
  EXPECT_EQ(V(Views()[2].zvoff), 1010);
  EXPECT_EQ(V(Views()[3].zvoff), 0);
}

}  // namespace
