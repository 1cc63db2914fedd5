/*
 * Takes events from the ring one at a time and routes each by its code. Code and parameter go into
 * shared variables first, because DispatchCommand receives only a 16-bit number. Handlers answer
 * through DrainResult, which is cleared at the start.
 */
#include "engine/event_drain.h"

#include "engine/command_dispatch.h"
#include "engine/event_ring.h"
#include "engine/event_table.h"
#include "engine/host/viewer_service_record.h"

std::uint32_t DrainWorldEvents(WorldEventCallback callback) {
  DrainResult = 0;
  WorldEvent event;
  // A handler may empty or refill the ring: each event is taken afresh.
  while (PopWorldEvent(&event)) {
    CurrentEventCode = event.code;
    CurrentEventParameter = event.parameter;
    // The 0 event itself has been taken by now; events behind it stay in the ring.
    if (event.code == 0) break;
    if (IsCommandEvent(event.code)) {
      DispatchCommand(static_cast<std::int16_t>(event.code & 0xFFFF));
    } else {
      CountCommandUse(event.code);
      if (callback != nullptr) {
        std::uint32_t kept = DrainResult;
        callback(event.code);
        DrainResult = kept;
      } else {
        CallApplicationHook(ServiceSlot::HookWorldEvent, event.code);
      }
    }
  }
  return DrainResult;
}
