// Until the client layer's stubs exist, the tests attach yis to the viewer's
// registration directly, as the stub of service slot 383 will.
#include "drivers/registry/client_services.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"

std::int16_t SvcRegisterDriverTable(DriverTable* table, std::uint16_t driverClass) {
  return RegisterDriverTable(table, driverClass);
}

MouseRecord** SvcMouseRecordPointer() { return &CurrentMouseRecord; }
TickVariable** SvcTickCounterPointer() { return &TickCounterPointer; }
