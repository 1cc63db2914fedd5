#include "drivers/registry/absent_drivers.h"

#include <cstring>

namespace {

DriverDescriptor Head(std::uint16_t kind, const char* name, const char* dialogue) {
  DriverDescriptor d{};
  d.status = DRIVER_STATUS_OK;
  d.kind = kind;
  std::strncpy(d.name, name, sizeof d.name - 1);
  std::strncpy(d.editDialogue, dialogue, sizeof d.editDialogue - 1);
  return d;
}

DriverDescriptor g_network = Head(1, "NetBios", "EDIT_NETWORK");

// Slot 0 of an absent driver: null describes it (with the status of its last
// open); an open attempt fails.
template <auto* Descriptor>
DriverWord AbsentOpen(DriverWord initRecord) {
  if (initRecord != 0) reinterpret_cast<DriverDescriptor*>(Descriptor)->status = DRIVER_STATUS_FAILED;
  return reinterpret_cast<DriverWord>(Descriptor);
}

template <auto* Descriptor>
void FillAbsent(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = AbsentOpen<Descriptor>;
}

}  // namespace

void FillNetworkDriverTable(DriverTable* t) { FillAbsent<&g_network>(t); }
