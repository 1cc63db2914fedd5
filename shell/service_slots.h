// What the service record hands to libraries: one list, in slot order, of
// each service slot and the viewer function it calls, and one of each data
// slot and the variable its word points at. The assembly fills the record
// from them and the client layer types its stubs and its access from them, so
// a library calls a service and reads a variable as the very type the viewer
// has.
//
// A slot that is not here keeps its default (the placeholder of a missing
// service, or null): the assembly fills it otherwise or its list of what is
// not built says why.
#pragma once

#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/item_kinds.h"
#include "dialogue/pick_list.h"
#include "dialogue/settings_commands.h"
#include "dialogue/text_editor.h"
#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/fft.h"
#include "engine/base/fixed_math.h"
#include "engine/base/number_text.h"
#include "engine/base/open_dialogue_name.h"
#include "engine/base/random.h"
#include "engine/base/system_messages.h"
#include "engine/base/trig_tables.h"
#include "engine/base/viewer_mode.h"
#include "engine/camera.h"
#include "engine/command_dispatch.h"
#include "engine/config_records.h"
#include "engine/configured_parts.h"
#include "engine/control_commands.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/host/library_loader.h"
#include "engine/host/library_services.h"
#include "engine/host/viewer_service_record.h"
#include "engine/input_poll.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "engine/object_scripts.h"
#include "engine/screen_calls.h"
#include "engine/steering_commands.h"
#include "engine/viewpoint_editing.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "engine/watched_variables.h"
#include "engine/world_clock.h"
#include "include/display_list.h"
#include "render/backdrop.h"
#include "render/draw_2d.h"
#include "render/gauges.h"
#include "render/lighting.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "script/byte_code.h"
#include "script/compiler.h"
#include "script/handler_table.h"
#include "script/script_files.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/script_messages.h"
#include "script/script_window_record.h"
#include "script/source_regenerator.h"
#include "shell/function_bar.h"
#include "shell/shell_state.h"
#include "world/bank_fields.h"
#include "world/container_writer.h"
#include "world/file_list.h"
#include "world/file_names.h"
#include "world/file_selector.h"
#include "world/instantiate.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"
#include "world/object_operations.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/resource_bank.h"
#include "world/shape_store.h"
#include "world/sound_bank.h"
#include "world/sprite_bank.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_manager.h"

