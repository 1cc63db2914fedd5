// A library that attaches, registers a keyword, a driver table and an
// application, and takes part in the frame through hooks. It also lets the
// tests reach the client layer's runtime stubs from inside a library.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/host/tests/libraries/test_trace.h"
#include "libclient/client_layer.h"

// LibraryInit makes its registrations one after another and writes the three hook functions into
// the live service record last, so a refused registration leaves the hook slots as they were. Each
// hook function appends a word to the trace found through a service slot, then calls the client
// layer's function for the same hook. The opcode handed out for the keyword stays in a file-level
// variable, because LibraryExit needs it to take the keyword off again. The exported functions
// each pass through to a stub or a variable, so a test can look at them from outside.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Sixteen of the 27 bytes are written out; the language sets the other eleven to zero.
const std::uint8_t kKeyword[27] = {'t', 'e', 's', 't', 'k', 'w', 0, 0, 0, 0, 0x10, 0x04, 0x10, 0, 0, 0};
const char kName[] = "TESTAPP";
const char kDescription[] = "A test application";
DriverTable g_driver_table{};
std::int16_t g_opcode = -1;
std::int16_t g_exit_status = 0;

void Keyword() {}

// Folds both inputs into one number so a test can see that each arrived: command 2 with argument 5
// gives 2005. The two stay separable while the argument lies between 0 and 999.
std::int32_t Handler(std::int32_t command, std::intptr_t argument) {
  return command * 1000 + static_cast<std::int32_t>(argument);
}

TestTrace* Trace() { return ServiceData<TestTrace>(TEST_TRACE_SLOT); }

void BeforePoll() {
  AppendTrace(Trace(), "attach-before-poll");
  HookBeforeInputPoll();
}
void FrameEnd() {
  AppendTrace(Trace(), "attach-frame-end");
  HookFrameEnd();
}
void OnWorldEvent(std::uintptr_t code) {
  // The longest text fits: 13 characters of prefix, up to 16 hexadecimal digits and the closing
  // zero take 30 of the 32 bytes.
  char word[32];
  std::sprintf(word, "attach-event-%lx", static_cast<unsigned long>(code));
  AppendTrace(Trace(), word);
  HookWorldEvent(code);
}

}  // namespace

std::int16_t LibraryInit() {
  g_opcode = SvcAddScriptKeyword(kKeyword, &Keyword);
  if (g_opcode < 0) return -1;
  if (SvcRegisterDriverTable(&g_driver_table, DRIVER_CLASS_DISPLAY) < 0) {
    // The keyword is already registered at this point, so a refusal has to take it off before
    // reporting failure.
    SvcRemoveScriptKeyword(g_opcode);
    return -1;
  }
  ApplicationRecord record{};
  if (!MakeApplicationRecord(kName, kDescription, &Handler, &record) || RegisterApplication(&record) != 0) {
    SvcRemoveScriptKeyword(g_opcode);
    return -1;
  }
  ServiceRecord* live = LiveServiceRecord();
  live->slot[ServiceSlot::HookBeforeInputPoll] = reinterpret_cast<void*>(&BeforePoll);
  live->slot[ServiceSlot::HookFrameEnd] = reinterpret_cast<void*>(&FrameEnd);
  live->slot[ServiceSlot::HookWorldEvent] = reinterpret_cast<void*>(&OnWorldEvent);
  return 0;
}

std::int16_t LibraryExit() {
  SvcRemoveScriptKeyword(g_opcode);
  // Zero unless SetExitStatus was called before; the keyword is removed whichever status is
  // returned.
  return g_exit_status;
}

