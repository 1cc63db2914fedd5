// The input devices as the viewer runs them: selected by the world's device
// records, opened class by class, polled by PollInput into world events, and
// those events moving the camera.
#include <gtest/gtest.h>

#include "drivers/input/input_drivers.h"
#include "drivers/serial/serial_driver.h"
#include "drivers/tests/input_device_support.h"
#include "drivers/tests/tracker_simulators.h"
#include "engine/command_dispatch.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/input_poll.h"
#include "engine/steering_commands.h"
#include "engine/tests/driver_test_support.h"
#include "engine/viewpoint_record.h"
#include "little_endian.h"
#include "platform/testing/joystick_device.h"

namespace {

constexpr std::uint32_t Command(int code) { return 0x46000000u + static_cast<std::uint32_t>(code); }

// An input-settings record whose first three axes step the camera along x, y
// and z (commands 26/27, 24/25, 28/29) and whose rotation axes turn it
// (68/67 pitch, 66/65 yaw, 69/70 roll), at sensitivity 7 with no dead zone.
std::vector<std::uint8_t> InputSettingsRecord() {
  std::vector<std::uint8_t> body(512, 0);
  for (int a = 0; a < 6; ++a) body[34 + a] = 7;
  body[46] = 6;
  const int codes[6][2] = {{26, 27}, {24, 25}, {28, 29}, {68, 67}, {66, 65}, {69, 70}};
  for (int a = 0; a < 6; ++a) {
    WriteU32LE(&body[256 + 40 * a], Command(codes[a][0]));
    WriteU32LE(&body[256 + 40 * a + 20], Command(codes[a][1]));
  }
  WriteU32LE(&body[128], Command(64));  // button 0 levels the camera
  return body;
}

// A tracker's device part: COM1, no start-up delay, no flags, each value on
// the axis of its own name, one bird.
const std::vector<std::uint8_t> kTrackerOnCom1 = {1, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1, 2, 1};

using Events = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

class DevicesThroughPollInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    MapSerialPort(0, device.path());
    ClearDriverClassTable();
    ClearDriverSelection();
    ClearDriverControl();
    DriverEnv = DriverEnvironment{};
    FillDefaultDriverSlots(&serial);
    FillSerialDriverTable(&serial);
    RegisterDriverTable(&serial, DRIVER_CLASS_SERIAL);
    preferences.Assign(RecordList({{15, InputSettingsRecord()}}));
    DriverEnv.preferences = preferences.Span();
    ResetCommandTable();
    ResetSteeringState();
    EmptyEventRing();
    CameraRecord = ViewpointRecord{};
    ViewModeByte = 16;
  }
  // The world selects the serial ports and the one input device of `kind`
  // with its device part.
  void Use(std::uint16_t kind, void (*fill)(DriverTable*), const std::vector<std::uint8_t>& deviceData) {
    FillDefaultDriverSlots(&input);
    fill(&input);
    RegisterDriverTable(&input, DRIVER_CLASS_INPUT);
    DescribeDrivers();
    PrepareDriverInitRecord();
    deviceRecords.Assign(DevicePart({{DRIVER_CLASS_SERIAL, {{1, 1, {}}}}, {DRIVER_CLASS_INPUT, {{kind, 1, deviceData}}}}));
    DriverEnv.deviceRecords = deviceRecords.Span();
  }
  void TearDown() override {
    CloseInputDevices();
    CloseSerialDriver();
    ClearDriverClassTable();
    DriverEnv = DriverEnvironment{};
    EmptyEventRing();
  }

  // Start-up's order for the two classes; the input device's status.
  std::uint16_t OpenDevices() {
    SelectDeviceDrivers();
    SaveSelectionAtStart();
    OpenSerialDriver();
    ConfigureInputDevices(0);
    OpenInputDevices();
    const DriverDescriptor* d = DeviceDriverRecords[SelectedDriverLists[DRIVER_CLASS_INPUT][0]];
    return d != nullptr ? d->status : 0xFFFE;
  }

  Events Waiting() const {
    Events events;
    for (int n = EventRingReadIndex; n != EventRingWriteIndex; n = (n + 1) % EVENT_RING_SIZE) {
      const std::uint32_t code = EventRing[n].code;  // packed fields, read by value
      const std::uint16_t parameter = EventRing[n].parameter;
      events.emplace_back(code, parameter);
    }
    return events;
  }

  // Runs frames (the input poll, then the present's poll of the serial
  // receivers) until the device's movement has come.
  void PollUntilEvents() {
    const std::uint32_t start = TickCount();
    while (TickCount() - start < 5000) {
      EmptyEventRing();
      PollInput();
      if (Waiting().size() > 1) return;
      PollSerialReceivers();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  SerialDeviceSimulator device;
  DriverTable serial{};
  DriverTable input{};
  LowBytes deviceRecords;
  LowBytes preferences;
};

TEST_F(DevicesThroughPollInput, ASpaceMousePushMovesTheCameraAsTheSettingsSay) {
  device.Start(AnswerEachCommand("ok\r"));
  Use(INPUT_KIND_SPACE_MOUSE, FillSpaceMouseDriverTable, {1, 0});
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  const int index = SelectedDriverLists[DRIVER_CLASS_INPUT][0];
  EXPECT_EQ(InputDeviceAxes[index], 6);
  EXPECT_EQ(InputDeviceButtons[index], 8);

  device.Send(SpaceMouseData({120, -40, 0, 0, 0, 0}));
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (Events{{Command(26), 120}, {Command(25), 40}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.xvoff), 120);
  EXPECT_EQ(Val(CameraRecord.yvoff), -40);

  // A push on z (reversed by the device) and a button.
  CameraRecord.xvroff = 1000;
  device.Send(SpaceMouseData({0, 0, 300, 0, 0, 0}) + "k100\r");
  PollUntilEvents();
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.zvoff), -300);
  EXPECT_EQ(Val(CameraRecord.xvroff), 0);  // levelled
}