// X(slot name, the viewer function it calls), each stub typed as the
// function.
#define ORVANE_SERVICE_FUNCTIONS(X) \
  X(SvcSetUpWorld, SetUpWorld) \
  X(SvcResetScriptVariables, ResetScriptVariables) \
  X(SvcBuildMotionPaths, BuildMotionPaths) \
  X(SvcRenderView, RenderView) \
  X(SvcMultiplyMatrices, MultiplyMatrices) \
  X(SvcRotationMatrix, RotationMatrix) \
  X(SvcRotationMatrixB, RotationMatrixB) \
  X(SvcRotateVector, RotateVector) \
  X(SvcTransformPoint, TransformPoint) \
  X(SvcSortDisplayList, SortDisplayList) \
  X(SvcDrawDisplayList, DrawDisplayList) \
  X(SvcClearAllDisplays, ClearAllDisplays) \
  X(SvcClearViewport, ClearViewport) \
  X(SvcPresentFrame, PresentFrame) \
  X(SvcFillPolygon, FillPolygon) \
  X(SvcFillRectangle, FillRectangle) \
  X(SvcUpdateGauges, UpdateGauges) \
  X(SvcDrawText, DrawText) \
  X(SvcUpdateObjectMotion, UpdateObjectMotion) \
  X(SvcStepViewpointPath, StepViewpointPath) \
  X(SvcRunObjectScripts, RunObjectScripts) \
  X(SvcRunScript, RunScript) \
  X(SvcPushScriptValue, PushScriptValue) \
  X(SvcPushScriptFloat, PushScriptFloat) \
  X(SvcPushScriptReference, PushScriptReference) \
  X(SvcPopScriptValue, PopScriptValue) \
  X(SvcPopScriptFloat, PopScriptFloat) \
  X(SvcReadWholeFile, ReadWholeFile) \
  X(SvcWriteWholeFile, WriteWholeFile) \
  X(SvcGetFileSize, GetFileSize) \
  X(SvcListFiles, ListFiles) \
  X(SvcSelectFile, SelectFileForLibrary) \
  X(SvcSplitPath, SplitPath) \
  X(SvcLoadPart, LoadPart) \
  X(SvcSavePart, SavePart) \
  X(SvcSaveWorldParts, SaveWorldParts) \
  X(SvcGetPartSize, GetPartSize) \
  X(SvcResolvePartPath, ResolvePartPath) \
  X(SvcFormatDecimal, FormatDecimal) \
  X(SvcFormatHex, FormatHex) \
  X(SvcFormatBinary, FormatBinary) \
  X(SvcParseInteger, ParseInteger) \
  X(SvcParseDecimal, ParseDecimal) \
  X(SvcParseHex, ParseHex) \
  X(SvcParseBinary, ParseBinary) \
  X(SvcRandom, Random) \
  X(SvcArcSine, ArcSine) \
  X(SvcArcCosine, ArcCosine) \
  X(SvcArcTangent2, ArcTangent2) \
  X(SvcPickObjectAt, PickObjectAt) \
  X(SvcGetObjectWorldPosition, GetObjectWorldPosition) \
  X(SvcVectorAngles, VectorAngles) \
  X(SvcGetShapePoint, GetShapePoint) \
  X(SvcGoToViewpoint, GoToViewpoint) \
  X(SvcRunPickList, RunPickList) \
  X(SvcLocateDialogue, LocateDialogue) \
  X(SvcSetFunctionBarLabels, SetFunctionBarLabels) \
  X(SvcRunNamedDialogue, RunNamedDialogue) \
  X(SvcPopupNamedDialogue, PopupNamedDialogue) \
  X(SvcRunNamedDialogueAlt, RunNamedDialogueAlt) \
  X(SvcDialogueNoOpA, DialogueNoOpA) \
  X(SvcDialogueNoOpB, DialogueNoOpB) \
  X(SvcCompileScript, CompileScript) \
  X(SvcRegenerateScriptSource, RegenerateScriptSource) \
  X(SvcReplaceBytes, ReplaceBytes) \
  X(SvcPollInput, PollInput) \
  X(SvcPostWorldEvent, PostWorldEvent) \
  X(SvcDrainWorldEvents, DrainWorldEvents) \
  X(SvcDispatchCommand, DispatchCommand) \
  X(SvcEnterPointerHook, EnterPointerHook) \
  X(SvcLeavePointerHook, LeavePointerHook) \
  X(SvcGetObjectSlotPointer, GetObjectSlotPointer) \
  X(SvcPopScriptString, PopCheckedScriptString) \
  X(SvcSetDisplayMode, SetDisplayMode) \
  X(SvcAddStatusLine, AddStatusLine) \
  X(SvcAddDrawCommand, AddDrawCommand) \
  X(SvcQueueRectangle, QueueRectangle) \
  X(SvcQueueText, QueueText) \
  X(SvcFormatInteger, FormatInteger) \
  X(SvcIntegerSqrt, IntegerSqrt) \
  X(SvcSaveWorldPart, SaveWorldPart) \
  X(SvcLoadWorldPart, LoadWorldPart) \
  X(SvcNewWorldPart, NewWorldPart) \
  X(SvcSaveShapePart, SaveShapePart) \
  X(SvcLoadShapePart, LoadShapePart) \
  X(SvcNewShapePart, NewShapePart) \
  X(SvcSavePalettePart, SavePalettePart) \
  X(SvcOpenPalettePart, OpenPalettePart) \
  X(SvcNewPalettePart, NewPalettePart) \
  X(SvcSaveSpritePart, SaveSpritePart) \
  X(SvcOpenSpritePart, OpenSpritePart) \
  X(SvcNewSpritePart, NewSpritePart) \
  X(SvcSaveResourcePart, SaveResourcePart) \
  X(SvcOpenResourcePart, OpenResourcePart) \
  X(SvcNewResourcePart, NewResourcePart) \
  X(SvcSaveMessagePart, SaveMessagePart) \
  X(SvcOpenMessagePart, OpenMessagePart) \
  X(SvcNewMessagePart, NewMessagePart) \
  X(SvcSaveSoundPart, SaveSoundPart) \
  X(SvcOpenSoundPart, OpenSoundPart) \
  X(SvcNewSoundPart, NewSoundPart) \
  X(SvcSelectBinaryBlock, SelectBinaryBlock) \
  X(SvcSaveConfigurationPart, SaveConfigurationPart) \
  X(SvcSavePreferences, SavePreferences) \
  X(SvcFindWorldItemRecord, FindWorldItemRecord) \
  X(SvcFindShapeItemRecord, FindShapeItemRecord) \
  X(SvcFindItemRecord, FindItemRecordAt) \
  X(SvcGetInstructionLength, GetInstructionLength) \
  X(SvcRememberEvent, RememberEvent) \
  X(SvcRegisterDriverTable, RegisterDriverTable) \
  X(SvcReplaceDriverTable, ReplaceDriverTable) \
  X(SvcSetDriverSlot, SetDriverSlot) \
  X(AddResourceEntry, AddResource) \
  X(DeleteResourceEntry, DeleteResource) \
  X(SvcPutReserved, NoOpReturnZero) \
  X(SvcEnsureFileReaderLibrary, EnsureFileReaderLibrary) \
  X(SvcComputeFFT, ComputeFFT) \
  X(SvcShowAlert, ShowAlert) \
  X(SvcGetListField, GetListField) \
  X(SvcCreateTextEditor, CreateTextEditor) \
  X(SvcRunTextEditor, RunTextEditor) \
  X(SvcSetEditorSelection, SetEditorSelection) \
  X(SvcSetEditorFindText, SetEditorTexts) \
  X(SvcFreeTextEditor, FreeTextEditor) \
  X(SvcCloseDialogueByName, CloseDialogueByName)

