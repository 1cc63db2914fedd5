// How the viewer is put together. The subsystems meet through tables of
// functions, hooks and service slots; each table starts with what its own
// subsystem serves (or with nothing), and everything that joins one
// subsystem to another is filled here, in the order start-up needs it. What
// is not built yet stands in ViewerNotBuilt, with what it waits for.
#include "shell/viewer_assembly.h"

#include <iterator>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/item_kinds.h"
#include "dialogue/pick_list.h"
#include "dialogue/saved_dialogues.h"
#include "dialogue/text_editor.h"
#include "dialogue/world_dialogue.h"
#include "display_list.h"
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
#include "engine/driver_control.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/event_ring.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/host/library_loader.h"
#include "engine/host/library_services.h"
#include "engine/host/service_record.h"
#include "engine/input_poll.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "engine/object_scripts.h"
#include "engine/part_command_links.h"
#include "engine/screen_calls.h"
#include "dialogue/settings_commands.h"
#include "engine/sprite_bank_display.h"
#include "engine/steering_commands.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoint_editing.h"
#include "engine/viewpoints.h"
#include "engine/watched_variables.h"
#include "engine/world_clock.h"
#include "engine/world_loader_services.h"
#include "engine/world_setup.h"
#include "render/backdrop.h"
#include "render/draw_2d.h"
#include "render/gauges.h"
#include "render/drawing_phases.h"
#include "render/lighting.h"
#include "render/render_phases.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "render/view_sources.h"
#include "script/byte_code.h"
#include "script/compiler.h"
#include "script/dde_client.h"
#include "script/handler_table.h"
#include "script/keyword_table.h"
#include "script/script_files.h"
#include "script/script_machine.h"
#include "script/script_messages.h"
#include "script/script_memory.h"
#include "script/script_shared_state.h"
#include "script/script_window_record.h"
#include "script/script_windows.h"
#include "script/script_world_edits.h"
#include "script/source_regenerator.h"
#include "shell/dde_filter.h"
#include "shell/document.h"
#include "shell/file_info_dialog.h"
#include "shell/main_frame.h"
#include "shell/move_bar.h"
#include "shell/function_bar.h"
#include "shell/setup_sheet.h"
#include "shell/object_links.h"
#include "shell/shell_state.h"
#include "shell/status_window.h"
#include "shell/view.h"
#include "world/container_writer.h"
#include "world/file_list.h"
#include "world/file_names.h"
#include "world/file_selector.h"
#include "world/insert_world_bytes.h"
#include "world/instantiate.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"
#include "world/object_index.h"
#include "world/object_operations.h"
#include "world/object_tree_edits.h"
#include "world/old_resources.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/pick_list_entry.h"
#include "world/resource_bank.h"
#include "world/shape_store.h"
#include "world/sound_bank.h"
#include "world/sprite_bank.h"
#include "world/sprite_display.h"
#include "world/timer_pause.h"
#include "platform/address_space.h"
#include "platform/file_io.h"
#include "platform/message_queue.h"
#include "world/world_load_services.h"

namespace {

// ---- Adapters: a slot whose shape differs from the function that serves it.

void PauseTimerForFile() { PauseTimerDriver(); }

// A dialogue's variable links reach the memory scripts own and nothing else.
bool ScriptExtentForDialogue(std::uint32_t address, bool write, DialogueExtent* out) {
  ScriptExtent e;
  if (!FindScriptExtent(address, write ? SCRIPT_ACCESS_WRITE : SCRIPT_ACCESS_READ, &e)) return false;
  out->start = e.start;
  out->size = e.size;
  return true;
}
void ResumeTimerAfterFile() { ResumeTimerDriver(); }

// The loaded world's own path, for a part error found at set-up: the bank's
// folder (a container member's container included) and name.
const char* WorldBankPath() {
  static char path[BANK_FOLDER_SIZE + BANK_FILE_NAME_SIZE];
  path[0] = 0;
  CopyFieldText(path, sizeof path, WorldBank.folder);
  const std::size_t used = std::char_traits<char>::length(path);
  CopyFieldText(path + used, sizeof path - used, WorldBank.fileName);
  return path;
}
// During start-up a part error becomes the exit text; afterwards an alert.
std::uint8_t PartErrorReportNow() { return DriverEnv.reportPartErrors ? 1 : 0; }

bool ObjectWorldPositionForView(std::int32_t point[3], std::uint16_t object, std::uint8_t locks,
                                std::uint16_t angles[3]) {
  if (ObjectHead(object) == nullptr) return false;
  GetObjectWorldPosition(point, object, locks, angles);
  return true;
}
const std::int16_t* CurrentViewMatrix() { return ViewMatrix; }
std::int32_t CurrentOrthoDepth() { return OrthoDepth; }
std::int32_t ViewpointObjectFor(std::uint16_t viewpoint) {
  const std::uint16_t object = WorldViewpointObject(viewpoint);
  return object == 0xFFFF ? -1 : object;
}
bool BinaryBlockBytes(int n, const void** data, std::int32_t* size) {
  if (n < 0 || n >= BINARY_BLOCK_COUNT || BinaryBlocks[n].buffer == nullptr || BinaryBlocks[n].used == 0) {
    return false;
  }
  *data = BinaryBlocks[n].buffer;
  *size = static_cast<std::int32_t>(BinaryBlocks[n].used);
  return true;
}

// The view's pick: the object under the pointer, none left out.
std::uint16_t PickUnderPointer(int x, int y) {
  std::uint32_t result = 0;
  PickObjectAt(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), &result, 0xFFFF);
  return static_cast<std::uint16_t>(result);
}

