/*
 * Builds the table of function and variable addresses through which loaded libraries call the
 * viewer, and calls back through that same table. Building first gives each slot a default chosen
 * by its kind, then writes the real functions and variables over the defaults, so the order of the
 * two passes matters. The finished record is a writable global: the hook and application calls
 * read their slot afresh each time, so a replacement put there takes effect at the next call. A
 * slot still holding its placeholder reports its name and number when called and leaves that
 * number for later inspection.
 */
#include "engine/host/service_record.h"

#include <array>
#include <cstdio>
#include <utility>

#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/open_dialogue.h"
#include "engine/base/alert_box.h"
#include "engine/camera.h"
#include "engine/command_dispatch.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/base/exit_text.h"
#include "engine/event_ring.h"
#include "engine/base/fft.h"
#include "engine/frame_cycle.h"
#include "engine/base/fixed_math.h"
#include "engine/host/library_loader.h"
#include "engine/host/library_services.h"
#include "engine/input_poll.h"
#include "engine/base/number_text.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "engine/engine_settings.h"
#include "engine/object_scripts.h"
#include "engine/steering_commands.h"
#include "engine/base/random.h"
#include "engine/base/system_messages.h"
#include "engine/base/trig_tables.h"
#include "engine/viewpoint_record.h"
#include "engine/world_clock.h"
#include "display_list.h"
#include "render/backdrop.h"
#include "render/draw_2d.h"
#include "script/keyword_table.h"
#include "script/script_files.h"
#include "script/script_messages.h"
#include "script/script_shared_state.h"
#include "script/script_window_record.h"
#include "world/file_list.h"
#include "world/file_names.h"
#include "world/container_writer.h"
#include "world/file_selector.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/part_store.h"

