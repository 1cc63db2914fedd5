// Device information files: the text a device maker ships beside a driver
// library, read by the setup sheet's Add button.
//
// Four lines (driver file name; resource file name or a blank line; class;
// kind), then white-space separated tokens: a count and that many settings
// values. Lines are read as pieces of at most 79 characters. The file comes
// from anywhere, so the reader refuses what it cannot stand behind: a file
// without a driver name, names that are not plain file names, a class or
// kind that is no number, and a count that the file does not keep.
#pragma once

#include <cstddef>
#include <cstdint>

// A number of a device information file: "$1A" and "0x1a" are hexadecimal,
// anything else decimal; leading spaces are skipped and each leading minus
// sign inverts the sign. The number must be followed by the end of the text,
// a tab, a line feed, a carriage return, a space or ";" (a comment), else it
// reads as -1.
std::int32_t ParseInfNumber(const char* text);

constexpr int DEVICE_INFO_MAX_VALUES = 44;
constexpr int DEVICE_INFO_NAME_SIZE = 13;  // an 8.3 name and its end

// Why a file was refused: the field of the system's list of reasons.
enum class DeviceInfoFault : std::uint8_t {
  None = 0,
  NoDriverName = 1,
  NotAPlainName = 2,
  ClassNotANumber = 3,
  KindNotANumber = 4,
  NoCount = 5,
  FewerValues = 6,
  // Found by the Devices page rather than the reader: the driver file would
  // take the place of a file the viewer's folder already holds.
  ReplacesInstalledFile = 7,
};

struct DeviceInfo {
  char driverName[DEVICE_INFO_NAME_SIZE] = {};
  char resourceName[DEVICE_INFO_NAME_SIZE] = {};  // empty: no resource file
  std::int32_t driverClass = -1;
  std::int32_t kind = -1;
  // The count byte, then the settings values (their low 8 bits).
  std::uint8_t data[1 + DEVICE_INFO_MAX_VALUES] = {};
};

// Reads a file's bytes. `separators` are the characters that end a file
// name on lines 1 and 2 (the system's message 201). The fault, or None.
DeviceInfoFault ReadDeviceInfo(const std::uint8_t* bytes, std::size_t size, const char* separators,
                               DeviceInfo* out);