// A library inside a world container: the part store copies the member out,
// and the copy takes the place the loader chose for it.
bool CopyContainerMember(const char* memberPath, const char* destination) {
  const char* copied = nullptr;
  if (ExtractMemberToTemp(memberPath, &copied, 0) != 0 || copied == nullptr || copied == memberPath) return false;
  if (RenameFile(copied, destination) == 0) return true;
  RemoveFile(copied);
  return false;
}

void MarkPreferencesModified() { PartModifiedFlags |= PART_MASK_PREFERENCES; }

std::int16_t AddKeywordForLibrary(const void* record, ScriptHandler handler) {
  return static_cast<std::int16_t>(AddScriptKeyword(static_cast<const KeywordRecord*>(record), handler));
}
std::uintptr_t DdeClientWindow() { return static_cast<std::uintptr_t>(FrameWindowHandle); }

std::int16_t RemoveKeywordForLibrary(std::int16_t n) { return static_cast<std::int16_t>(RemoveScriptKeyword(n)); }

// What the old-resource conversion measures: texts and characters in the
// current display's fonts, the list button's system sprite.
std::int32_t MeasuredTextWidth(const char* text, std::uint16_t font) {
  const TextExtent* extent = DrawText(0, 0, 0, 0, font, -1, 0, 0, text);
  return extent != nullptr ? extent->width : 0;
}
std::int32_t CharacterWidth(std::uint16_t font) { return MeasuredTextWidth("0", font); }
std::int32_t SystemSpriteWidth(int n) {
  const SpritePlacement* placements = SystemSpritePlacements[CurrentDisplayIndex()];
  if (placements == nullptr || n < 0 || n >= SYSTEM_SPRITE_PLACEMENTS) return 0;
  return placements[n].width;
}

// The settings and control commands reach the dialogue system's items and
// runs, the script windows, the shell's paused flag and the program's end.
bool MenuItemAttribute(std::uint8_t* dialogue, std::uint16_t item, int n, std::int32_t* value) {
  const std::uint8_t* record = FindItemById(dialogue, item);
  if (record == nullptr) return false;
  *value = GetItemAttrInt(record, n);
  return true;
}
const char* MenuItemText(std::uint8_t* dialogue, std::uint16_t item, int n) {
  const std::uint8_t* record = FindItemById(dialogue, item);
  return record != nullptr ? GetItemAttrString(record, n) : nullptr;
}
void SetMenuItemFlags(std::uint8_t* dialogue, std::uint16_t item, std::uint32_t bits, bool on) {
  if (on) {
    QDX_SetItemFlags(dialogue, item, bits);
  } else {
    QDX_ClearItemFlags(dialogue, item, bits);
  }
}
void RedrawOpenDialogues() { RefreshDialoguesForRun(0); }
void SetVariableBlock(void* block, std::uint32_t size) {
  DialogueVariableBlock = static_cast<std::uint8_t*>(block);
  DialogueVariableBlockSize = size;
}
void* CurrentVariableBlock(std::uint32_t* size) {
  *size = DialogueVariableBlockSize;
  return DialogueVariableBlock;
}
void PauseTheWorld() { WorldPaused = 1; }
void EndProgram(int code) { ExitViewer(static_cast<std::int16_t>(code)); }

