// The i-glasses head tracker (input kind 10): yaw, pitch and roll on a serial
// port, as the three rotation axes of one group. The tracker is reset and put
// into polled binary mode at the open; each poll reports how far the head
// turned since the last reported position and asks for the next record.
#include <cstring>

#include "drivers/input/input_drivers.h"
#include "drivers/input/tracker.h"
#include "drivers/timer/timer_driver.h"
#include "little_endian.h"
#include "platform/tick.h"

namespace {

constexpr std::uint16_t kNotThere = static_cast<std::uint16_t>(-100);
constexpr std::uint8_t kLine = 0x43;  // 8 data bits, no flow control
constexpr std::uint16_t kBauds[4] = {1200, 2400, 4800, 9600};
constexpr int kBaudIndex = 82;
constexpr int kSettingsBytes = 84;
constexpr int kResetTries = 4;
// The record request of the polled mode.
constexpr std::uint8_t kRecordRequest = 'S';
// A line that never falls quiet is not waited on for ever.
constexpr std::uint32_t kQuietLimitMs = 2000;

InputDescriptor g_descriptor = MakeInputDescriptor(INPUT_KIND_I_GLASSES, "i-glasses", "EDIT_I-GLASS", 6, 0);
std::uint8_t g_settings[kSettingsBytes];
SerialLink g_link;
int g_port = -1;  // open port, -1 none
int g_baud = -1;
bool g_second_group = false;  // the 12-axis mode
IGlassesReceiver g_receiver;
bool g_got_o = false;
std::uint32_t g_last_byte = 0;
std::int16_t g_reference[3] = {};  // yaw, pitch, roll
InputPollRecord g_record;

DriverWord ReplyReceiver(DriverWord word) {
  g_last_byte = TickCount();
  if (ReceivedByte(word) == 'O') g_got_o = true;
  return 0;
}

DriverWord RecordReceiver(DriverWord word) {
  g_last_byte = TickCount();
  ReceiveIGlassesByte(g_receiver, ReceivedByte(word));
  return 0;
}

void WaitForQuiet() {
  const std::uint32_t start = TickCount();
  WaitAndPollSerial(0);
  while (TickCount() - g_last_byte < 100 && TickCount() - start < kQuietLimitMs) WaitAndPollSerial(10);
}

bool Send(const char* text) { return g_link.Write(g_port, text, static_cast<int>(std::strlen(text))); }

// Sends `command` after a quiet line and waits `ms` for its "O".
bool Command(const char* command, std::uint32_t ms) {
  WaitForQuiet();
  g_got_o = false;
  Send(command);
  WaitAndPollSerial(ms);
  return g_got_o;
}

DriverWord Close(DriverWord) {
  if (g_port >= 0) {
    g_link.ClearReceiver(g_port);
    g_link.ClosePort(g_port);
  }
  g_port = -1;
  g_baud = -1;
  return 0;
}

DriverWord Failed() {
  Close(0);
  g_descriptor.head.status = kNotThere;
  return DescriptorWord(&g_descriptor);
}

void TakeSettings(const InputDeviceSettings& settings) {
  std::memcpy(g_settings, settings.bytes, kSettingsBytes);
  // Its group is the first, unless only the second has axes to report.
  g_second_group = g_settings[SETTINGS_AXES_PASSED] == 0 && g_settings[59] > 0;
  g_descriptor.axes = g_second_group ? 12 : 6;
}

DriverWord OpenWith(const DriverInitRecord* init, const InputDeviceSettings& settings) {
  Close(0);
  TakeSettings(settings);
  const int port = ReadU16LE(g_settings + SETTINGS_PORT) - 1;
  const int baud = ReadU16LE(g_settings + kBaudIndex);
  DriverTable* serial = SerialLink::FirstRegisteredDriver(init);
  if (port < 0 || port > 3 || baud < 0 || baud > 3 || serial == nullptr) return Failed();
  g_link = SerialLink(serial);
  g_link.SetReceiver(port, ReplyReceiver);
  if (!g_link.OpenPort(port, kBauds[baud], kLine)) return Failed();
  g_port = port;
  g_baud = baud;
  g_link.Purge(port);
  bool reset = false;
  for (int n = 0; n < kResetTries && !reset; ++n) reset = Command("!R\r", 1200);
  if (!reset || !Command("!M2,P,B\r", 1000)) return Failed();
  g_receiver = IGlassesReceiver{};
  g_link.SetReceiver(port, RecordReceiver);
  g_link.Purge(port);
  g_link.Write(port, &kRecordRequest, 1);
  const std::uint32_t start = TickCount();
  while (!g_receiver.received && TickCount() - start < 1000) WaitAndPollSerial(10);
  if (!g_receiver.received) return Failed();
  g_reference[0] = g_receiver.yaw;
  g_reference[1] = g_receiver.pitch;
  g_reference[2] = g_receiver.roll;
  g_descriptor.head.status = DRIVER_STATUS_OK;
  return DescriptorWord(&g_descriptor);
}

DriverInitRecord g_init;

DriverWord Open(DriverWord initRecord) {
  const InputDeviceSettings* settings = SettingsOfInitRecord(initRecord);
  if (settings == nullptr) {
    g_descriptor.head.status = DRIVER_STATUS_FAILED;
    return DescriptorWord(&g_descriptor);
  }
  g_init = *reinterpret_cast<const DriverInitRecord*>(initRecord);
  return OpenWith(&g_init, *settings);
}

// New settings take effect at once; a new port or speed opens the tracker
// again.
DriverWord Configure(DriverWord word) {
  const auto* settings = reinterpret_cast<const InputDeviceSettings*>(word);
  if (settings != nullptr) {
    const int port = ReadU16LE(settings->bytes + SETTINGS_PORT) - 1;
    const int baud = ReadU16LE(settings->bytes + kBaudIndex);
    if (g_port >= 0 && (port != g_port || baud != g_baud)) {
      OpenWith(&g_init, *settings);
    } else {
      TakeSettings(*settings);
    }
  }
  return CountsWord(&g_descriptor);
}

DriverWord Poll(DriverWord) {
  g_record = InputPollRecord{};
  if (g_port < 0) return reinterpret_cast<DriverWord>(&g_record);
  const int group = g_second_group ? 1 : 0;
  const int sensitivityAt = group == 0 ? 34 : 47;
  const int deadZoneAt = group == 0 ? 40 : 53;
  const int axisCount = g_settings[group == 0 ? 46 : 59];
  // Pitch, yaw and roll turn about x, y and z. Angles wrap: the way round is
  // the shorter one.
  const std::int16_t angles[3] = {g_receiver.pitch, g_receiver.yaw, g_receiver.roll};
  std::int16_t* references[3] = {&g_reference[1], &g_reference[0], &g_reference[2]};
  std::int32_t values[3];
  int sensitivity[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = 2 * static_cast<std::int16_t>(angles[i] - *references[i]);
    sensitivity[i] = g_settings[sensitivityAt + 3 + i];
    const int zone = 8 * g_settings[deadZoneAt + 3 + i];
    if (sensitivity[i] == 0 || (values[i] > -zone && values[i] < zone)) values[i] = 0;
  }
  for (;;) {
    int nonZero = 0, smallest = -1;
    for (int i = 0; i < 3; ++i) {
      if (values[i] == 0) continue;
      ++nonZero;
      const std::int32_t m = values[i] < 0 ? -values[i] : values[i];
      if (smallest < 0 || m <= (values[smallest] < 0 ? -values[smallest] : values[smallest])) smallest = i;
    }
    if (nonZero <= axisCount) break;
    values[smallest] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    *references[i] = static_cast<std::int16_t>(*references[i] + values[i] / 2);
    std::int32_t v = sensitivity[i] * values[i] / 7;
    if (i == 2) v = -v;
    g_record.axes[group * INPUT_GROUP_AXES + 3 + i] = ClampAxis(v);
  }
  g_link.Write(g_port, &kRecordRequest, 1);
  return reinterpret_cast<DriverWord>(&g_record);
}

}  // namespace

void FillIGlassesDriverTable(DriverTable* table) { FillInputDriverTable(table, Open, Configure, Close, Poll); }
