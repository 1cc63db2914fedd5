#include <gtest/gtest.h>

#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "shell/main_frame.h"

namespace {

TEST(StatusPanesTest, AngularStepInWholeDegreesRoundingUp) {
  const struct {
    std::int32_t step;
    const char* shown;
  } cases[] = {{2048, "12"}, {8192, "45"}, {0, "0"}, {182, "1"}, {16384, "90"}, {911, "5"}, {929, "6"}};
  for (const auto& c : cases) EXPECT_EQ(AngularStepPaneText(c.step), c.shown) << c.step;
}

TEST(StatusPanesTest, FrameRateNeedsAnEarlierPaintAndNewFrames) {
  EXPECT_EQ(FrameRatePaneText(0, 0, 150, 5000), "");          // the first paint
  EXPECT_EQ(FrameRatePaneText(1000, 0, 150, 6000), "30.0");   // 150 steps in 5000 ms
  EXPECT_EQ(FrameRatePaneText(1000, 10, 10, 6000), "");       // no frame since
  EXPECT_EQ(FrameRatePaneText(1000, 0, 5, 1000), "");         // no time since
  EXPECT_EQ(FrameRatePaneText(1000, 0, 77, 4000), "25.6");    // tenths cut, not rounded
  // The tick count wraps; the difference still holds.
  EXPECT_EQ(FrameRatePaneText(0xFFFFF000u, 0, 40, 0xFFFFF000u + 2000), "20.0");
}

TEST(StatusPanesTest, TheRateIsTakenOverASecondAtLeast) {
  LastPaintTick = 0;
  LastPaintFrames = 0;
  const struct {
    std::uint32_t frames, now;
    const char* shown;
  } paints[] = {
      {10, 1000, ""},      // the first paint: nothing to measure yet
      {12, 1005, ""},      // a paint on a resize 5 ms later keeps what is shown
      {40, 2000, "30.0"},  // 30 frames in a second
      {41, 2010, "30.0"},
      {41, 2500, "30.0"},
      {240, 7000, "40.0"}, // the timer's paint: 200 frames in 5 s
  };
  for (const auto& p : paints) EXPECT_EQ(StatusFrameRate(p.frames, p.now), p.shown) << p.now;
  LastPaintTick = 0;
  LastPaintFrames = 0;
}

TEST(StatusPanesTest, PositionPreference) {
  WindowRect r{};
  ASSERT_TRUE(ParsePositionPreference("50,50,200,200", &r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(r.bottom - r.top, 150);
  ASSERT_TRUE(ParsePositionPreference("-4, 10 ,800,600", &r));
  EXPECT_EQ(r.left, -4);
  for (const char* bad : {"", "max", "1,2,3", "1,2,3,x", "a,b,c,d", "1;2;3;4", "1,2,3,99999999999"}) {
    EXPECT_FALSE(ParsePositionPreference(bad, &r)) << bad;
  }
  EXPECT_EQ(PositionPreferenceText(true, false, WindowRect{1, 2, 3, 4}), "max");
  EXPECT_EQ(PositionPreferenceText(false, true, WindowRect{1, 2, 3, 4}), "min");
  EXPECT_EQ(PositionPreferenceText(false, false, WindowRect{10, 20, 310, 420}), "10,20,310,420");
}

TEST(StatusPanesTest, AloneTheFirstTenViewpointsNeedTheirFunctionKey) {
  std::int16_t table[VIEWPOINT_COUNT];
  for (int n = 0; n < VIEWPOINT_COUNT; ++n) table[n] = static_cast<std::int16_t>(n % 3 == 0 ? -1 : n);
  int available[VIEWPOINT_COUNT];
  const std::int16_t users = UserCount;
  std::fill(std::begin(KeyTable), std::end(KeyTable), 0u);
  KeyTable[KEY_ROW_PLAIN * 256 + 0x3B + 2] = 0x1234;  // F3 bound

  UserCount = 1;
  ApplyViewpointAvailability(table, available);
  EXPECT_EQ(available[0], 0);   // does not exist
  EXPECT_EQ(available[1], 0);   // exists, F2 unbound
  EXPECT_EQ(available[2], 1);   // exists, F3 bound
  EXPECT_EQ(available[11], 1);  // beyond the function keys
  EXPECT_EQ(available[12], 0);

  UserCount = 2;
  ApplyViewpointAvailability(table, available);
  EXPECT_EQ(available[1], 1);
  UserCount = users;
  KeyTable[KEY_ROW_PLAIN * 256 + 0x3B + 2] = 0;
}

}  // namespace
