/*
 * Lets the viewer and its input devices share four serial ports through the slots of a driver
 * table. A port is opened with a line set-up, then written and read through request records, with
 * each port's state kept in one static array. Receivers are kept apart from the open handles:
 * polling reads a port for its receiver and passes the bytes on one at a time. On Win32s those
 * polled reads go through the bridge, because the local handles are not used there.
 */
#include "drivers/serial/serial_driver.h"

#include <cstdio>
#include <cstring>

#include "drivers/thunk/win32s_bridge.h"
#include "drivers/timer/timer_driver.h"
#include "platform/address_space.h"
#include "platform/serial_port.h"
#include "platform/tick.h"

namespace {

constexpr int kPortCount = SERIAL_PORT_COUNT;
constexpr int kPollBytes = 100;

// A port is closed exactly when `handle` is NO_SERIAL_PORT. The receiver does not depend on that:
// it can be installed before the port is opened and stays installed after it is closed.
struct SerialPortState {
  SerialPortHandle handle = NO_SERIAL_PORT;
  char name[8] = {};
  DriverSlot receiver = nullptr;
  SerialReadTimeouts timeouts{};
};

SerialPortState g_ports[kPortCount];
// Caches whether some port has a receiver, so code that changes a `receiver` must update it too.
bool g_any_receiver = false;
// Set while a poll runs, so that a poll started from inside a receiver returns at once.
bool g_polling = false;
std::int32_t g_status = SERIAL_STATUS_OK;
std::uint8_t g_comm_status[7] = {};
// Each received byte goes to its receiver through this word, as 0x400 + byte.
std::uint16_t g_received_word = 0;

DriverDescriptor g_descriptor{DRIVER_STATUS_OK, 1, "Serial Ports", "WinSerialDial"};

// All callers get the address of the same word, so a status must be read before the next slot call
// overwrites it.
DriverWord Status(std::int32_t status) {
  g_status = status;
  return reinterpret_cast<DriverWord>(&g_status);
}

bool ValidPort(int port) { return port >= 0 && port < kPortCount; }

// The port number a slot's argument points at, -1 for none.
int PortAt(DriverWord word) {
  if (word == 0) return -1;
  std::uint16_t port = 0;
  // Copied bytewise, so the argument need not be aligned. The u16 widens to a non-negative int:
  // 65535 stays 65535 and fails ValidPort, as does the -1 for null.
  std::memcpy(&port, reinterpret_cast<const void*>(word), sizeof port);
  return port;
}

}  // namespace

// Decodes the line-set-up byte. For example, 0x5A gives 5 + 2 = 7 data bits, no extra stop bits,
// even parity (0x08 and 0x10 set) and no flow control (0x40). The even bit counts only when the
// parity bit is set.
SerialLine SerialLineFromByte(std::uint32_t baud, std::uint8_t line) {
  SerialLine l;
  l.baud = baud;
  l.dataBits = 5 + (line & 0x03);
  l.extraStopBits = (line & SERIAL_LINE_EXTRA_STOP) != 0;
  l.parity = (line & SERIAL_LINE_PARITY) == 0  ? SerialParity::None
             : (line & SERIAL_LINE_EVEN) != 0 ? SerialParity::Even
                                              : SerialParity::Odd;
  l.flow = (line & SERIAL_LINE_NO_FLOW) != 0    ? SerialFlowControl::None
           : (line & SERIAL_LINE_XON_XOFF) != 0 ? SerialFlowControl::XonXoff
                                                : SerialFlowControl::Hardware;
  return l;
}

