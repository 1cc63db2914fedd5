/*
 * Checks how sprite banks reach the display drivers, and what the pointer, the capture marker and
 * a change of display mode do with them. SpritePart builds a bank's bytes, a test assigns them to
 * systemPart or worldPart, and LoadFromTest hands them to the loader through DriverEnv, so the
 * assignment has to come before the load. Results are read from the log of the test drivers and
 * from the placement tables, which are indexed by display and then by sprite.
 */
#include "engine/tests/driver_test_support.h"

#include <string>

#include "engine/base/system_messages.h"

namespace {

struct SpriteSpec {
  std::uint16_t width, height;
  bool hotSpot = false;
  bool noSaveArea = false;
  std::uint16_t hotX = 0, hotY = 0;
  std::uint32_t badOffset = 0;  // nonzero: the directory points here instead
};

// A sprite part: 256-byte head, count, directory, then the images.
std::vector<std::uint8_t> SpritePart(const std::vector<SpriteSpec>& sprites) {
  std::vector<std::uint8_t> out(256, 0);
  // The count lies at byte 256 and the directory starts at 258, with eight bytes a sprite: width,
  // height and a four-byte image offset, low byte first.
  PutU16(out, static_cast<unsigned>(sprites.size()));
  std::size_t directory = out.size();
  out.resize(out.size() + sprites.size() * 8, 0);
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    const SpriteSpec& s = sprites[i];
    std::uint8_t* e = &out[directory + i * 8];
    std::uint16_t w = static_cast<std::uint16_t>(s.width | (s.hotSpot ? SPRITE_WIDTH_HOT_SPOT : 0) |
                                                 (s.noSaveArea ? SPRITE_WIDTH_NO_SAVE_AREA : 0));
    e[0] = static_cast<std::uint8_t>(w);
    e[1] = static_cast<std::uint8_t>(w >> 8);
    e[2] = static_cast<std::uint8_t>(s.height);
    e[3] = static_cast<std::uint8_t>(s.height >> 8);
    if (i == 0) continue;
    // Offsets count from the start of the part, so its present end is where the next image begins.
    // For sprite 1 of 30 that is 256 + 2 + 30 * 8 = 498.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    if (s.badOffset != 0) offset = s.badOffset;
    for (int k = 0; k < 4; ++k) out[directory + i * 8 + 4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    if (s.badOffset != 0) continue;
    out.resize(out.size() + std::size_t{s.width} * s.height, static_cast<std::uint8_t>(i));
    if (s.hotSpot) {
      PutU16(out, s.hotX);
      PutU16(out, s.hotY);
    }
  }
  return out;
}

// A bank of 8 x 4 sprites with a few special ones: 0 is empty, 3 has a hot spot, 4 asks for no
// save area and 24 serves as the capture marker. The count must be at least 25, since number 24 is
// written unchecked.
std::vector<SpriteSpec> Sprites(int count) {
  std::vector<SpriteSpec> sprites(static_cast<std::size_t>(count), SpriteSpec{8, 4});
  sprites[0] = SpriteSpec{0, 0};
  sprites[3] = SpriteSpec{10, 6, true, false, 5, 3};
  sprites[4] = SpriteSpec{12, 2, false, true};
  sprites[24] = SpriteSpec{16, 8};
  return sprites;
}

LowBytes* g_system_part;
LowBytes* g_world_part;

int LoadFromTest(const ConfigRecord& record, bool systemBank, ByteSpan* part) {
  LowBytes* bytes = systemBank ? g_system_part : g_world_part;
  if (bytes == nullptr || record.body == nullptr) return -1;
  *part = bytes->Span();
  return 0;
}

class DisplaySprites : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    g_system_part = &systemPart;
    g_world_part = &worldPart;
    DriverEnv.loadSpritePart = LoadFromTest;
    DriverEnv.viewModeByte = &viewMode;
    DriverEnv.pointerStateFlags = &pointerFlags;
    DriverEnv.captureCentre = captureCentre;
    configuration.Assign(RecordList({{17, {'s', 0}}, {22, {'w', 0}}}));
    DriverEnv.configuration = configuration.Span();
    // Display A at the origin, 640 x 480; display B to its right, 800 x 600.
    UseDevicePart(DevicePart({{DRIVER_CLASS_DISPLAY, {{kDisplayA, 1, {}}, {kDisplayB, 1, {0x80, 0x02, 0, 0}}}},
                              {DRIVER_CLASS_MOUSE, {{1, 1, {}}}},
                              {DRIVER_CLASS_TIMER, {{1, 1, {}}}}}));
    // The opens go by the selected lists, so the selection is made first; the placement tables
    // follow once the displays are open.
    SelectDeviceDrivers();
    SaveSelectionAtStart();
    OpenTimerDriver();
    OpenDisplayDrivers();
    ASSERT_EQ(AllocateSpritePlacements(), 0);
  }
  void TearDown() override {
    g_system_part = nullptr;
    g_world_part = nullptr;
    DriverTest::TearDown();
  }

  LowBytes configuration, systemPart, worldPart;
  std::uint8_t viewMode = 16;
  std::uint32_t pointerFlags = 0;
  std::uint16_t captureCentre[2] = {0, 0};
};

