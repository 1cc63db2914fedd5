// yis, the device-driver library: attached through the client layer, it
// registers its drivers by class and takes them back when it is unloaded.
#include "drivers/driver_registration.h"
#include "libclient/client_layer.h"

std::int16_t LibraryInit() { return RegisterAllDrivers(); }

std::int16_t LibraryExit() { return UnregisterDrivers(); }
