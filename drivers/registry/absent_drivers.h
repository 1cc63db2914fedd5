// Drivers of the library whose device code is not part of this build yet.
//
// Each still has its full self-description, so the viewer can list it, match
// it against device records and show its settings dialogue; opening it
// answers status 0xFFFF, the way a driver reports a device that is not there.
#pragma once

#include "driver_records.h"

void FillKeyboardDriverTable(DriverTable* table);
void FillMouseDriverTable(DriverTable* table);
void FillMouseMovementDriverTable(DriverTable* table);
void FillSpaceMouseDriverTable(DriverTable* table);
void FillSpaceballDriverTable(DriverTable* table);
void FillSerialDriverTable(DriverTable* table);
void FillJoystick1DriverTable(DriverTable* table);
void FillJoystick2DriverTable(DriverTable* table);
void FillFlockOfBirdsDriverTable(DriverTable* table);
void FillFastrakDriverTable(DriverTable* table);
void FillNetworkDriverTable(DriverTable* table);
void FillIGlassesDriverTable(DriverTable* table);
