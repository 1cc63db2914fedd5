// The viewer's services yis calls through the client layer.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Service record slot 383.
std::int16_t SvcRegisterDriverTable(DriverTable* table, std::uint16_t driverClass);

// The address a data slot of the viewer's service record holds (null when the
// viewer has none there).
void* SvcDataSlot(int slot);