namespace {

// Only the handle is reset; the receiver and the time-outs outlive the close.
void ClosePort(SerialPortState& p) {
  CloseSerialPort(p.handle);
  p.handle = NO_SERIAL_PORT;
}

void RecomputeAnyReceiver() {
  g_any_receiver = false;
  for (const SerialPortState& p : g_ports) g_any_receiver = g_any_receiver || p.receiver != nullptr;
}

// A read or write on an open port: `move` transfers the request's bytes and
// answers the count done, -1 when the device failed. On a closed port, or
// without a request, nothing moves and the count reads 0.
template <typename Move>
DriverWord Transfer(DriverWord word, Move move) {
  auto* request = reinterpret_cast<SerialRequest*>(word);
  if (request == nullptr) return Status(SERIAL_STATUS_FAILED);
  if (!ValidPort(request->port) || g_ports[request->port].handle == NO_SERIAL_PORT) {
    request->count = 0;
    return Status(SERIAL_STATUS_FAILED);
  }
  auto* bytes = static_cast<std::uint8_t*>(PointerFrom32(request->data));
  // A null data address moves nothing and still succeeds with a count of 0. A negative result from
  // `move` also gives count 0, but with the failed status.
  const int n = bytes != nullptr ? move(g_ports[request->port], bytes, request->count) : 0;
  request->count = static_cast<std::uint16_t>(n > 0 ? n : 0);
  return Status(n >= 0 ? SERIAL_STATUS_OK : SERIAL_STATUS_FAILED);
}

// Up to 100 bytes of a port for its receiver: on Win32s through the 16-bit
// side, which owns the ports there.
int ReadForReceiver(int port, const std::uint8_t** bytes) {
  static std::uint8_t buffer[kPollBytes];
  static SerialRequest request;
  *bytes = buffer;
  if (OnWin32s()) {
    request = SerialRequest{static_cast<std::uint16_t>(port), kPollBytes, Address32(buffer)};
    const DriverWord result = SendBridgeRequest(SERIAL_SLOT_READ, reinterpret_cast<DriverWord>(&request));
    // Starts as a failure, so a null answer from the bridge yields no bytes.
    std::int32_t status = -1;
    if (result != 0) std::memcpy(&status, reinterpret_cast<const void*>(result), sizeof status);
    // A count above 100 is refused, since the caller would otherwise read past the end of
    // `buffer`.
    return status == SERIAL_STATUS_OK && request.count <= kPollBytes ? request.count : 0;
  }
  if (g_ports[port].handle == NO_SERIAL_PORT) return 0;
  // Uses default time-outs rather than the port's own, so a poll does not take on the waits set
  // for a device's replies.
  return ReadSerialPort(g_ports[port].handle, buffer, kPollBytes, SerialReadTimeouts{});
}

}  // namespace

