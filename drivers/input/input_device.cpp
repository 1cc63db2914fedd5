/*
 * Gives the input devices their common parts: filling a slot table, building a descriptor, scaling
 * axis values, and a serial link whose methods become calls of a serial driver's slots. A link
 * method packs its arguments into a static record, passes that record's address as the slot's
 * word, and most then read a status through the address that comes back. The records and the two
 * byte buffers are shared by all links, so a link method entered before another has finished would
 * overwrite its request.
 */
#include "drivers/input/input_device.h"

#include <cstring>

#include "drivers/serial/serial_driver.h"
#include "platform/address_space.h"

namespace {

// The records handed to the serial driver hold 32-bit addresses, so they and
// the bytes they point at are static data of the library.
SerialRequest g_request;
SerialReceiverRequest g_receiver_request;
std::uint16_t g_port_word;
std::uint8_t g_out[64];
std::uint8_t g_in[128];

DriverTable g_own_serial;
bool g_own_serial_filled = false;

// The word is the address of a reply that starts with a 32-bit status. A 0 word counts as failure,
// which is also what Call gives for a missing table or slot.
bool Succeeded(DriverWord result) {
  if (result == 0) return false;
  std::int32_t status = 0;
  std::memcpy(&status, reinterpret_cast<const void*>(result), sizeof status);
  return status == SERIAL_STATUS_OK;
}

}  // namespace

void FillInputDriverTable(DriverTable* table, DriverSlot open, DriverSlot configure, DriverSlot close,
                          DriverSlot poll) {
  table->slot[DRIVER_SLOT_OPEN] = open;
  table->slot[INPUT_SLOT_CONFIGURE] = configure;
  table->slot[DRIVER_SLOT_CLOSE] = close;
  table->slot[INPUT_SLOT_POLL] = poll;
}

InputDescriptor MakeInputDescriptor(std::uint16_t kind, const char* name, const char* editDialogue,
                                    std::uint16_t axes, std::uint16_t buttons) {
  InputDescriptor d{};
  d.head.status = DRIVER_STATUS_OK;
  d.head.kind = kind;
  // The descriptor starts zeroed and each copy stops one byte short of its field, so a text that
  // is too long is cut but still ends in a zero.
  std::strncpy(d.head.name, name, sizeof d.head.name - 1);
  std::strncpy(d.head.editDialogue, editDialogue, sizeof d.head.editDialogue - 1);
  d.axes = axes;
  d.buttons = buttons;
  return d;
}

const InputDeviceSettings* SettingsOfInitRecord(DriverWord initRecord) {
  const auto* record = reinterpret_cast<const DriverInitRecord*>(initRecord);
  if (record == nullptr) return nullptr;
  return static_cast<const InputDeviceSettings*>(PointerFrom32(record->settings));
}

DriverWord DescriptorWord(InputDescriptor* descriptor) { return reinterpret_cast<DriverWord>(descriptor); }

// Points into the descriptor itself, so a later change to its axes is visible through a word
// answered earlier.
DriverWord CountsWord(InputDescriptor* descriptor) { return reinterpret_cast<DriverWord>(&descriptor->axes); }

// The range is symmetric: -32768 is left out, so an axis value can be negated and still fit 16
// bits. For example, -40000 becomes -32767.
std::int16_t ClampAxis(std::int32_t value) {
  if (value > 32767) return 32767;
  if (value < -32767) return -32767;
  return static_cast<std::int16_t>(value);
}

std::int16_t ScaleSixAxisValue(std::int32_t value, int shift, int deadZone) {
  // Settings come from a world: a shift outside what a 32-bit value can take
  // would be undefined, and the result is 0 (or -1) long before that.
  if (shift > 24) shift = 24;
  if (shift < -24) shift = -24;
  // 64 bits hold any 32-bit value multiplied by 2^24, so the limits below see the true product and
  // not a wrapped one.
  std::int64_t v = value;
  if (shift >= 2) {
    // The shift rounds down, not towards zero: with a shift of 2, 5 becomes 1 but -5 becomes -2.
    v = v >> shift;
  } else if (shift <= 0) {
    v = v * (std::int64_t{1} << -shift);
  }
  if (v > 32767) v = 32767;
  if (v < -32767) v = -32767;
  // The dead zone is compared after scaling and limiting, so it is in output units. A magnitude
  // equal to it passes.
  if ((v < 0 ? -v : v) < deadZone) v = 0;
  return static_cast<std::int16_t>(v);
}

DriverTable* SerialLink::SelectedDriver(const DriverInitRecord* record) {
  if (record == nullptr) return nullptr;
  const auto* classes = static_cast<const DriverClassTable*>(PointerFrom32(record->classTable));
  const auto* counts = static_cast<const std::uint8_t*>(PointerFrom32(record->selectedCounts));
  const auto* lists = static_cast<const std::uint8_t*>(PointerFrom32(record->selectedLists));
  if (classes == nullptr || counts == nullptr || lists == nullptr) return nullptr;
  if (counts[DRIVER_CLASS_SERIAL] == 0) return nullptr;
  // Each class has a row of DRIVERS_PER_CLASS bytes in the lists, and the first byte of the serial
  // row is the driver's index. The remainder keeps a larger byte inside the table's row.
  const int index = lists[DRIVER_CLASS_SERIAL * DRIVERS_PER_CLASS] % DRIVERS_PER_CLASS;
  return classes->table[DRIVER_CLASS_SERIAL][index];
}