// The range spans both displays: 640 + 800 wide and 600 high, the taller of the two, so its last
// point is 1439,599. The driver is told to start in the middle of display A. The second
// SetPointerRange finds nothing changed and sends nothing.
TEST_F(DisplaySprites, PointerRangeCoversBothDisplaysAndIsHandedOnOnlyWhenItChanges) {
  OpenMouseDriver();
  EXPECT_EQ(TestDriverLogLines("mouse range"),
            std::vector<std::string>{"mouse range 0,0 1439,599 at 320,240"});
  SetPointerRange();
  EXPECT_EQ(TestDriverLogLines("mouse range").size(), 1u);
  ASSERT_NE(CurrentMouseRecord, nullptr);
  // Half of 1439, rounded down: the record holds the middle of the whole range.
  EXPECT_EQ(Val(CurrentMouseRecord->x), 719);
  // The mouse's open adds the 55 ms pointer request.
  EXPECT_EQ(TestDriverLogLines("timer add"), std::vector<std::string>{"timer add 55"});
}

// A mouse record may ask for a timer request of its own, here 300, beside the pointer's 55.
// Closing the mouse has to take back both, or a request would outlive its driver.
TEST_F(DisplaySprites, TheMouseRecordsOwnRequestIsAddedAndRemovedWithIt) {
  TestDrivers().mouseRequestPeriod = 300;
  OpenMouseDriver();
  EXPECT_EQ(TestDriverLogLines("timer add"), (std::vector<std::string>{"timer add 300", "timer add 55"}));
  EXPECT_EQ(ManualTimerRequestCount(), 2);
  CloseMouseDriver();
  EXPECT_EQ(ManualTimerRequestCount(), 0);
}

TEST_F(DisplaySprites, SystemSpritesAreRegisteredWithEveryDisplay) {
  systemPart.Assign(SpritePart(Sprites(30)));
  ASSERT_EQ(LoadSystemSprites(0), 0);
  EXPECT_EQ(TestDriverLogLines("bank"),
            (std::vector<std::string>{"bank display A count 30 flags 0", "bank display B count 30 flags 0"}));
  EXPECT_EQ(SystemSpriteCount, 30);
  for (int d : {0, 1}) {
    SpritePlacement* p = SystemSpritePlacements[d];
    EXPECT_EQ(Val(p[2].width), 8);
    EXPECT_EQ(Val(p[2].height), 4);
    EXPECT_EQ(Val(p[2].shown), SPRITE_SHOWN);
    EXPECT_EQ(Val(p[2].imageHandle), 1002u + 100u * d);
    EXPECT_EQ(Val(p[3].hotSpotX), 5);
    EXPECT_EQ(Val(p[3].hotSpotY), 3);
    EXPECT_EQ(Val(p[4].saveArea), 0u);  // needs none
    ASSERT_NE(Val(p[2].saveArea), 0u);
    // Consecutive pieces of the bank's save area, each of the driver's size.
    EXPECT_EQ(Val(p[3].saveArea - p[2].saveArea), 8u * 4u + 10u);
  }
  EXPECT_EQ(CurrentDriverIndex[DRIVER_CLASS_DISPLAY], 0);
}

TEST_F(DisplaySprites, WorldSpritesUseTheirOwnBankAndTableAndCount) {
  worldPart.Assign(SpritePart(Sprites(26)));
  ASSERT_EQ(LoadConfiguredSprites(0), 0);
  EXPECT_EQ(TestDriverLogLines("bank display A"), std::vector<std::string>{"bank display A count 26 flags 1"});
  EXPECT_EQ(WorldSpriteCount, 26);
  EXPECT_EQ(Val(WorldSpritePlacements[1][25].width), 8);
  EXPECT_EQ(SystemSpriteCount, 0);
}