namespace {

// Number of the slot whose placeholder ran last; -1 until one has run. One variable is shared by
// all the placeholders, and nothing here sets it back.
int g_last_missing_service = -1;

// The placeholder of a service whose work belongs to a part of the viewer that
// is not built: it names itself on standard error and answers -1, which every
// status-returning service reads as failure.
template <int Slot>
std::intptr_t MissingService() {
  // Each slot number instantiates its own function, because the caller passes nothing that says
  // which slot it went through. MissingService<12>, for instance, stores 12 here.
  g_last_missing_service = Slot;
  std::fprintf(stderr, "Orvane: the service %s (slot %d) is not available in this viewer\n",
               ServiceSlotName(Slot), Slot);
  // Returned at pointer width, so a caller that reads a 16-bit or a 32-bit result finds -1 as
  // well: the low bits of -1 are all ones at every width.
  return -1;
}

// The index sequence 0, 1, 2 expands to the addresses of MissingService<0>, MissingService<1> and
// MissingService<2>, so entry n is always the placeholder that reports slot n.
template <std::size_t... Slots>
constexpr auto MakeMissingServiceTable(std::index_sequence<Slots...>) {
  return std::array<std::intptr_t (*)(), sizeof...(Slots)>{&MissingService<Slots>...};
}

// Being constexpr, the table is complete before any run-time initialisation starts, which matters
// because BuildServiceRecord reads it while ViewerServiceRecord is being initialised. It has an
// entry for every slot number, also for those whose kind uses no placeholder.
constexpr auto kMissingServices =
    MakeMissingServiceTable(std::make_index_sequence<SERVICE_RECORD_SLOTS>());

// Does no work but answers 0 rather than the placeholder's -1, so a library that calls it does not
// see a failure and LastMissingService is left alone.
std::int16_t PutReserved() { return 0; }

// The keyword services as libraries call them: the record as plain bytes,
// 16-bit results.
std::int16_t ServiceAddScriptKeyword(const void* record, ScriptHandler handler) {
  // The record arrives untyped and must really be laid out as a KeywordRecord, since the cast
  // checks nothing. A result wider than 16 bits loses its upper part on the way back.
  return static_cast<std::int16_t>(AddScriptKeyword(static_cast<const KeywordRecord*>(record), handler));
}
std::int16_t ServiceRemoveScriptKeyword(std::int16_t n) {
  return static_cast<std::int16_t>(RemoveScriptKeyword(n));
}

// Turns a function address into the void* that the record stores for functions and variables
// alike. The type is lost here, so whoever calls through a slot has to cast back to the exact
// signature first, as CallApplicationHook does.
template <typename Function>
void* Slot(Function* function) {
  return reinterpret_cast<void*>(function);
}

// The viewer operations and variables that exist; every other service slot
// holds its named placeholder, every other data slot is null.
struct SlotFill {
  int slot;
  // For a function its address; for a variable the address of the variable itself, not its present
  // value, so libraries read and write the live one.
  void* pointer;
};

ServiceRecord BuildServiceRecord() {
  ServiceRecord record{};
  for (int n = 0; n < SERVICE_RECORD_SLOTS; ++n) {
    switch (ServiceSlotKindOf(n)) {
      case SERVICE_KIND_SERVICE:
      case SERVICE_KIND_DIRECT:
        // Both kinds start as placeholders, so a library calling a service that the fills below do
        // not supply gets -1 and a message on standard error instead of jumping through null.
        record.slot[n] = Slot(kMissingServices[n]);
        break;
      case SERVICE_KIND_HOOK:
        // The hooks up to this number are called with one argument and the rest with none.
        // CallApplicationHook splits at the same constant, so a change to one side needs the same
        // change on the other.
        record.slot[n] = n <= APPLICATION_HOOK_LAST_WITH_ARGUMENT ? Slot(&DefaultHookCallback)
                                                                  : Slot(&DefaultHook);
        break;
      case SERVICE_KIND_EMPTY:
        // Callable and without effect: a library may call such a slot without testing it for null.
        record.slot[n] = Slot(&DefaultHook);
        break;
      case SERVICE_KIND_ZERO:
        // The caller gets a real 0 here, where DefaultHook, returning void, would leave the result
        // undefined.
        record.slot[n] = Slot(&NoOpReturnZero);
        break;
      case SERVICE_KIND_DATA:
      case SERVICE_KIND_RUNTIME:
      case SERVICE_KIND_NULL:
        // These kinds have no default address. The fills supply the variables that exist, and the
        // others stay null, which a library can test for.
        record.slot[n] = nullptr;
        break;
    }
  }
  // A row pairs a slot with what it holds. Functions go through Slot, while variables give their
  // address directly. For the banks that is the address of the buffer, capacity or used field, so
  // when a bank's field changes the slot needs no update. Several CurrentDriverIndex rows point at
  // single elements of one array. SineTable has its const cast away because the record stores
  // plain void*.
  const SlotFill fills[] = {
      {ServiceSlot::SvcMultiplyMatrices, Slot(&MultiplyMatrices)},
      {ServiceSlot::SvcLocateDialogue, Slot(&LocateDialogue)},
      {ServiceSlot::SvcRunNamedDialogue, Slot(&RunNamedDialogue)},
      {ServiceSlot::SvcPopupNamedDialogue, Slot(&PopupNamedDialogue)},
      {ServiceSlot::SvcRunNamedDialogueAlt, Slot(&RunNamedDialogueAlt)},
      {ServiceSlot::SvcDialogueNoOpA, Slot(&DialogueNoOpA)},
      {ServiceSlot::SvcDialogueNoOpB, Slot(&DialogueNoOpB)},
      {ServiceSlot::SvcCloseDialogueByName, Slot(&CloseDialogueByName)},
      {ServiceSlot::DialogueVariableBlock, &DialogueVariableBlock},
      {ServiceSlot::OpenDialogueName, &OpenDialogueName},
      {ServiceSlot::ClipboardBuffer, &ClipboardBuffer},
      {ServiceSlot::SvcRotationMatrix, Slot(&RotationMatrix)},
      {ServiceSlot::SvcRotationMatrixB, Slot(&RotationMatrixB)},
      {ServiceSlot::SvcRotateVector, Slot(&RotateVector)},
      {ServiceSlot::SvcTransformPoint, Slot(&TransformPoint)},
      {ServiceSlot::SvcReadWholeFile, Slot(&ReadWholeFile)},
      {ServiceSlot::SvcWriteWholeFile, Slot(&WriteWholeFile)},
      {ServiceSlot::SvcGetFileSize, Slot(&GetFileSize)},
      {ServiceSlot::SvcListFiles, Slot(&ListFiles)},
      {ServiceSlot::SvcSelectFile, Slot(&SelectFile)},
      {ServiceSlot::SvcSplitPath, Slot(&SplitPath)},
      {ServiceSlot::SvcFormatDecimal, Slot(&FormatDecimal)},
      {ServiceSlot::SvcFormatHex, Slot(&FormatHex)},
      {ServiceSlot::SvcFormatBinary, Slot(&FormatBinary)},
      {ServiceSlot::SvcParseInteger, Slot(&ParseInteger)},
      {ServiceSlot::SvcParseDecimal, Slot(&ParseDecimal)},
      {ServiceSlot::SvcParseHex, Slot(&ParseHex)},
      {ServiceSlot::SvcParseBinary, Slot(&ParseBinary)},
      {ServiceSlot::SvcRandom, Slot(&Random)},
      {ServiceSlot::SvcArcSine, Slot(&ArcSine)},
      {ServiceSlot::SvcArcCosine, Slot(&ArcCosine)},
      {ServiceSlot::SvcArcTangent2, Slot(&ArcTangent2)},
      {ServiceSlot::SvcVectorAngles, Slot(&VectorAngles)},
      {ServiceSlot::SvcReplaceBytes, Slot(&ReplaceBytes)},
      {ServiceSlot::SineTable, const_cast<std::int16_t*>(SineTable.data())},
      {ServiceSlot::SvcFormatInteger, Slot(&FormatInteger)},
      {ServiceSlot::SvcIntegerSqrt, Slot(&IntegerSqrt)},
      {ServiceSlot::QuietPartErrors, &QuietPartErrors},
      {ServiceSlot::SvcComputeFFT, Slot(&ComputeFFT)},
      {ServiceSlot::SvcEnterPointerHook, Slot(&EnterPointerHook)},
      {ServiceSlot::SvcLeavePointerHook, Slot(&LeavePointerHook)},
      {ServiceSlot::SvcSetDisplayMode, Slot(&SetDisplayMode)},
      {ServiceSlot::SvcFindWorldItemRecord, Slot(&FindWorldItemRecord)},
      {ServiceSlot::SvcFindShapeItemRecord, Slot(&FindShapeItemRecord)},
      {ServiceSlot::SvcRegisterDriverTable, Slot(&RegisterDriverTable)},
      {ServiceSlot::SvcReplaceDriverTable, Slot(&ReplaceDriverTable)},
      {ServiceSlot::SvcSetDriverSlot, Slot(&SetDriverSlot)},
      {ServiceSlot::SystemSpritePlacements, &SystemSpritePlacements},
      {ServiceSlot::WorldSpritePlacements, &WorldSpritePlacements},
      {ServiceSlot::SystemSpriteCount, &SystemSpriteCount},
      {ServiceSlot::WorldSpriteCount, &WorldSpriteCount},
      {ServiceSlot::TickCounterPointer, &TickCounterPointer},
      {ServiceSlot::WorldNameList, &WorldNameList},
      // The part banks: each one's buffer, capacity and used size, the
      // modified bits and the failure flag of bank growth.
      {ServiceSlot::MessageBank, &MessageBank.buffer},
      {ServiceSlot::WorldBank, &WorldBank.buffer},
      {ServiceSlot::ShapeBank, &ShapeBank.buffer},
      {ServiceSlot::ConfigBank, &ConfigurationBank.buffer},
      {ServiceSlot::PaletteBank, &PaletteBank.buffer},
      {ServiceSlot::SystemResourceBank, &SystemResourceBank.buffer},
      {ServiceSlot::ResourceBank, &ResourceBank.buffer},
      {ServiceSlot::SpriteBank, &SpriteBank.buffer},
      {ServiceSlot::FontBank, &FontBank.buffer},
      {ServiceSlot::PreferencesBank, &PreferencesBank.buffer},
      {ServiceSlot::MessageBankCapacity, &MessageBank.capacity},
      {ServiceSlot::WorldBankCapacity, &WorldBank.capacity},
      {ServiceSlot::ShapeBankCapacity, &ShapeBank.capacity},
      {ServiceSlot::ConfigBankCapacity, &ConfigurationBank.capacity},
      {ServiceSlot::PaletteBankCapacity, &PaletteBank.capacity},
      {ServiceSlot::ResourceBankCapacity, &ResourceBank.capacity},
      {ServiceSlot::SpriteBankCapacity, &SpriteBank.capacity},
      {ServiceSlot::FontBankCapacity, &FontBank.capacity},
      {ServiceSlot::PreferencesBankCapacity, &PreferencesBank.capacity},
      {ServiceSlot::ConfigBankUsed, &ConfigurationBank.used},
      {ServiceSlot::WorldBankUsed, &WorldBank.used},
      {ServiceSlot::ShapeBankUsed, &ShapeBank.used},
      {ServiceSlot::PaletteBankUsed, &PaletteBank.used},
      {ServiceSlot::MessageBankUsed, &MessageBank.used},
      {ServiceSlot::SystemResourceBankUsed, &SystemResourceBank.used},
      {ServiceSlot::ResourceBankUsed, &ResourceBank.used},
      {ServiceSlot::SpriteBankUsed, &SpriteBank.used},
      {ServiceSlot::FontBankUsed, &FontBank.used},
      {ServiceSlot::PreferencesBankUsed, &PreferencesBank.used},
      {ServiceSlot::PartModifiedFlags, &PartModifiedFlags},
      {ServiceSlot::OutOfMemoryFlag, &OutOfMemoryFlag},
      {ServiceSlot::ShapeNameList, &ShapeNameList},
      {ServiceSlot::DriverClassCounts, &DriverClasses.count},
      {ServiceSlot::DriverClassTable, &DriverClasses},
      {ServiceSlot::CurrentSoundDriver, &CurrentDriverIndex[DRIVER_CLASS_SOUND]},
      {ServiceSlot::CurrentDriverClass7, &CurrentDriverIndex[7]},
      {ServiceSlot::DisplayRecords, &DisplayRecords},
      {ServiceSlot::KeyStateTable, &KeyStateTable},
      {ServiceSlot::DeviceDriverRecords, &DeviceDriverRecords},
      {ServiceSlot::TimerFlags, &TimerFlags},
      {ServiceSlot::CurrentKeyboardDriver, &CurrentDriverIndex[DRIVER_CLASS_KEYBOARD]},
      {ServiceSlot::CurrentPointingDriver, &CurrentDriverIndex[DRIVER_CLASS_MOUSE]},
      {ServiceSlot::CurrentDriverClass2, &CurrentDriverIndex[2]},
      {ServiceSlot::CurrentDisplayDriver, &CurrentDriverIndex[DRIVER_CLASS_DISPLAY]},
      {ServiceSlot::CurrentTimingDriver, &CurrentDriverIndex[DRIVER_CLASS_TIMER]},
      {ServiceSlot::CurrentProportionalDriver, &CurrentDriverIndex[DRIVER_CLASS_INPUT]},
      {ServiceSlot::CurrentNetworkDriver, &CurrentDriverIndex[DRIVER_CLASS_NETWORK]},
      {ServiceSlot::CurrentSerialDriver, &CurrentDriverIndex[DRIVER_CLASS_SERIAL]},
      {ServiceSlot::DriverStateFlags, &DriverStateFlags},
      {ServiceSlot::SelectedDriverLists, &SelectedDriverLists},
      {ServiceSlot::SelectedDriverCounts, &SelectedDriverCounts},
      {ServiceSlot::DeviceTypes, &DeviceTypes},
      {ServiceSlot::DriverInitRecord, &DriverInit},
      {ServiceSlot::SvcExitViewer, Slot(&ExitViewer)},
      {ServiceSlot::SvcGetObjectSlotPointer, Slot(&GetObjectSlotPointer)},
      {ServiceSlot::ExitMessagePointer, &ExitMessagePointer},
      {ServiceSlot::SvcData319, &SystemMessageTable},
      {ServiceSlot::SvcPutReserved, Slot(&PutReserved)},
      {ServiceSlot::RegisterApplication, Slot(&RegisterApplication)},
      {ServiceSlot::FindApplication, Slot(&FindApplication)},
      {ServiceSlot::SvcEnsureFileReaderLibrary, Slot(&EnsureFileReaderLibrary)},
      {ServiceSlot::SvcShowAlert, Slot(&ShowAlert)},
      {ServiceSlot::SvcGetListField, Slot(&GetListField)},
      {ServiceSlot::SvcSetUpWorld, Slot(&SetUpWorld)},
      {ServiceSlot::SvcResetScriptVariables, Slot(&ResetScriptVariables)},
      {ServiceSlot::SvcRunObjectScripts, Slot(&RunObjectScripts)},
      {ServiceSlot::ScriptAttributeIndex, &ObjectScriptPass.attributeIndex},
      // The six backdrop settings of the world, one byte each.
      {ServiceSlot::SvcData225, &WorldDefaults.skyColour},
      {ServiceSlot::SvcData226, &WorldDefaults.skyBands},
      {ServiceSlot::SvcData227, &WorldDefaults.skyStep},
      {ServiceSlot::SvcData228, &WorldDefaults.groundColour},
      {ServiceSlot::SvcData229, &WorldDefaults.groundBands},
      {ServiceSlot::SvcData230, &WorldDefaults.groundStep},
      {ServiceSlot::SvcAddScriptKeyword, Slot(&ServiceAddScriptKeyword)},
      {ServiceSlot::SvcRemoveScriptKeyword, Slot(&ServiceRemoveScriptKeyword)},
      {ServiceSlot::SvcLoadPart, Slot(&LoadPart)},
      {ServiceSlot::SvcSavePart, Slot(&SavePart)},
      {ServiceSlot::SvcSaveWorldParts, Slot(&SaveWorldParts)},
      {ServiceSlot::SvcGetPartSize, Slot(&GetPartSize)},
      {ServiceSlot::SvcResolvePartPath, Slot(&ResolvePartPath)},
      {ServiceSlot::SvcFindItemRecord, Slot(&FindItemRecordAt)},
      {ServiceSlot::SvcData206, &DisplayRectangles},
      {ServiceSlot::SvcData239, &CurrentInputSettings},
      {ServiceSlot::SvcData241, &ListDriveMask},
      {ServiceSlot::SvcData245, &InputDeviceAxes},
      {ServiceSlot::SvcData253, &InputSettingsBlock},
      {ServiceSlot::SvcData381, &InputDeviceButtons},
      // The four configured timer requests, beside the flag word they raise.
      {ServiceSlot::SvcData314, &ConfiguredTimerRequestPointers[0]},
      {ServiceSlot::SvcData315, &ConfiguredTimerRequestPointers[1]},
      {ServiceSlot::SvcData316, &ConfiguredTimerRequestPointers[2]},
      {ServiceSlot::SvcData317, &ConfiguredTimerRequestPointers[3]},
      {ServiceSlot::SvcPollInput, Slot(&PollInput)},
      {ServiceSlot::SvcPostWorldEvent, Slot(&PostWorldEvent)},
      {ServiceSlot::SvcDrainWorldEvents, Slot(&DrainWorldEvents)},
      {ServiceSlot::SvcDispatchCommand, Slot(&DispatchCommand)},
      {ServiceSlot::SvcRememberEvent, Slot(&RememberEvent)},
      {ServiceSlot::SvcAddStatusLine, Slot(&AddStatusLine)},
      {ServiceSlot::SvcUpdateObjectMotion, Slot(&UpdateObjectMotion)},
      {ServiceSlot::SvcPickObjectAt, Slot(&PickObjectAt)},
      {ServiceSlot::SvcGetObjectWorldPosition, Slot(&GetObjectWorldPosition)},
      {ServiceSlot::SvcGetShapePoint, Slot(&GetShapePoint)},
      {ServiceSlot::CameraRecord, &CameraRecord},
      {ServiceSlot::SvcStepViewpointPath, Slot(&StepViewpointPath)},
      {ServiceSlot::SvcGoToViewpoint, Slot(&GoToViewpoint)},
      {ServiceSlot::SvcData200, &PickedObjects},
      {ServiceSlot::SvcData234, &RotationStep},
      {ServiceSlot::SvcData235, &MovementStep},
      {ServiceSlot::SvcData238, &LocalWorldViewpoint},
      {ServiceSlot::BackdropMode, &BackdropMode},
      {ServiceSlot::DetailBias, &DetailBias},
      {ServiceSlot::StationViewpoints, &StationViewpoints},
      {ServiceSlot::CurrentStation, &CurrentStation},
      {ServiceSlot::LocalStation, &LocalStation},
      {ServiceSlot::SvcData162, &ZoneBlockFlag},
      {ServiceSlot::FrameTimerFlags, &FrameTimerFlags},
      {ServiceSlot::GlobalFlags, &GlobalFlags},
      {ServiceSlot::GlobalCounters, &GlobalCounters},
      {ServiceSlot::ScriptWindowRecord, &ScriptWindowRecord},
      {ServiceSlot::ScriptMessageQueueHead, &ScriptMessageQueueHead},
      {ServiceSlot::ScriptMessageQueueTail, &ScriptMessageQueueTail},
      {ServiceSlot::ScriptMessageFreeList, &ScriptMessageFreeList},
      {ServiceSlot::ScriptFileTable, &ScriptFileTable},
      {ServiceSlot::EventRing, &EventRing},
      {ServiceSlot::EventRingWriteIndex, &EventRingWriteIndex},
      {ServiceSlot::EventRingReadIndex, &EventRingReadIndex},
      {ServiceSlot::ScriptPropReference, &CurrentEventParameter},
      {ServiceSlot::SvcData311, &PendingPaletteFirst},
      {ServiceSlot::SvcData312, &PendingPaletteLast},
      {ServiceSlot::EventTable, &EventTable},
      {ServiceSlot::EventTableCount, &EventTableCount},
      {ServiceSlot::PointerStateFlags, &PointerStateFlags},
      {ServiceSlot::CaptureCentre, &CaptureCentre},
  };
  // Must follow the loop over the kinds, which would otherwise put the defaults back over these
  // addresses. Were a slot listed twice, the later row would win.
  for (const SlotFill& fill : fills) record.slot[fill.slot] = fill.pointer;
  return record;
}

}  // namespace