// Every command that replaces the world asks first; Cancel stops it.
std::int32_t AskBeforeReplacingWorld() { return SaveDirtySettings() == DIALOGUE_RESULT_CANCEL ? -1 : 0; }
int AskBeforeClosing() { return SaveDirtySettings(); }

// The world database's and the engine's pick lists run in the dialogue
// system's pick list, their title as its tag word.
PickListEntry* RunTitledPickList(const char* title, PickListEntry* entries, std::uint32_t options) {
  std::uint32_t tag = 0;
  if (title != nullptr) TryAddress32(title, &tag);
  return RunPickList(tag, entries, options, nullptr);
}

template <typename Function>
void* Slot(Function* function) {
  return reinterpret_cast<void*>(function);
}

struct SlotFill {
  int slot;
  void* pointer;
};

void DrawGaugesOfViewpoint(std::uint16_t viewpoint) { UpdateGauges(static_cast<std::int16_t>(viewpoint)); }

// A frame that asks for it drops the keyboard and pointer messages still
// waiting in the thread's queue.
void RemoveKeyAndPointerMessages() {
  RemoveQueuedMessages(WM_KEYDOWN, WM_KEYDOWN + 8);
  RemoveQueuedMessages(WM_MOUSEMOVE, WM_MOUSEMOVE + 9);
}

// ---- The layers, bottom up -------------------------------------------------

void AssembleLeafServices() {
  AlertReleaseHeldKeys = ReleaseHeldKeys;
  FindDialogueScriptExtent = ScriptExtentForDialogue;
}

void AssembleWorldDatabase() {
  FileOperations = {PauseTimerForFile, ResumeTimerAfterFile, StopAllSounds, ShowLoadingFile};
  SpriteDisplay = {TellDisplaySpriteBank, ResizeWorldSpriteSaveArea, PlaceWorldSprite, SizeWorldSprite,
                   &WorldSpriteCount};
  WorldEdits = {FollowScriptMachinePointers, [](std::int32_t code) { DispatchCommand(static_cast<std::int16_t>(code)); },
                [] { return std::int32_t{CameraRecord.worldvp}; }};
  SetWorldPartsProvider(BanksForSaving);
  OldResourceMeasure = {MeasuredTextWidth, SystemSpriteWidth, CharacterWidth};
  PickList.run = RunTitledPickList;
  PartCommandCalls = {FetchThroughFileReader, LoadPaletteThroughFileReader, SetOpenDialoguesAside,
                      ReopenDialoguesSetAside, FitWindowViewpoints, ReselectPalette};

  WorldEngineHooks& w = WorldEngine;
  w.currentPointerImage = PointerImageNow;
  w.setPointerImage = ShowPointerImage;
  w.relayoutView = RelayoutView;
  w.setDocumentTitle = SetDocumentTitle;
  w.showFileInformation = ShowFileInformation;
  w.clearDisplayPicture = ClearDisplayPicture;
  w.stopAllSounds = StopAllSounds;
  w.handSoundBank = HandSoundBankToDrivers;
  w.forgetWorldSprites = ForgetWorldSprites;
  w.forgetPointerZone = ForgetPointerZone;
  w.forgetWorldTables = ForgetWorldTables;
  w.unloadWorldLibraryModules = UnloadNonConfiguredLibraries;
  w.loadConfiguredLibraries = LoadLibrariesOfConfiguration;
  w.clearConfigurationPointers = ForgetKeptRecords;
  w.applyConfigurationSizes = ApplySizes;
  w.configurationCounts = CountsNow;
  w.setConfigurationCounts = SetCounts;
  w.viewFlags = ViewFlagsNow;
  w.setViewFlags = SetViewFlagsTo;
  w.applyKeyboardTranslation = ApplyKeyboardTranslation;
  w.writeConfigurationRecords = WriteRecords;
  w.selectDeviceDrivers = SelectDeviceDrivers;
  w.restartDrivers = RestartDrivers;
  w.loadConfiguredWorld = LoadConfiguredWorld;
  w.loadConfiguredShapes = LoadConfiguredShapes;
  w.loadConfiguredPalette = LoadConfiguredPalette;
  w.loadConfiguredMessages = LoadConfiguredMessages;
  w.loadConfiguredSounds = LoadConfiguredSounds;
  w.loadConfiguredResources = LoadConfiguredResources;
  w.loadConfiguredBinaryBlocks = LoadConfiguredBinaryBlocks;
  w.loadConfiguredSprites = LoadConfiguredSprites;
  w.fitViewpoints = FitAllViewpoints;
  w.setPointerRange = SetPointerRange;
  w.selectViewpoint = SelectViewpointForWorld;
  w.storeCamera = StoreCameraIntoCurrentViewpoint;
  w.shareConfiguration = ShareConfigurationWithDrivers;
  w.saveDirtySettings = AskBeforeReplacingWorld;
  w.resetPropertyMenu = ResetPropertyMenu;

  WorldSetupServices& s = WorldSetup;
  s.closeFocusedChain = CloseFocusedChain;
  s.callApplicationHook = CallApplicationHook;
  s.resetScriptMachine = ResetScriptMachine;
  s.closeScriptFiles = CloseScriptFiles;
  s.resetScriptPools = ResetScriptMessages;
  s.prepareEngine = PrepareEngineForWorld;
  s.relightWorld = RelightWorld;
  s.startWorldTimers = StartWorldTimers;
  s.worldPath = WorldBankPath;
  s.partErrorReport = PartErrorReportNow;
}

