// Serial ports COM1 to COM4 on termios.
//
// Which device file stands behind each port is a setting of the user's, not
// of a world: Orvane.INI, section "ports", keys "COM1" to "COM4" (default
// /dev/ttyS0 to /dev/ttyS3). Only a terminal device is ever opened, so a
// setting that names a plain file or a folder simply fails to open.
//
// Reads and writes never block beyond their time-outs: the ports are opened
// non-blocking and every wait is bounded, so a device that stops talking or
// vanishes costs at most one time-out and then reports an error.
#pragma once

#include <cstdint>
#include <string>

using SerialPortHandle = int;
constexpr SerialPortHandle NO_SERIAL_PORT = -1;
constexpr int SERIAL_PORT_COUNT = 4;

enum class SerialParity : std::uint8_t { None, Odd, Even };
enum class SerialFlowControl : std::uint8_t { None, XonXoff, Hardware };

struct SerialLine {
  std::uint32_t baud = 9600;
  int dataBits = 8;            // 5 to 8
  bool extraStopBits = false;  // 2 stop bits (1.5 with 5 data bits)
  SerialParity parity = SerialParity::None;
  SerialFlowControl flow = SerialFlowControl::None;
};

// How long a read may wait, as the communications time-outs of the system
// the drivers were written for count them: `interval` bounds the gap between
// two bytes once the first has come, `perByte` x count + `constant` the whole
// read. An interval of SERIAL_READ_AT_ONCE with the others 0 returns at once
// with whatever has arrived.
constexpr std::uint32_t SERIAL_READ_AT_ONCE = 0xFFFFFFFFu;
struct SerialReadTimeouts {
  std::uint32_t interval = SERIAL_READ_AT_ONCE;
  std::uint32_t perByte = 0;
  std::uint32_t constant = 0;
};

// The device file the user's Orvane.INI names under `key` in section "ports",
// or `fallback`.
std::string DeviceSetting(const char* key, const char* fallback);

// The device file of port 0 to 3 ("" for another number).
std::string SerialPortDevice(int port);

// Opens the port's device for reading and writing, for this program alone;
// NO_SERIAL_PORT when it does not exist, is no terminal, or is in use.
SerialPortHandle OpenSerialPort(int port);

// Sets the line; false when the device refuses it (the port stays open).
bool SetSerialLine(SerialPortHandle handle, const SerialLine& line);

void CloseSerialPort(SerialPortHandle handle);

// Reads up to `count` bytes within the time-outs: the number read, or -1 when
// the device has gone (hang-up or an error of the device).
int ReadSerialPort(SerialPortHandle handle, void* data, int count, const SerialReadTimeouts& timeouts);

// Writes `count` bytes within perByte x count + constant milliseconds: the
// number written, or -1 when the device has gone.
int WriteSerialPort(SerialPortHandle handle, const void* data, int count, std::uint32_t perByte,
                    std::uint32_t constant);

// Discards what has been received and not read, and what is queued and not
// yet sent.
void PurgeSerialPort(SerialPortHandle handle, bool received, bool queued);
