#include <gtest/gtest.h>

#include "drivers/input/input_drivers.h"
#include "drivers/tests/input_device_support.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "platform/joystick.h"
#include "platform/profile.h"
#include "platform/testing/joystick_device.h"

namespace {

std::vector<std::int16_t> Six(const InputPollRecord& r) { return {r.axes, r.axes + 6}; }

class JoystickTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    Settings().bytes[SETTINGS_AXES_PASSED] = 2;
    Settings().bytes[83] = 0x10;  // no button: x -> axis 0, y -> axis 1
    Settings().bytes[84] = 0x32;  // button 1: x -> axis 2, y -> axis 3
    Settings().bytes[85] = 0x54;  // button 2: x -> axis 4, y -> axis 5
    UseDriver(FillJoystick1DriverTable);
  }
  void TearDown() override {
    InputDeviceTest::TearDown();
    CloseJoystick(0);
    CloseJoystick(1);
  }
};

TEST_F(JoystickTest, WithoutAJoystickTheOpenFailsAndPollsAreEmpty) {
  UseScratchWindowsDirectory();
  WriteProfileString("ports", "JOY1", "/nonexistent/js0", "Orvane.INI");
  EXPECT_EQ(Open().status, DRIVER_STATUS_FAILED);
  EXPECT_EQ(Six(Poll()), std::vector<std::int16_t>(6, 0));
}

TEST_F(JoystickTest, TheStickMovesItsAxesFromWhereItStoodAtTheOpen) {
  TestJoystick stick(0);
  ASSERT_TRUE(stick.ok());
  stick.Move(1000, -2000);  // the centre is where the stick stands at the open
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  EXPECT_EQ(Counts().axes, 6);
  EXPECT_EQ(Counts().buttons, 1);
  stick.Move(1000 - 160, -2000 + 320);  // left and down
  // x: (centre - x) >> 4 = 10, reversed on axis 0; y: -20, reversed on axis 1.
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{-10, 20, 0, 0, 0, 0}));
}

TEST_F(JoystickTest, ButtonsSelectAnotherAxisPairOrReportAsButtons) {
  TestJoystick stick(0);
  ASSERT_TRUE(stick.ok());
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  stick.Move(-160, -160);
  stick.Press(0, true);
  // Rotation axes count double at the same sensitivity.
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{0, 0, 10, -20, 0, 0}));
  stick.Press(0, false);
  stick.Press(1, true);
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{0, 0, 0, 0, 20, 20}));
  Settings().bytes[82] = 0x02;  // button 2 is a button
  Configure();
  const InputPollRecord r = Poll();
  EXPECT_EQ(r.buttons, 2u);
  EXPECT_EQ(Six(r), (std::vector<std::int16_t>{-10, -10, 0, 0, 0, 0}));
}

TEST_F(JoystickTest, WithOneAxisOnlyTheLargerMovementCountsAndScalingApplies) {
  TestJoystick stick(0);
  ASSERT_TRUE(stick.ok());
  Settings().bytes[SETTINGS_AXES_PASSED] = 1;
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  stick.Move(-5 * 16, 9 * 16);  // dx = 5, dy = -9
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{0, 9, 0, 0, 0, 0}));
  Settings().bytes[SETTINGS_AXES_PASSED] = 2;
  Settings().bytes[SETTINGS_SENSITIVITY + 1] = 9;   // shift -2: x 4
  Settings().bytes[SETTINGS_DEAD_ZONE + 0] = 1;     // below 8 reads 0
  Configure();
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{0, 36, 0, 0, 0, 0}));
}

TEST_F(JoystickTest, JoystickTwoReadsTheSecondJoystickAndAVanishedOneReadsNothing) {
  UseScratchWindowsDirectory();
  WriteProfileString("ports", "JOY1", "/nonexistent/js0", "Orvane.INI");
  auto stick = std::make_unique<TestJoystick>(1);
  ASSERT_TRUE(stick->ok());
  EXPECT_EQ(Open().status, DRIVER_STATUS_FAILED);  // Joystick 1 has none
  UseDriver(FillJoystick2DriverTable);
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  stick->Move(-160, 0);
  EXPECT_EQ(Poll().axes[0], -10);
  stick.reset();
  EXPECT_EQ(Six(Poll()), std::vector<std::int16_t>(6, 0));
}

