// How the viewer is put together. The subsystems meet through tables of
// functions, hooks and service slots; each table starts with what its own
// subsystem serves (or with nothing), and everything that joins one
// subsystem to another is filled here, in the order start-up needs it. What
// is not built yet stands in ViewerNotBuilt, with what it waits for.
#include "shell/viewer_assembly.h"

#include <cstdio>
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
#include "engine/base/command_codes.h"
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
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/host/library_loader.h"
#include "engine/host/library_services.h"
#include "engine/host/viewer_service_record.h"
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
#include "shell/bank_pointer_table.h"
#include "shell/dde_filter.h"
#include "shell/document.h"
#include "shell/file_info_dialog.h"
#include "shell/main_frame.h"
#include "shell/service_slots.h"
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
#include "world/script_reach.h"
#include "world/shape_store.h"
#include "world/sound_bank.h"
#include "world/sprite_bank.h"
#include "world/sprite_display.h"
#include "world/timer_pause.h"
#include "platform/address_space.h"
#include "platform/file_io.h"
#include "platform/message_queue.h"
#include "world/world_load_services.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_manager.h"

namespace {

// ---- Adapters: a slot whose shape differs from the function that serves it.

void PauseTimerForFile() { PauseTimerDriver(); }

// A dialogue's variable links reach the memory scripts own and nothing else,
// and each only inside the storage it names (a variable, an `alloc` block).
bool ScriptExtentForDialogue(std::uint32_t address, bool write, DialogueExtent* out) {
  const std::size_t room = ScriptBufferRoom(address, write ? SCRIPT_ACCESS_WRITE : SCRIPT_ACCESS_READ);
  if (room == 0) return false;
  out->start = static_cast<std::uint8_t*>(PointerFrom32(address));
  out->size = room;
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
  const std::uint8_t* bytes = nullptr;
  std::uint32_t used = 0;
  if (!BinaryBlockContent(n, &bytes, &used)) return false;
  *data = bytes;
  *size = static_cast<std::int32_t>(used);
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

// A line of the viewer's own (what a save wrote) in the frame's status
// line, and in the program's output beside its start-up report, where a
// session's record keeps it after the status line has moved on.
void ShowViewerStatusText(const char* text) {
  if (FrameWindowHandle != 0)
    SendMessageTo(FrameWindowHandle, WM_SETMESSAGESTRING, 0, reinterpret_cast<std::uintptr_t>(text));
  std::printf("%s\n", text);
  std::fflush(stdout);
}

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
std::int32_t AskBeforeReplacingWorld() {
  const std::int32_t answer = SaveDirtySettings();
  return answer == DIALOGUE_RESULT_CANCEL || answer == SAVE_DID_NOT_HAPPEN ? -1 : 0;
}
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

// A variable's address for its data slot; the record's words are not const,
// a library writes only what it is meant to.
template <typename T>
void* VariableAddress(const T* variable) {
  return const_cast<void*>(static_cast<const void*>(variable));
}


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
  // Texts a world stored for the viewer (a label's, a text gauge's) are
  // followed only into memory its scripts may read.
  ScriptReadableRoom = ScriptReadRoom;
  SetBankPointerTable(std::span<const BankPointerRow>(BANK_POINTER_TABLE, BANK_POINTER_ROWS));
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
  w.settingsSetUp = RememberSettingsAsSetUp;
  w.selectDeviceDrivers = SelectDeviceDrivers;
  w.restartDrivers = RestartDrivers;
  w.loadSystemMessages = LoadSystemMessages;
  w.loadSystemResources = LoadSystemResources;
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
  w.saveDirtySettings = AskBeforeReplacingWorld;
  w.showStatusText = ShowViewerStatusText;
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
  FrameCalls.redrawTimingDialogue = RedrawTimingDialogue;
  FrameCalls.timingTemplate = TimingTextTemplate;
}

void AssembleServiceRecord() {
  // The services and variables libraries reach, each slot the viewer's own
  // function or variable.
#define ORVANE_FILL_SERVICE_SLOT(slot_name, function) ViewerServiceRecord.slot[ServiceSlot::slot_name] = Slot(&function);
#define ORVANE_FILL_DATA_SLOT(slot_name, variable) \
  ViewerServiceRecord.slot[ServiceSlot::slot_name] = VariableAddress(&(variable));
  ORVANE_SERVICE_FUNCTIONS(ORVANE_FILL_SERVICE_SLOT)
  ORVANE_SERVICE_DIRECT(ORVANE_FILL_SERVICE_SLOT)
  ORVANE_SERVICE_FUNCTIONS_OWN_STUB(ORVANE_FILL_SERVICE_SLOT)
  ORVANE_SERVICE_DATA(ORVANE_FILL_DATA_SLOT)
#undef ORVANE_FILL_SERVICE_SLOT
#undef ORVANE_FILL_DATA_SLOT
  // A library's keyword record and handler, as the script machine takes them.
  ViewerServiceRecord.slot[ServiceSlot::SvcAddScriptKeyword] = Slot(&AddKeywordForLibrary);
  ViewerServiceRecord.slot[ServiceSlot::SvcRemoveScriptKeyword] = Slot(&RemoveKeywordForLibrary);
}

// The script windows and the scripts' DDE client, joined to the frame, the
// engine's commands and start-up, and the shell's window and message filter.
void AssembleScriptWindowsAndDde() {
  FrameCalls.showScriptWindows = ShowPendingScriptWindows;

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
  // The user's own key or click in the view lets a world ask for a file
  // again once the user ended its file selector.
  ShellEngine.userActedInView = LetWorldAskAgain;
  ShellEngine.savePreferences = [] { SavePreferences(); };
  ShellEngine.saveSystemResources = [] { SaveSystemResources(); };
  ViewpointCalls.setViewpointButtons = [](std::uint16_t n) { SetViewpointButtons(n); };
}

}  // namespace