// Filled during start-up. Initialisers in other source files may run earlier and then find the
// slots still null, in which case CallApplicationHook does nothing and CallFindApplication answers
// null. Slots may be replaced while the program runs, as both functions read them at the time of
// the call.
ServiceRecord ViewerServiceRecord = BuildServiceRecord();

void DefaultHook() {}
// Takes and ignores the argument, so its signature matches the type CallApplicationHook casts to;
// DefaultHook in these slots would be called through the wrong type.
void DefaultHookCallback(std::uintptr_t) {}
std::int16_t NoOpReturnZero() { return 0; }

void CallApplicationHook(int slot, std::uintptr_t argument) {
  // Keeps the number inside the hook range before it is used as an index, and keeps the casts
  // below from being applied to a service or data slot.
  if (slot < APPLICATION_HOOK_FIRST || slot > APPLICATION_HOOK_LAST) return;
  void* hook = ViewerServiceRecord.slot[slot];
  // The defaults are not null, but a replacement may be; a null hook counts as one that does
  // nothing.
  if (hook == nullptr) return;
  // The signature follows from the slot number alone, since a void* carries no type. A function
  // installed in a slot must match: one uintptr_t argument up to this limit, none above it.
  if (slot <= APPLICATION_HOOK_LAST_WITH_ARGUMENT) {
    reinterpret_cast<ApplicationHookCallback>(hook)(argument);
  } else {
    reinterpret_cast<ApplicationHook>(hook)();
  }
}

// Searches through the record instead of calling FindApplication directly, so a function that has
// replaced it in the slot is asked instead.
const ApplicationRecord* CallFindApplication(const char* name) {
  using Find = const ApplicationRecord* (*)(const char*);
  auto find = reinterpret_cast<Find>(ViewerServiceRecord.slot[ServiceSlot::FindApplication]);
  return find != nullptr ? find(name) : nullptr;
}

int LastMissingService() { return g_last_missing_service; }