// Mouse Movement reads the viewer's pointer and flags through the service
// record, as the library does.
class MouseMovementTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    savedMouse = CurrentMouseRecord;
    savedMode = DisplayRecords[0];
    CurrentMouseRecord = &mouse;
    mode = DisplayModeRecord{640, 480, 256, 0, 8, 1};
    DisplayRecords[0] = &mode;
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 0;
    ViewModeByte = 16;
    CaptureCentre[0] = 320;
    CaptureCentre[1] = 240;
    for (int a = 0; a < 6; ++a) Settings().bytes[SETTINGS_SENSITIVITY + a] = 12;
    Settings().bytes[82] = 0x10;  // pair 0: x -> axis 0, y -> axis 1, absolute
    Settings().bytes[83] = 0x32;  // pair 1 (left button): axes 2 and 3
    WriteU16LE(Settings().bytes + 80, 0x0080 | 0x0100);  // the left button moves
    UseDriver(FillMouseMovementDriverTable);
    ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
    PointerStateFlags |= 0x0008;  // captured: movement runs
  }
  void TearDown() override {
    InputDeviceTest::TearDown();
    CurrentMouseRecord = savedMouse;
    DisplayRecords[0] = savedMode;
    PointerStateFlags = 0;
    InputFlags = 0;
  }
  void Point(int x, int y, std::uint32_t buttons = 0) {
    mouse.x = static_cast<std::uint16_t>(x);
    mouse.y = static_cast<std::uint16_t>(y);
    mouse.buttons = buttons;
  }

  MouseRecord mouse{};
  DisplayModeRecord mode{};
  MouseRecord* savedMouse = nullptr;
  DisplayModeRecord* savedMode = nullptr;
};

TEST_F(MouseMovementTest, TheOpenSetsThePointerFlagsFromItsSettings) {
  // The left button moves, so it no longer keeps the zones live.
  EXPECT_EQ(InputFlags, 0x0080u);
  EXPECT_EQ(PointerStateFlags, 0x0088u);
  Close();
  EXPECT_EQ(PointerStateFlags, 0u);
}

TEST_F(MouseMovementTest, AbsoluteAxesMeasureFromTheSteeringCentre) {
  Point(320 + 100, 240 + 48);
  // 100 of 640 pixels is 10240 of 65536, against the pointer; axis 0 turns
  // once more.
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{10240, -6553, 0, 0, 0, 0}));
  Point(320 + 100, 240 + 48, 1);  // the left button's pair
  EXPECT_EQ(Six(Poll()), (std::vector<std::int16_t>{0, 0, -10240, -6553, 0, 0}));
  PointerStateFlags &= ~0x0008u;  // not captured: nothing
  EXPECT_EQ(Six(Poll()), std::vector<std::int16_t>(6, 0));
}

TEST_F(MouseMovementTest, DeadBandsCurvesAndSensitivity) {
  Settings().bytes[SETTINGS_DEAD_ZONE] = 5;  // a band of 10 pixels
  Configure();
  PointerStateFlags |= 0x0008;
  Point(320 + 100, 240);
  EXPECT_EQ(Poll().axes[0], 9216);
  Point(320 + 8, 240);
  EXPECT_EQ(Poll().axes[0], 0);  // inside the band
  Settings().bytes[SETTINGS_DEAD_ZONE] = 0;
  Settings().bytes[SETTINGS_SENSITIVITY] = 10;  // two steps below: a quarter
  Configure();
  PointerStateFlags |= 0x0008;
  Point(320 + 100, 240);
  EXPECT_EQ(Poll().axes[0], 2560);
  Settings().bytes[88] = 90;  // squared
  Configure();
  PointerStateFlags |= 0x0008;
  Point(320 + 1, 240);
  EXPECT_EQ(Poll().axes[0], 2621);  // (102.4 ^ 2) / 4
}

TEST_F(MouseMovementTest, IncrementalAxesReportOnlyMovementSinceTheLastPoll) {
  Settings().bytes[82] = 0x98;  // both incremental: x -> axis 0, y -> axis 1
  Configure();
  PointerStateFlags |= 0x0008;
  Settings().bytes[SETTINGS_SENSITIVITY] = 7;
  Settings().bytes[SETTINGS_SENSITIVITY + 1] = 7;
  Configure();
  PointerStateFlags |= 0x0008;
  Point(300, 200);
  EXPECT_EQ(Six(Poll()), std::vector<std::int16_t>(6, 0));  // the first poll takes the position
  Point(332, 200);
  EXPECT_EQ(Poll().axes[0], 3276);  // 32 of 640 pixels, against the movement, turned once more
  EXPECT_EQ(Poll().axes[0], 0);     // no further movement
}

}  // namespace