namespace {

// The built-in commands, the whole table in one place: the engine's own
// (steering and control among them), the commands that show the steps,
// rates, help and about dialogues, and the script windows' commands.
void AssembleCommands() {
  ResetCommandTable();
  AddSettingsCommands();
  CommandTable[COMMAND_CLEAR_SCRIPT_WINDOW_WORD] = CommandClearScriptWindowWord;
  CommandTable[COMMAND_CLOSE_SCRIPT_ERROR_WINDOW] = CommandCloseScriptErrorWindow;
  CommandTable[COMMAND_CLOSE_SCRIPT_OUTPUT_WINDOW] = CommandCloseScriptOutputWindow;
  CommandTable[COMMAND_STOP_FAILED_OBJECT] = CommandStopFailedObject;
}

}  // namespace

void AssembleViewer() {
  AssembleLeafServices();
  AssembleWorldDatabase();
  AssembleEngine();
  AssembleCommands();
  AssembleFrame();
  AssembleDialogues();
  AssembleServiceRecord();
  AssembleScriptWindowsAndDde();
  AssembleShell();
}

const NotBuiltEntry ViewerNotBuilt[] = {
    {"service slot 123", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 124", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 125", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 128", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 136", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 138", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 142", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 148", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 149", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 154", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 158", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 176", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 192", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 196", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 207", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 208", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 233", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 236", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 243", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 249", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 250", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 251", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 254", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 255", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 256", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 257", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 258", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 259", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 269", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 270", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 273", "no viewer variable: the clipboard's block keeps its size and kind, its text ends at its NUL"},
    {"service slot 275", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 276", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 278", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 297", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 298", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 305", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 306", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 369", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 370", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 373", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 376", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 377", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 378", "no viewer variable: the slot has only its number and no library reads it"},
    {"service slot 412", "no viewer variable: nothing in the viewer keeps a sprite text extension"},
};
const std::size_t ViewerNotBuiltCount = std::size(ViewerNotBuilt);
