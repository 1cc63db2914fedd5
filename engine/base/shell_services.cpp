#include "engine/base/shell_services.h"

#include "platform/busy_pointer.h"

std::uint32_t ViewBusy = 0;

void SetWaitCursor(int n) { ShowBusyPointer(n != 0); }
