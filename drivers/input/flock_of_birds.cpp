// The Flock of Birds (input kind 3): up to four birds on one serial port at
// 9600 baud, each reporting position and angles on request. The replies come
// in through a serial receiver; each poll asks for one record per bird and
// reports how far each bird moved since the previous poll.
#include <initializer_list>

#include "drivers/input/input_drivers.h"
#include "drivers/input/tracker.h"
#include "drivers/timer/timer_driver.h"

namespace {

constexpr std::uint8_t kLine = 0x43;  // 8 data bits, no flow control
constexpr std::uint8_t kAddress = 0xF0;
constexpr std::uint32_t kAnswerMs = 100;

void SetUp(int port);
void Goodnight(int port);

TrackerPort g_flock{MakeInputDescriptor(INPUT_KIND_FLOCK_OF_BIRDS, "Flock of Birds", "EDIT_BIRD", 6, 0), SetUp,
                    Goodnight};
FlockReceiver g_receiver;

DriverWord FlockReceiveByte(DriverWord word) {
  ReceiveFlockByte(g_receiver, ReceivedByte(word));
  return 0;
}

bool SendFlockCommand(int port, std::initializer_list<std::uint8_t> bytes) {
  return g_flock.link.Write(port, bytes.begin(), static_cast<int>(bytes.size()));
}

void Goodnight(int port) { SendFlockCommand(port, {'G'}); }

DriverWord Poll(DriverWord);

void SetUp(int port) {
  SerialLink& link = g_flock.link;
  link.SetReceiver(port, FlockReceiveByte);
  if (!link.OpenPort(port, 9600, kLine)) return;
  const TrackerSettings& settings = g_flock.tracker;
  WaitAndPollSerial(settings.delay);
  const int birds = settings.birds;
  g_flock.descriptor.axes = static_cast<std::uint16_t>(INPUT_GROUP_AXES * birds);
  for (int u = 0; u < INPUT_MAX_GROUPS; ++u) g_flock.units.group[u] = u < birds ? u : -1;
  if (birds > 1) SendFlockCommand(port, {'P', 0x23, 0x01});  // group mode
  const int angleMode = settings.flags & 3;
  SendFlockCommand(port, {'A', static_cast<std::uint8_t>(angleMode > 2 ? 2 : angleMode)});
  for (int k = 1; k <= birds; ++k) {
    const auto address = static_cast<std::uint8_t>(kAddress + k);
    SendFlockCommand(port, {address});
    SendFlockCommand(port, {'P', 0x0E, static_cast<std::uint8_t>((settings.flags >> 2) & 1)});  // hemisphere
    SendFlockCommand(port, {address});
    SendFlockCommand(port, {'Y'});  // position and angles
  }
  if (birds > 1) {
    SendFlockCommand(port, {'P', 0x32, static_cast<std::uint8_t>(birds)});  // automatic configuration
  } else {
    SendFlockCommand(port, {'F'});
  }
  WaitAndPollSerial(1000);
  ClearPreviousValues(g_flock.units);
  g_receiver = FlockReceiver{};
  g_flock.inUse = port;
  Poll(0);
}

DriverWord Open(DriverWord initRecord) {
  const InputDeviceSettings* settings = SettingsOfInitRecord(initRecord);
  if (settings != nullptr) {
    g_flock.init = *reinterpret_cast<const DriverInitRecord*>(initRecord);
    TrackerOpenWith(g_flock, *settings);
  }
  return DescriptorWord(&g_flock.descriptor);
}

DriverWord Close(DriverWord) { return TrackerClose(g_flock); }
DriverWord Configure(DriverWord settings) { return TrackerConfigure(g_flock, settings); }

DriverWord Poll(DriverWord) {
  if (g_flock.inUse < 0 || !g_flock.link.present()) {
    g_flock.record = InputPollRecord{};
    return reinterpret_cast<DriverWord>(&g_flock.record);
  }
  const int birds = g_flock.tracker.birds;
  g_receiver.answered = 0;
  ExpectFlockRecords(g_receiver, birds, birds);
  // A request that cannot be sent (the port would not open, or the device
  // has gone) has no answer to wait for.
  if (SendFlockCommand(g_flock.inUse, {'B'})) WaitAndPollSerial(kAnswerMs);
  TrackerPollAxes(g_flock.tracker, g_flock.units, g_receiver.current, g_receiver.answered, false, g_flock.record);
  return reinterpret_cast<DriverWord>(&g_flock.record);
}

}  // namespace

void FillFlockOfBirdsDriverTable(DriverTable* table) { FillInputDriverTable(table, Open, Configure, Close, Poll); }
