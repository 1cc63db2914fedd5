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

InputDescriptor g_descriptor = MakeInputDescriptor(INPUT_KIND_FLOCK_OF_BIRDS, "Flock of Birds", "EDIT_BIRD", 6, 0);
InputDeviceSettings g_settings;
TrackerSettings g_tracker;
DriverInitRecord g_init;
SerialLink g_link;
int g_port_in_use = -1;
FlockReceiver g_receiver;
TrackerUnits g_units;
InputPollRecord g_record;

DriverWord FlockReceiveByte(DriverWord word) {
  ReceiveFlockByte(g_receiver, ReceivedByte(word));
  return 0;
}

bool SendFlockCommand(int port, std::initializer_list<std::uint8_t> bytes) {
  return g_link.Write(port, bytes.begin(), static_cast<int>(bytes.size()));
}

DriverWord Poll(DriverWord);

void SetUp(int port) {
  g_link.SetReceiver(port, FlockReceiveByte);
  if (!g_link.OpenPort(port, 9600, kLine)) return;
  WaitAndPollSerial(g_tracker.delay);
  const int birds = g_tracker.birds;
  g_descriptor.axes = static_cast<std::uint16_t>(INPUT_GROUP_AXES * birds);
  for (int u = 0; u < INPUT_MAX_GROUPS; ++u) g_units.group[u] = u < birds ? u : -1;
  if (birds > 1) SendFlockCommand(port, {'P', 0x23, 0x01});  // group mode
  const int angleMode = g_tracker.flags & 3;
  SendFlockCommand(port, {'A', static_cast<std::uint8_t>(angleMode > 2 ? 2 : angleMode)});
  for (int k = 1; k <= birds; ++k) {
    const auto address = static_cast<std::uint8_t>(kAddress + k);
    SendFlockCommand(port, {address});
    SendFlockCommand(port, {'P', 0x0E, static_cast<std::uint8_t>((g_tracker.flags >> 2) & 1)});  // hemisphere
    SendFlockCommand(port, {address});
    SendFlockCommand(port, {'Y'});  // position and angles
  }
  if (birds > 1) {
    SendFlockCommand(port, {'P', 0x32, static_cast<std::uint8_t>(birds)});  // automatic configuration
  } else {
    SendFlockCommand(port, {'F'});
  }
  WaitAndPollSerial(1000);
  for (TrackerValues& values : g_units.previous) {
    for (std::int16_t& v : values) v = 0;
  }
  g_receiver = FlockReceiver{};
  g_port_in_use = port;
  Poll(0);
}

// The open also serves a configure: with the port already in use it only
// takes the new settings. It ends with the settings' port in use, also when
// the set-up stopped early, so that a later open on that port does not retry.
void OpenWith(const InputDeviceSettings& settings) {
  g_descriptor.head.status = DRIVER_STATUS_OK;
  g_settings = settings;
  ReadTrackerSettings(g_settings, &g_tracker);
  const int port = g_tracker.port;
  DriverTable* serial = SerialLink::SelectedDriver(&g_init);
  if (port >= 0 && port != g_port_in_use) g_link = SerialLink(serial);
  if (port >= 0 && port != g_port_in_use && serial != nullptr) {
    SetUp(port);
  }
  g_port_in_use = port;
}

DriverWord Open(DriverWord initRecord) {
  const InputDeviceSettings* settings = SettingsOfInitRecord(initRecord);
  if (settings != nullptr) {
    g_init = *reinterpret_cast<const DriverInitRecord*>(initRecord);
    OpenWith(*settings);
  }
  return DescriptorWord(&g_descriptor);
}

DriverWord Close(DriverWord) {
  const int port = g_port_in_use;
  g_port_in_use = -1;
  if (port >= 0) {
    SendFlockCommand(port, {'G'});  // to sleep
    g_link.ClearReceiver(port);
    g_link.ClosePort(port);
  }
  return 0;
}

DriverWord Configure(DriverWord word) {
  const auto* settings = reinterpret_cast<const InputDeviceSettings*>(word);
  if (settings != nullptr) {
    const InputDeviceSettings kept = *settings;
    TrackerSettings next;
    ReadTrackerSettings(kept, &next);
    if (next.port != g_port_in_use) Close(0);
    OpenWith(kept);
  }
  return CountsWord(&g_descriptor);
}

DriverWord Poll(DriverWord) {
  if (g_port_in_use < 0 || !g_link.present()) {
    g_record = InputPollRecord{};
    return reinterpret_cast<DriverWord>(&g_record);
  }
  const int birds = g_tracker.birds;
  g_receiver.answered = 0;
  ExpectFlockRecords(g_receiver, birds, birds);
  // A request that cannot be sent (the port would not open, or the device
  // has gone) has no answer to wait for.
  if (SendFlockCommand(g_port_in_use, {'B'})) WaitAndPollSerial(kAnswerMs);
  TrackerPollAxes(g_tracker, g_units, g_receiver.current, g_receiver.answered, false, g_record);
  return reinterpret_cast<DriverWord>(&g_record);
}

}  // namespace

void FillFlockOfBirdsDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = Open;
  table->slot[INPUT_SLOT_CONFIGURE] = Configure;
  table->slot[DRIVER_SLOT_CLOSE] = Close;
  table->slot[INPUT_SLOT_POLL] = Poll;
}
