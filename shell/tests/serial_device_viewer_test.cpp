// A Space Mouse on a serial port as a person uses it with the viewer: the
// world's device records select it on COM1, the user's Orvane.INI maps COM1
// to a pseudo-terminal where a simulated device answers, and the viewer sets
// the device up, takes its packets, and keeps running through noise, a cut
// packet and the device's disappearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/tests/startup_test_support.h"
#include "little_endian.h"
#include "platform/testing/serial_device.h"
#include "shell/tests/viewer_run.h"

namespace {

using namespace startup_test;

constexpr std::uint32_t Command(int code) { return 0x46000000u + static_cast<std::uint32_t>(code); }

// The root object alone, with its sky and ground settings (record kind 1).
Bytes HorizonWorld() {
  Bytes part = PartImage("WRLD", {});
  part.resize(PART_HEADER_SIZE);
  Bytes root(68, 0);
  WriteU16LE(root.data() + 2, 68);
  WriteU16LE(root.data() + 54, 0xFFFF);  // no shape
  part.insert(part.end(), root.begin(), root.end());
  Put16(part, 1);
  Put16(part, 10);
  for (std::uint8_t b : {1, 7, 2, 100, 3, 2}) part.push_back(b);
  Put16(part, 0xFFFF);  // the end of the root's run
  Put16(part, 0xFFFF);  // the end of the list
  return part;
}

Bytes Palette() {
  Bytes colours(768);
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = static_cast<std::uint8_t>(i);
    colours[3 * i + 1] = static_cast<std::uint8_t>(i);
    colours[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
  }
  Bytes table;
  for (int c = 0; c < 256; ++c) {
    for (int k = 0; k < 4; ++k) table.push_back(static_cast<std::uint8_t>(c));
    for (int k = 0; k < 4; ++k) table.push_back(0);
  }
  return PartImage("PALT", {{0, colours}, {1, table}, {2, Bytes(256, 0)}});
}

// Keyboard, mouse, display and timer as usual, the serial ports, and the
// Space Mouse (input kind 5) on COM1.
Bytes SpaceMouseDeviceRecords() {
  Bytes out;
  auto group = [&](unsigned driverClass, unsigned type, const Bytes& data) {
    Put16(out, driverClass);
    Put16(out, static_cast<unsigned>(6 + 5 + data.size()));
    Put16(out, 1);
    Put16(out, type);
    out.push_back(0x01);
    Put16(out, static_cast<unsigned>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  group(0, 1, {});
  group(1, 1, {});
  group(3, 2, {});
  group(4, 1, {});
  group(9, 1, {});
  group(5, 5, {1, 0});
  Put16(out, 0xFFFF);
  return out;
}

// Input settings: the three translations step the camera, the rotations turn
// it, button 1 cycles the movement step.
Bytes InputSettings() {
  Bytes body(512, 0);
  for (int a = 0; a < 6; ++a) body[34 + a] = 7;
  body[46] = 6;
  const int codes[6][2] = {{26, 27}, {24, 25}, {77, 78}, {68, 67}, {66, 65}, {69, 70}};
  for (int a = 0; a < 6; ++a) {
    WriteU32LE(&body[256 + 40 * a], Command(codes[a][0]));
    WriteU32LE(&body[256 + 40 * a + 20], Command(codes[a][1]));
  }
  WriteU32LE(&body[128], Command(87));
  return body;
}

std::string SpaceMouseData(std::initializer_list<int> axes) {
  std::string out = "d";
  for (int a : axes) {
    const auto w = static_cast<std::uint16_t>(a + 32768);
    for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char>(0x30 + ((w >> shift) & 0xF));
  }
  return out + "\r";
}

TEST(SerialDeviceViewerTest, TheViewerRunsASpaceMouseOnAPortAndSurvivesItsFaults) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  SerialDeviceSimulator device;
  ASSERT_TRUE(device.ok());
  std::atomic<int> commands{0};
  device.Start([&commands](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
    for (;;) {
      auto end = std::find(pending.begin(), pending.end(), '\r');
      if (end == pending.end()) return;
      pending.erase(pending.begin(), end + 1);
      d.Send("ok\r");
      ++commands;
    }
  });

  testfiles::TempFolder folder;
  const std::string windows = folder / "win";
  std::filesystem::create_directories(windows);
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR
                                                "\nposition=900,700,1100,900\n[ports]\nCOM1=" + device.path() + "\n");
  testfiles::WriteBytes(folder / "HORIZON.WLD", HorizonWorld());
  testfiles::WriteBytes(folder / "HORIZON.SHP", PartImage("SHAP", {}));
  testfiles::WriteBytes(folder / "HORIZON.PAL", Palette());
  // The view a world without viewpoints starts with selects input settings
  // record 35: the same settings fill records 0 to 35.
  Records config = {{8, Name("HORIZON.WLD")}, {7, Name("HORIZON.SHP")}, {1, Name("HORIZON.PAL")},
                    {33, SpaceMouseDeviceRecords()}};
  for (int n = 0; n < 36; ++n) config.push_back({15, InputSettings()});
  testfiles::WriteBytes(folder / "HORIZON.CFG", PartImage("CNFG", config));

  // Once the device is set up: a push and a turn, a button, then noise, a
  // packet cut short, and the device gone.
  std::atomic<bool> ended{false};
  std::thread user([&device, &commands, &ended] {
    while (commands < 4 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device.Send(SpaceMouseData({0, 0, 400, 300, 0, 0}) + "k100\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string noise;
    for (int i = 0; i < 500; ++i) noise += static_cast<char>((i * 91 + 7) & 0xFF);
    device.Send(noise);
    device.Send("d1234\rd88");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.Vanish();
  });
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' horizon.cfg",
      std::chrono::milliseconds(6000));
  ended = true;
  user.join();

  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_NE(run.out.find("Space Mouse"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Serial Ports"), std::string::npos) << run.out;
  EXPECT_GE(commands.load(), 4);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace

namespace {

// On a machine without the periodic timer thread the timer driver runs on the
// frame's message timer, and the viewer runs as usual.
TEST(MessageTimerViewerTest, WithoutATimerThreadTheViewerRunsOnItsMessageTimer) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const std::string windows = folder / "win";
  std::filesystem::create_directories(windows);
  testfiles::WriteText(windows + "/Orvane.INI",
                       "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=900,700,1100,900\n");
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_NO_TIMER_THREAD=1 ORVANE_WINDOWS_DIR='" + windows +
          "' exec '" ORVANE_PROGRAM_DIR "/orvane'",
      std::chrono::milliseconds(1500));
  EXPECT_NE(run.out.find("Timer Message"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
