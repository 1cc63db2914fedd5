// Fuzz target: any bytes as a device information file.
//
// Whatever the bytes, the reader ends; a file it accepts names a driver file
// that is a plain name of at most 12 characters, a resource file likewise or
// none, a class and a kind that are numbers, and no more settings values than
// the entry can hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/device_info_file.h"

namespace {

bool PlainName(const char* name) {
  const std::size_t n = std::strlen(name);
  return n <= 12 && std::strpbrk(name, "/\\:") == nullptr && std::strcmp(name, "..") != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DeviceInfo info;
  const DeviceInfoFault fault = ReadDeviceInfo(data, size, " \t\r\n;", &info);
  if (fault == DeviceInfoFault::None) {
    if (info.driverName[0] == '\0' || !PlainName(info.driverName) || !PlainName(info.resourceName)) std::abort();
    if (info.driverClass < 0 || info.kind < 0 || info.kind > 0xFFFF) std::abort();
    if (info.data[0] > DEVICE_INFO_MAX_VALUES) std::abort();
  }
  // Numbers of any text end, and only at their terminator.
  char text[32] = {};
  std::memcpy(text, data, size < sizeof text - 1 ? size : sizeof text - 1);
  (void)ParseInfNumber(text);
  return 0;
}
