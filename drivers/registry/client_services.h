// The viewer's services yis calls through the client layer.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Service record slot 383.
std::int16_t SvcRegisterDriverTable(DriverTable* table, std::uint16_t driverClass);

// Data slot 105: the viewer's pointer to its mouse record (null when the
// viewer has none).
MouseRecord** SvcMouseRecordPointer();
// Data slot 110: the viewer's pointer to its millisecond tick variable.
TickVariable** SvcTickCounterPointer();
