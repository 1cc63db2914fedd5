// The six-axis controllers on a serial port (Space Mouse, Spaceball): what
// their drivers share. Each opens its port at 9600 baud, sends its set-up
// commands one by one (each followed by a 250 ms wait and a read of the
// reply), then reads and parses the device's packets at every poll.
#pragma once

#include <cstdint>

#include "drivers/input/device_packets.h"
#include "drivers/input/input_device.h"

struct SixAxisDevice {
  // What differs between the two.
  std::uint8_t line;            // line-set-up byte of the port
  const char* const* commands;  // the set-up commands, ended by null
  int replyBytes;               // read after each command
  bool closeBeforeOpen;         // closes the port before opening it
  bool needsReply;              // no reply to the last command: no device
  bool passesSixUntilSet;       // axes passed stay 6 until a positive setting
  void (*read)(SixAxisDevice& device, const std::uint8_t* bytes, int count);
  InputDescriptor descriptor;

  int port = -1;  // 0 to 3 while open
  SerialLink link = SerialLink();
  DriverInitRecord lastInit{};
  SixAxisScaling scaling;
  InputPollRecord record{};
  SpaceMouseParser spaceMouse;
  SpaceballParser spaceball;
};

DriverWord SixAxisOpen(SixAxisDevice& device, DriverWord initRecord);
DriverWord SixAxisConfigure(SixAxisDevice& device, DriverWord settings);
DriverWord SixAxisClose(SixAxisDevice& device);
DriverWord SixAxisPoll(SixAxisDevice& device);

// The four slots of a device.
template <SixAxisDevice& Device>
void FillSixAxisDriverTable(DriverTable* table) {
  FillInputDriverTable(
      table, [](DriverWord initRecord) { return SixAxisOpen(Device, initRecord); },
      [](DriverWord settings) { return SixAxisConfigure(Device, settings); },
      [](DriverWord) { return SixAxisClose(Device); }, [](DriverWord) { return SixAxisPoll(Device); });
}
