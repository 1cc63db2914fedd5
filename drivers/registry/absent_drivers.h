// Drivers of the library whose device code is not part of this build yet.
//
// Each still has its full self-description, so the viewer can list it, match
// it against device records and show its settings dialogue; opening it
// answers status 0xFFFF, the way a driver reports a device that is not there.
#pragma once

#include "driver_records.h"

void FillNetworkDriverTable(DriverTable* table);