// The slots that hold the viewer operation itself, under its own name: the
// client layer defines each for the library, calling through the slot.
#define ORVANE_SERVICE_DIRECT(X) \
  X(ReplacePaletteRecord, ReplacePaletteRecord) \
  X(DeletePaletteRecord, DeletePaletteRecord) \
  X(ReplaceObject, ReplaceObject) \
  X(RemoveObject, RemoveObject) \
  X(ReplaceShape, ReplaceShape) \
  X(ClearShape, ClearShape) \
  X(AddViewpointEntry, AddViewpointEntry) \
  X(DeleteViewpointEntry, DeleteViewpointEntry) \
  X(AddGaugeEntry, AddGaugeEntry) \
  X(RemoveGaugeEntry, RemoveGaugeEntry) \
  X(AddPointerZoneEntry, AddPointerZoneEntry) \
  X(RemovePointerZoneEntry, RemovePointerZoneEntry) \
  X(ReplaceSprite, ReplaceSprite) \
  X(ClearSprite, ClearSprite) \
  X(ReplaceSound, ReplaceSound) \
  X(ClearSound, ClearSound) \
  X(FindApplication, FindApplication)

// The services whose client stubs are written out: exiting never returns,
// and registering passes the library's own index.
#define ORVANE_SERVICE_FUNCTIONS_OWN_STUB(X) \
  X(SvcExitViewer, ExitViewer) \
  X(RegisterApplication, RegisterApplication)

