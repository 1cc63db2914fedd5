/*
 * Opens, sets up and polls a six-axis controller on a serial port, keeping all state between calls
 * in the SixAxisDevice. Opening and configuring both run through OpenWith, which takes the
 * settings and, when the port changes, closes the old port, opens the new one and sends the set-up
 * commands. A poll hands the bytes that have come to the device's own read function, which fills
 * the record the poll answers.
 */
#include "drivers/input/six_axis_device.h"

#include <cstring>

#include "drivers/serial/serial_driver.h"
#include "drivers/timer/timer_driver.h"

namespace {

constexpr std::uint16_t kBaud = 9600;
constexpr std::uint32_t kSettleMs = 1000;
constexpr std::uint32_t kReplyWaitMs = 250;
constexpr int kPollBytes = 128;

DriverWord Status(SixAxisDevice& d, std::uint16_t status) {
  d.descriptor.head.status = status;
  return DescriptorWord(&d.descriptor);
}

// Takes the settings; answers the port they name (0 to 3), -1 for none.
int ApplySettings(SixAxisDevice& d, const InputDeviceSettings& settings) {
  ReadSixAxisScaling(settings, &d.scaling);
  const int passed = settings.bytes[SETTINGS_AXES_PASSED];
  if (d.passesSixUntilSet) {
    if (passed > 0) d.scaling.axesPassed = passed;
  } else {
    d.scaling.axesPassed = passed;
  }
  // The setting counts ports from 1: 1 gives port 0, 4 gives port 3, and 0 or 5 gives -1.
  const int port = settings.bytes[SETTINGS_PORT] - 1;
  return port >= 0 && port < 4 ? port : -1;
}

void ResetParsers(SixAxisDevice& d) {
  d.spaceMouse = SpaceMouseParser{};
  d.spaceball = SpaceballParser{};
}

DriverWord OpenWith(SixAxisDevice& d, const InputDeviceSettings* settings, SerialLink link) {
  if (settings == nullptr) return Status(d, DRIVER_STATUS_FAILED);
  const int port = ApplySettings(d, *settings);
  // An open port named again only takes the new settings; the device is not set up a second time.
  if (port >= 0 && port == d.port) return Status(d, DRIVER_STATUS_OK);
  if (d.port >= 0) {
    // Closed through the link that opened it, before d.link is replaced below.
    d.link.ClosePort(d.port);
    d.port = -1;
    ApplySettings(d, *settings);
  }
  if (port < 0 || !link.present()) return Status(d, DRIVER_STATUS_FAILED);
  d.link = link;
  if (d.closeBeforeOpen) link.ClosePort(port);
  if (!link.OpenPort(port, kBaud, d.line)) return Status(d, DRIVER_STATUS_FAILED);
  d.port = port;
  WaitAndPollSerial(kSettleMs);
  SetSerialTimeouts(port, true);
  bool replied = false;
  for (const char* const* command = d.commands; *command != nullptr; ++command) {
    link.Write(port, *command, static_cast<int>(std::strlen(*command)));
    WaitAndPollSerial(kReplyWaitMs);
    std::uint8_t reply[64];
    // Overwritten by each command, so only the last command's reply decides; replyBytes must not
    // exceed the 64 of the buffer.
    replied = link.Read(port, reply, d.replyBytes) > 0;
  }
  SetSerialTimeouts(port, false);
  // The parsers start afresh, so nothing kept from an earlier opening joins the new bytes.
  ResetParsers(d);
  if (d.needsReply && !replied) {
    link.ClosePort(port);
    d.port = -1;
    return Status(d, DRIVER_STATUS_FAILED);
  }
  return Status(d, DRIVER_STATUS_OK);
}

// The serial driver the world selected, else this library's own.
SerialLink LinkFor(const DriverInitRecord* init) {
  DriverTable* selected = SerialLink::SelectedDriver(init);
  return SerialLink(selected != nullptr ? selected : SerialLink::OwnDriver());
}

}  // namespace

DriverWord SixAxisOpen(SixAxisDevice& d, DriverWord initRecord) {
  if (initRecord == 0) return DescriptorWord(&d.descriptor);
  // Kept because SixAxisConfigure may have to find the serial driver later, without an init
  // record.
  d.lastInit = *reinterpret_cast<const DriverInitRecord*>(initRecord);
  return OpenWith(d, SettingsOfInitRecord(initRecord), LinkFor(&d.lastInit));
}

DriverWord SixAxisConfigure(SixAxisDevice& d, DriverWord settings) {
  if (settings != 0) {
    OpenWith(d, reinterpret_cast<const InputDeviceSettings*>(settings),
             d.link.present() ? d.link : LinkFor(&d.lastInit));
  }
  return CountsWord(&d.descriptor);
}

DriverWord SixAxisClose(SixAxisDevice& d) {
  if (d.port >= 0) d.link.ClosePort(d.port);
  d.port = -1;
  return 0;
}

DriverWord SixAxisPoll(SixAxisDevice& d) {
  d.record = InputPollRecord{};
  if (d.port < 0) return reinterpret_cast<DriverWord>(&d.record);
  std::uint8_t bytes[kPollBytes];
  const int n = d.link.Read(d.port, bytes, kPollBytes);
  if (n > 0) d.read(d, bytes, n);
  return reinterpret_cast<DriverWord>(&d.record);
}
