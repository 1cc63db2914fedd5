/*
 * Tests the service record, the array of slots through which a library reaches the viewer. One
 * group looks at the record as the program starts it: what each kind of slot holds, how slots are
 * named, and whether calls made through slots arrive at the viewer's own tables. The other group
 * uses the library fixture, plays a frame's hook calls in order, and reads the trace to see which
 * hooks a loaded library answered. Calls made through slots depend on casts to the right
 * signature, since the slots are untyped.
 */
#include "engine/host/viewer_service_record.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/host/tests/library_test_support.h"
#include "engine/driver_open.h"
#include "engine/base/system_messages.h"
#include "engine/world_clock.h"
#include "script/keyword_table.h"
#include "world/container_writer.h"
#include "world/file_list.h"
#include "world/part_format.h"
#include "world/part_store.h"

namespace {

class ServiceRecordTest : public library_test::LibraryFixture {};

TEST(ServiceRecordDefaults, EverySlotHoldsWhatItsKindSays) {
  const ServiceRecord& r = ViewerServiceRecord;
  for (int n = 0; n < SERVICE_RECORD_SLOTS; ++n) {
    switch (ServiceSlotKindOf(n)) {
      case SERVICE_KIND_SERVICE:
      case SERVICE_KIND_DIRECT:
      case SERVICE_KIND_ZERO:
        EXPECT_NE(r.slot[n], nullptr) << ServiceSlotName(n);
        break;
      case SERVICE_KIND_HOOK:
        // Hooks up to slot 82 are called with one argument and later ones with none, so the two
        // ranges need different do-nothing functions. HookWorldEvent, slot 78, is in the first
        // range, and HookViewClosing, slot 100, is in the second.
        EXPECT_EQ(r.slot[n], n <= 82 ? reinterpret_cast<void*>(&DefaultHookCallback)
                                     : reinterpret_cast<void*>(&DefaultHook))
            << ServiceSlotName(n);
        break;
      case SERVICE_KIND_EMPTY:
        EXPECT_EQ(r.slot[n], reinterpret_cast<void*>(&DefaultHook)) << ServiceSlotName(n);
        break;
      case SERVICE_KIND_NULL:
        EXPECT_EQ(r.slot[n], nullptr) << ServiceSlotName(n);
        break;
      // What these slots hold cannot be told from their kind alone, so nothing general is checked
      // for them.
      case SERVICE_KIND_DATA:
      case SERVICE_KIND_RUNTIME:
        break;
    }
  }
  EXPECT_EQ(r.slot[ServiceSlot::FileReaderOpen], nullptr);
  EXPECT_EQ(r.slot[ServiceSlot::SvcData319], static_cast<void*>(&SystemMessageTable));
}

TEST(ServiceRecordDefaults, SlotNamesAndKindsFollowTheSlotOrder) {
  struct Case {
    int slot;
    const char* name;
    ServiceSlotKind kind;
  };
  // The cases sample each kind, including neighbours whose kinds differ, such as 407 and 408, so
  // that a name or kind shifted by one slot is noticed. The last two, 508 and -1, must give an
  // empty string and the null kind; a null name would fail the string comparison.
  const Case cases[] = {
      {0, "SvcSetUpWorld", SERVICE_KIND_SERVICE},    {55, "SvcNoOpReturnZero", SERVICE_KIND_ZERO},
      {56, "SvcRetired56", SERVICE_KIND_EMPTY},      {78, "HookWorldEvent", SERVICE_KIND_HOOK},
      {100, "HookViewClosing", SERVICE_KIND_HOOK},   {101, "CameraRecord", SERVICE_KIND_DATA},
      {177, "SvcPopScriptString", SERVICE_KIND_SERVICE}, {194, "SvcNull194", SERVICE_KIND_NULL},
      {354, "SvcNoOp354", SERVICE_KIND_EMPTY},       {389, "ReplacePaletteRecord", SERVICE_KIND_DIRECT},
      {407, "SvcPutReserved", SERVICE_KIND_ZERO},    {408, "SvcDeleteReserved", SERVICE_KIND_EMPTY},
      {409, "LibraryIndexPointer", SERVICE_KIND_RUNTIME}, {411, "FindApplication", SERVICE_KIND_DIRECT},
      {418, "FileReaderLoadPalette", SERVICE_KIND_RUNTIME}, {426, "SvcReserved426", SERVICE_KIND_EMPTY},
      {457, "SvcNull457", SERVICE_KIND_NULL},        {494, "SvcReserved494", SERVICE_KIND_EMPTY},
      {504, "HostWindowHandle", SERVICE_KIND_DATA},  {507, "SvcNull507", SERVICE_KIND_NULL},
      {508, "", SERVICE_KIND_NULL},                  {-1, "", SERVICE_KIND_NULL},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ServiceSlotName(c.slot), c.name) << c.slot;
    EXPECT_EQ(ServiceSlotKindOf(c.slot), c.kind) << c.slot;
  }
}