DriverTable* SerialLink::FirstRegisteredDriver(const DriverInitRecord* record) {
  if (record == nullptr) return nullptr;
  const auto* classes = static_cast<const DriverClassTable*>(PointerFrom32(record->classTable));
  const auto* counts = static_cast<const std::uint8_t*>(PointerFrom32(record->selectedCounts));
  // The count only decides whether there is an answer; the list is not consulted. With driver 2
  // selected, the result is still driver 0.
  if (classes == nullptr || counts == nullptr || counts[DRIVER_CLASS_SERIAL] == 0) return nullptr;
  return classes->table[DRIVER_CLASS_SERIAL][0];
}

DriverTable* SerialLink::OwnDriver() {
  if (!g_own_serial_filled) {
    // The defaults go in first so that the serial driver's own slots replace them and not the
    // other way round. Later calls return the same table unchanged.
    FillDefaultDriverSlots(&g_own_serial);
    FillSerialDriverTable(&g_own_serial);
    g_own_serial_filled = true;
  }
  return &g_own_serial;
}

DriverWord SerialLink::Call(int slot, DriverWord argument) const {
  // Lets a link without a driver be called: methods that report success return false and Read
  // returns 0.
  if (table_ == nullptr || table_->slot[slot] == nullptr) return 0;
  return table_->slot[slot](argument);
}

bool SerialLink::OpenPort(int port, std::uint16_t baud, std::uint8_t line) const {
  // The third field carries the line setting here; Write and Read put a buffer address in the same
  // field.
  g_request = SerialRequest{static_cast<std::uint16_t>(port), baud, line};
  return Succeeded(Call(SERIAL_SLOT_OPEN_PORT, reinterpret_cast<DriverWord>(&g_request)));
}

bool SerialLink::ClosePort(int port) const {
  g_port_word = static_cast<std::uint16_t>(port);
  return Succeeded(Call(SERIAL_SLOT_CLOSE_PORT, reinterpret_cast<DriverWord>(&g_port_word)));
}

bool SerialLink::Write(int port, const void* bytes, int count) const {
  // More than 64 bytes are refused whole, not sent in part.
  if (count < 0 || count > static_cast<int>(sizeof g_out)) return false;
  std::memcpy(g_out, bytes, static_cast<std::size_t>(count));
  g_request = SerialRequest{static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(count), Address32(g_out)};
  return Succeeded(Call(SERIAL_SLOT_WRITE, reinterpret_cast<DriverWord>(&g_request)));
}

int SerialLink::Read(int port, void* out, int count) const {
  if (count <= 0) return 0;
  if (count > static_cast<int>(sizeof g_in)) count = static_cast<int>(sizeof g_in);
  g_request = SerialRequest{static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(count), Address32(g_in)};
  if (!Succeeded(Call(SERIAL_SLOT_READ, reinterpret_cast<DriverWord>(&g_request)))) return 0;
  // The count field is read back after the call as the number of bytes delivered. Taking the
  // smaller of the two keeps the copy within the caller's request, itself cut to 128 above.
  const int got = g_request.count < count ? g_request.count : count;
  std::memcpy(out, g_in, static_cast<std::size_t>(got));
  return got;
}

bool SerialLink::SetReceiver(int port, DriverSlot receiver) const {
  std::uint32_t callback = 0;
  // The record has room for a 32-bit callback only; a receiver at a higher address fails here,
  // before the driver is called.
  if (!TryAddress32(reinterpret_cast<const void*>(receiver), &callback)) return false;
  g_receiver_request = SerialReceiverRequest{static_cast<std::uint16_t>(port), callback};
  return Succeeded(Call(SERIAL_SLOT_SET_RECEIVER, reinterpret_cast<DriverWord>(&g_receiver_request)));
}

void SerialLink::ClearReceiver(int port) const {
  g_port_word = static_cast<std::uint16_t>(port);
  Call(SERIAL_SLOT_CLEAR_RECEIVER, reinterpret_cast<DriverWord>(&g_port_word));
}

void SerialLink::Purge(int port) const {
  g_port_word = static_cast<std::uint16_t>(port);
  Call(SERIAL_SLOT_PURGE, reinterpret_cast<DriverWord>(&g_port_word));
}

std::uint8_t ReceivedByte(DriverWord word) {
  // A null word gives 0, which a caller cannot tell from a received zero byte.
  if (word == 0) return 0;
  std::uint16_t value = 0;
  std::memcpy(&value, reinterpret_cast<const void*>(word), sizeof value);
  return static_cast<std::uint8_t>(value & 0xFF);
}