TEST_F(DisplaySprites, WithoutASpriteRecordTheCurrentDisplayGetsAnEmptyBank) {
  configuration.Assign(RecordList({}));
  DriverEnv.configuration = configuration.Span();
  EXPECT_EQ(LoadSystemSprites(0), -1);
  EXPECT_EQ(TestDriverLogLines("bank"), std::vector<std::string>{"bank display A count 0 flags 0"});
}

// The count that reaches the driver shows how much of each part the loader believed. 200 sprites
// are cut to the 90 placements, a claimed 500 to the 30 entries that fit, and a part that ends
// inside its count word gives 0.
TEST_F(DisplaySprites, SpriteCountsAndImagesFromTheFileAreKeptInsideTheirBounds) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> part;
    std::uint16_t registered;
  };
  auto many = Sprites(30);
  many.resize(200, SpriteSpec{2, 2});
  std::vector<std::uint8_t> shortDirectory(256 + 2 + 30 * 8, 0);
  shortDirectory[256] = 500 & 0xFF;
  shortDirectory[257] = 500 >> 8;
  auto tooFar = Sprites(30);
  tooFar[5].badOffset = 0x7FFFFFF0;
  const Case cases[] = {
      {"more sprites than placements", SpritePart(many), 90},
      {"count beyond the part", shortDirectory, 30},
      {"part without a directory", std::vector<std::uint8_t>(257, 0), 0},
      {"image beyond the part", SpritePart(tooFar), 30},
  };
  for (const Case& c : cases) {
    TestDriverLog().clear();
    systemPart.Assign(c.part);
    LoadSystemSprites(0);
    EXPECT_EQ(TestDriverLogLines("bank display B"),
              std::vector<std::string>{"bank display B count " + std::to_string(c.registered) + " flags 0"})
        << c.what;
  }
  // The image beyond the part is dropped from the directory.
  const std::uint8_t* entry5 = systemPart.data() + 258 + 5 * 8;
  // These four bytes are the image offset of entry 5. They come from the last case of the loop,
  // which therefore has to stay last.
  EXPECT_EQ(entry5[4] | entry5[5] | entry5[6] | entry5[7], 0);
}

// Negative numbers choose system sprites and the others world sprites, so banks of 90 and 30 allow
// -89 to 29.
TEST_F(DisplaySprites, PointerImagesByNumber) {
  systemPart.Assign(SpritePart(Sprites(90)));
  worldPart.Assign(SpritePart(Sprites(30)));
  ASSERT_EQ(LoadSystemSprites(0), 0);
  ASSERT_EQ(LoadConfiguredSprites(0), 0);
  OpenMouseDriver();
  EXPECT_EQ(CurrentPointerImage, POINTER_IMAGE_NONE);
  // System sprite 1 can be chosen although the pointer shows no image yet.
  EXPECT_EQ(SetPointerImage(-1), 0);
  EXPECT_EQ(CurrentPointerRecord, &SystemSpritePlacements[0][1]);
  // A change of image must not move the pointer: the new record takes over this position.
  CurrentPointerRecord->x = 100;
  CurrentPointerRecord->y = 50;
  EXPECT_EQ(SetPointerImage(7), 0);
  EXPECT_EQ(CurrentPointerRecord, &WorldSpritePlacements[0][7]);
  EXPECT_EQ(Val(CurrentPointerRecord->x), 100);
  EXPECT_EQ(Val(CurrentPointerRecord->y), 50);
  EXPECT_EQ(SetPointerImage(7), 0);  // already shown

  struct Case {
    int n;
    std::int16_t expected;
  };
  // 30 and -90 are each one past the end of their bank. World sprite 0 is refused in this view
  // mode, but accepted below once the mode is 96.
  for (Case c : {Case{0, -1}, Case{30, -1}, Case{-90, -1}, Case{-89, 0}, Case{29, 0}}) {
    EXPECT_EQ(SetPointerImage(c.n), c.expected) << c.n;
  }
  viewMode = 96;
  EXPECT_EQ(SetPointerImage(0), 0);
  EXPECT_EQ(CurrentPointerRecord, &WorldSpritePlacements[0][0]);
}

