#include "engine/base/shell_services.h"

#include "platform/busy_pointer.h"

std::uint32_t ViewBusy = 0;
int EngineStarted = 0;

// 1 begins the wait cursor; 0 restores the ordinary pointer and -1 ends the
// wait, which shows the ordinary pointer again too.
void SetWaitCursor(int n) { ShowBusyPointer(n > 0); }
