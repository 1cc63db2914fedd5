// The serial driver "Serial Ports" (class 9): COM1 to COM4 for the 3-D input
// devices. A device opens a port with a line set-up, writes its commands,
// reads the replies, and may install a receive callback per port, which is fed
// by polling: from the display's present while any receiver exists, and from
// WaitAndPollSerial while a device waits for its replies.
//
// Every slot answers the address of one shared status word (0 success, -1
// failure); reads and writes also put the count done into the request.
#pragma once

#include <cstdint>

#include "driver_records.h"
#include "platform/serial_port.h"

#pragma pack(push, 1)
// The argument of most slots. For an open, `count` is the baud rate and the
// first byte of `data` the line-set-up byte; for a read or write, `count` is
// wanted on the way in and done on the way out, and `data` the bytes' address.
struct SerialRequest {
  std::uint16_t port;  // 0 to 3: COM1 to COM4
  std::uint16_t count;
  std::uint32_t data;
};
static_assert(sizeof(SerialRequest) == 8);

// Slot 7's argument. The callback is a DriverSlot that receives the address
// of a u16 holding 0x400 + the byte received.
struct SerialReceiverRequest {
  std::uint16_t port;
  std::uint32_t callback;
};
static_assert(sizeof(SerialReceiverRequest) == 6);
#pragma pack(pop)

// The line-set-up byte: bits 0-1 data bits - 5; bit 2 extra stop bits; bit 3
// parity, bit 4 even (else odd); bit 6 no flow control, else bit 7 XON/XOFF,
// else the hardware handshake.
constexpr std::uint8_t SERIAL_LINE_EXTRA_STOP = 0x04;
constexpr std::uint8_t SERIAL_LINE_PARITY = 0x08;
constexpr std::uint8_t SERIAL_LINE_EVEN = 0x10;
constexpr std::uint8_t SERIAL_LINE_NO_FLOW = 0x40;
constexpr std::uint8_t SERIAL_LINE_XON_XOFF = 0x80;

constexpr std::int32_t SERIAL_STATUS_OK = 0;
constexpr std::int32_t SERIAL_STATUS_FAILED = -1;
constexpr std::uint16_t SERIAL_RECEIVED_BYTE = 0x400;

// Stores the driver's operations into its table.
void FillSerialDriverTable(DriverTable* table);

// The slots.
DriverWord SerialOpen(DriverWord initRecord);    // 0: descriptor; an open forgets ports and receivers
DriverWord SerialSetAllocator(DriverWord);      // 1: nothing to do here
DriverWord SerialCloseAll(DriverWord);          // 2
DriverWord SerialOpenPort(DriverWord request);  // 3: SerialRequest (port, baud, line byte)
DriverWord SerialClosePort(DriverWord port);    // 4: u16 port
DriverWord SerialWrite(DriverWord request);     // 5: purges unread input first
DriverWord SerialRead(DriverWord request);      // 6
DriverWord SerialSetReceiver(DriverWord request);  // 7: SerialReceiverRequest
DriverWord SerialClearReceiver(DriverWord port);   // 8: u16 port
DriverWord SerialPurge(DriverWord port);           // 9: u16 port
DriverWord SerialGetStatus(DriverWord);            // 10: 7 zero bytes

// The line an open asks for: `baud` and the line-set-up byte.
SerialLine SerialLineFromByte(std::uint32_t baud, std::uint8_t line);

// Reads with polled time-outs (100 ms between bytes, 10 ms a byte plus 100 ms
// in all) when `polled`, else at once with what is there. Writes always allow
// 5 ms a byte plus 50 ms.
void SetSerialTimeouts(int port, bool polled);

// Feeds every receiver up to 100 bytes of its port, one call per byte in
// order, then stores the tick count in the timer's tick variable. A poll
// started from inside a receiver does nothing.
void PollSerialReceivers();

// True while any port has a receiver (the display's present then polls).
bool SerialReceiverInstalled();
