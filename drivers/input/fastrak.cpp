// The FasTRAK (input kind 4): up to four receivers on one serial port at 9600
// baud with the hardware handshake. At the open it checks the tracker's
// status, asks which receivers are present and gives each an output list of
// binary position and angles; each poll then asks for one record from every
// receiver and reports how far each moved since the previous poll.
#include <cstdio>
#include <cstring>

#include "drivers/input/input_drivers.h"
#include "drivers/input/tracker.h"
#include "drivers/timer/timer_driver.h"

namespace {

constexpr std::uint8_t kLine = 0x03;  // 8 data bits, hardware handshake
constexpr std::uint32_t kAnswerMs = 50;
constexpr int kStatusAttempts = 59;
constexpr int kRequestTries = 10;

bool SetUp(int port);
void OpenPortAndSetUp(int port);

TrackerPort g_fastrak{MakeInputDescriptor(INPUT_KIND_FASTRAK, "FasTRAK", "EDIT_FASTRAK", 0, 0), OpenPortAndSetUp,
                      nullptr};
FastrakReceiver g_receiver;

DriverWord FastrakReceiveByte(DriverWord word) {
  ReceiveFastrakByte(g_receiver, ReceivedByte(word));
  return 0;
}

bool Send(int port, const char* text) { return g_fastrak.link.Write(port, text, static_cast<int>(std::strlen(text))); }

// Sends `request` until a reply of at least `length` bytes whose bytes 0 and
// 2 are "2" and `kind` comes within 100 ms, at most ten times.
bool Ask(int port, const char* request, char kind, int length) {
  for (int n = 0; n < kRequestTries; ++n) {
    ExpectFastrakRecords(g_receiver, FASTRAK_REPLY_LIMIT, 1);
    Send(port, request);
    WaitAndPollSerial(100);
    if (g_receiver.replied && g_receiver.replyLength >= length && g_receiver.reply[0] == '2' &&
        g_receiver.reply[2] == kind) {
      return true;
    }
  }
  return false;
}

DriverWord Poll(DriverWord);

// The status check and the station check; false when the tracker does not
// answer.
bool SetUp(int port) {
  g_fastrak.descriptor.axes = 0;
  for (int& group : g_fastrak.units.group) group = -1;
  WaitAndPollSerial(g_fastrak.tracker.delay);
  Send(port, "c\r");  // no continuous output
  WaitAndPollSerial(100);
  for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
    if (!Ask(port, "S", 'S', 9)) return false;
    const std::uint8_t* digits = g_receiver.reply + 6;
    if (digits[0] == ' ' && digits[1] == ' ' && digits[2] == '0') break;
    char command[16];
    std::snprintf(command, sizeof command, "T%c%c%c,0\r", digits[0], digits[1], digits[2]);
    Send(port, command);
    WaitAndPollSerial(250);
  }
  if (!Ask(port, "l1\r", 'l', 7)) return false;
  char present[4];
  std::memcpy(present, g_receiver.reply + 3, sizeof present);
  int groups = 0;
  for (int r = 0; r < INPUT_MAX_GROUPS; ++r) {
    if (present[r] != '1') continue;
    g_fastrak.units.group[r] = groups++;
    char command[16];
    std::snprintf(command, sizeof command, "O%d,18,19,1\r", r + 1);
    Send(port, command);
    WaitAndPollSerial(100);
  }
  g_fastrak.descriptor.axes = static_cast<std::uint16_t>(INPUT_GROUP_AXES * groups);
  ClearPreviousValues(g_fastrak.units);
  return true;
}

void OpenPortAndSetUp(int port) {
  SerialLink& link = g_fastrak.link;
  if (!link.SetReceiver(port, FastrakReceiveByte) || !link.OpenPort(port, 9600, kLine)) return;
  if (!SetUp(port)) {
    g_fastrak.descriptor.head.status = DRIVER_STATUS_FAILED;
    return;
  }
  g_fastrak.inUse = port;
  Poll(0);
}

DriverWord Open(DriverWord initRecord) {
  const auto* init = reinterpret_cast<const DriverInitRecord*>(initRecord);
  const InputDeviceSettings* settings = SettingsOfInitRecord(initRecord);
  if (init != nullptr && init->classTable != 0 && settings != nullptr) {
    g_fastrak.init = *init;
    TrackerOpenWith(g_fastrak, *settings);
  } else {
    g_fastrak.descriptor.head.status = DRIVER_STATUS_OK;
  }
  return DescriptorWord(&g_fastrak.descriptor);
}

DriverWord Close(DriverWord) { return TrackerClose(g_fastrak); }
DriverWord Configure(DriverWord settings) { return TrackerConfigure(g_fastrak, settings); }

DriverWord Poll(DriverWord) {
  if (g_fastrak.descriptor.axes == 0 || g_fastrak.inUse < 0 || !g_fastrak.link.present()) {
    g_fastrak.record = InputPollRecord{};
    return reinterpret_cast<DriverWord>(&g_fastrak.record);
  }
  int units = 0;
  for (int group : g_fastrak.units.group) units += group >= 0 ? 1 : 0;
  g_receiver.answered = 0;
  ExpectFastrakRecords(g_receiver, FASTRAK_RECORD_LENGTH, units);
  // A request that cannot be sent has no answer to wait for.
  if (Send(g_fastrak.inUse, "P")) WaitAndPollSerial(kAnswerMs);
  TrackerPollAxes(g_fastrak.tracker, g_fastrak.units, g_receiver.current, g_receiver.answered, true, g_fastrak.record);
  return reinterpret_cast<DriverWord>(&g_fastrak.record);
}

}  // namespace

void FillFastrakDriverTable(DriverTable* table) { FillInputDriverTable(table, Open, Configure, Close, Poll); }
