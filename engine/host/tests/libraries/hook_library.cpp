// A library that stores its own function in hook slots and passes every call
// on to the previous holder. Copies of it under different names are loaded
// together; each names itself in the trace by the slot it was loaded into.
#include <cstdio>

#include "engine/host/tests/libraries/test_trace.h"
#include "libclient/client_layer.h"

namespace {

char g_me[8];

TestTrace* Trace() { return ServiceData<TestTrace>(TEST_TRACE_SLOT); }

void Say(const char* what) {
  char word[48];
  std::sprintf(word, "%s%s", g_me, what);
  AppendTrace(Trace(), word);
}

void BeforeWorldSetup() { Say("-setup"); HookBeforeWorldSetup(); }
void BeforeRender() { Say("-render"); HookBeforeRender(); }
void FrameEnd() { Say("-end"); HookFrameEnd(); }
void DrawGauge(std::uintptr_t gauge) { Say("-gauge"); HookDrawGauge(gauge); }

}  // namespace

std::int16_t LibraryInit() {
  auto* index = ServiceData<const std::int16_t>(ServiceSlot::LibraryIndexPointer);
  std::sprintf(g_me, "L%d", index != nullptr ? *index : -1);
  ServiceRecord* live = LiveServiceRecord();
  live->slot[ServiceSlot::HookBeforeWorldSetup] = reinterpret_cast<void*>(&BeforeWorldSetup);
  live->slot[ServiceSlot::HookBeforeRender] = reinterpret_cast<void*>(&BeforeRender);
  live->slot[ServiceSlot::HookFrameEnd] = reinterpret_cast<void*>(&FrameEnd);
  live->slot[ServiceSlot::HookDrawGauge] = reinterpret_cast<void*>(&DrawGauge);
  return 0;
}

std::int16_t LibraryExit() {
  Say("-exit");
  return 0;
}