// The marker is 16 x 8 and centred on the capture point, so 700 - 8 and 100 - 4 put it at 692,96
// on display A. Display B starts at 640, which makes the same point 52,96 there.
TEST_F(DisplaySprites, CaptureMarkerIsDrawnOnEveryDisplayRelativeToItsOrigin) {
  systemPart.Assign(SpritePart(Sprites(30)));
  ASSERT_EQ(LoadSystemSprites(0), 0);
  captureCentre[0] = 700;
  captureCentre[1] = 100;
  RepositionViews();
  EXPECT_TRUE(TestDriverLogLines("sprite").empty());  // not captured
  pointerFlags = 0x20 | 0x08;
  RepositionViews();
  EXPECT_EQ(TestDriverLogLines("sprite"), (std::vector<std::string>{"sprite display A at 692,96 shown 1",
                                                                     "sprite display B at 52,96 shown 1"}));
  EXPECT_EQ(pointerFlags & 0x1000, 0x1000u);
  RefreshView();
  EXPECT_EQ(TestDriverLogLines("restore"), (std::vector<std::string>{"restore display A area",
                                                                      "restore display B area"}));
  TestDriverLog().clear();
  RepositionViewsAfterPresent();
  // A placement holds its save area as a 32-bit value, which is turned back into a pointer here.
  // With a 2 in the first byte, the marker is drawn with shown 2 and its area restored; afterwards
  // the byte is 1 and the placement is back at SPRITE_SHOWN.
  std::uint8_t* save = static_cast<std::uint8_t*>(PointerFrom32(SystemSpritePlacements[0][24].saveArea));
  save[0] = 0x02;
  RefreshCurrentView();
  EXPECT_EQ(TestDriverLog(), (std::vector<std::string>{"sprite display A at 692,96 shown 2",
                                                        "restore display A area"}));
  EXPECT_EQ(save[0], 0x01);
  EXPECT_EQ(Val(SystemSpritePlacements[0][24].shown), SPRITE_SHOWN);
}

TEST_F(DisplaySprites, DisplayModeChangesOnlyToAnotherValidMode) {
  systemPart.Assign(SpritePart(Sprites(30)));
  ASSERT_EQ(LoadSystemSprites(0), 0);
  ASSERT_EQ(AllocatePointerSaveAreas(), 0);
  OpenMouseDriver();
  TestDriverLog().clear();
  // Mode 0 is already in use and the other two are not valid, so all three are refused before the
  // driver is called.
  for (int mode : {-1, 0, 2}) EXPECT_EQ(SetDisplayMode(mode), -1) << mode;
  EXPECT_TRUE(TestDriverLog().empty());

  // The hook is a plain function pointer, so its lambda cannot capture and needs a static. The
  // separate zeroing serves a repeated run.
  static int refits;
  refits = 0;
  DriverEnv.refitViewsToDisplay = [] { return ++refits, 0; };
  EXPECT_EQ(SetDisplayMode(1), 0);
  EXPECT_EQ(TestDriverLogLines("mode"), std::vector<std::string>{"mode display A 1 size 4"});
  EXPECT_EQ(DisplayRectangles[0][2], 800);
  EXPECT_EQ(DisplayRectangles[0][3], 600);
  EXPECT_EQ(CurrentDisplayMode, 1);
  EXPECT_EQ(refits, 1);
  EXPECT_NE(Val(SystemSpritePlacements[0][0].saveArea), 0u);

  // Mode 0 would be accepted now that mode 1 is current, so the refusal comes from the failed
  // refit alone.
  DriverEnv.refitViewsToDisplay = [] { return -1; };
  EXPECT_EQ(SetDisplayMode(0), -1);  // no viewpoint left to show
}

TEST_F(DisplaySprites, ClosingTheDisplaysFreesEveryPlacementTable) {
  systemPart.Assign(SpritePart(Sprites(30)));
  ASSERT_EQ(LoadSystemSprites(0), 0);
  CloseDisplayDrivers();
  for (int d = 0; d < DRIVERS_PER_CLASS; ++d) {
    EXPECT_EQ(SystemSpritePlacements[d], nullptr);
    EXPECT_EQ(WorldSpritePlacements[d], nullptr);
  }
  EXPECT_EQ(SetPointerImage(-2), -1);
}

}  // namespace