EXPORT void SetExitStatus(std::int16_t status) { g_exit_status = status; }
EXPORT void* DriverTableAddress() { return &g_driver_table; }
EXPORT int ProbeRename(const char* old_name, const char* new_name) { return std::rename(old_name, new_name); }
EXPORT int ProbePrintf() { return std::printf("%d", 1); }
EXPORT int ProbeFprintf(std::FILE* stream, int value) { return std::fprintf(stream, "%d", value); }
EXPORT int ProbeSscanf(const char* text, int* out) { return std::sscanf(text, "%d", out); }
EXPORT void* ProbeMalloc(std::size_t size) { return std::malloc(size); }
EXPORT void ProbeFree(void* block) { std::free(block); }
// The two words are joined with OR, so the answer is zero only if both are zero.
EXPORT std::int16_t ProbeHostWords() { return static_cast<std::int16_t>(RuntimeLibraryWord1 | RuntimeLibraryWord2); }
EXPORT std::int16_t ProbeRetired() { return static_cast<std::int16_t>(SvcRetired56() + SvcRetired57()); }
EXPORT const char* ProbeStatusName() { return ClientLibraryStatus().name; }
EXPORT std::int32_t ProbeIntegerSqrt(std::int32_t n) { return SvcIntegerSqrt(n); }
// A list pointer outside the world's and the shapes' NameLists finds nothing.
EXPORT const std::uint8_t* ProbeFindItemRecord() {
  static const std::uint8_t list[] = {0xFF, 0xFF, 0xFF, 0xFF};
  return SvcFindItemRecord(1, 0, list);
}
EXPORT std::int16_t ProbeRenderView() { return CallService<std::int16_t>(ServiceSlot::SvcRenderView); }

// Calls each typed stub of the part commands, the function bar, viewpoint,
// gauge, pointer-zone, resource and sound editing and the empty slots once,
// in slot order, with arguments the test can tell apart; each result goes to
// results[i] (0 for the stubs without one). The count of calls comes back.
EXPORT int ProbeEditingStubs(std::int64_t* results) {
  // Each record starts with a different byte, which shows which one reached which service.
  static const std::uint8_t kViewpoint[] = {11}, kGauge[] = {22}, kZone[] = {33}, kDialogue[] = {44},
                            kSound[] = {55};
  // No size is passed in: the caller's array must hold 39 values, one for each call below.
  int n = 0;
  SvcSetFunctionBarLabels("PROP_MENU1");
  // A stub without a result still uses up an index, which keeps results[i] in step with the calls;
  // results[25], for example, belongs to SvcNoOp354.
  results[n++] = 0;
  results[n++] = SvcSaveWorldPart();
  results[n++] = SvcLoadWorldPart();
  results[n++] = SvcNewWorldPart();
  results[n++] = SvcSaveShapePart();
  results[n++] = SvcLoadShapePart();
  results[n++] = SvcNewShapePart();
  results[n++] = SvcSavePalettePart();
  results[n++] = SvcOpenPalettePart();
  results[n++] = SvcNewPalettePart();
  results[n++] = SvcSaveSpritePart();
  results[n++] = SvcOpenSpritePart();
  results[n++] = SvcNewSpritePart();
  results[n++] = SvcSaveResourcePart();
  results[n++] = SvcOpenResourcePart();
  results[n++] = SvcNewResourcePart();
  results[n++] = SvcSaveMessagePart();
  results[n++] = SvcOpenMessagePart();
  results[n++] = SvcNewMessagePart();
  results[n++] = SvcSaveSoundPart();
  results[n++] = SvcOpenSoundPart();
  results[n++] = SvcNewSoundPart();
  results[n++] = SvcSelectBinaryBlock(7);
  results[n++] = SvcSaveConfigurationPart();
  results[n++] = SvcSavePreferences();
  SvcNoOp354();
  results[n++] = 0;
  SvcNoOp355();
  results[n++] = 0;
  SvcEmptyPlatformHook();
  results[n++] = 0;
  results[n++] = AddViewpointEntry(kViewpoint, 3);
  results[n++] = DeleteViewpointEntry(4);
  results[n++] = AddGaugeEntry(kGauge, 1, 2);
  results[n++] = RemoveGaugeEntry(1, 2);
  results[n++] = AddPointerZoneEntry(kZone, 5, 6);
  results[n++] = RemovePointerZoneEntry(5, 6);
  results[n++] = AddResourceEntry(kDialogue);
  results[n++] = DeleteResourceEntry("PANEL");
  results[n++] = ReplaceSound(kSound, "Tool", 9);
  results[n++] = ClearSound(10);
  SvcDeleteReserved();
  results[n++] = 0;
  return n;
}
