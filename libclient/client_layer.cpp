#include "libclient/client_layer.h"

#include <cstring>

// The runtime table's slots, for the runtime stubs (C linkage: they are C).
extern "C" {
void** ClientRuntimeSlots = nullptr;
}

std::int16_t RuntimeLibraryWord1 = 0;
std::int16_t RuntimeLibraryWord2 = 0;

namespace {

LibraryStatus g_status = {0, "Not named"};
ServiceRecord* g_live_record = nullptr;
RuntimeLibraryTable* g_runtime_table = nullptr;
// The record as the viewer handed it over, before this library changed
// anything. Nothing writes it after the copy.
ServiceRecord g_saved_record{};

std::int16_t HostWord(void* pointer) {
  return pointer != nullptr ? *static_cast<const std::int16_t*>(pointer) : 0;
}

void RestoreRecord() {
  if (g_live_record != nullptr) std::memcpy(g_live_record, &g_saved_record, sizeof g_saved_record);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LibraryStatus* APIEntryPoint(
    RuntimeLibraryTable* table, ServiceRecord* record, std::int16_t flag, std::int16_t) {
  if (flag == 0) {
    g_runtime_table = table;
    g_live_record = record;
    ClientRuntimeSlots = table->slot;
    RuntimeLibraryWord1 = HostWord(table->slot[RT_RuntimeLibraryWord1]);
    RuntimeLibraryWord2 = HostWord(table->slot[RT_RuntimeLibraryWord2]);
    std::memcpy(&g_saved_record, record, sizeof g_saved_record);
    g_status.status = LibraryInit();
    // A refusing library leaves the record as it found it.
    if (g_status.status != 0) RestoreRecord();
    return &g_status;
  }
  // Detach: the pointers of this call are null; the ones kept at load are used.
  g_status.status = LibraryExit();
  RestoreRecord();
  return &g_status;
}

// The Win32 library entry, kept for the interface; nothing to do on any reason.
// (The decorated name of the original ABI cannot be an ELF symbol.)
extern "C" __attribute__((visibility("default"))) int _DllEntryPoint(void*, std::uint32_t, void*) {
  return 1;
}

LibraryStatus& ClientLibraryStatus() { return g_status; }
ServiceRecord* LiveServiceRecord() { return g_live_record; }
const ServiceRecord& SavedServiceRecord() { return g_saved_record; }
RuntimeLibraryTable* ClientRuntimeTable() { return g_runtime_table; }

std::int16_t SvcNoOpReturnZero() { return CallService<std::int16_t>(ServiceSlot::SvcNoOpReturnZero); }
std::int16_t SvcRetired56() { return -1; }
std::int16_t SvcRetired57() { return -1; }

void SvcPushScriptValue(std::uint16_t type, std::uint32_t value) {
  CallService<void>(ServiceSlot::SvcPushScriptValue, type, value);
}
std::uint32_t SvcPopScriptValue(std::uint16_t type) {
  return CallService<std::uint32_t>(ServiceSlot::SvcPopScriptValue, type);
}
char* SvcPopScriptString(std::uint16_t type) {
  return CallService<char*>(ServiceSlot::SvcPopScriptString, type);
}
void SvcPostWorldEvent(std::uint32_t code, std::uint16_t parameter) {
  CallService<void>(ServiceSlot::SvcPostWorldEvent, code, parameter);
}
void SvcDispatchCommand(std::uint32_t code) { CallService<void>(ServiceSlot::SvcDispatchCommand, code); }
void SvcEnterPointerHook() { CallService<void>(ServiceSlot::SvcEnterPointerHook); }
void SvcLeavePointerHook() { CallService<void>(ServiceSlot::SvcLeavePointerHook); }
void SvcExitViewer(std::int16_t status) {
  CallService<void>(ServiceSlot::SvcExitViewer, status);
  __builtin_trap();
}
std::int16_t SvcAddScriptKeyword(const void* keyword_record, ScriptKeywordHandler handler) {
  return CallService<std::int16_t>(ServiceSlot::SvcAddScriptKeyword, keyword_record, handler);
}
std::int16_t SvcRemoveScriptKeyword(std::int16_t n) {
  return CallService<std::int16_t>(ServiceSlot::SvcRemoveScriptKeyword, n);
}
std::int16_t SvcRegisterDriverTable(DriverTable* table, std::uint16_t driver_class) {
  return CallService<std::int16_t>(ServiceSlot::SvcRegisterDriverTable, table, driver_class);
}
bool MakeApplicationRecord(const char* name, const char* description, ApplicationHandler handler,
                           ApplicationRecord* record) {
  return ApplicationAddress32(name, &record->name) &&
         ApplicationAddress32(description, &record->description) &&
         ApplicationAddress32(reinterpret_cast<const void*>(handler), &record->handler);
}

std::int16_t RegisterApplication(const ApplicationRecord* record) {
  auto* index = static_cast<const std::int16_t*>(LiveServiceRecord()->slot[ServiceSlot::LibraryIndexPointer]);
  if (index == nullptr) return -1;
  return CallService<std::int16_t>(ServiceSlot::RegisterApplication, *index, record);
}

const ApplicationRecord* FindApplication(const char* name) {
  return CallService<const ApplicationRecord*>(ServiceSlot::FindApplication, name);
}

std::int16_t SvcEnsureFileReaderLibrary() {
  return CallService<std::int16_t>(ServiceSlot::SvcEnsureFileReaderLibrary);
}

#define ORVANE_DEFINE_HOOK_WITH_ARGUMENT(name)                                          \
  void name(std::uintptr_t argument) {                                                  \
    reinterpret_cast<ApplicationHookCallback>(g_saved_record.slot[ServiceSlot::name])( \
        argument);                                                                      \
  }
#define ORVANE_DEFINE_HOOK(name) \
  void name() { reinterpret_cast<ApplicationHook>(g_saved_record.slot[ServiceSlot::name])(); }
ORVANE_HOOK_STUBS_WITH_ARGUMENT(ORVANE_DEFINE_HOOK_WITH_ARGUMENT)
ORVANE_HOOK_STUBS(ORVANE_DEFINE_HOOK)