void AssembleEngine() {
  SetObjectSlotsLookup(&ObjectSlotWords);
  SetContainerMemberExtractor(CopyContainerMember);
  Screen = {ClearAllDisplays, PresentFrame};
  ObjectScriptCalls.runScript = RunObjectScript;
  ObjectScriptCalls.leftResumePoint = ScriptLeftResumePoint;
  UserCommands.runScript = RunUserCommandScript;
  EngineStartup.freeClipboard = FreeClipboardBuffer;
  ConfigurationServices.bankFileName = BankFileNameOf;

  DriverEnvironment& d = DriverEnv;
  d.viewModeByte = &ViewModeByte;
  d.pointerStateFlags = &PointerStateFlags;
  d.captureCentre = CaptureCentre;
  d.markPreferencesModified = MarkPreferencesModified;
  d.addStatusLine = AddStatusLine;
  d.saveOpenDialogues = SetOpenDialoguesAside;
  d.reopenDialogues = ReopenDialoguesSetAside;
  d.loadSpritePart = LoadSpritePartIntoBank;
  d.refitViewsToDisplay = RefitViewsToDisplay;

  ControlCommandServices& c = ControlCalls;
  c.findDialogue = LocateDialogue;
  c.runDialogue = RunNamedDialogue;
  c.itemAttribute = MenuItemAttribute;
  c.itemText = MenuItemText;
  c.setItemFlags = SetMenuItemFlags;
  c.redrawDialogues = RedrawOpenDialogues;
  c.setVariableBlock = SetVariableBlock;
  c.variableBlock = CurrentVariableBlock;
  c.pauseWorld = PauseTheWorld;
  c.exitProgram = EndProgram;
}

void AssembleFrame() {
  FramePhases& f = FrameCalls;
  f.renderView = RenderView;
  f.sortDisplayList = SortFrameList;
  f.triangleCount = FacetsDrawn;
  f.startViewDisplayLists = StartViewDisplayLists;
  f.drawText = FrameText;
  f.presentFrame = PresentFrame;
  f.presentMode = FramePresentMode;
  f.drawBackdrop = DrawBackdrop;
  f.flushDrawLists = FlushDrawLists;
  f.keepPointerViewList = KeepPointerViewList;
  f.restorePointerViewList = RestorePointerViewList;
  f.updateGauges = DrawGaugesOfViewpoint;
  f.removeInputMessages = RemoveKeyAndPointerMessages;
  ViewpointCalls.forceGauges = ForceGauges;

  ViewSources& v = ViewInputs;
  v.viewMatrix = CurrentViewMatrix;
  v.orthoDepth = CurrentOrthoDepth;
  v.objectWorldPosition = ObjectWorldPositionForView;
  v.viewpointObject = ViewpointObjectFor;
  v.binaryBlock = BinaryBlockBytes;
}

void AssembleDialogues() {
  // The frame's timing display is a dialogue.
  FrameCalls.openTimingDialogue = OpenTimingDialogue;
  FrameCalls.closeTimingDialogue = CloseTimingDialogue;
  FrameCalls.timingTemplate = TimingTextTemplate;
  // The built-in commands that show the steps, rates, help and about
  // dialogues.
  AddSettingsCommands();
}

