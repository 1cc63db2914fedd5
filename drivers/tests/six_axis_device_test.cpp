#include "drivers/input/input_drivers.h"
#include "drivers/input/six_axis_device.h"

#include "drivers/tests/input_device_support.h"

namespace {

class SpaceMouseTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    UseDriver(FillSpaceMouseDriverTable);
  }
};

TEST_F(SpaceMouseTest, OpenSendsTheSetUpCommandsAndPacketsMoveTheAxes) {
  device.Start(AnswerEachCommand("ok\r"));
  const DriverDescriptor& d = Open();
  EXPECT_EQ(d.status, DRIVER_STATUS_OK);
  EXPECT_STREQ(d.name, "Space Mouse");
  EXPECT_EQ(Text(device.Written()), "b\n\rpBB\rz\rm3\r");
  EXPECT_EQ(Counts().axes, 6);
  EXPECT_EQ(Counts().buttons, 8);
  const SerialDeviceSimulator::Line line = device.line();
  EXPECT_TRUE(line.twoStopBits);
  EXPECT_TRUE(line.hardwareFlow);

  device.Send(SpaceMouseData({120, -40, 300, 0, 0, -500}) + "k300\r");
  const InputPollRecord r = PollUntilMoved();
  // Axes 2 and 5 count the other way round; rotations are doubled at
  // sensitivity 7.
  EXPECT_EQ(std::vector<std::int16_t>(r.axes, r.axes + 6), (std::vector<std::int16_t>{120, -40, -300, 0, 0, 1000}));
  EXPECT_EQ(r.buttons, 0x003u);
  Settle();
  EXPECT_EQ(Poll().axes[0], 0);  // no packet, no movement
}

TEST_F(SpaceMouseTest, ANewPortReopensAndTheSamePortKeepsTheDevice) {
  device.Start(AnswerEachCommand("ok\r"));
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  Settings().bytes[SETTINGS_AXES_PASSED] = 1;
  Configure();  // same port: only the settings change
  EXPECT_EQ(Text(device.Written()), "b\n\rpBB\rz\rm3\r");
  device.Send(SpaceMouseData({10, 20, 0, 0, 0, 0}));
  const InputPollRecord moved = PollUntilMoved();
  EXPECT_EQ(std::vector<std::int16_t>(moved.axes, moved.axes + 2), (std::vector<std::int16_t>{0, 20}));
  Close();
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);  // closed and opened again: set up again
  EXPECT_EQ(Text(device.Written()), "b\n\rpBB\rz\rm3\rb\n\rpBB\rz\rm3\r");
}

TEST_F(SpaceMouseTest, NoPortOrAPortThatWillNotOpenFails) {
  Settings().bytes[SETTINGS_PORT] = 0;
  EXPECT_EQ(Open().status, DRIVER_STATUS_FAILED);
  Settings().bytes[SETTINGS_PORT] = 3;
  MapSerialPort(2, "/nonexistent/tty");
  EXPECT_EQ(Open().status, DRIVER_STATUS_FAILED);
  EXPECT_EQ(Poll().axes[0], 0);
}

TEST_F(SpaceMouseTest, NoiseCutPacketsAndAVanishedDeviceReportNothing) {
  device.Start(AnswerEachCommand(""));
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);  // the Space Mouse needs no reply
  std::string noise;
  for (int i = 0; i < 300; ++i) noise += static_cast<char>((i * 37) & 0xFF);
  device.Send(noise + "\r");
  Settle();
  for (int i = 0; i < 4; ++i) Poll();
  device.Send("d8888" "8888" "88\r");  // cut short
  Settle();
  InputPollRecord r = Poll();
  EXPECT_EQ(std::vector<std::int16_t>(r.axes, r.axes + 6), std::vector<std::int16_t>(6, 0));
  device.Send(SpaceMouseData({7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(PollUntilMoved().axes[0], 7);
  device.Vanish();
  const std::uint32_t start = TickCount();
  for (int i = 0; i < 20; ++i) r = Poll();
  EXPECT_LT(TickCount() - start, 5000u);  // no poll waits for a device that has gone
  EXPECT_EQ(r.axes[0], 0);
}

class SpaceballTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    UseDriver(FillSpaceballDriverTable);
  }
};

TEST_F(SpaceballTest, ASpaceballThatDoesNotAnswerIsNotThere) {
  device.Start(AnswerEachCommand(""));
  EXPECT_EQ(Open().status, DRIVER_STATUS_FAILED);
  EXPECT_EQ(Text(device.Written()), "CB\rMSSV\rN@\rQ@@\rPAd\rz\rBaDa\r");
  // The port was given back: the serial driver opens it again.
  SerialRequest request{0, 9600, 0x43};
  static SerialRequest s_request;
  s_request = request;
  std::int32_t status = -1;
  std::memcpy(&status, reinterpret_cast<const void*>(SerialOpenPort(Word(&s_request))), sizeof status);
  EXPECT_EQ(status, SERIAL_STATUS_OK);
}

TEST_F(SpaceballTest, AnAnsweringSpaceballReportsEscapedAxesAndKeys) {
  device.Start(AnswerEachCommand("@1 Spaceball\r"));
  Settings().bytes[SETTINGS_AXES_PASSED] = 6;  // the Spaceball passes what the setting says
  ASSERT_EQ(Open().status, DRIVER_STATUS_OK);
  EXPECT_TRUE(device.line().xonXoff);
  // Axis 0 is 0x1211 (^Q ^M), axis 3 is -2 (0xFFFE).
  const std::vector<std::uint8_t> packet = {'D', 0, 0, '^', 'Q', '^', 'M', 0, 0, 0, 0, 0xFF, 0xFE, 0, 0, 0, 0, '\r'};
  device.Send(packet);
  device.Send("K@C\r");
  // The two packets may come in one poll or in two: the axes are taken
  // from the poll that read the first, the keys from the one that read the
  // second.
  InputPollRecord axes{}, keys{};
  ASSERT_TRUE(PollUntil([&](const InputPollRecord& r) {
    if (r.axes[0] != 0) axes = r;
    if (r.buttons != 0) keys = r;
    return axes.axes[0] != 0 && keys.buttons != 0;
  })) << "axis 0 " << static_cast<int>(axes.axes[0]) << ", keys " << static_cast<unsigned>(keys.buttons);
  EXPECT_EQ(axes.axes[0], 0x1211);
  EXPECT_EQ(axes.axes[3], -4);  // rotations doubled at sensitivity 7
  EXPECT_EQ(keys.buttons, 3u);
}

}  // namespace
