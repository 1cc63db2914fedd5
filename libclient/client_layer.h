// The client layer every library of the system carries: the export
// APIEntryPoint, a saved copy of the viewer's service record, and stubs that
// reach the viewer's services and standard library.
//
// A library supplies LibraryInit and LibraryExit and calls the viewer through
// the stubs below, each typed as the viewer's own function, and reaches the
// viewer's variables through ViewerVariable. Every stub calls through the
// live record, so a slot that another library replaced reaches the
// replacement. A service the viewer does not have yet is called by slot
// number with CallService.
#pragma once

#include <cstdint>

// The viewer's own declarations give the services' and variables' types;
// nothing of the viewer is linked into a library.
#include "include/library_status.h"
#include "include/runtime_library_table.h"
#include "include/service_record.h"
#include "shell/service_slots.h"

// Supplied by each library. LibraryInit returns 0 to accept the load, any
// other value to refuse it (it must first undo what it registered);
// LibraryExit's result becomes the status of the unload call.
std::int16_t LibraryInit();
std::int16_t LibraryExit();

// The library's status record ("Not named").
LibraryStatus& ClientLibraryStatus();

// The viewer's record as it is now, and the copy taken at load.
ServiceRecord* LiveServiceRecord();
const ServiceRecord& SavedServiceRecord();
RuntimeLibraryTable* ClientRuntimeTable();

// The host words behind runtime slots 128 and 129, copied at load.
extern std::int16_t RuntimeLibraryWord1;
extern std::int16_t RuntimeLibraryWord2;

// A word of the record read as a pointer to T, for slots the viewer fills at
// run time (the loading index) and words a test puts there.
template <typename T>
T* ServiceData(int slot) {
  return static_cast<T*>(LiveServiceRecord()->slot[slot]);
}

namespace client_detail {
// The pointer type of each data slot the viewer fills: the address of the
// very variable the viewer keeps. Other slots have none, so naming one here
// does not compile.
template <int Slot>
struct DataSlot;
#define ORVANE_DATA_SLOT_TYPE(slot_name, variable) \
  template <>                                      \
  struct DataSlot<ServiceSlot::slot_name> {        \
    using Pointer = decltype(&(variable));         \
  };
ORVANE_SERVICE_DATA(ORVANE_DATA_SLOT_TYPE)
#undef ORVANE_DATA_SLOT_TYPE
}  // namespace client_detail

// The viewer variable behind data slot `Slot`, typed as the viewer keeps it:
// ViewerVariable<ServiceSlot::CameraRecord>() is the camera's
// ViewpointRecord. Library code reads and writes the variable in place.
template <int Slot>
typename client_detail::DataSlot<Slot>::Pointer ViewerVariable() {
  return static_cast<typename client_detail::DataSlot<Slot>::Pointer>(LiveServiceRecord()->slot[Slot]);
}

// Calls service slot `slot` of the live record with the given signature.
template <typename Result, typename... Args>
Result CallService(int slot, Args... args) {
  auto function = reinterpret_cast<Result (*)(Args...)>(LiveServiceRecord()->slot[slot]);
  return function(args...);
}

namespace client_detail {
template <typename Function>
struct ServiceStub;
template <typename Result, typename... Args>
struct ServiceStub<Result (*)(Args...)> {
  template <int Slot>
  static Result Call(Args... args) {
    return CallService<Result, Args...>(Slot, args...);
  }
};
}  // namespace client_detail

// A stub named after its slot with the signature of the viewer operation
// behind it: SvcRandom(seed) calls service slot 45 with Random's arguments.
#define ORVANE_SERVICE_STUB(slot_name, operation)                                    \
  inline constexpr auto slot_name = &client_detail::ServiceStub<decltype(&operation)>:: \
      template Call<ServiceSlot::slot_name>;
ORVANE_SERVICE_FUNCTIONS(ORVANE_SERVICE_STUB)
#undef ORVANE_SERVICE_STUB
// The slots that hold an operation under its own name (ReplaceShape,
// FindApplication, ...) are defined for the library by the client layer with
// the declarations above.

