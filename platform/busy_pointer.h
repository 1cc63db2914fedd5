// The application's wait pointer.
#pragma once

// Shows the wait pointer over every window of the program (true) or puts the
// normal pointer back (false). Nothing happens while no display is open.
void ShowBusyPointer(bool busy);

// True while the wait pointer is shown.
bool BusyPointerShown();
