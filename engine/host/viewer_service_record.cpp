/*
 * Builds the record of service slots that libraries call through, and gives the viewer checked
 * ways to call hooks and look up applications in it. Each slot starts with a value chosen by its
 * kind, and a callable service not yet filled in gets a placeholder that reports itself. Calls
 * read the slot at the moment they are made, so replacing a pointer takes effect at once.
 */
#include "engine/host/viewer_service_record.h"

#include <array>
#include <cstdio>
#include <utility>

#include "engine/host/library_loader.h"

namespace {

// Holds the slot of the placeholder called last, or -1 while none has been; a later successful
// call does not reset it.
int g_last_missing_service = -1;

// The placeholder of a service whose work belongs to a part of the viewer that
// is not built: it names itself on standard error and answers -1, which every
// status-returning service reads as failure.
template <int Slot>
std::intptr_t MissingService() {
  g_last_missing_service = Slot;
  std::fprintf(stderr, "Orvane: the service %s (slot %d) is not available in this viewer\n",
               ServiceSlotName(Slot), Slot);
  return -1;
}

template <std::size_t... Slots>
constexpr auto MakeMissingServiceTable(std::index_sequence<Slots...>) {
  // A service is called without its slot number, so each slot gets its own instance of the
  // template with the number built in.
  return std::array<std::intptr_t (*)(), sizeof...(Slots)>{&MissingService<Slots>...};
}

constexpr auto kMissingServices =
    MakeMissingServiceTable(std::make_index_sequence<SERVICE_RECORD_SLOTS>());

template <typename Function>
void* Slot(Function* function) {
  return reinterpret_cast<void*>(function);
}

// Every slot as the viewer starts: its placeholder, default hook or null;
// the program's assembly fills the services and variables it has.
ServiceRecord BuildServiceRecord() {
  ServiceRecord record{};
  for (int n = 0; n < SERVICE_RECORD_SLOTS; ++n) {
    switch (ServiceSlotKindOf(n)) {
      case SERVICE_KIND_SERVICE:
      case SERVICE_KIND_DIRECT:
        // The entry's index equals the slot number, which IsMissingService relies on to recognise
        // an unfilled slot.
        record.slot[n] = Slot(kMissingServices[n]);
        break;
      case SERVICE_KIND_HOOK:
        record.slot[n] = n <= APPLICATION_HOOK_LAST_WITH_ARGUMENT ? Slot(&DefaultHookCallback)
                                                                  : Slot(&DefaultHook);
        break;
      case SERVICE_KIND_EMPTY:
        record.slot[n] = Slot(&DefaultHook);
        break;
      case SERVICE_KIND_ZERO:
        record.slot[n] = Slot(&NoOpReturnZero);
        break;
      case SERVICE_KIND_DATA:
      case SERVICE_KIND_RUNTIME:
      case SERVICE_KIND_NULL:
        // Libraries find null here until something else fills the slot.
        record.slot[n] = nullptr;
        break;
    }
  }
  return record;
}

}  // namespace

ServiceRecord ViewerServiceRecord = BuildServiceRecord();

void DefaultHook() {}
void DefaultHookCallback(std::uintptr_t) {}
std::int16_t NoOpReturnZero() { return 0; }

void CallApplicationHook(int slot, std::uintptr_t argument) {
  // Numbers outside the hook range are ignored, so a service can never be called as if it were a
  // hook.
  if (slot < APPLICATION_HOOK_FIRST || slot > APPLICATION_HOOK_LAST) return;
  void* hook = ViewerServiceRecord.slot[slot];
  if (hook == nullptr) return;
  // The slot number alone decides the signature. Slots past this limit drop the argument, so a
  // stored hook must match its slot's range.
  if (slot <= APPLICATION_HOOK_LAST_WITH_ARGUMENT) {
    reinterpret_cast<ApplicationHookCallback>(hook)(argument);
  } else {
    reinterpret_cast<ApplicationHook>(hook)();
  }
}

const ApplicationRecord* CallFindApplication(const char* name) {
  using Find = const ApplicationRecord* (*)(const char*);
  auto find = reinterpret_cast<Find>(ViewerServiceRecord.slot[ServiceSlot::FindApplication]);
  // An empty slot gives the caller null, not a crash.
  return find != nullptr ? find(name) : nullptr;
}

int LastMissingService() { return g_last_missing_service; }

void* MissingServicePlaceholder(int slot) {
  if (slot < 0 || slot >= SERVICE_RECORD_SLOTS) return nullptr;
  return reinterpret_cast<void*>(kMissingServices[slot]);
}

bool IsMissingService(int slot) {
  if (slot < 0 || slot >= SERVICE_RECORD_SLOTS) return false;
  // Compares with this slot's own placeholder, so another slot's placeholder stored here would not
  // count as missing.
  return ViewerServiceRecord.slot[slot] == reinterpret_cast<void*>(kMissingServices[slot]);
}