// The services and variables the viewer already has sit in their slots, so a
// library reaches the viewer's own store, not a placeholder.
TEST(ServiceRecordDefaults, BuiltServicesAndVariablesFillTheirSlots) {
  const ServiceRecord& r = ViewerServiceRecord;
  // Function slots hold the function's address and data slots the variable's address, so both can
  // be compared as plain pointers. Slots 314 and 317 lie three apart and point at elements 0 and 3
  // of the same array.
  const struct {
    int slot;
    const void* holds;
  } cases[] = {
      {ServiceSlot::SvcLoadPart, reinterpret_cast<const void*>(&LoadPart)},
      {ServiceSlot::SvcSavePart, reinterpret_cast<const void*>(&SavePart)},
      {ServiceSlot::SvcSaveWorldParts, reinterpret_cast<const void*>(&SaveWorldParts)},
      {ServiceSlot::SvcGetPartSize, reinterpret_cast<const void*>(&GetPartSize)},
      {ServiceSlot::SvcResolvePartPath, reinterpret_cast<const void*>(&ResolvePartPath)},
      {ServiceSlot::SvcFindItemRecord, reinterpret_cast<const void*>(&FindItemRecordAt)},
      {ServiceSlot::SvcData241, &ListDriveMask},
      {ServiceSlot::ProportionalSelector, &ProportionalSelector},
      {ServiceSlot::SvcData253, &InputSettingsBlock},
      {ServiceSlot::SvcData245, &InputDeviceAxes},
      {ServiceSlot::SvcData381, &InputDeviceButtons},
      {ServiceSlot::SvcData206, &DisplayRectangles},
      {ServiceSlot::SvcData314, &ConfiguredTimerRequestPointers[0]},
      {ServiceSlot::SvcData317, &ConfiguredTimerRequestPointers[3]},
      {ServiceSlot::QuietPartErrors, &QuietPartErrors},
  };
  for (const auto& c : cases) EXPECT_EQ(r.slot[c.slot], c.holds) << ServiceSlotName(c.slot);
}

// A library adds its keyword through slot 76 and takes it away again through
// slot 77 with the opcode it was given.
TEST(ServiceRecordDefaults, KeywordServicesReachTheKeywordTable) {
  using Add = std::int16_t (*)(const void*, void (*)());
  using Remove = std::int16_t (*)(std::int16_t);
  auto add = reinterpret_cast<Add>(ViewerServiceRecord.slot[ServiceSlot::SvcAddScriptKeyword]);
  auto remove = reinterpret_cast<Remove>(ViewerServiceRecord.slot[ServiceSlot::SvcRemoveScriptKeyword]);
  // The record asks for opcode 0x4FD and the test requires exactly that one back, so the row must
  // be free when the test runs.
  KeywordRecord record = {"slotword", 0x4FD, 0x01, 0, 0, 0, {}};
  // A lambda without captures converts to the plain function pointer the service takes.
  const std::int16_t opcode = add(&record, [] {});
  ASSERT_EQ(opcode, 0x4FD);
  EXPECT_STREQ(FindKeywordByOpcode(0x4FD)->name, "slotword");
  EXPECT_EQ(remove(opcode), 0);
  // Removal does not leave the lookup without an answer: the opcode finds the row named "APP"
  // again. This also proves that the test left the table free of its own keyword.
  EXPECT_STREQ(FindKeywordByOpcode(0x4FD)->name, "APP");
}

TEST(ServiceRecordDefaults, PlaceholderNamesTheMissingServiceAndFails) {
  using Service = std::intptr_t (*)();
  // A slot as it stands before the program fills it.
  void* filled = ViewerServiceRecord.slot[ServiceSlot::SvcRenderView];
  // The slot is filled in the running program, so the placeholder is put in by hand. With no
  // fixture here, the saved pointer has to go back at the end; the checks in between are EXPECTs,
  // which do not leave the test early and so cannot skip that.
  ViewerServiceRecord.slot[ServiceSlot::SvcRenderView] = MissingServicePlaceholder(ServiceSlot::SvcRenderView);
  auto render_view = reinterpret_cast<Service>(ViewerServiceRecord.slot[ServiceSlot::SvcRenderView]);
  // Standard error is captured around the one call, because the placeholder reports itself there
  // and the text is checked below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_view(), -1);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LastMissingService(), ServiceSlot::SvcRenderView);
  EXPECT_NE(said.find("SvcRenderView (slot 3)"), std::string::npos) << said;
  ViewerServiceRecord.slot[ServiceSlot::SvcRenderView] = filled;
}

