// Palette built-ins: entries in RGB, inverted and HSV, ranges, colour
// cycling, restoring from the palette the world selected, reading back in the
// three models, and fading between palettes of the palette part.
#include <array>
#include <cstring>

#include "engine/frame_cycle.h"
#include "engine/viewpoints.h"
#include "script/tests/builtins_test_support.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"

namespace {

constexpr std::uint16_t SETPAL = 0xA2, SETPALS = 0xA3, ROTPALS = 0xA4, RESPALS = 0xA5, GETPAL = 0xA6,
                        FADEPAL = 0xAE;

// The palettes, their pointers and the pending range are globals of the engine, so the fixture
// saves them, plants known values and puts everything back afterwards.
class PaletteBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    std::memcpy(savedWorking_, WorkingPalette, sizeof savedWorking_);
    savedColours_ = CurrentPaletteColours;
    savedRecord_ = CurrentPaletteRecord;
    savedNumber_ = CurrentPalette;
    savedBank_ = {PaletteBank.buffer, PaletteBank.capacity, PaletteBank.used};
    // The base palette: entry i is (i, 2i, 3i) as bytes.
    for (int i = 0; i < 256; ++i) Put(base_, i, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                                                 static_cast<std::uint8_t>(3 * i)});
    // The working copy starts equal to the base, so an entry that differs from (i, 2i, 3i) was
    // changed by a built-in. The bytes wrap: entry 100 is (100, 200, 44).
    std::memcpy(WorkingPalette, base_, sizeof base_);
    CurrentPaletteColours = WorkingPalette;
    CurrentPaletteRecord = base_;
    CurrentPalette = 0;
    // First above last is an empty range, so what the tests read later comes from the built-ins
    // alone.
    PendingPaletteFirst = 0xFF;
    PendingPaletteLast = 0;
  }
  void TearDown() override {
    std::memcpy(WorkingPalette, savedWorking_, sizeof savedWorking_);
    CurrentPaletteColours = savedColours_;
    // This pointer led to base_, a member of the fixture, and would dangle once the test object is
    // gone.
    CurrentPaletteRecord = savedRecord_;
    CurrentPalette = savedNumber_;
    // LoadTwoPalettes points the bank into script memory, so the old buffer has to come back
    // together with its two sizes.
    PaletteBank.buffer = savedBank_.buffer;
    PaletteBank.capacity = savedBank_.capacity;
    PaletteBank.used = savedBank_.used;
    PendingPaletteFirst = 0xFF;
    PendingPaletteLast = 0;
    BuiltinTest::TearDown();
  }
  static void Put(std::uint8_t* palette, int i, std::array<std::uint8_t, 3> c) {
    std::memcpy(palette + 3 * i, c.data(), 3);
  }
  // Reads the working copy directly and not through CurrentPaletteColours, so a change written
  // anywhere else does not show up here.
  static std::array<std::uint8_t, 3> Shown(int i) {
    return {WorkingPalette[3 * i], WorkingPalette[3 * i + 1], WorkingPalette[3 * i + 2]};
  }
  // Three writable long variables in script memory for getpal.
  std::int32_t* Variables() {
    // The 12 bytes make three 32-bit values. The 0xEE fill lets a test tell a variable that was
    // never written from one that was set to 0.
    auto* v = reinterpret_cast<std::int32_t*>(Place(std::vector<std::uint8_t>(12, 0xEE)));
    return v;
  }
  // A palette part of two palettes: all (20, 40, 60), then all (120, 80, 160).
  void LoadTwoPalettes() {
    // The part starts with 256 zero bytes, and the palette records follow from there.
    std::vector<std::uint8_t> part(256, 0);
    for (std::array<std::uint8_t, 3> colour : {std::array<std::uint8_t, 3>{20, 40, 60}, {120, 80, 160}}) {
      // The offset is kept in place of a pointer, because resize may move the vector's storage.
      const std::size_t at = part.size();
      part.resize(at + 4 + 768);
      WriteU16LE(&part[at], 0);
      // The length counts the 4-byte header too: 4 + 3 * 256 = 772.
      WriteU16LE(&part[at + 2], 772);
      for (int i = 0; i < 256; ++i) std::memcpy(&part[at + 4 + 3 * i], colour.data(), 3);
    }
    // The two 0xFF bytes after the last record end the list, which is how a third palette can be
    // found missing.
    part.push_back(0xFF);
    part.push_back(0xFF);
    std::uint8_t* bank = Place(part);
    PaletteBank.buffer = bank;
    PaletteBank.capacity = PaletteBank.used = static_cast<std::uint32_t>(part.size());
  }

  std::uint8_t base_[768];
  std::uint8_t savedWorking_[768];
  std::uint8_t* savedColours_ = nullptr;
  std::uint8_t* savedRecord_ = nullptr;
  std::uint16_t savedNumber_ = 0;
  // Holds just the three bank fields that LoadTwoPalettes overwrites.
  struct {
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t used;
  } savedBank_{};
};

