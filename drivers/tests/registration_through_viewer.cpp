// In the library the client layer's stub of service slot 383 carries a
// driver table to the viewer; the tests link the drivers with the viewer's
// own registration instead, which that stub reaches.
#include "drivers/registry/client_services.h"
#include "engine/driver_classes.h"
#include "engine/host/viewer_service_record.h"

std::int16_t RegisterDriverWithViewer(DriverTable* table, std::uint16_t driverClass) {
  return RegisterDriverTable(table, driverClass);
}

void* SvcDataSlot(int slot) {
  return slot >= 0 && slot < SERVICE_RECORD_SLOTS ? ViewerServiceRecord.slot[slot] : nullptr;
}
