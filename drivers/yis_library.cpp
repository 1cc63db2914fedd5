// yis, the device-driver library. The client layer calls these two when the
// viewer attaches and detaches the library.
#include <cstdint>

#include "drivers/registry/client_services.h"
#include "drivers/registry/driver_registry.h"
#include "libclient/client_layer.h"

std::int16_t LibraryInit() { return RegisterAllDrivers(); }
std::int16_t LibraryExit() { return UnregisterDrivers(); }

std::int16_t RegisterDriverWithViewer(DriverTable* table, std::uint16_t driverClass) {
  return SvcRegisterDriverTable(table, driverClass);
}

void* SvcDataSlot(int slot) {
  if (LiveServiceRecord() == nullptr || slot < 0 || slot >= SERVICE_RECORD_SLOTS) return nullptr;
  return ServiceData<void>(slot);
}