// The empty and reserved slots: each calls what the slot holds, the viewer's
// empty default unless a library put something there.
#define ORVANE_EMPTY_STUBS(X)                                                                            \
  X(SvcNoOp354) X(SvcNoOp355) X(SvcEmptyPlatformHook) X(SvcDeleteReserved) X(SvcReserved427)             \
  X(SvcReserved428) X(SvcReserved429) X(SvcReserved430) X(SvcReserved431) X(SvcReserved432)              \
  X(SvcReserved433) X(SvcReserved434) X(SvcReserved435) X(SvcReserved436) X(SvcReserved437)              \
  X(SvcReserved438) X(SvcReserved439) X(SvcReserved440) X(SvcReserved441) X(SvcReserved442)              \
  X(SvcReserved443) X(SvcReserved444) X(SvcReserved445) X(SvcReserved446) X(SvcReserved447)              \
  X(SvcReserved448) X(SvcReserved449)
#define ORVANE_EMPTY_STUB(slot_name) \
  inline void slot_name() { CallService<void>(ServiceSlot::slot_name); }
ORVANE_EMPTY_STUBS(ORVANE_EMPTY_STUB)
#undef ORVANE_EMPTY_STUB
#undef ORVANE_EMPTY_STUBS

// Script keyword handlers take no arguments: they work on the value stack.
using ScriptKeywordHandler = void (*)();

// Service stubs with their own signatures.
std::int16_t SvcNoOpReturnZero();
std::int16_t SvcRetired56();  // -1 without calling the viewer
std::int16_t SvcRetired57();  // -1 without calling the viewer
[[noreturn]] void SvcExitViewer(std::int16_t status);
std::int16_t SvcAddScriptKeyword(const void* keyword_record, ScriptKeywordHandler handler);
std::int16_t SvcRemoveScriptKeyword(std::int16_t n);
// Fills an application record with the addresses of the library's own name,
// description and handler; false when one does not fit a 32-bit field.
bool MakeApplicationRecord(const char* name, const char* description, ApplicationHandler handler,
                           ApplicationRecord* record);
// Registers under the library's own slot: the index that slot 409 points at.
std::int16_t RegisterApplication(const ApplicationRecord* record);

// Hook stubs: each calls the hook that held its word when this library was
// loaded (the viewer's empty default or an earlier library's hook), so a
// library that replaces a hook passes every call on through these.
#define ORVANE_HOOK_STUBS_WITH_ARGUMENT(X) \
  X(HookWorldEvent) X(HookDrawGauge) X(HookUnused80) X(HookUnused81) X(HookUnused82)
#define ORVANE_HOOK_STUBS(X)                                                                   \
  X(HookBeforeWorldSetup) X(HookAfterWorldSetup) X(HookStartup) X(HookBeforeInputPoll)         \
  X(HookAfterInputPoll) X(HookBeforeDrainEvents) X(HookAfterDrainEvents) X(HookBeforeMotion)   \
  X(HookBeforeObjectScripts) X(HookAfterObjectScripts) X(HookBeforeRender) X(HookAfterRender)  \
  X(HookBeforeGauges) X(HookBeforePresent) X(HookBeforeFlushDrawLists)                         \
  X(HookAfterFlushDrawLists) X(HookFrameEnd) X(HookViewClosing)
#define ORVANE_DECLARE_HOOK_WITH_ARGUMENT(name) void name(std::uintptr_t argument);
#define ORVANE_DECLARE_HOOK(name) void name();
ORVANE_HOOK_STUBS_WITH_ARGUMENT(ORVANE_DECLARE_HOOK_WITH_ARGUMENT)
ORVANE_HOOK_STUBS(ORVANE_DECLARE_HOOK)
#undef ORVANE_DECLARE_HOOK_WITH_ARGUMENT
#undef ORVANE_DECLARE_HOOK
