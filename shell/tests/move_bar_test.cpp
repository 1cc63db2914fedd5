#include "shell/move_bar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/little_endian.h"

namespace {

TEST(MoveBarLayoutTest, TheLayoutFollowsTheBarsWidth) {
  const struct {
    int width;
    int layout;
    int d;  // the drag group's left edge
    int b;  // the button group's left edge (-1: no buttons)
  } cases[] = {
      {640, 0, 274, 526}, {393, 0, 150, 278}, {392, 1, 60, 216}, {307, 1, 32, 160},
      {306, 2, 48, 192},  {300, 2, 45, 186},  {274, 3, 16, 160}, {260, 3, 9, 146},
      {242, 4, 57, -1},   {200, 4, 36, -1},   {100, 4, 0, -1},
  };
  for (const auto& c : cases) {
    const MoveBarLayout l = LayOutMoveBar(c.width);
    EXPECT_EQ(l.layout, c.layout) << c.width;
    EXPECT_EQ(l.areaX[0], c.d) << c.width;
    EXPECT_EQ(l.areaX[1], c.d + 39) << c.width;
    EXPECT_EQ(l.areaX[2], c.d + 107) << c.width;
    if (c.b >= 0) {
      EXPECT_EQ(l.areaX[3], c.b + 6) << c.width;
      EXPECT_EQ(l.areaX[4], c.b + 37) << c.width;
      EXPECT_EQ(l.areaX[5], c.b + 79) << c.width;
    }
  }
}

// A settings block whose axis k has sensitivity `sensitivity` and distinct
// codes: positive 0x100 + k, negative 0x200 + k.
std::vector<std::uint8_t> Settings(int sensitivity) {
  std::vector<std::uint8_t> block(1536, 0);
  for (int k = 0; k < 6; ++k) {
    block[34 + k] = static_cast<std::uint8_t>(sensitivity);
    WriteU32LE(&block[256 + 40 * k], 0x100u + k);
    WriteU32LE(&block[256 + 40 * k + 20], 0x200u + k);
  }
  return block;
}

TEST(MoveBarDragTest, DeadZonesClampingAndAxesOfEachArea) {
  const std::vector<std::uint8_t> plain = Settings(3);
  const struct {
    int area, dx, dy;
    std::vector<MoveBarEvent> events;
    int image;
  } cases[] = {
      // Mostly sideways: 40 - 2 = 38, halved: Y rotation the positive way.
      {1, 40, 4, {{0x104, 19}}, 5},
      // Clamped to 127 and halved.
      {1, 300, 0, {{0x104, 63}}, 5},
      // Up on the middle area: Z move, the negative way.
      {1, 0, -30, {{0x202, 14}}, 2},
      // Inside the dead zones: nothing, and the area shows the press.
      {1, 2, -2, {}, 1},
      // The left area moves X against the pointer, Y with it.
      {0, 20, 0, {{0x200, 9}}, 5},
      {0, -20, 20, {{0x100, 8}, {0x101, 8}}, 8},
      // The right area only tilts: sideways is ignored.
      {2, 50, 0, {}, 1},
      {2, 50, -20, {{0x203, 9}}, 2},
      // Diagonals show their own images.
      {1, 20, -20, {{0x104, 8}, {0x202, 8}}, 7},
  };
  for (const auto& c : cases) {
    const MoveBarDragResult r = MoveBarDrag(c.area, c.dx, c.dy, plain.data());
    ASSERT_EQ(r.events.size(), c.events.size()) << c.area << " " << c.dx << " " << c.dy;
    for (std::size_t i = 0; i < r.events.size(); ++i) {
      EXPECT_EQ(r.events[i].code, c.events[i].code) << c.area << " " << c.dx << " " << c.dy;
      EXPECT_EQ(r.events[i].amount, c.events[i].amount) << c.area << " " << c.dx << " " << c.dy;
    }
    EXPECT_EQ(r.image, c.image) << c.area << " " << c.dx << " " << c.dy;
  }
}

TEST(MoveBarDragTest, SensitivityShiftsTheAmountAndUnboundDirectionsPostNothing) {
  const std::vector<std::uint8_t> fast = Settings(5);
  MoveBarDragResult r = MoveBarDrag(1, 40, 4, fast.data());
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].amount, 19 << 2);
  // Shifted down to nothing: no event, and no direction shown.
  const std::vector<std::uint8_t> slow = Settings(0);
  r = MoveBarDrag(1, 8, 0, slow.data());
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(r.image, 1);
  // A direction without a code moves nothing.
  std::vector<std::uint8_t> unbound = Settings(3);
  WriteU32LE(&unbound[256 + 40 * 4], 0);
  r = MoveBarDrag(1, 40, 0, unbound.data());
  EXPECT_TRUE(r.events.empty());
  // Without settings a drag posts nothing.
  r = MoveBarDrag(1, 40, 0, nullptr);
  EXPECT_TRUE(r.events.empty());
  // Only the drag areas drag.
  r = MoveBarDrag(3, 40, 0, fast.data());
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
