// Until the client layer's stubs exist, the tests attach yis to the viewer's
// registration directly, as the stub of service slot 383 will.
#include "drivers/registry/client_services.h"
#include "engine/driver_classes.h"
#include "engine/host/service_record.h"

std::int16_t SvcRegisterDriverTable(DriverTable* table, std::uint16_t driverClass) {
  return RegisterDriverTable(table, driverClass);
}

void* SvcDataSlot(int slot) {
  return slot >= 0 && slot < SERVICE_RECORD_SLOTS ? ViewerServiceRecord.slot[slot] : nullptr;
}
