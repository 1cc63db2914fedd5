#include "shell/viewer_assembly.h"

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/saved_dialogues.h"
#include "engine/base/alert_box.h"
#include "engine/command_dispatch.h"
#include "engine/config_records.h"
#include "engine/driver_environment.h"
#include "engine/control_commands.h"
#include "engine/display_sprites.h"
#include "engine/driver_open.h"
#include "engine/host/library_services.h"
#include "engine/host/service_record.h"
#include "engine/part_command_links.h"
#include "engine/viewpoint_editing.h"
#include "engine/viewpoints.h"
#include "render/draw_2d.h"
#include "render/drawing_phases.h"
#include "render/render_phases.h"
#include "script/script_window_record.h"
#include "shell/shell_state.h"
#include "world/old_resources.h"
#include "world/part_commands.h"
#include "world/resource_bank.h"
#include "world/sound_bank.h"
#include "world/world_load_services.h"

namespace {

template <typename Function>
void* Slot(Function* function) {
  return reinterpret_cast<void*>(function);
}

// The open dialogues lie in the resource banks: set aside while a bank
// changes, opened again by name afterwards.
SavedDialogueList* g_dialoguesSetAside = nullptr;
void SetResourceDialoguesAside() { g_dialoguesSetAside = SaveOpenDialogues(); }
void ReopenResourceDialogues() {
  ReopenSavedDialogues(g_dialoguesSetAside);
  g_dialoguesSetAside = nullptr;
}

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

// The per-part commands, the resource bank and the sound part: what they ask
// of the engine and the dialogue system, and their service slots.
void AssemblePartCommands() {
  OldResourceMeasure = {MeasuredTextWidth, SystemSpriteWidth, CharacterWidth};
  PartCommandCalls = {FetchThroughFileReader, LoadPaletteThroughFileReader, SetResourceDialoguesAside,
                      ReopenResourceDialogues, FitWindowViewpoints, ReselectPalette};
  struct SlotFill {
    int slot;
    void* pointer;
  };
  const SlotFill fills[] = {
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
      {ServiceSlot::AddResourceEntry, Slot(&AddResource)},
      {ServiceSlot::DeleteResourceEntry, Slot(&DeleteResource)},
      {ServiceSlot::ReplaceSound, Slot(&ReplaceSound)},
      {ServiceSlot::ClearSound, Slot(&ClearSound)},
  };
  for (const SlotFill& fill : fills) ViewerServiceRecord.slot[fill.slot] = fill.pointer;
}

// The settings and control commands: the dialogue system's items and runs,
// the script windows, the shell's paused flag and the program's end.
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

void AssembleControlCommands() {
  ControlCommandServices& c = ControlCalls;
  c.findDialogue = LocateDialogue;
  c.runDialogue = RunNamedDialogue;
  c.itemAttribute = MenuItemAttribute;
  c.itemText = MenuItemText;
  c.setItemFlags = SetMenuItemFlags;
  c.redrawDialogues = RedrawOpenDialogues;
  c.setVariableBlock = SetVariableBlock;
  c.variableBlock = CurrentVariableBlock;
  c.scriptWindows = &ScriptWindowRecord;
  c.pauseWorld = PauseTheWorld;
  c.exitProgram = EndProgram;
  WorldEngine.saveDirtySettings = AskBeforeReplacingWorld;
  WorldEngine.resetPropertyMenu = ResetPropertyMenu;
  ShellEngine.saveDirtySettings = AskBeforeClosing;

  struct SlotFill {
    int slot;
    void* pointer;
  };
  const SlotFill fills[] = {
      {ServiceSlot::AddViewpointEntry, Slot(&AddViewpointEntry)},
      {ServiceSlot::DeleteViewpointEntry, Slot(&DeleteViewpointEntry)},
      {ServiceSlot::AddGaugeEntry, Slot(&AddGaugeEntry)},
      {ServiceSlot::RemoveGaugeEntry, Slot(&RemoveGaugeEntry)},
      {ServiceSlot::AddPointerZoneEntry, Slot(&AddPointerZoneEntry)},
      {ServiceSlot::RemovePointerZoneEntry, Slot(&RemovePointerZoneEntry)},
      {ServiceSlot::SvcData232, &CurrentDisplayMode},
      {ServiceSlot::SvcData266, &CommandWord},
      {ServiceSlot::SvcData267, &CommandSizeWord},
      {ServiceSlot::SvcData308, &CurrentMenuDialogue},
  };
  for (const SlotFill& fill : fills) ViewerServiceRecord.slot[fill.slot] = fill.pointer;
}

}  // namespace

void AssembleViewer() {
  // The leaf services, which know nothing of the engine above them.
  AlertReleaseHeldKeys = ReleaseHeldKeys;

  // A new display mode refits the viewpoints.
  DriverEnv.refitViewsToDisplay = RefitViewsToDisplay;

  // User commands run the configuration's scripts, each inside its record.
  UserCommands = UserCommandServices{UserCommandScript, RunUserCommandScript};

  // The frame's drawing.
  UseRenderFramePhases();
  UseDrawingFramePhases();

  AssemblePartCommands();
  AssembleControlCommands();
}
