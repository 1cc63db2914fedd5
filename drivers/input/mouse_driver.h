// The mouse driver "Mouse" (class 1): the pointer's position in the view
// and its left and right buttons, read from the platform when polled.
#pragma once

#include <cstdint>

#include "driver_records.h"

// Stores the driver's operations into its table (slots 0, 1, 3).
void FillMouseDriverTable(DriverTable* table);

// The slots.
// 0: the descriptor (status 0 always).
DriverWord MouseOpen(DriverWord initRecord);
// 1: takes a PointerRange and answers the driver's record, the pointer at the
// centre of the range (x1 / 2, y1 / 2), no buttons, no timer request. The
// viewer keeps the answer as its mouse record.
DriverWord MouseSetRange(DriverWord range);
// 3: brings the viewer's mouse record (service slot 105) up to date: the
// oldest button change that waits, with the position where it happened, or
// else the buttons and position now (the position only in the display's
// window). A press and its release between two polls are two polls' news,
// and a press right after a move is seen where it was made. Stores the tick
// count into the viewer's tick variable (service slot 110) and answers it.
DriverWord MousePoll(DriverWord);
