// The input devices as the viewer runs them: selected by the world's device
// records, opened class by class, polled by PollInput into world events, and
// those events moving the camera.
#include <gtest/gtest.h>

#include "drivers/input/input_drivers.h"
#include "drivers/serial/serial_driver.h"
#include "drivers/tests/input_device_support.h"
#include "engine/command_dispatch.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_ring.h"
#include "engine/input_poll.h"
#include "engine/steering_commands.h"
#include "engine/tests/driver_test_support.h"
#include "engine/viewpoint_record.h"
#include "little_endian.h"

namespace {

constexpr std::uint32_t Command(int code) { return 0x46000000u + static_cast<std::uint32_t>(code); }

// An input-settings record whose first three axes step the camera along x, y
// and z (commands 26/27, 24/25, 28/29), at sensitivity 7 with no dead zone.
std::vector<std::uint8_t> InputSettingsRecord() {
  std::vector<std::uint8_t> body(512, 0);
  for (int a = 0; a < 6; ++a) body[34 + a] = 7;
  body[46] = 6;
  const int codes[3][2] = {{26, 27}, {24, 25}, {28, 29}};
  for (int a = 0; a < 3; ++a) {
    WriteU32LE(&body[256 + 40 * a], Command(codes[a][0]));
    WriteU32LE(&body[256 + 40 * a + 20], Command(codes[a][1]));
  }
  WriteU32LE(&body[128], Command(64));  // button 0 levels the camera
  return body;
}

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
    FillDefaultDriverSlots(&spaceMouse);
    FillSpaceMouseDriverTable(&spaceMouse);
    RegisterDriverTable(&serial, DRIVER_CLASS_SERIAL);
    RegisterDriverTable(&spaceMouse, DRIVER_CLASS_INPUT);
    DescribeDrivers();
    PrepareDriverInitRecord();
    devicePart.Assign(DevicePart({{DRIVER_CLASS_SERIAL, {{1, 1, {}}}},
                                  {DRIVER_CLASS_INPUT, {{INPUT_KIND_SPACE_MOUSE, 1, {1, 0}}}}}));
    DriverEnv.devicePart = devicePart.Span();
    preferences.Assign(RecordList({{15, InputSettingsRecord()}}));
    DriverEnv.preferences = preferences.Span();
    ResetCommandTable();
    ResetSteeringState();
    EmptyEventRing();
    CameraRecord = ViewpointRecord{};
    ViewModeByte = 16;
  }
  void TearDown() override {
    CloseInputDevices();
    CloseSerialDriver();
    ClearDriverClassTable();
    DriverEnv = DriverEnvironment{};
    EmptyEventRing();
  }

  // Start-up's order for the two classes.
  void OpenDevices() {
    SelectDeviceDrivers();
    SaveSelectionAtStart();
    OpenSerialDriver();
    ConfigureInputDevices(0);
    OpenInputDevices();
  }

  std::vector<std::pair<std::uint32_t, std::uint16_t>> Waiting() const {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> events;
    for (int n = EventRingReadIndex; n != EventRingWriteIndex; n = (n + 1) % EVENT_RING_SIZE) {
      const std::uint32_t code = EventRing[n].code;  // packed fields, read by value
      const std::uint16_t parameter = EventRing[n].parameter;
      events.emplace_back(code, parameter);
    }
    return events;
  }

  // Polls (one frame's poll each) until the device's packet has come.
  void PollUntilEvents() {
    const std::uint32_t start = TickCount();
    while (TickCount() - start < 5000) {
      EmptyEventRing();
      PollInput();
      if (Waiting().size() > 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  SerialDeviceSimulator device;
  DriverTable serial{};
  DriverTable spaceMouse{};
  LowBytes devicePart;
  LowBytes preferences;
};

TEST_F(DevicesThroughPollInput, ASpaceMousePushMovesTheCameraAsTheSettingsSay) {
  device.Start(AnswerEachCommand("ok\r"));
  OpenDevices();
  const int index = SelectedDriverLists[DRIVER_CLASS_INPUT][0];
  ASSERT_NE(DeviceDriverRecords[index], nullptr);
  ASSERT_EQ(DeviceDriverRecords[index]->status, DRIVER_STATUS_OK);
  EXPECT_EQ(InputDeviceAxes[index], 6);
  EXPECT_EQ(InputDeviceButtons[index], 8);

  device.Send(SpaceMouseData({120, -40, 0, 0, 0, 0}));
  PollUntilEvents();
  EXPECT_EQ(Waiting(), (std::vector<std::pair<std::uint32_t, std::uint16_t>>{
                           {Command(26), 120}, {Command(25), 40}, {0, 0}}));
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
  OpenDevices();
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
  OpenDevices();
  const int index = SelectedDriverLists[DRIVER_CLASS_INPUT][0];
  ASSERT_NE(DeviceDriverRecords[index], nullptr);
  EXPECT_EQ(DeviceDriverRecords[index]->status, DRIVER_STATUS_FAILED);
  EmptyEventRing();
  PollInput();
  EXPECT_EQ(Waiting().size(), 1u);
}

}  // namespace
