// The viewer's services yis calls through the client layer.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Hands a driver table to the viewer (its service slot 383): the driver's
// index in its class, or -1.
std::int16_t RegisterDriverWithViewer(DriverTable* table, std::uint16_t driverClass);

// The address a data slot of the viewer's service record holds (null when the
// viewer has none there).
void* SvcDataSlot(int slot);
