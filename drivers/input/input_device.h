// What the 3-D input devices (class 5) share: their poll record, their
// settings, and the way the serial ones talk to a port.
//
// Every input device has slots 0 open (null describes), 1 configure (null
// answers the device's axis and button counts), 2 close and 3 poll.
#pragma once

#include <cstdint>

#include "driver_records.h"

constexpr int INPUT_GROUP_AXES = 6;
constexpr int INPUT_MAX_GROUPS = 4;
constexpr int INPUT_MAX_AXES = INPUT_GROUP_AXES * INPUT_MAX_GROUPS;

#pragma pack(push, 1)
// A poll's answer: button bits, then groups of six axes (x, y, z translation,
// then the three rotations), one group for most devices, one per sensor for
// the trackers.
struct InputPollRecord {
  std::uint32_t buttons;
  std::int16_t axes[INPUT_MAX_AXES];
};
static_assert(sizeof(InputPollRecord) == 52);
#pragma pack(pop)

// Settings bytes every device reads (of the 276-byte InputDeviceSettings).
constexpr int SETTINGS_SENSITIVITY = 34;  // six bytes, one per axis
constexpr int SETTINGS_DEAD_ZONE = 40;    // six bytes, x 8 in axis units
constexpr int SETTINGS_AXES_PASSED = 46;
constexpr int SETTINGS_PORT = 80;         // serial port + 1 (1 = COM1), 0 none

// Stores a device's four slots into its table.
void FillInputDriverTable(DriverTable* table, DriverSlot open, DriverSlot configure, DriverSlot close,
                          DriverSlot poll);

// A descriptor with status 0.
InputDescriptor MakeInputDescriptor(std::uint16_t kind, const char* name, const char* editDialogue,
                                    std::uint16_t axes, std::uint16_t buttons);

// The settings record an open or configure was handed, null when none (or
// when a 32-bit field does not lead to one).
const InputDeviceSettings* SettingsOfInitRecord(DriverWord initRecord);

// What a slot answers for the device's descriptor and for its counts (the
// descriptor's axis and button words, laid out as InputCounts).
DriverWord DescriptorWord(InputDescriptor* descriptor);
DriverWord CountsWord(InputDescriptor* descriptor);

// A value limited to what an axis can report.
std::int16_t ClampAxis(std::int32_t value);

// The scaling of the six-axis devices: `shift` >= 2 divides by 2^shift, 1
// keeps the value, <= 0 multiplies by 2^-shift (limited to +-32767); then a
// magnitude below `deadZone` is 0.
std::int16_t ScaleSixAxisValue(std::int32_t value, int shift, int deadZone);

// The serial driver a device works through: a table of the viewer's class
// table (or this library's own), called slot by slot with records the driver
// can address. The port is 0 to 3.
class SerialLink {
 public:
  // The first selected serial driver of the record's class table; null when
  // the serial class has none selected.
  static DriverTable* SelectedDriver(const DriverInitRecord* record);
  // Serial driver 0 of the record's class table, when the serial class has a
  // driver selected.
  static DriverTable* FirstRegisteredDriver(const DriverInitRecord* record);
  // This library's own serial driver.
  static DriverTable* OwnDriver();

  explicit SerialLink(DriverTable* table = nullptr) : table_(table) {}
  DriverTable* table() const { return table_; }
  bool present() const { return table_ != nullptr; }

  bool OpenPort(int port, std::uint16_t baud, std::uint8_t line) const;
  bool ClosePort(int port) const;
  // Writes the bytes (at most 64); true when the driver took them.
  bool Write(int port, const void* bytes, int count) const;
  // Reads up to `count` bytes (at most 128) into `out`: the number read.
  int Read(int port, void* out, int count) const;
  bool SetReceiver(int port, DriverSlot receiver) const;
  void ClearReceiver(int port) const;
  void Purge(int port) const;

 private:
  DriverWord Call(int slot, DriverWord argument) const;
  DriverTable* table_;
};

// The byte a serial receiver was called with.
std::uint8_t ReceivedByte(DriverWord word);