void AssembleServiceRecord() {
  const SlotFill fills[] = {
      {ServiceSlot::SvcMultiplyMatrices, Slot(&MultiplyMatrices)},
      {ServiceSlot::SvcLocateDialogue, Slot(&LocateDialogue)},
      {ServiceSlot::SvcRunNamedDialogue, Slot(&RunNamedDialogue)},
      {ServiceSlot::SvcPopupNamedDialogue, Slot(&PopupNamedDialogue)},
      {ServiceSlot::SvcRunNamedDialogueAlt, Slot(&RunNamedDialogueAlt)},
      {ServiceSlot::SvcDialogueNoOpA, Slot(&DialogueNoOpA)},
      {ServiceSlot::SvcDialogueNoOpB, Slot(&DialogueNoOpB)},
      {ServiceSlot::SvcCloseDialogueByName, Slot(&CloseDialogueByName)},
      {ServiceSlot::SvcRunPickList, Slot(&RunPickList)},
      {ServiceSlot::SvcCreateTextEditor, Slot(&CreateTextEditor)},
      {ServiceSlot::SvcRunTextEditor, Slot(&RunTextEditor)},
      {ServiceSlot::SvcSetEditorSelection, Slot(&SetEditorSelection)},
      {ServiceSlot::SvcSetEditorFindText, Slot(&SetEditorTexts)},
      {ServiceSlot::SvcFreeTextEditor, Slot(&FreeTextEditor)},
      {ServiceSlot::SvcData310, &ColourGridMarkerSwitch},
      {ServiceSlot::BuildDateText, const_cast<char*>(BuildDateText)},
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
      {ServiceSlot::SvcUpdateGauges, Slot(&UpdateGauges)},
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
      {ServiceSlot::SvcPutReserved, Slot(&NoOpReturnZero)},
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
      {ServiceSlot::SvcAddScriptKeyword, Slot(&AddKeywordForLibrary)},
      {ServiceSlot::SvcRemoveScriptKeyword, Slot(&RemoveKeywordForLibrary)},
      // The compiler and the regenerator, for libraries that edit worlds; a
      // failed compile leaves its text position in the current opcode
      // address register.
      {ServiceSlot::SvcCompileScript, Slot(&CompileScript)},
      {ServiceSlot::SvcRegenerateScriptSource, Slot(&RegenerateScriptSource)},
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

      // Start-up's folder and names, the world's messages and resources.
      {ServiceSlot::ProgramFolder, ProgramFolder},
      {ServiceSlot::PreferencesFileName, PreferencesFileName},
      {ServiceSlot::MessageTable, MessageTable},
      {ServiceSlot::ResourceCount, &ResourceCount},
      // The renderer and the 2-D drawing.
      {ServiceSlot::SvcBuildMotionPaths, Slot(&BuildMotionPaths)},
      {ServiceSlot::SvcRenderView, Slot(&RenderView)},
      {ServiceSlot::SvcSortDisplayList, Slot(&SortDisplayList)},
      {ServiceSlot::SvcDrawDisplayList, Slot(&DrawDisplayList)},
      {ServiceSlot::SvcClearAllDisplays, Slot(&ClearAllDisplays)},
      {ServiceSlot::SvcClearViewport, Slot(&ClearViewport)},
      {ServiceSlot::SvcPresentFrame, Slot(&PresentFrame)},
      {ServiceSlot::SvcFillPolygon, Slot(&FillPolygon)},
      {ServiceSlot::SvcFillRectangle, Slot(&FillRectangle)},
      {ServiceSlot::SvcDrawText, Slot(&DrawText)},
      {ServiceSlot::SvcAddDrawCommand, Slot(&AddDrawCommand)},
      {ServiceSlot::SvcQueueRectangle, Slot(&QueueRectangle)},
      {ServiceSlot::SvcQueueText, Slot(&QueueText)},
      {ServiceSlot::DisplayListBuffers, &DisplayListBuffers},
      {ServiceSlot::DisplayListStarts, &DisplayListStarts},
      {ServiceSlot::DisplayListCursors, &DisplayListCursors},
      {ServiceSlot::DisplayListLimit, &DisplayListLimit},
      {ServiceSlot::TriangleCount, &TriangleCount},
      {ServiceSlot::DetailLevel, &DetailLevel},
      {ServiceSlot::ViewMatrix, &ViewMatrix},
      {ServiceSlot::LightSources, &LightSources},
      {ServiceSlot::SvcData263, &ExtraLight},
      {ServiceSlot::LightCount, &LightCount},
      {ServiceSlot::SvcData274, &PictureOffsets},
      // The script machine, for libraries.
      {ServiceSlot::SvcRunScript, Slot(&RunScript)},
      {ServiceSlot::SvcPushScriptValue, Slot(&PushScriptValue)},
      {ServiceSlot::SvcPushScriptFloat, Slot(&PushScriptFloat)},
      {ServiceSlot::SvcPushScriptReference, Slot(&PushScriptReference)},
      {ServiceSlot::SvcPopScriptValue, Slot(&PopScriptValue)},
      {ServiceSlot::SvcPopScriptFloat, Slot(&PopScriptFloat)},
      {ServiceSlot::SvcPopScriptString, Slot(&PopScriptString)},
      {ServiceSlot::SvcGetInstructionLength, Slot(&GetInstructionLength)},
      {ServiceSlot::CurrentOpcodeAddress, &ScriptMachine.currentOpcodeAddress},
      {ServiceSlot::ScriptProgramCounter, &ScriptMachine.programCounter},
      {ServiceSlot::ScriptLocalsPointer, &ScriptMachine.localsPointer},
      {ServiceSlot::ScriptResumeBlock, &ScriptMachine.resumeBlock},
      {ServiceSlot::ScriptValueStackDepth, &ScriptMachine.valueDepth},
      {ServiceSlot::ScriptReturnStackDepth, &ScriptMachine.returnDepth},
      {ServiceSlot::ScriptFrameBase, &ScriptMachine.frameBase},
      {ServiceSlot::ScriptStatus, &ScriptMachine.status},
      {ServiceSlot::ScriptValueStackTypes, &ScriptMachine.valueTypes},
      {ServiceSlot::ScriptValueStackValues, &ScriptMachine.values},
      {ServiceSlot::ScriptReturnStack, &ScriptMachine.returnStack},
      {ServiceSlot::ScriptHandlerTable, &ScriptHandlerTable},
      {ServiceSlot::LibraryFunctionTable, &LibraryFunctionTable},
      // Engine variables.
      {ServiceSlot::MouseRecordPointer, &CurrentMouseRecord},
      {ServiceSlot::WatchedVariables, &WatchedVariables},
      {ServiceSlot::WatchedVariableExtras, &WatchedVariableExtras},
      {ServiceSlot::UserCommandTable, &UserCommandTable},
      {ServiceSlot::UserCount, &UserCount},
      {ServiceSlot::LayerBits, &LayerBits},
      {ServiceSlot::ViewModeByte, &ViewModeByte},
      {ServiceSlot::ViewFlags, &ViewFlags},
      {ServiceSlot::InputFlags, &InputFlags},
      // The bank editors.
      {ServiceSlot::ReplacePaletteRecord, Slot(&ReplacePaletteRecord)},
      {ServiceSlot::DeletePaletteRecord, Slot(&DeletePaletteRecord)},
      {ServiceSlot::ReplaceShape, Slot(&ReplaceShape)},
      {ServiceSlot::ClearShape, Slot(&ClearShape)},
      {ServiceSlot::ReplaceObject, Slot(&ReplaceObject)},
      {ServiceSlot::RemoveObject, Slot(&RemoveObject)},
      {ServiceSlot::ReplaceSprite, Slot(&ReplaceSprite)},
      {ServiceSlot::ClearSprite, Slot(&ClearSprite)},
      {ServiceSlot::ReplaceSound, Slot(&ReplaceSound)},
      {ServiceSlot::ClearSound, Slot(&ClearSound)},
      {ServiceSlot::AddResourceEntry, Slot(&AddResource)},
      {ServiceSlot::DeleteResourceEntry, Slot(&DeleteResource)},
      // The per-part commands.
      {ServiceSlot::SvcSaveWorldPart, Slot(&SaveWorldPart)},
      {ServiceSlot::SvcLoadWorldPart, Slot(&LoadWorldPart)},
      {ServiceSlot::SvcNewWorldPart, Slot(&NewWorldPart)},
      {ServiceSlot::SvcSaveShapePart, Slot(&SaveShapePart)},
      {ServiceSlot::SvcLoadShapePart, Slot(&LoadShapePart)},
      {ServiceSlot::SvcNewShapePart, Slot(&NewShapePart)},
      {ServiceSlot::SvcSavePalettePart, Slot(&SavePalettePart)},
      {ServiceSlot::SvcOpenPalettePart, Slot(&OpenPalettePart)},
      {ServiceSlot::SvcNewPalettePart, Slot(&NewPalettePart)},
      {ServiceSlot::SvcSaveSpritePart, Slot(&SaveSpritePart)},
      {ServiceSlot::SvcOpenSpritePart, Slot(&OpenSpritePart)},
      {ServiceSlot::SvcNewSpritePart, Slot(&NewSpritePart)},
      {ServiceSlot::SvcSaveResourcePart, Slot(&SaveResourcePart)},
      {ServiceSlot::SvcOpenResourcePart, Slot(&OpenResourcePart)},
      {ServiceSlot::SvcNewResourcePart, Slot(&NewResourcePart)},
      {ServiceSlot::SvcSaveMessagePart, Slot(&SaveMessagePart)},
      {ServiceSlot::SvcOpenMessagePart, Slot(&OpenMessagePart)},
      {ServiceSlot::SvcNewMessagePart, Slot(&NewMessagePart)},
      {ServiceSlot::SvcSaveSoundPart, Slot(&SaveSoundPart)},
      {ServiceSlot::SvcOpenSoundPart, Slot(&OpenSoundPart)},
      {ServiceSlot::SvcNewSoundPart, Slot(&NewSoundPart)},
      {ServiceSlot::SvcSelectBinaryBlock, Slot(&SelectBinaryBlock)},
      {ServiceSlot::SvcSaveConfigurationPart, Slot(&SaveConfigurationPart)},
      {ServiceSlot::SvcSavePreferences, Slot(&SavePreferences)},
      // Viewpoint editing.
      {ServiceSlot::AddViewpointEntry, Slot(&AddViewpointEntry)},
      {ServiceSlot::DeleteViewpointEntry, Slot(&DeleteViewpointEntry)},
      {ServiceSlot::AddGaugeEntry, Slot(&AddGaugeEntry)},
      {ServiceSlot::RemoveGaugeEntry, Slot(&RemoveGaugeEntry)},
      {ServiceSlot::AddPointerZoneEntry, Slot(&AddPointerZoneEntry)},
      {ServiceSlot::RemovePointerZoneEntry, Slot(&RemovePointerZoneEntry)},
      // The banks' places and the banks that came later.
      {ServiceSlot::SystemSpriteBank, &SystemSpriteBank.buffer},
      {ServiceSlot::SystemMessageBank, &SystemMessageBank.buffer},
      {ServiceSlot::SystemMessageBankSize, &SystemMessageBank.capacity},
      {ServiceSlot::SystemMessageBankUsed, &SystemMessageBank.used},
      {ServiceSlot::SoundBank, &SoundBank.buffer},
      {ServiceSlot::SoundBankCapacity, &SoundBank.capacity},
      {ServiceSlot::SoundBankUsed, &SoundBank.used},
      {ServiceSlot::ConfigFolder, ConfigurationBank.folder},
      {ServiceSlot::WorldFolder, WorldBank.folder},
      {ServiceSlot::WorldFileName, WorldBank.fileName},
      {ServiceSlot::ShapeFolder, ShapeBank.folder},
      {ServiceSlot::ShapeFileName, ShapeBank.fileName},
      {ServiceSlot::BinaryBlockFolder, BinaryBlockFolder},
      {ServiceSlot::BinaryBlockFileName, BinaryBlockFileName},
      {ServiceSlot::SoundFolder, SoundBank.folder},
      {ServiceSlot::SoundFileName, SoundBank.fileName},
      {ServiceSlot::SystemMessageFolder, SystemMessageBank.folder},
      {ServiceSlot::SystemMessageFileName, SystemMessageBank.fileName},
      {ServiceSlot::MessageFolder, MessageBank.folder},
      {ServiceSlot::MessageFileName, MessageBank.fileName},
      {ServiceSlot::SystemResourceFolder, SystemResourceBank.folder},
      {ServiceSlot::SystemResourceFileName, SystemResourceBank.fileName},
      {ServiceSlot::ResourceFolder, ResourceBank.folder},
      {ServiceSlot::ResourceFileName, ResourceBank.fileName},
      {ServiceSlot::PaletteFolder, PaletteBank.folder},
      {ServiceSlot::PaletteFileName, PaletteBank.fileName},
      {ServiceSlot::SpriteFolder, SpriteBank.folder},
      {ServiceSlot::SpriteFileName, SpriteBank.fileName},
      {ServiceSlot::FontFolder, FontBank.folder},
      {ServiceSlot::FontFileName, FontBank.fileName},
      {ServiceSlot::MotionPathTable, &MotionPathTable},
      {ServiceSlot::MotionPathTableCapacity, &MotionPathTableCapacity},
      {ServiceSlot::ShapeTable, ShapeTable},
      // The palette and the 2-D drawing's settings.
      {ServiceSlot::SvcData164, &CurrentPaletteColours},
      {ServiceSlot::SvcData165, &CurrentColourTable},
      {ServiceSlot::SvcData166, &LightShadeTable},
      {ServiceSlot::SvcData309, &CurrentPaletteRecord},
      {ServiceSlot::SvcData199, &BackgroundColour},
      {ServiceSlot::SvcData205, &PresentMode},
      {ServiceSlot::SvcData232, &CurrentDisplayMode},
      // The settings and control commands' command words and menu.
      {ServiceSlot::SvcData266, &CommandWord},
      {ServiceSlot::SvcData267, &CommandSizeWord},
      {ServiceSlot::SvcData308, &CurrentMenuDialogue},
      // The shell's windows.
      {ServiceSlot::MainWindowHandle, &MainWindowHandle},
      {ServiceSlot::ViewWindowHandle, &ViewWindowHandle},
      {ServiceSlot::HostWindowHandle, &HostWindowHandle},
  };
  for (const SlotFill& fill : fills) ViewerServiceRecord.slot[fill.slot] = fill.pointer;
}

