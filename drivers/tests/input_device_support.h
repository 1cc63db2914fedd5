// Shared by the input-device tests: a device's table, the records its open
// receives (in static data, as the viewer's are, since they travel as 32-bit
// addresses), a simulated device on a pseudo-terminal mapped to COM1, and
// helpers that build what a device sends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/input/input_device.h"
#include "drivers/serial/serial_driver.h"
#include "platform/address_space.h"
#include "platform/testing/serial_device.h"
#include "platform/testing/wait_until.h"
#include "platform/tick.h"

struct DeviceRecords {
  InputDeviceSettings settings;
  DriverClassTable classes;
  std::uint8_t counts[DRIVER_CLASS_COUNT];
  std::uint8_t lists[DRIVER_CLASS_COUNT * DRIVERS_PER_CLASS];
  DriverInitRecord init;
};

inline DeviceRecords& Records() {
  static DeviceRecords records;
  return records;
}

class InputDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    MapSerialPort(0, device.path());
    DeviceRecords& r = Records();
    r = DeviceRecords{};
    FillDefaultDriverSlots(&serial);
    FillSerialDriverTable(&serial);
    r.classes.table[DRIVER_CLASS_SERIAL][0] = &serial;
    r.classes.count[DRIVER_CLASS_SERIAL] = 1;
    r.counts[DRIVER_CLASS_SERIAL] = 1;
    r.init = DriverInitRecord{Address32(&r.classes), Address32(r.counts), Address32(r.lists), Address32(&r.settings)};
    SerialOpen(Word(&r.init));
    // Sensitivity 7 and no dead zone: axes come through unscaled.
    for (int a = 0; a < 6; ++a) r.settings.bytes[SETTINGS_SENSITIVITY + a] = 7;
    r.settings.bytes[SETTINGS_PORT] = 1;
  }
  void TearDown() override {
    if (table.slot[DRIVER_SLOT_CLOSE] != nullptr) table.slot[DRIVER_SLOT_CLOSE](0);
    SerialOpen(Word(&Records().init));
  }

  static DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }
  static InputDeviceSettings& Settings() { return Records().settings; }

  void UseDriver(void (*fill)(DriverTable*)) {
    FillDefaultDriverSlots(&table);
    fill(&table);
  }
  const DriverDescriptor& Open() {
    return *reinterpret_cast<const DriverDescriptor*>(table.slot[DRIVER_SLOT_OPEN](Word(&Records().init)));
  }
  void Configure() { table.slot[INPUT_SLOT_CONFIGURE](Word(&Settings())); }
  const InputCounts& Counts() {
    return *reinterpret_cast<const InputCounts*>(table.slot[INPUT_SLOT_CONFIGURE](0));
  }
  InputPollRecord Poll() { return *reinterpret_cast<const InputPollRecord*>(table.slot[INPUT_SLOT_POLL](0)); }
  void Close() { table.slot[DRIVER_SLOT_CLOSE](0); }

  // Polls until `seen` holds for a poll's record, or the deadline passes:
  // whether it held. Every record polled goes to `seen`, so a test can
  // gather what came in several polls (the bytes of two packets sent one
  // after the other may reach the port in two reads).
  template <class Seen>
  bool PollUntil(Seen&& seen, std::chrono::milliseconds deadline = testwait::kGenerous) {
    return testwait::WaitUntil([&] { return seen(Poll()); }, deadline, std::chrono::milliseconds(5));
  }

  // Polls until an axis or a button is set, or the deadline passes; the
  // last poll's record.
  InputPollRecord PollUntilMoved() {
    InputPollRecord last{};
    PollUntil([&last](const InputPollRecord& r) {
      last = r;
      bool moved = r.buttons != 0;
      for (std::int16_t a : r.axes) moved = moved || a != 0;
      return moved;
    });
    return last;
  }

  static std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

  SerialDeviceSimulator device;
  DriverTable serial{};
  DriverTable table{};
};

// Answers every command that ends in a carriage return with `reply`.
inline SerialDeviceSimulator::Answer AnswerEachCommand(const std::string& reply) {
  return [reply](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
    for (;;) {
      auto end = std::find(pending.begin(), pending.end(), '\r');
      if (end == pending.end()) return;
      pending.erase(pending.begin(), end + 1);
      if (!reply.empty()) d.Send(reply);
    }
  };
}

// A Space Mouse data packet: "d", four characters an axis whose low four bits
// are the nibbles (most significant first), then CR; each axis is sent as
// value + 32768.
inline std::string SpaceMouseData(std::initializer_list<int> axes) {
  std::string out = "d";
  for (int a : axes) {
    const auto w = static_cast<std::uint16_t>(a + 32768);
    for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char>(0x30 + ((w >> shift) & 0xF));
  }
  return out + "\r";
}
