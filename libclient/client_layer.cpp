/*
 * Joins a client library to the viewer that loads it. APIEntryPoint keeps the two pointers it is
 * given, copies the service record, and runs LibraryInit, or on detach runs LibraryExit and writes
 * the copy back. In between, the operation functions pass their arguments on through CallService,
 * each naming its slot. The hook functions at the end go through the saved copy instead, so they
 * reach the viewer's own entries even after the library has put its handlers in the live record.
 * The hooks and RegisterApplication therefore need a load call first.
 */
#include "libclient/client_layer.h"

#include <cstring>

// The runtime table's slots, for the runtime stubs (C linkage: they are C).
extern "C" {
// Null until the load call. It then points into the viewer's table and is not a copy, so that
// table must outlive every use of the stubs.
void** ClientRuntimeSlots = nullptr;
}

// Values taken once at load. A later change to the viewer's own words does not show here.
std::int16_t RuntimeLibraryWord1 = 0;
std::int16_t RuntimeLibraryWord2 = 0;

namespace {

// One static block serves every call: both load and detach return its address, and each overwrites
// the status.
LibraryStatus g_status = {0, "Not named"};
ServiceRecord* g_live_record = nullptr;
RuntimeLibraryTable* g_runtime_table = nullptr;
// The record as the viewer handed it over, before this library changed
// anything. Nothing writes it after the copy.
ServiceRecord g_saved_record{};

// An empty slot reads as 0, so a table without the word does not stop the load.
std::int16_t HostWord(void* pointer) {
  return pointer != nullptr ? *static_cast<const std::int16_t*>(pointer) : 0;
}

// Puts back the whole record, so every slot changed since the load is undone, whoever changed it.
// Before a first load there is no record and nothing happens.
void RestoreRecord() {
  if (g_live_record != nullptr) std::memcpy(g_live_record, &g_saved_record, sizeof g_saved_record);
}

}  // namespace

// Flag 0 loads; any other value detaches.
extern "C" __attribute__((visibility("default"))) LibraryStatus* APIEntryPoint(
    RuntimeLibraryTable* table, ServiceRecord* record, std::int16_t flag, std::int16_t) {
  if (flag == 0) {
    g_runtime_table = table;
    g_live_record = record;
    // The globals are filled before LibraryInit runs, because its code may already use the stubs,
    // the words or the record.
    ClientRuntimeSlots = table->slot;
    RuntimeLibraryWord1 = HostWord(table->slot[RT_RuntimeLibraryWord1]);
    RuntimeLibraryWord2 = HostWord(table->slot[RT_RuntimeLibraryWord2]);
    // The copy must come before LibraryInit. Taken later, it would hold the library's own changes,
    // and both the hooks and the restore would use those.
    std::memcpy(&g_saved_record, record, sizeof g_saved_record);
    g_status.status = LibraryInit();
    // A refusing library leaves the record as it found it.
    if (g_status.status != 0) RestoreRecord();
    return &g_status;
  }
  // Detach: the pointers of this call are null; the ones kept at load are used.
  g_status.status = LibraryExit();
  // Restoring comes after LibraryExit, so exit code still sees the record as the library left it.
  // It happens even when the exit status is not 0.
  RestoreRecord();
  return &g_status;
}

// The Win32 library entry, kept for the interface; nothing to do on any reason.
// (The decorated name of the original ABI cannot be an ELF symbol.)
extern "C" __attribute__((visibility("default"))) int _DllEntryPoint(void*, std::uint32_t, void*) {
  return 1;
}

// Callers can write to the block through this reference, but a status set inside LibraryInit or
// LibraryExit is replaced by that function's return value.
LibraryStatus& ClientLibraryStatus() { return g_status; }
// Null before the first load, and not cleared on detach.
ServiceRecord* LiveServiceRecord() { return g_live_record; }
const ServiceRecord& SavedServiceRecord() { return g_saved_record; }
RuntimeLibraryTable* ClientRuntimeTable() { return g_runtime_table; }

std::int16_t SvcNoOpReturnZero() { return CallService<std::int16_t>(ServiceSlot::SvcNoOpReturnZero); }
// Answers -1 on its own, without calling the viewer.
std::int16_t SvcRetired56() { return -1; }
std::int16_t SvcRetired57() { return -1; }

void SvcExitViewer(std::int16_t status) {
  CallService<void>(ServiceSlot::SvcExitViewer, status);
  // Control must not return to the caller, so execution stops here if the slot ever comes back.
  __builtin_trap();
}
std::int16_t SvcAddScriptKeyword(const void* keyword_record, ScriptKeywordHandler handler) {
  return CallService<std::int16_t>(ServiceSlot::SvcAddScriptKeyword, keyword_record, handler);
}
std::int16_t SvcRemoveScriptKeyword(std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::SvcRemoveScriptKeyword, n);
}
bool MakeApplicationRecord(const char* name, const char* description, ApplicationHandler handler,
                           ApplicationRecord* record) {
  // The chain stops at the first address that cannot be stored, leaving the later fields
  // unwritten. After false the record may be half filled and must not be registered.
  return ApplicationAddress32(name, &record->name) &&
         ApplicationAddress32(description, &record->description) &&
         ApplicationAddress32(reinterpret_cast<const void*>(handler), &record->handler);
}