// The script windows and the scripts' DDE client, joined to the frame, the
// engine's commands and start-up, and the shell's window and message filter.
void AssembleScriptWindowsAndDde() {
  FrameCalls.showScriptWindows = ShowPendingScriptWindows;
  CommandTable[295] = CommandClearScriptWindowWord;
  CommandTable[344] = CommandCloseScriptErrorWindow;
  CommandTable[345] = CommandCloseScriptOutputWindow;
  CommandTable[346] = CommandStopFailedObject;

  // The main frame is the client's window, and the filter of the message
  // pump completes its conversations. Start-up empties its tables; every
  // world set-up closes its conversations.
  DdeClient.clientWindow = DdeClientWindow;
  DdeClient.filter = FilterDdeMessage;
  EngineStartup.clearDdeTables = ClearDdeTables;
  SetScriptResetHook(ResetDdeClient);
}

void AssembleShell() {
  DriverEnv.showLoadingText = ShowStatusText;
  SetViewpointAvailability = SetViewpointAvailabilityTable;
  ShellEngine.initialPointerFlags = &InputFlags;
  ShellEngine.pickObjectAt = PickUnderPointer;
  ShellEngine.saveDirtySettings = AskBeforeClosing;
  ShellEngine.pollMoveBarDrag = PollMoveBarDrag;
  ShellEngine.updateHyperlinkHover = UpdateHyperlinkHover;
  ViewpointCalls.setFunctionBarLabels = SetFunctionBarLabelsFromMenu;
  ControlCalls.setFunctionBarLabels = SetFunctionBarLabels;
  ShellEngine.runSetupSheet = RunSetupSheet;
  ShellEngine.savePreferences = [] { SavePreferences(); };
  ShellEngine.saveSystemResources = [] { SaveSystemResources(); };
  ViewerServiceRecord.slot[ServiceSlot::SvcSetFunctionBarLabels] = Slot(&SetFunctionBarLabels);
  ViewpointCalls.setViewpointButtons = [](std::uint16_t n) { SetViewpointButtons(n); };
}

}  // namespace

