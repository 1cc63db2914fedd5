// yis, the device-driver library. The client layer calls these two when the
// viewer attaches and detaches the library.
#include <cstdint>

#include "drivers/registry/client_services.h"
#include "drivers/registry/driver_registry.h"
#include "libclient/client_layer.h"

std::int16_t LibraryInit() { return RegisterAllDrivers(); }
std::int16_t LibraryExit() { return UnregisterDrivers(); }

// The viewer's variables the drivers read, through the live service record.
MouseRecord** SvcMouseRecordPointer() { return ServiceData<MouseRecord*>(ServiceSlot::MouseRecordPointer); }
TickVariable** SvcTickCounterPointer() { return ServiceData<TickVariable*>(ServiceSlot::TickCounterPointer); }