TEST(ServiceRecordDefaults, NoOpSlotsAnswerZero) {
  using Zero = std::int16_t (*)();
  // Both slots are reached through the record and called without arguments, so this checks the
  // stored function as well as its result.
  EXPECT_EQ(reinterpret_cast<Zero>(ViewerServiceRecord.slot[ServiceSlot::SvcNoOpReturnZero])(), 0);
  EXPECT_EQ(reinterpret_cast<Zero>(ViewerServiceRecord.slot[ServiceSlot::SvcPutReserved])(), 0);
}

// The frame's phases in order, each bracketed by its hooks as the frame cycle
// calls them.
std::string RunTestFrame(std::string& phases) {
  // The hooks run in the order listed and the trace depends on it. The phases string belongs to
  // the caller and is only appended to, so it grows by "poll frame " with each call.
  CallApplicationHook(ServiceSlot::HookBeforeInputPoll);
  phases += "poll ";
  CallApplicationHook(ServiceSlot::HookAfterInputPoll);
  CallApplicationHook(ServiceSlot::HookBeforeDrainEvents);
  // The argument is an arbitrary event word that can be recognised later: a library that receives
  // it intact traces it as "attach-event-2a000001".
  CallApplicationHook(ServiceSlot::HookWorldEvent, 0x2A000001);
  CallApplicationHook(ServiceSlot::HookAfterDrainEvents);
  CallApplicationHook(ServiceSlot::HookBeforeMotion);
  CallApplicationHook(ServiceSlot::HookBeforeObjectScripts);
  CallApplicationHook(ServiceSlot::HookAfterObjectScripts);
  CallApplicationHook(ServiceSlot::HookBeforeRender);
  CallApplicationHook(ServiceSlot::HookAfterRender);
  CallApplicationHook(ServiceSlot::HookBeforeGauges);
  CallApplicationHook(ServiceSlot::HookBeforePresent);
  CallApplicationHook(ServiceSlot::HookBeforeFlushDrawLists);
  CallApplicationHook(ServiceSlot::HookAfterFlushDrawLists);
  phases += "frame ";
  CallApplicationHook(ServiceSlot::HookFrameEnd);
  return phases;
}

TEST_F(ServiceRecordTest, WithNoLibraryEveryHookDoesNothing) {
  std::string phases;
  ClearTrace();
  for (int i = 0; i < 3; ++i) RunTestFrame(phases);
  // The frame above leaves out some hooks, so this loop calls the whole range, passing 1; hooks
  // past the argument range are called without it.
  for (int slot = APPLICATION_HOOK_FIRST; slot <= APPLICATION_HOOK_LAST; ++slot) CallApplicationHook(slot, 1);
  EXPECT_EQ(Trace(), "");
  EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, record_before_loading_));
}

TEST_F(ServiceRecordTest, HooksALibraryStoresAreCalledAroundThePhasesUntilItIsUnloaded) {
  ASSERT_EQ(LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE), 0);
  // Whatever loading wrote to the trace is dropped here, so that the comparison below covers the
  // frames alone.
  ClearTrace();
  std::string phases;
  for (int i = 0; i < 2; ++i) {
    // The brackets mark where each frame begins and ends, which shows that a hook ran once per
    // frame and not twice in one of them.
    AppendTrace(&library_test::Fakes().trace, "[");
    RunTestFrame(phases);
    AppendTrace(&library_test::Fakes().trace, "]");
  }
  // Of all the hooks the frame calls, the library answers three: before the poll, on the event and
  // at the frame's end. The second frame must repeat the first exactly.
  EXPECT_EQ(Trace(),
            "[ attach-before-poll attach-event-2a000001 attach-frame-end ] "
            "[ attach-before-poll attach-event-2a000001 attach-frame-end ] ");
  // Index 0 is the slot of the only library loaded. Unloading must also take its hooks out of the
  // record, or the next frame would call into code that is no longer there.
  UnloadLibraryModule(0);
  ClearTrace();
  RunTestFrame(phases);
  EXPECT_EQ(Trace(), "");
}

}  // namespace