TEST_F(PaletteBuiltins, SetpalInEachModel) {
  // Mode 0 stores the values as they are, and mode 1 stores 255 minus each, so 1 becomes 254. Mode
  // 2 takes hue, saturation and value as bytes: hue 0 is red, hue 85 is just short of a third of
  // the circle and leaves a little red in the green, and saturation 0 gives grey whatever the hue.
  struct Case {
    std::int32_t mode, c1, c2, c3;
    std::array<std::uint8_t, 3> shown;
  } cases[] = {
      {0, 1, 2, 3, {1, 2, 3}},          {1, 1, 2, 3, {254, 253, 252}},
      {2, 0, 255, 255, {255, 0, 0}},    {2, 85, 255, 255, {6, 255, 0}},
      {2, 200, 0, 90, {90, 90, 90}},    {7, 1, 2, 3, {10, 20, 30}},  // no such mode: unchanged
  };
  for (const Case& c : cases) {
    // The entry is reset for each case, so that the unknown mode 7 can be seen to leave it alone.
    // Its arguments are taken off the stack all the same.
    Put(WorkingPalette, 10, {10, 20, 30});
    EXPECT_EQ(Apply(SETPAL, {I(10), I(c.mode), I(c.c1), I(c.c2), I(c.c3)}), SCRIPT_RUNNING);
    EXPECT_EQ(Shown(10), c.shown) << c.mode << " " << c.c1;
    EXPECT_EQ(ScriptMachine.valueDepth, 0);
  }
  EXPECT_EQ(PendingPaletteFirst, 10);
  EXPECT_EQ(PendingPaletteLast, 10);
  // An index outside 0 to 255 is refused and not cut to a byte, which would have changed entry 0
  // or 255.
  EXPECT_EQ(Apply(SETPAL, {I(256), I(0), I(1), I(2), I(3)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Apply(SETPAL, {I(-1), I(0), I(1), I(2), I(3)}), SCRIPT_NOT_ADDRESS);
}

TEST_F(PaletteBuiltins, SetpalsFillsARangeThatStopsAtTheLastEntry) {
  // Both ends belong to the range, so 10 to 10 changes exactly one entry and 11 keeps its base
  // colour.
  EXPECT_EQ(Apply(SETPALS, {I(10), I(10), I(0), I(9), I(9), I(9)}), SCRIPT_RUNNING);
  EXPECT_EQ(Shown(10), (std::array<std::uint8_t, 3>{9, 9, 9}));
  EXPECT_EQ(Shown(11), (std::array<std::uint8_t, 3>{11, 22, 33}));
  EXPECT_EQ(PendingPaletteFirst, 10);
  EXPECT_EQ(PendingPaletteLast, 10);
  // A last index past the end is cut to 255, and the pending range ends there too.
  EXPECT_EQ(Apply(SETPALS, {I(250), I(400), I(0), I(7), I(7), I(7)}), SCRIPT_RUNNING);
  for (int i = 250; i < 256; ++i) EXPECT_EQ(Shown(i), (std::array<std::uint8_t, 3>{7, 7, 7}));
  EXPECT_EQ(PendingPaletteLast, 255);
  // A bad first index is refused outright and not raised to 0, so entry 0 keeps its black from the
  // base.
  EXPECT_EQ(Apply(SETPALS, {I(-1), I(3), I(0), I(7), I(7), I(7)}), SCRIPT_NOT_ADDRESS);
  EXPECT_EQ(Shown(0), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST_F(PaletteBuiltins, RotpalsCyclesBothWaysAndAnyCountEnds) {
  // Marks four entries with the letters A to D in their red byte, so that order can read the
  // sequence back as a string.
  auto abcd = [] {
    for (int i = 0; i < 4; ++i) Put(WorkingPalette, 16 + i, {static_cast<std::uint8_t>('A' + i), 0, 0});
  };
  auto order = [] {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(WorkingPalette[3 * (16 + i)]);
    return s;
  };
  abcd();
  // A positive count moves colours to lower indices, and the first one comes in again at the end.
  // A negative count goes the other way.
  Apply(ROTPALS, {I(1), I(16), I(19)});
  EXPECT_EQ(order(), "BCDA");
  abcd();
  Apply(ROTPALS, {I(-1), I(16), I(19)});
  EXPECT_EQ(order(), "DABC");
  abcd();
  // The count is reduced by the length of the range first: 0x7FFFFFFF % 4 = 3, and three steps
  // down equal one step up. Stepping through the whole count would take over two billion rounds.
  Apply(ROTPALS, {I(0x7FFFFFFF), I(16), I(19)});  // 3 places, at once
  EXPECT_EQ(order(), "DABC");
  EXPECT_EQ(PendingPaletteFirst, 16);
  EXPECT_EQ(PendingPaletteLast, 19);
  Apply(ROTPALS, {I(1), I(250), I(900)});  // stays inside the palette
  EXPECT_EQ(ScriptMachine.status, SCRIPT_RUNNING);
}

TEST_F(PaletteBuiltins, RespalsRestoresFromTheSelectedPalette) {
  Apply(SETPALS, {I(5), I(8), I(0), I(0), I(0), I(0)});
  // The ends may come in either order: 7 and 6 restore both entries, while 5 and 8 on either side
  // stay black.
  EXPECT_EQ(Apply(RESPALS, {I(7), I(6)}), SCRIPT_RUNNING);
  EXPECT_EQ(Shown(5), (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(Shown(6), (std::array<std::uint8_t, 3>{6, 12, 18}));
  EXPECT_EQ(Shown(7), (std::array<std::uint8_t, 3>{7, 14, 21}));
  EXPECT_EQ(Shown(8), (std::array<std::uint8_t, 3>{0, 0, 0}));
  // Each index is taken as a byte.
  Apply(RESPALS, {I(0x105), I(5)});
  // 0x105 is cut to 5, unlike in setpal, which refuses an index above 255.
  EXPECT_EQ(Shown(5), (std::array<std::uint8_t, 3>{5, 10, 15}));
}

TEST_F(PaletteBuiltins, ChangesOfTheBuiltInPaletteGoToTheWorkingCopy) {
  // Both pointers lead to the built-in palette, so a change made in place would spoil the very
  // colours that respals restores from.
  CurrentPaletteColours = BuiltInPalette.colours;
  CurrentPaletteRecord = BuiltInPalette.colours;
  const std::array<std::uint8_t, 3> before = {BuiltInPalette.colours[30], BuiltInPalette.colours[31],
                                               BuiltInPalette.colours[32]};
  Apply(SETPAL, {I(10), I(0), I(1), I(2), I(3)});
  // The first change switches the shown colours over to the working copy. The record pointer stays
  // on the built-in palette, which is how respals can find the old entry 10, bytes 30 to 32.
  EXPECT_EQ(CurrentPaletteColours, WorkingPalette);
  EXPECT_EQ(Shown(10), (std::array<std::uint8_t, 3>{1, 2, 3}));
  Apply(RESPALS, {I(10), I(10)});
  EXPECT_EQ(Shown(10), before);
}

TEST_F(PaletteBuiltins, GetpalReadsInEachModel) {
  Put(WorkingPalette, 3, {255, 0, 0});
  Put(WorkingPalette, 4, {255, 0, 128});
  // Pure red gives the same three numbers inverted and as HSV, so entry 4 is there to tell the
  // models apart. Its hue is 21 below zero, which as a byte is 256 - 21 = 235. An unknown mode
  // writes zeros and does not leave the variables alone.
  struct Case {
    int index, mode;
    std::array<std::int32_t, 3> values;
  } cases[] = {{3, 0, {255, 0, 0}}, {3, 1, {0, 255, 255}}, {3, 2, {0, 255, 255}},
               {4, 2, {235, 255, 255}},  // between red and magenta: the hue wraps as a byte
               {3, 9, {0, 0, 0}}};
  for (const Case& c : cases) {
    std::int32_t* v = Variables();
    EXPECT_EQ(Apply(GETPAL, {I(c.index), I(c.mode), R(0x63, &v[0]), R(0x63, &v[1]), R(0x63, &v[2])}), SCRIPT_RUNNING);
    EXPECT_EQ((std::array<std::int32_t, 3>{v[0], v[1], v[2]}), c.values) << c.index << " " << c.mode;
    EXPECT_EQ(ScriptMachine.valueDepth, 0);
  }
  std::int32_t* v = Variables();
  // The second reference has type 0x43 instead of 0x63. The first variable still holds its fill,
  // so the types of all three are checked before anything is written.
  EXPECT_EQ(Apply(GETPAL, {I(3), I(0), R(0x63, &v[0]), R(0x43, &v[1]), R(0x63, &v[2])}), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(v[0], static_cast<std::int32_t>(0xEEEEEEEE));
  EXPECT_EQ(Apply(GETPAL, {I(256), I(0), R(0x63, &v[0]), R(0x63, &v[1]), R(0x63, &v[2])}), SCRIPT_NOT_ADDRESS);
}

TEST_F(PaletteBuiltins, FadepalMixesTwoPalettesAndTakesTheNearerAsBase) {
  LoadTwoPalettes();
  // The palettes are counted from 1 here, and the last argument is the percentage of the second:
  // 20 + (120 - 20) * 50 / 100 = 70. At exactly 50 the second one becomes the base.
  EXPECT_EQ(Apply(FADEPAL, {I(1), I(2), I(50)}), SCRIPT_RUNNING);
  EXPECT_EQ(Shown(0), (std::array<std::uint8_t, 3>{70, 60, 110}));
  EXPECT_EQ(Shown(255), (std::array<std::uint8_t, 3>{70, 60, 110}));
  EXPECT_EQ(CurrentPalette, 1);  // palette 2 counted from 0
  // The record pointer leads to the colours behind the 4-byte header, so its first byte is the red
  // of entry 0.
  EXPECT_EQ(CurrentPaletteRecord[0], 120);
  EXPECT_EQ(PendingPaletteFirst, 0);
  EXPECT_EQ(PendingPaletteLast, 255);
  Apply(FADEPAL, {I(1), I(2), I(25)});
  // A quarter of the way gives 20 + 25 = 45, 40 + 10 = 50 and 60 + 25 = 85. The first palette is
  // nearer now and becomes the base again.
  EXPECT_EQ(Shown(0), (std::array<std::uint8_t, 3>{45, 50, 85}));
  EXPECT_EQ(CurrentPalette, 0);
  EXPECT_EQ(CurrentPaletteRecord[0], 20);
  // 0 is the shown palette; a palette the part does not have changes nothing.
  Apply(FADEPAL, {I(0), I(2), I(100)});
  EXPECT_EQ(Shown(0), (std::array<std::uint8_t, 3>{120, 80, 160}));
  // Palette 3 is not in the part. A half mix with palette 1 would have changed the colours, so
  // seeing the last result again shows that nothing was done.
  Apply(FADEPAL, {I(1), I(3), I(50)});
  EXPECT_EQ(Shown(0), (std::array<std::uint8_t, 3>{120, 80, 160}));
}

}  // namespace