TEST_F(DevicesThroughPollInput, AVanishedDeviceLeavesTheFramesRunning) {
  device.Start(AnswerEachCommand("ok\r"));
  Use(INPUT_KIND_SPACE_MOUSE, FillSpaceMouseDriverTable, {1, 0});
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  device.Send("d12");  // cut off mid-packet
  device.Vanish();
  const std::uint32_t start = TickCount();
  for (int frame = 0; frame < 50; ++frame) {
    EmptyEventRing();
    PollInput();
    EXPECT_EQ(Waiting().size(), 1u);  // only the batch end
  }
  EXPECT_LT(TickCount() - start, 5000u);
}

TEST_F(DevicesThroughPollInput, WithoutItsDeviceTheSpaceMouseDoesNotOpenAndIsSkipped) {
  MapSerialPort(0, "/nonexistent/tty");
  Use(INPUT_KIND_SPACE_MOUSE, FillSpaceMouseDriverTable, {1, 0});
  EXPECT_EQ(OpenDevices(), DRIVER_STATUS_FAILED);
  EmptyEventRing();
  PollInput();
  EXPECT_EQ(Waiting().size(), 1u);
}

// Each of the other devices, against its simulator, moves the camera through
// the same poll.

TEST_F(DevicesThroughPollInput, ASpaceballPushMovesTheCamera) {
  device.Start(AnswerEachCommand("@1 Spaceball\r"));
  Use(INPUT_KIND_SPACEBALL, FillSpaceballDriverTable, {1, 0});
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  // Axis 0 = 120 and axis 1 = -40, high byte first, after two skipped bytes.
  device.Send(std::vector<std::uint8_t>{'D', 0, 0, 0, 120, 0xFF, 0xD8, 0, 0, 0, 0, 0, 0, 0, 0, '\r'});
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (Events{{Command(26), 120}, {Command(25), 40}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.xvoff), 120);
  EXPECT_EQ(Val(CameraRecord.yvoff), -40);
}

TEST_F(DevicesThroughPollInput, AFlockOfBirdsMoveMovesTheCamera) {
  FlockSimulator flock;
  device.Start(flock.Answer());
  Use(INPUT_KIND_FLOCK_OF_BIRDS, FillFlockOfBirdsDriverTable, kTrackerOnCom1);
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  flock.x = 10;  // 40 in axis units: previous - current, doubled
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (Events{{Command(27), 80}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.xvoff), -80);
}

TEST_F(DevicesThroughPollInput, AFastrakMoveMovesTheCamera) {
  FastrakSimulator fastrak;
  device.Start(fastrak.Answer());
  Use(INPUT_KIND_FASTRAK, FillFastrakDriverTable, kTrackerOnCom1);
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  fastrak.x = 5;
  PollUntilEvents();
  // Receiver 1 on the first group's axis 0; receiver 3's group has no
  // settings, so it passes nothing.
  EXPECT_EQ(Waiting(), (Events{{Command(27), 40}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.xvoff), -40);
}

TEST_F(DevicesThroughPollInput, ATurnOfTheIGlassesTurnsTheCamera) {
  IGlassesSimulator glasses;
  device.Start(glasses.Answer());
  Use(INPUT_KIND_I_GLASSES, FillIGlassesDriverTable, {1, 0, 3, 0});  // COM1 at 9600 baud
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  glasses.yaw = 100;  // yaw, doubled, on rotation axis 4
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (Events{{Command(66), 200}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_NE(Val(CameraRecord.yvroff), 0);
}

TEST_F(DevicesThroughPollInput, AJoystickPushMovesTheCameraAndItsButtonActs) {
  TestJoystick stick(0);
  ASSERT_TRUE(stick.ok());
  // Button 1 reports as a button; with no button held x drives axis 0 and y
  // axis 1.
  Use(INPUT_KIND_JOYSTICK_1, FillJoystick1DriverTable, {0, 0, 0x01, 0x10, 0x32, 0x54});
  ASSERT_EQ(OpenDevices(), DRIVER_STATUS_OK);
  stick.Move(-160, 320);  // left and down of where it stood at the open
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (Events{{Command(27), 10}, {Command(24), 20}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.xvoff), -10);
  EXPECT_EQ(Val(CameraRecord.yvoff), 20);

  stick.Move(0, 0);
  stick.Press(0, true);
  CameraRecord.xvroff = 1000;
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (Events{{Command(64), 0}, {0, 0}}));
  DrainWorldEvents(nullptr);
  EXPECT_EQ(Val(CameraRecord.xvroff), 0);  // levelled
}

}  // namespace
