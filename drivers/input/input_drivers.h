// The input devices of the library (class 5), in their registration order:
// each Fill function stores the device's four slots (0 open, 1 configure,
// 2 close, 3 poll) into its table.
#pragma once

#include "driver_records.h"

void FillMouseMovementDriverTable(DriverTable* table);  // the pointer as six axes
void FillSpaceMouseDriverTable(DriverTable* table);     // serial, 6 axes, 8 buttons
void FillSpaceballDriverTable(DriverTable* table);      // serial, 6 axes, 8 buttons
void FillJoystick1DriverTable(DriverTable* table);      // the first joystick
void FillJoystick2DriverTable(DriverTable* table);      // the second joystick
void FillFlockOfBirdsDriverTable(DriverTable* table);   // serial, up to 4 birds
void FillFastrakDriverTable(DriverTable* table);        // serial, up to 4 receivers
void FillIGlassesDriverTable(DriverTable* table);       // serial head tracker
