// Driver classes and selection: the viewer's side of driver registration.
//
// Libraries register their DriverTables by class while they initialise. The
// viewer asks each driver to describe itself, selects the drivers that the
// device records mark as selected, and remembers the selection it started
// with, so that a later change from the setup sheet can be applied.
#pragma once

#include <cstdint>

#include "driver_records.h"
#include "engine/device_part.h"

// The registered tables (service slots 173 and 174).
extern DriverClassTable DriverClasses;

// Per driver (class, index), from its description and the device records.
extern const char* DriverNames[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
extern const char* DriverEditDialogues[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
extern std::uint8_t DeviceTypes[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
extern DeviceEntryRef DeviceSettings[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
// Bit 0 selected now, bit 2 selected at start (running).
extern std::uint8_t DriverStateFlags[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];

// The selection in device-record order, and the selection at start.
extern std::uint8_t SelectedDriverCounts[DRIVER_CLASS_COUNT];
extern std::uint8_t SelectedDriverLists[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
extern std::uint8_t StartDriverCounts[DRIVER_CLASS_COUNT];
extern std::uint8_t StartDriverLists[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];

// The driver the engine calls, per class.
extern std::uint16_t CurrentDriverIndex[DRIVER_CLASS_COUNT];

// Each display's origin in the combined pointer space, by driver index.
extern std::uint16_t DisplayOrigins[DRIVERS_PER_CLASS][2];

// The list of selected input devices (class 5).
extern std::uint8_t* InputDeviceList;

// Appends a table to a class: its index, or -1 when the class already holds
// 16, the class is outside 0..9 or the table is null.
std::int16_t RegisterDriverTable(DriverTable* table, std::uint16_t driverClass);
// Replaces the table at [class][index]: the index, or -1 when the index is 16
// or more, the entry is empty or the class is outside 0..9.
std::int16_t ReplaceDriverTable(DriverTable* table, std::uint16_t driverClass, std::uint16_t index);
// Stores a function into slot 0..31 of the table at [class][index]: 0, or -1.
std::int16_t SetDriverSlot(DriverSlot function, std::uint16_t driverClass, std::uint16_t index,
                           std::uint16_t slot);
// Empties the class table (before the libraries that own the tables go).
void ClearDriverClassTable();

// Forgets every description, selection and state flag (start-up).
void ClearDriverSelection();

// The table at [class][index], or null.
DriverTable* DriverAt(int driverClass, int index);
// The current driver of a class, or null.
DriverTable* CurrentDriver(int driverClass);
// Calls a slot of the table at [class][index]; answers `argument` itself when
// there is no such table, as an unfilled slot would.
DriverWord CallDriverSlot(int driverClass, int index, int slot, DriverWord argument);

// Asks every registered driver (or those of one class) for its descriptor and
// keeps its name, edit-dialogue name and device type.
void DescribeDrivers();
void DescribeDriverClass(int driverClass);

// Builds the selection from the device records (start-up and world loads).
void SelectDeviceDrivers();
// Writes the drivers' state flags back into the device records and rebuilds
// the lists (after the setup sheet changed the flags).
void ReselectDeviceDrivers();
// Copies the selection into the selection at start.
void SaveSelectionAtStart();
// 1 when a driver of the class is selected now but was not at start, or the
// other way round; else 0.
std::int16_t DriverSelectionChanged(std::uint16_t driverClass);
// Applies a changed selection: input devices and sound restart at once, the
// other classes keep their running driver and a notice names the class. Then
// the selection becomes the selection at start.
void RestartDrivers();