std::int16_t RegisterApplication(const ApplicationRecord* record) {
  // The slot holds a pointer to the index, not the index itself, and it is read afresh on each
  // call. If the word there is 3, the viewer receives 3 and the record.
  auto* index = static_cast<const std::int16_t*>(LiveServiceRecord()->slot[ServiceSlot::LibraryIndexPointer]);
  if (index == nullptr) return -1;
  return CallService<std::int16_t>(ServiceSlot::RegisterApplication, *index, record);
}

// The operations the record holds under their own names.
std::int16_t ReplacePaletteRecord(const std::uint8_t* records, std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::ReplacePaletteRecord, records, n);
}
std::int16_t DeletePaletteRecord(std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::DeletePaletteRecord, n);
}
std::int16_t ReplaceObject(const std::uint8_t* run, const char* name, std::int16_t number) {
  return CallService<std::int16_t>(ServiceSlot::ReplaceObject, run, name, number);
}
std::int16_t RemoveObject(std::int16_t number) { return CallService<std::int16_t>(ServiceSlot::RemoveObject, number); }
std::int16_t ReplaceShape(const std::uint8_t* records, const char* name, std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::ReplaceShape, records, name, n);
}
std::int16_t ClearShape(std::int16_t n) { return CallService<std::int16_t>(ServiceSlot::ClearShape, n); }
std::int16_t AddViewpointEntry(const std::uint8_t* record, std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::AddViewpointEntry, record, n);
}
std::int16_t DeleteViewpointEntry(std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::DeleteViewpointEntry, n);
}
std::int16_t AddGaugeEntry(const std::uint8_t* gauge, std::int16_t v, std::int16_t number) {
  return CallService<std::int16_t>(ServiceSlot::AddGaugeEntry, gauge, v, number);
}
std::int16_t RemoveGaugeEntry(std::int16_t v, std::int16_t number) {
  return CallService<std::int16_t>(ServiceSlot::RemoveGaugeEntry, v, number);
}
std::int16_t AddPointerZoneEntry(const std::uint8_t* zone, std::int16_t n, std::int16_t i) {
  return CallService<std::int16_t>(ServiceSlot::AddPointerZoneEntry, zone, n, i);
}
std::int16_t RemovePointerZoneEntry(std::int16_t n, std::int16_t i) {
  return CallService<std::int16_t>(ServiceSlot::RemovePointerZoneEntry, n, i);
}
std::int16_t ReplaceSprite(const std::uint8_t* image, const char* name, std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::ReplaceSprite, image, name, n);
}
std::int16_t ClearSprite(std::int16_t n) { return CallService<std::int16_t>(ServiceSlot::ClearSprite, n); }
// Sound numbers are 32 bits wide, unlike the 16-bit numbers of shapes and sprites, so 70000 passes
// through whole.
std::int16_t ReplaceSound(const std::uint8_t* entry, const char* name, std::int32_t n) {
  return CallService<std::int16_t>(ServiceSlot::ReplaceSound, entry, name, n);
}
// The result is 32 bits too; keeping it in a 16-bit variable could cut it.
std::int32_t ClearSound(std::int32_t n) { return CallService<std::int32_t>(ServiceSlot::ClearSound, n); }
const ApplicationRecord* FindApplication(const char* name) {
  return CallService<const ApplicationRecord*>(ServiceSlot::FindApplication, name);
}
// Each definition above is the viewer's declaration of the operation, not an
// overload beside it: taking the address would otherwise be ambiguous.
#define ORVANE_CHECK_DIRECT(slot_name, operation) static_assert(&operation != nullptr);
ORVANE_SERVICE_DIRECT(ORVANE_CHECK_DIRECT)
#undef ORVANE_CHECK_DIRECT

#define ORVANE_DEFINE_HOOK_WITH_ARGUMENT(name)                                          \
  void name(std::uintptr_t argument) {                                                  \
    reinterpret_cast<ApplicationHookCallback>(g_saved_record.slot[ServiceSlot::name])( \
        argument);                                                                      \
  }
#define ORVANE_DEFINE_HOOK(name) \
  void name() { reinterpret_cast<ApplicationHook>(g_saved_record.slot[ServiceSlot::name])(); }
ORVANE_HOOK_STUBS_WITH_ARGUMENT(ORVANE_DEFINE_HOOK_WITH_ARGUMENT)
ORVANE_HOOK_STUBS(ORVANE_DEFINE_HOOK)