// X(slot name, the viewer variable its word points at).
#define ORVANE_SERVICE_DATA(X) \
  X(CameraRecord, CameraRecord) \
  X(StationViewpoints, StationViewpoints) \
  X(CurrentStation, CurrentStation) \
  X(LocalStation, LocalStation) \
  X(MouseRecordPointer, CurrentMouseRecord) \
  X(SystemSpritePlacements, SystemSpritePlacements) \
  X(WorldSpritePlacements, WorldSpritePlacements) \
  X(SystemSpriteCount, SystemSpriteCount) \
  X(WorldSpriteCount, WorldSpriteCount) \
  X(TickCounterPointer, TickCounterPointer) \
  X(ExitMessagePointer, ExitMessagePointer) \
  X(CurrentOpcodeAddress, ScriptMachine.currentOpcodeAddress) \
  X(MessageBank, MessageBank.buffer) \
  X(WorldBank, WorldBank.buffer) \
  X(ShapeBank, ShapeBank.buffer) \
  X(ConfigBank, ConfigurationBank.buffer) \
  X(PaletteBank, PaletteBank.buffer) \
  X(BinaryBlockBuffers, BinaryBlockBuffers) \
  X(SystemResourceBank, SystemResourceBank.buffer) \
  X(ResourceBank, ResourceBank.buffer) \
  X(SystemSpriteBank, SystemSpriteBank.buffer) \
  X(SpriteBank, SpriteBank.buffer) \
  X(FontBank, FontBank.buffer) \
  X(PreferencesBank, PreferencesBank.buffer) \
  X(MotionPathTable, MotionPathTable) \
  X(MessageBankCapacity, MessageBank.capacity) \
  X(WorldBankCapacity, WorldBank.capacity) \
  X(ShapeBankCapacity, ShapeBank.capacity) \
  X(ConfigBankCapacity, ConfigurationBank.capacity) \
  X(PaletteBankCapacity, PaletteBank.capacity) \
  X(BinaryBlockSizes, BinaryBlockSizes) \
  X(ResourceBankCapacity, ResourceBank.capacity) \
  X(SpriteBankCapacity, SpriteBank.capacity) \
  X(FontBankCapacity, FontBank.capacity) \
  X(PreferencesBankCapacity, PreferencesBank.capacity) \
  X(MotionPathTableCapacity, MotionPathTableCapacity) \
  X(WorldNameList, WorldNameList) \
  X(ShapeNameList, ShapeNameList) \
  X(DialogueVariableBlock, DialogueVariableBlock) \
  X(PartModifiedFlags, PartModifiedFlags) \
  X(ConfigBankUsed, ConfigurationBank.used) \
  X(WorldBankUsed, WorldBank.used) \
  X(ShapeBankUsed, ShapeBank.used) \
  X(PaletteBankUsed, PaletteBank.used) \
  X(MessageBankUsed, MessageBank.used) \
  X(SystemResourceBankUsed, SystemResourceBank.used) \
  X(ResourceBankUsed, ResourceBank.used) \
  X(SpriteBankUsed, SpriteBank.used) \
  X(FontBankUsed, FontBank.used) \
  X(PreferencesBankUsed, PreferencesBank.used) \
  X(SvcData162, ZoneBlockFlag) \
  X(OpenDialogueName, OpenDialogueName) \
  X(SvcData164, CurrentPaletteColours) \
  X(SvcData165, CurrentColourTable) \
  X(SvcData166, LightShadeTable) \
  X(FrameTimerFlags, FrameTimerFlags) \
  X(GlobalFlags, GlobalFlags) \
  X(GlobalCounters, GlobalCounters) \
  X(WatchedVariables, WatchedVariables) \
  X(WatchedVariableExtras, WatchedVariableExtras) \
  X(UserCommandTable, UserCommandTable) \
  X(DriverClassCounts, DriverClasses.count) \
  X(DriverClassTable, DriverClasses) \
  X(SineTable, SineTable) \
  X(EventRing, EventRing) \
  X(EventRingWriteIndex, EventRingWriteIndex) \
  X(EventRingReadIndex, EventRingReadIndex) \
  X(DisplayListBuffers, DisplayListBuffers) \
  X(DisplayListStarts, DisplayListStarts) \
  X(DisplayListCursors, DisplayListCursors) \
  X(DisplayListLimit, DisplayListLimit) \
  X(TriangleCount, TriangleCount) \
  X(SystemMessageBank, SystemMessageBank.buffer) \
  X(SystemMessageBankSize, SystemMessageBank.capacity) \
  X(SystemMessageBankUsed, SystemMessageBank.used) \
  X(SoundBank, SoundBank.buffer) \
  X(SoundBankCapacity, SoundBank.capacity) \
  X(SoundBankUsed, SoundBank.used) \
  X(CurrentSoundDriver, CurrentDriverIndex[DRIVER_CLASS_SOUND]) \
  X(CurrentDriverClass7, CurrentDriverIndex[7]) \
  X(SvcData198, CurrentPalette) \
  X(SvcData199, BackgroundColour) \
  X(SvcData200, PickedObjects) \
  X(SvcData201, SecondPeriod) \
  X(DetailLevel, DetailLevel) \
  X(ViewMatrix, ViewMatrix) \
  X(DisplayRecords, DisplayRecords) \
  X(SvcData205, PresentMode) \
  X(SvcData206, DisplayRectangles) \
  X(ScriptMessageQueueHead, ScriptMessageQueueHead) \
  X(ScriptMessageQueueTail, ScriptMessageQueueTail) \
  X(ScriptMessageFreeList, ScriptMessageFreeList) \
  X(ScriptFileTable, ScriptFileTable) \
  X(ScriptProgramCounter, ScriptMachine.programCounter) \
  X(ScriptLocalsPointer, ScriptMachine.localsPointer) \
  X(ScriptResumeBlock, ScriptMachine.resumeBlock) \
  X(ScriptValueStackDepth, ScriptMachine.valueDepth) \
  X(ScriptReturnStackDepth, ScriptMachine.returnDepth) \
  X(ScriptFrameBase, ScriptMachine.frameBase) \
  X(ScriptStatus, ScriptMachine.status) \
  X(ScriptValueStackTypes, ScriptMachine.valueTypes) \
  X(ScriptValueStackValues, ScriptMachine.values) \
  X(ScriptReturnStack, ScriptMachine.returnStack) \
  X(ScriptWindowRecord, ScriptWindowRecord) \
  X(ScriptAttributeIndex, ObjectScriptPass.attributeIndex) \
  X(SvcData225, WorldDefaults.skyColour) \
  X(SvcData226, WorldDefaults.skyBands) \
  X(SvcData227, WorldDefaults.skyStep) \
  X(SvcData228, WorldDefaults.groundColour) \
  X(SvcData229, WorldDefaults.groundBands) \
  X(SvcData230, WorldDefaults.groundStep) \
  X(BackdropMode, BackdropMode) \
  X(SvcData232, CurrentDisplayMode) \
  X(SvcData234, RotationStep) \
  X(SvcData235, MovementStep) \
  X(UserCount, UserCount) \
  X(SvcData238, LocalWorldViewpoint) \
  X(ProportionalSelector, ProportionalSelector) \
  X(ScriptPropReference, CurrentEventParameter) \
  X(SvcData241, ListDriveMask) \
  X(KeyStateTable, KeyStateTable) \
  X(DeviceDriverRecords, DeviceDriverRecords) \
  X(SvcData245, InputDeviceAxes) \
  X(SvcData253, InputSettingsBlock) \
  X(LayerBits, LayerBits) \
  X(DetailBias, DetailBias) \
  X(LightSources, LightSources) \
  X(SvcData263, ExtraLight) \
  X(SvcData266, CommandWord) \
  X(SvcData267, CommandSizeWord) \
  X(LightCount, LightCount) \
  X(ViewModeByte, ViewModeByte) \
  X(OutOfMemoryFlag, OutOfMemoryFlag) \
  X(ClipboardBuffer, ClipboardBuffer) \
  X(ClipboardCapacity, ClipboardSize) \
  X(SvcData274, PictureOffsets) \
  X(ConfigFolder, ConfigurationBank.folder) \
  X(WorldFolder, WorldBank.folder) \
  X(WorldFileName, WorldBank.fileName) \
  X(ShapeFolder, ShapeBank.folder) \
  X(ShapeFileName, ShapeBank.fileName) \
  X(BinaryBlockFolder, BinaryBlockFolder) \
  X(BinaryBlockFileName, BinaryBlockFileName) \
  X(SoundFolder, SoundBank.folder) \
  X(SoundFileName, SoundBank.fileName) \
  X(SystemMessageFolder, SystemMessageBank.folder) \
  X(SystemMessageFileName, SystemMessageBank.fileName) \
  X(MessageFolder, MessageBank.folder) \
  X(MessageFileName, MessageBank.fileName) \
  X(SystemResourceFolder, SystemResourceBank.folder) \
  X(SystemResourceFileName, SystemResourceBank.fileName) \
  X(ResourceFolder, ResourceBank.folder) \
  X(ResourceFileName, ResourceBank.fileName) \
  X(PaletteFolder, PaletteBank.folder) \
  X(PaletteFileName, PaletteBank.fileName) \
  X(SpriteFolder, SpriteBank.folder) \
  X(SpriteFileName, SpriteBank.fileName) \
  X(FontFolder, FontBank.folder) \
  X(FontFileName, FontBank.fileName) \
  X(ProgramFolder, ProgramFolder) \
  X(PreferencesFileName, PreferencesFileName) \
  X(ResourceCount, ResourceCount) \
  X(SvcData308, CurrentMenuDialogue) \
  X(SvcData309, CurrentPaletteRecord) \
  X(SvcData310, ColourGridMarkerSwitch) \
  X(SvcData311, PendingPaletteFirst) \
  X(SvcData312, PendingPaletteLast) \
  X(TimerFlags, TimerFlags) \
  X(SvcData314, ConfiguredTimerRequestPointers[0]) \
  X(SvcData315, ConfiguredTimerRequestPointers[1]) \
  X(SvcData316, ConfiguredTimerRequestPointers[2]) \
  X(SvcData317, ConfiguredTimerRequestPointers[3]) \
  X(ShapeTable, ShapeTable) \
  X(SvcData319, SystemMessageTable) \
  X(MessageTable, MessageTable) \
  X(EventTable, EventTable) \
  X(EventTableCount, EventTableCount) \
  X(CurrentKeyboardDriver, CurrentDriverIndex[DRIVER_CLASS_KEYBOARD]) \
  X(CurrentPointingDriver, CurrentDriverIndex[DRIVER_CLASS_MOUSE]) \
  X(CurrentDriverClass2, CurrentDriverIndex[2]) \
  X(CurrentDisplayDriver, CurrentDriverIndex[DRIVER_CLASS_DISPLAY]) \
  X(CurrentTimingDriver, CurrentDriverIndex[DRIVER_CLASS_TIMER]) \
  X(CurrentProportionalDriver, CurrentDriverIndex[DRIVER_CLASS_INPUT]) \
  X(CurrentNetworkDriver, CurrentDriverIndex[DRIVER_CLASS_NETWORK]) \
  X(DriverStateFlags, DriverStateFlags) \
  X(SelectedDriverLists, SelectedDriverLists) \
  X(SelectedDriverCounts, SelectedDriverCounts) \
  X(DeviceTypes, DeviceTypes) \
  X(BuildDateText, BuildDateText) \
  X(DriverInitRecord, DriverInit) \
  X(SvcData381, InputDeviceButtons) \
  X(CurrentSerialDriver, CurrentDriverIndex[DRIVER_CLASS_SERIAL]) \
  X(PointerStateFlags, PointerStateFlags) \
  X(InputFlags, InputFlags) \
  X(CaptureCentre, CaptureCentre) \
  X(QuietPartErrors, QuietPartErrors) \
  X(ViewFlags, ViewFlags) \
  X(ScriptHandlerTable, ScriptHandlerTable) \
  X(LibraryFunctionTable, LibraryFunctionTable) \
  X(MainWindowHandle, MainWindowHandle) \
  X(ViewWindowHandle, ViewWindowHandle) \
  X(SvcData497, DisplayOutputContext) \
  X(HostWindowHandle, HostWindowHandle)
