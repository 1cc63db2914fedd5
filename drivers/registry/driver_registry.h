// Registration of yis's drivers with the viewer.
//
// The library's initialisation hands the viewer one DriverTable per driver
// with its class, in a fixed order: the viewer numbers the drivers of a class
// in the order they arrive, and device records name input devices by that
// number. The tables are static data of the library and stay valid while it
// is loaded.
#pragma once

#include <cstdint>

#include "driver_records.h"

// The viewer's registration service: appends a table to a class and answers
// its index, or -1 when the class is full.
using RegisterDriverTableService = std::int16_t (*)(DriverTable* table, std::uint16_t driverClass);

constexpr int YIS_DRIVER_COUNT = 15;

// One driver of the library, in registration order.
struct YisDriver {
  std::uint16_t driverClass;
  void (*fill)(DriverTable* table);  // stores the driver's operations
};
extern const YisDriver YisDrivers[YIS_DRIVER_COUNT];

// Fills every table (all 32 slots with DefaultDriverSlot, then the driver's
// operations) and registers it through `registerTable`, whose answers are
// ignored: a full class simply drops the table. Returns 0.
std::int16_t RegisterDriverTables(RegisterDriverTableService registerTable);

// The library's initialisation and shutdown, called by the client layer when
// the viewer attaches and detaches the library. Initialisation registers
// through the viewer's service record; 0 accepts the load.
std::int16_t RegisterAllDrivers();
std::int16_t UnregisterDrivers();

// The table of driver i of YisDrivers (for tests).
DriverTable* YisDriverTable(int i);