// The viewer describes its drivers at any time with a null argument; only the
// open at start-up forgets the ports.
DriverWord SerialOpen(DriverWord initRecord) {
  g_descriptor.status = DRIVER_STATUS_OK;
  if (initRecord == 0) return reinterpret_cast<DriverWord>(&g_descriptor);
  g_any_receiver = false;
  for (SerialPortState& p : g_ports) {
    ClosePort(p);
    p.receiver = nullptr;
  }
  if (OnWin32s()) SendBridgeRequest(BRIDGE_SERIAL_OPEN, initRecord);
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord SerialSetAllocator(DriverWord argument) { return argument; }

DriverWord SerialCloseAll(DriverWord argument) {
  // Receivers stay installed; only SerialOpen with a record, or SerialClearReceiver, removes them.
  for (SerialPortState& p : g_ports) ClosePort(p);
  return argument;
}

DriverWord SerialOpenPort(DriverWord word) {
  const auto* request = reinterpret_cast<const SerialRequest*>(word);
  if (request == nullptr || !ValidPort(request->port)) return Status(SERIAL_STATUS_FAILED);
  SerialPortState& p = g_ports[request->port];
  // A port that is already open is refused and keeps its handle and line settings.
  if (p.handle != NO_SERIAL_PORT) return Status(SERIAL_STATUS_FAILED);
  // Port 2 becomes "COM3"; four characters and the terminator fit the 8-byte field.
  std::snprintf(p.name, sizeof p.name, "COM%c", static_cast<char>('1' + request->port));
  p.handle = OpenSerialPort(request->port);
  if (p.handle == NO_SERIAL_PORT) return Status(SERIAL_STATUS_FAILED);
  // The line byte sits where a transfer keeps its data address.
  const auto line = static_cast<std::uint8_t>(request->data & 0xFF);
  if (!SetSerialLine(p.handle, SerialLineFromByte(request->count, line))) {
    // Without this close the handle would stay set, and each later open of the port would be
    // refused as already open.
    ClosePort(p);
    return Status(SERIAL_STATUS_FAILED);
  }
  // Time-outs survive a close, so polled ones from an earlier use are cleared here.
  SetSerialTimeouts(request->port, false);
  return Status(SERIAL_STATUS_OK);
}

DriverWord SerialClosePort(DriverWord word) {
  const int port = PortAt(word);
  if (!ValidPort(port) || g_ports[port].handle == NO_SERIAL_PORT) return Status(SERIAL_STATUS_FAILED);
  ClosePort(g_ports[port]);
  return Status(SERIAL_STATUS_OK);
}

void SetSerialTimeouts(int port, bool polled) {
  if (!ValidPort(port)) return;
  g_ports[port].timeouts = polled ? SerialReadTimeouts{100, 10, 100} : SerialReadTimeouts{};
}

DriverWord SerialWrite(DriverWord word) {
  return Transfer(word, [](SerialPortState& p, std::uint8_t* bytes, int count) {
    // The reply to this command is to be read fresh.
    PurgeSerialPort(p.handle, true, false);
    return WriteSerialPort(p.handle, bytes, count, 5, 50);
  });
}

// Whether a read waits depends on the last SetSerialTimeouts call for the port.
DriverWord SerialRead(DriverWord word) {
  return Transfer(word, [](SerialPortState& p, std::uint8_t* bytes, int count) {
    return ReadSerialPort(p.handle, bytes, count, p.timeouts);
  });
}

DriverWord SerialSetReceiver(DriverWord word) {
  const auto* request = reinterpret_cast<const SerialReceiverRequest*>(word);
  if (request == nullptr || !ValidPort(request->port)) return Status(SERIAL_STATUS_FAILED);
  g_ports[request->port].receiver = reinterpret_cast<DriverSlot>(PointerFrom32(request->callback));
  RecomputeAnyReceiver();
  return Status(SERIAL_STATUS_OK);
}

DriverWord SerialClearReceiver(DriverWord word) {
  const int port = PortAt(word);
  if (!ValidPort(port)) return Status(SERIAL_STATUS_FAILED);
  g_ports[port].receiver = nullptr;
  // Another port may still have a receiver, so the flag is worked out afresh instead of being
  // cleared.
  RecomputeAnyReceiver();
  return Status(SERIAL_STATUS_OK);
}

DriverWord SerialPurge(DriverWord word) {
  const int port = PortAt(word);
  // An invalid port purges nothing, yet the slot still reports success.
  if (ValidPort(port)) PurgeSerialPort(g_ports[port].handle, true, true);
  return Status(SERIAL_STATUS_OK);
}

DriverWord SerialGetStatus(DriverWord) { return reinterpret_cast<DriverWord>(g_comm_status); }

void PollSerialReceivers() {
  // A nested poll would also overwrite the static read buffer while the outer loop is still
  // handing out its bytes.
  if (g_polling) return;
  g_polling = true;
  for (SerialPortState& p : g_ports) {
    if (p.receiver == nullptr) continue;
    const std::uint8_t* bytes = nullptr;
    // The pointer difference gives the port's index, 0 to 3.
    const int n = ReadForReceiver(static_cast<int>(&p - g_ports), &bytes);
    for (int i = 0; i < n; ++i) {
      // A receiver may clear itself (or the port may close) on any byte.
      if (p.receiver == nullptr) break;
      // Byte 0x41 arrives as 0x441. The word is reused for the next byte, so a receiver must take
      // its value before returning.
      g_received_word = static_cast<std::uint16_t>(SERIAL_RECEIVED_BYTE + bytes[i]);
      p.receiver(reinterpret_cast<DriverWord>(&g_received_word));
    }
  }
  StoreTimerTicks(TickCount());
  g_polling = false;
}

bool SerialReceiverInstalled() { return g_any_receiver; }

// The local operations are stored first, so that on Win32s the bridge's slots can replace them.
void FillSerialDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = SerialOpen;
  table->slot[SERIAL_SLOT_SET_ALLOCATOR] = SerialSetAllocator;
  table->slot[DRIVER_SLOT_CLOSE] = SerialCloseAll;
  table->slot[SERIAL_SLOT_OPEN_PORT] = SerialOpenPort;
  table->slot[SERIAL_SLOT_CLOSE_PORT] = SerialClosePort;
  table->slot[SERIAL_SLOT_WRITE] = SerialWrite;
  table->slot[SERIAL_SLOT_READ] = SerialRead;
  table->slot[SERIAL_SLOT_SET_RECEIVER] = SerialSetReceiver;
  table->slot[SERIAL_SLOT_CLEAR_RECEIVER] = SerialClearReceiver;
  table->slot[SERIAL_SLOT_PURGE] = SerialPurge;
  table->slot[SERIAL_SLOT_GET_STATUS] = SerialGetStatus;
  // On Win32s the 16-bit side owns the ports; only the open and the
  // receivers stay here.
  if (OnWin32s()) FillSerialBridgeSlots(table);
}
