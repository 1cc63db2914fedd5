// yis, the device-driver library. The client layer calls these two when the
// viewer attaches and detaches the library.
#include <cstdint>

#include "drivers/registry/driver_registry.h"

std::int16_t LibraryInit() { return RegisterAllDrivers(); }
std::int16_t LibraryExit() { return UnregisterDrivers(); }