void AssembleViewer() {
  AssembleLeafServices();
  AssembleWorldDatabase();
  AssembleEngine();
  AssembleFrame();
  AssembleDialogues();
  AssembleServiceRecord();
  AssembleScriptWindowsAndDde();
  AssembleShell();
}

const NotBuiltEntry ViewerNotBuilt[] = {
    {"service slot 118", "the service record's variables: the binary blocks' buffers and sizes as tables of 32 words"},
    {"service slot 123", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 124", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 125", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 128", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 135", "the service record's variables: the binary blocks' buffers and sizes as tables of 32 words"},
    {"service slot 136", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 138", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 142", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 148", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 149", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 154", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 158", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 176", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 192", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 196", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 198", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 201", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 207", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 208", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 233", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 236", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 243", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 249", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 250", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 251", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 254", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 255", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 256", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 257", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 258", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 259", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 269", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 270", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 272", "the service record's variables: the clipboard's capacity and used length as 32-bit words"},
    {"service slot 273", "the service record's variables: the clipboard's capacity and used length as 32-bit words"},
    {"service slot 275", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 276", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 278", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 297", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 298", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 305", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 306", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 369", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 370", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 373", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 376", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 377", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 378", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 412", "the service record's variables: the viewer variable each remaining data slot names"},
    {"service slot 497", "the service record's variables: the viewer variable each remaining data slot names"},
};
const std::size_t ViewerNotBuiltCount = std::size(ViewerNotBuilt);
