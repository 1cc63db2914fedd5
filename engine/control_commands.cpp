/*
 * Carries out built-in commands through handlers that AddControlCommands puts into CommandTable. A
 * handler takes no arguments: where it serves several codes it reads its own from
 * CurrentEventCode, and many first test the station, the user count or the view mode. Work for the
 * dialogue system and the shell goes through ControlCalls, whose slots start out null and are
 * tested before use. Settings live as records inside the preferences and configuration banks; the
 * code walks a bank to find one, changes it and sets a bit in PartModifiedFlags, from which
 * SaveDirtySettings later decides what to ask and save. Inserting or removing bytes may move a
 * bank, so a pointer into it holds only until the next such change.
 */
#include "engine/control_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/command_codes.h"
#include "engine/base/message_format.h"
#include "engine/base/system_messages.h"
#include "engine/base/viewer_mode.h"
#include "engine/command_dispatch.h"
#include "engine/config_records.h"
#include "engine/device_part.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/host/library_services.h"
#include "engine/input_poll.h"
#include "engine/object_geometry.h"
#include "dialogue_item.h"
#include "little_endian.h"
#include "object_records.h"
#include "platform/address_space.h"
#include "platform/world_files.h"
#include "part_header.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/resource_bank.h"
#include "world/world_load.h"
#include "world/world_load_services.h"
#include "world_event.h"

namespace {

// Kept writable because ResetPropertyMenu overwrites the digit at index 9. CurrentMenuDialogue
// points at this same array, so a change of digit shows through the pointer at once.
char g_builtInMenu[11] = "PROP_MENU0";

}  // namespace

const char* CurrentMenuDialogue = g_builtInMenu;
std::int16_t CommandWord = 0;
std::int16_t CommandSizeWord = 0;
std::uint8_t DialogueEventFlags = 0;
ControlCommandServices ControlCalls = {};

namespace {

constexpr int DETAIL_HIGHEST = 4;
constexpr std::uint16_t NETWORK_SLOT_CONTROL = 4;

// Handlers that change this viewer's own state, such as the detail level, the display mode or the
// command word, test this first, so a command run for another station leaves that state alone.
bool Local() { return CurrentStation == LocalStation; }
bool SingleUser() { return UserCount == 1; }

void Present() {
  if (FrameCalls.presentFrame != nullptr) FrameCalls.presentFrame();
}
void RedrawDialogues() {
  if (ControlCalls.redrawDialogues != nullptr) ControlCalls.redrawDialogues();
}
void RelabelFunctionBar() {
  if (ControlCalls.setFunctionBarLabels != nullptr) ControlCalls.setFunctionBarLabels(CurrentMenuDialogue);
}

// ---- The exit ----------------------------------------------------------------

void ExitCommand() {
  // Cancel and a save that did not happen both keep the program running, because the modified
  // parts are still unsaved. Any other answer, Discard included, goes on to the exit.
  const std::int32_t answer = SaveDirtySettings();
  if (answer == DIALOGUE_RESULT_CANCEL || answer == SAVE_DID_NOT_HAPPEN) return;
  if (ControlCalls.exitProgram != nullptr) {
    ControlCalls.exitProgram(0);
  } else {
    ExitViewer(0);
  }
}

// ---- Pausing, events, network ---------------------------------------------------

void PauseCommand() {
  if (SingleUser() && ControlCalls.pauseWorld != nullptr) ControlCalls.pauseWorld();
}

void DialogueEventCommand() {
  if (SingleUser()) DialogueEventFlags |= 0x02;
}

void NetworkControlCommand() {
  // Tested first because the current driver index means something only when the class has a
  // driver. The driver is then handed the address of CurrentStation, not its value.
  if (DriverClasses.count[DRIVER_CLASS_NETWORK] == 0) return;
  CallDriverSlot(DRIVER_CLASS_NETWORK, CurrentDriverIndex[DRIVER_CLASS_NETWORK], NETWORK_SLOT_CONTROL,
                 reinterpret_cast<DriverWord>(&CurrentStation));
}

// ---- Command statistics -----------------------------------------------------------

void StatisticsCommand() {
  // The file goes to the viewer's own data folder under the installation's
  // plain name: a world (or a peer) that runs the command chooses at most
  // the wording of its lines.
  const char* name = SystemMessage(MESSAGE_STATISTICS_FILE);
  // Accepts 1 to 12 characters with no folder separator and no colon, and refuses the two dot
  // names. "STATS.TXT" has 9 characters and passes; "a/b.txt" is refused for its slash, and the
  // command then writes nothing.
  const std::size_t n = std::strlen(name);
  if (n == 0 || n > 12 || std::strpbrk(name, "\\/:") != nullptr || std::strcmp(name, "..") == 0 ||
      std::strcmp(name, ".") == 0)
    return;
  const std::string folder = ViewerDataFolder();
  if (MakePrivateFolders(folder) != 0) return;
  std::string text;
  // Limits the loop to 0 through USED_CODE_ENTRIES entries whatever the counter holds: a count of
  // -1 gives no lines, and one past the limit gives USED_CODE_ENTRIES lines.
  const int count = CommandUseCount < 0 ? 0 : (CommandUseCount > USED_CODE_ENTRIES ? USED_CODE_ENTRIES : CommandUseCount);
  for (int i = 0; i < count; ++i) {
    char line[80];
    FormatSystemMessage(line, sizeof line, MESSAGE_STATISTICS_LINE,
                        {IntegerArgument(static_cast<std::int32_t>(CommandUse[i].code)),
                         IntegerArgument(static_cast<std::int32_t>(CommandUse[i].count))});
    text += line;
    text += '\n';
  }
  // The text is complete before the timer driver is paused, so the pause covers the file write
  // alone. The resume follows whether or not the write succeeds.
  PauseTimerDriver();
  WriteWholeFile((folder + "/" + name).c_str(), text.data(), static_cast<std::int32_t>(text.size()));
  ResumeTimerDriver();
}

// ---- Command words, detail, view flags -----------------------------------------

void CommandWordCommand() {
  if (!Local()) return;
  // The handler is registered for four codes and names three, so the default is the plus-step
  // code. With CommandSizeWord at 10, the minus-size code gives -10 and the default gives 10.
  switch (CurrentEventCode & 0xFFFF) {
    case COMMAND_WORD_MINUS_ONE: CommandWord = -1; break;
    case COMMAND_WORD_ONE: CommandWord = 1; break;
    case COMMAND_WORD_MINUS_SIZE: CommandWord = static_cast<std::int16_t>(-CommandSizeWord); break;
    default: CommandWord = CommandSizeWord; break;
  }
}

void LowerDetailCommand() {
  // The level stays within 0 to DETAIL_HIGHEST; at either end the command changes nothing rather
  // than wrapping round.
  if (Local() && CommandMayAct(COMMAND_LOWER_DETAIL) && DetailLevel > 0) --DetailLevel;
}
void RaiseDetailCommand() {
  if (Local() && CommandMayAct(COMMAND_RAISE_DETAIL) && DetailLevel < DETAIL_HIGHEST) ++DetailLevel;
}

void InterlacedCommand() {
  if (!Local() || (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_LIBRARY_VIEW) ||
      !CommandMayAct(COMMAND_INTERLACED)) {
    return;
  }
  // Turning the flag off needs no confirmation; only turning it on asks the question below.
  if ((ViewFlags & VIEW_FLAG_INTERLACED) != 0) {
    ViewFlags &= ~VIEW_FLAG_INTERLACED;
    return;
  }
  if (ShowAlert(SystemMessage(MESSAGE_INTERLACED_QUESTION), 2, ALERT_STYLE_OK_CANCEL) == DIALOGUE_RESULT_CANCEL) {
    return;
  }
  ViewFlags |= VIEW_FLAG_INTERLACED;
}

// ---- Display modes --------------------------------------------------------------

void DisplayModeCommand() {
  if (!Local() || (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_LIBRARY_VIEW)) return;
  const int code = static_cast<int>(CurrentEventCode & 0xFFFF);
  if (!CommandMayAct(code)) return;
  const DisplayModeRecord* mode = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
  // With fewer than two modes there is nothing to step to, and leaving here also keeps the
  // wrap-around below from working with a count of 0.
  if (mode == nullptr || mode->modeCount < 2) return;
  int next = CurrentDisplayMode;
  if (code == COMMAND_NEXT_DISPLAY_MODE) {
    // Wraps at the end: with 4 modes, mode 3 is followed by 0. A current mode already past the
    // count also goes to 0.
    next = next + 1 >= mode->modeCount ? 0 : next + 1;
  } else {
    // Wraps at the start and brings a current mode beyond the count back into range: with 4 modes,
    // 2 gives 1, while both 0 and 7 give 3.
    next = next == 0 || next >= mode->modeCount ? mode->modeCount - 1 : next - 1;
  }
  CurrentDisplayMode = static_cast<std::uint8_t>(next);
  // A pointer capture does not outlast a mode change. The view is refreshed while the capture bits
  // are still set, and they are cleared before the view is laid out for the new mode.
  if ((PointerStateFlags & POINTER_CAPTURE_BITS) != 0) {
    RefreshView();
    PointerStateFlags &= ~POINTER_CAPTURE_BITS;
  }
  if (WorldEngine.relayoutView != nullptr) WorldEngine.relayoutView();
  RelabelFunctionBar();
}

// ---- Menu items ---------------------------------------------------------------------

bool ItemAttribute(std::uint8_t* dialogue, std::uint16_t item, int n, std::int32_t* value) {
  return ControlCalls.itemAttribute != nullptr && ControlCalls.itemAttribute(dialogue, item, n, value);
}

void MenuItemCommand() {
  if (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_WORLD_EDITING) return;
  if (ControlCalls.findDialogue == nullptr) return;
  std::uint8_t* menu = ControlCalls.findDialogue(CurrentMenuDialogue);
  if (menu == nullptr) return;
  // Turns the command code into an item number counted from 1: code 128 is item 1 and code 130 is
  // item 3.
  const auto k = static_cast<std::uint16_t>((CurrentEventCode & 0xFFFF) - 127);
  // Item k must exist and lie no further than the item that ends the menu.
  for (std::uint16_t i = 1; i < k; ++i) {
    // The value 255 marks the item that ends the menu. Only items before k are tested, so the
    // ending item can itself be run: if item 5 ends the menu, k = 5 gets through and k = 6 stops
    // at i = 5.
    std::int32_t end = 0;
    if (!ItemAttribute(menu, i, ATTR_MENU_END, &end)) return;
    if (end == 255) return;
  }
  std::int32_t flags = 0;
  if (!ItemAttribute(menu, k, ATTR_FLAGS, &flags)) return;
  // A sub-menu entry's action replaces the menu by the one it names.
  if ((static_cast<std::uint32_t>(flags) & ITEM_FLAG_REPLACES_DIALOGUE) != 0) {
    // The action text of such an entry is the name of a menu dialogue, which goes to the function
    // bar. The command ends here, with no highlight and no event dispatched.
    if (ZoneBlockFlag != 0 || ControlCalls.itemText == nullptr) return;
    const char* sub = ControlCalls.itemText(menu, k, ATTR_ACTION);
    if (sub != nullptr && ControlCalls.setFunctionBarLabels != nullptr) ControlCalls.setFunctionBarLabels(sub);
    return;
  }
  // In world editing the item's command still runs, but without the highlight and the redraws
  // around it.
  const bool shown = ViewModeByte == VIEW_MODE_RUNNING;
  auto highlight = [&](bool on) {
    if (!shown || ControlCalls.setItemFlags == nullptr) return;
    // The dialogue may have moved while the command ran.
    std::uint8_t* again = ControlCalls.findDialogue(CurrentMenuDialogue);
    if (again != nullptr) ControlCalls.setItemFlags(again, k, ITEM_FLAG_SELECTED, on);
  };
  if (shown) {
    highlight(true);
    RelabelFunctionBar();
    RedrawDialogues();
    Present();
  }
  std::int32_t event = 0;
  ItemAttribute(menu, k, ATTR_MENU_EVENT, &event);
  // Set before the dispatch because handlers shared by several codes read their code from here;
  // otherwise they would still see the menu item's code.
  CurrentEventCode = static_cast<std::uint32_t>(event);
  if (IsCommandEvent(static_cast<std::uint32_t>(event))) {
    const auto code = static_cast<std::uint16_t>(event & 0xFFFF);
    // A command that acts on a picked object gets the object under the mouse as its parameter. The
    // search result starts at 0, and its low 16 bits are passed on.
    if (TriggersPickedObject(code) &&
        CurrentMouseRecord != nullptr) {
      std::uint32_t picked = 0;
      PickObjectAt(static_cast<std::int16_t>(CurrentMouseRecord->x), static_cast<std::int16_t>(CurrentMouseRecord->y),
                   &picked, 0xFFFF);
      CurrentEventParameter = static_cast<std::uint16_t>(picked);
    }
    DispatchCommand(static_cast<std::int16_t>(code));
  }
  if (shown) {
    highlight(false);
    RelabelFunctionBar();
    // If FullRedrawFlag is set once the command has run, the dialogues are not drawn and presented
    // here. The highlight is cleared and the function bar relabelled in either case.
    if (FullRedrawFlag == 0) {
      RedrawDialogues();
      Present();
    }
  }
}

// ---- Input devices ------------------------------------------------------------------

// The Mouse Movement device is left running: a capture it runs goes on,
// with its marker where it is.
void RestartInputDevicesCommand() {
  if (!Local()) return;
  for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_INPUT]; ++k) {
    // The selection list holds driver indices, so k counts through the selection while i is the
    // index that DeviceTypes and CallDriverSlot take.
    const int i = SelectedDriverLists[DRIVER_CLASS_INPUT][k];
    if (DeviceTypes[DRIVER_CLASS_INPUT][i] == INPUT_KIND_MOUSE_MOVEMENT) continue;
    CallDriverSlot(DRIVER_CLASS_INPUT, i, DRIVER_SLOT_CLOSE, 0);
  }
  OpenInputDevices(true);
}

// The variable block a dialogue run sees, put back when the run is over.
class VariableBlock {
 public:
  VariableBlock(void* block, std::uint32_t size) {
    // The old block has to be read before the new one is installed, or the destructor would put
    // the run's own block back. Nested runs unwind in reverse order, each restoring the block it
    // found.
    if (ControlCalls.variableBlock != nullptr) saved_ = ControlCalls.variableBlock(&savedSize_);
    if (ControlCalls.setVariableBlock != nullptr) ControlCalls.setVariableBlock(block, size);
  }
  ~VariableBlock() {
    if (ControlCalls.setVariableBlock != nullptr) ControlCalls.setVariableBlock(saved_, savedSize_);
  }
  // A copy would have a destructor too and would restore the old block a second time, possibly
  // while a dialogue still runs on the new one.
  VariableBlock(const VariableBlock&) = delete;
  VariableBlock& operator=(const VariableBlock&) = delete;

 private:
  void* saved_ = nullptr;
  std::uint32_t savedSize_ = 0;
};

std::uint32_t RunOnBlock(const char* name, void* block, std::uint32_t size) {
  if (ControlCalls.runDialogue == nullptr) return 0;
  VariableBlock variables(block, size);
  return ControlCalls.runDialogue(name);
}

// The input-settings records (kinds 15 and 21, the preferences first), in
// their numbering.
ConfigRecord InputSettingsRecord(int n) { return FindConfigurationRecord(15, n, 21, true); }

void InputDevicesCommand() {
  if (!SingleUser() || ZoneBlockFlag != 0 || SelectedDriverCounts[DRIVER_CLASS_INPUT] == 0 ||
      ProportionalSelector == 0xFF) {
    return;
  }
  // The settings block begins with the name of its dialogue. At most 19 bytes are copied into 20
  // zeroed ones, so the name is terminated even when the block's bytes are not.
  char name[20] = {};
  std::memcpy(name, InputSettingsBlock, 19);
  if (name[0] == 0 || ControlCalls.findDialogue == nullptr || ControlCalls.findDialogue(name) == nullptr) return;
  constexpr std::uint32_t kWorkBlock = 6338;
  // The variables start 2 bytes into the work block, which leaves the dialogue 6338 - 2 = 6336
  // bytes. Only the first 128 of them are exchanged with InputSettingsBlock.
  constexpr std::uint32_t kVariables = 2;
  constexpr std::uint32_t kCopied = 128;
  constexpr std::uint32_t kChooseAnother = 0x54000003;
  auto* work = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(kWorkBlock)));
  if (work == nullptr) {
    ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1);
    return;
  }
  std::memset(work, 0, kWorkBlock);
  const std::uint8_t before = ProportionalSelector;
  std::uint8_t chosen = before;
  for (;;) {
    std::memcpy(work + kVariables, InputSettingsBlock, kCopied);
    const std::uint32_t answer = RunOnBlock(name, work + kVariables, kWorkBlock - kVariables);
    // The dialogue edits a copy, so any other answer drops this round's edits. Edits from an
    // earlier round that ended in choosing another record have already been written back and stay.
    if (answer != static_cast<std::uint32_t>(DIALOGUE_RESULT_OK) && answer != kChooseAnother) break;
    // Changed variables go back into the block and the selected record.
    const ConfigRecord record = InputSettingsRecord(ProportionalSelector);
    // Comparing byte by byte means a part is marked modified only when a value really differs;
    // pressing OK without an edit leaves PartModifiedFlags as it was.
    for (std::uint32_t at = 0; at < kCopied; ++at) {
      if (work[kVariables + at] == InputSettingsBlock[at]) continue;
      InputSettingsBlock[at] = work[kVariables + at];
      // The record may be shorter than the 128 bytes shown. With a body of 100 bytes, a change at
      // offset 110 reaches InputSettingsBlock but not the record.
      if (record.body != nullptr && at < record.bodyLength) {
        const_cast<std::uint8_t*>(record.body)[at] = work[kVariables + at];
        // The record can come from either part, and its address tells which: inside the used range
        // of the configuration bank it belongs to the configuration, otherwise to the preferences.
        const bool inConfiguration = ConfigurationBank.buffer != nullptr && record.body >= ConfigurationBank.buffer &&
                                     record.body < ConfigurationBank.buffer + ConfigurationBank.used;
        PartModifiedFlags |= inConfiguration ? PART_MASK_CONFIGURATION : PART_MASK_PREFERENCES;
      }
    }
    if (answer == static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) {
      chosen = ProportionalSelector;
      ProportionalSelector = 0xFF;  // applied anew below
      break;
    }
    // Another settings record, picked by its name.
    if (PickList.run == nullptr) break;
    // At most 51 of the 52 entries are filled, so a zeroed entry is always left to end the list.
    PickListEntry entries[52] = {};
    int n = 0;
    for (int i = 0; n < 51; ++i) {
      const ConfigRecord r = InputSettingsRecord(i);
      if (r.body == nullptr) break;
      // Only a record of kind 15 carries a name.
      if (r.kind == 15 && r.bodyLength > INPUT_SETTINGS_NAME &&
          std::memchr(r.body + INPUT_SETTINGS_NAME, 0, r.bodyLength - INPUT_SETTINGS_NAME) != nullptr) {
        // Each entry keeps the record's own number, not its place in the list. If record 1 of 0, 1
        // and 2 has no name, the list has two entries, with indices 0 and 2.
        entries[n++] = PickListEntry{Address32(r.body + INPUT_SETTINGS_NAME), i, 0};
      }
    }
    const PickListEntry* picked = PickList.run(SystemMessage(MESSAGE_INPUT_SETTINGS_TITLE), entries, 1);
    // Leaving the list without a choice returns to the dialogue on the same record, where the
    // edits written back above are shown again.
    if (picked == nullptr || picked->name == 0) continue;
    ConfigureInputDevices(picked->index);
  }
  FreeMemory(work);
  // The record selected at OK, or the one before the command, is applied.
  const std::uint8_t apply = chosen;
  if (apply != 0xFF) ConfigureInputDevices(apply);
}

// ---- Multi-user settings ------------------------------------------------------------------

#pragma pack(push, 1)
struct MultiUserBlock {
  std::uint16_t users;
  std::uint16_t station;
  std::uint32_t connectionWait;
  std::uint32_t timeOut;
  std::uint32_t third;
  std::uint32_t store;  // 0 the configuration, otherwise the preferences
};
#pragma pack(pop)
// The dialogue works on these raw bytes and the leading ones are copied to and from a record, so
// there may be no padding: 2 + 2 + 4 * 4 = 20. Reordering or resizing a field changes the stored
// format.
static_assert(sizeof(MultiUserBlock) == 20);
// The record holds the block without its last field, 20 - 4 = 16 bytes; `store` only says which
// part the record goes to.
constexpr std::uint32_t MULTI_USER_BODY = 16;

// The kind-26 record of a part's records, or null.
std::uint8_t* MultiUserRecord(PartBank& bank) {
  if (bank.buffer == nullptr) return nullptr;
  RecordWalk walk = PartBodyWalk(bank.buffer, bank.used);
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    // The record length counts its 4-byte head, so a usable record has at least 4 + 16 = 20 bytes.
    // A shorter one is passed over, which lets the callers copy 16 bytes from offset 4 without a
    // test of their own.
    if (r.kind == CONFIG_MULTI_USER && r.length >= 4 + MULTI_USER_BODY) return const_cast<std::uint8_t*>(r.head);
  }
  return nullptr;
}

// The end record of a part's records, or null.
std::uint8_t* RecordsEnd(PartBank& bank) {
  if (bank.buffer == nullptr) return nullptr;
  RecordWalk walk = PartBodyWalk(bank.buffer, bank.used);
  PartRecord r;
  for (;;) {
    // Taken before NextRecord moves the walk on, because the caller needs the start of the end
    // record: a new record inserted there leaves the end record last. A broken walk gives null,
    // and nothing is inserted.
    const std::uint8_t* at = walk.at;
    const RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_END) return const_cast<std::uint8_t*>(at);
    if (step == RECORD_STEP_BROKEN) return nullptr;
  }
}

// More than one user means a record is kept: an existing one is overwritten, or a new one is added
// before the end record. With 0 or 1 users the record is removed. The block's station must already
// be counted from 0 again.
void StoreMultiUserSettings(const MultiUserBlock& block) {
  const bool preferences = block.store != 0;
  PartBank& bank = preferences ? PreferencesBank : ConfigurationBank;
  if (bank.buffer == nullptr) return;
  std::uint8_t* record = MultiUserRecord(bank);
  // Cleared first so that the test at the end sees only a failure of this call and not one left
  // from earlier work.
  OutOfMemoryFlag = 0;
  if (block.users > 1) {
    std::uint8_t bytes[4 + MULTI_USER_BODY];
    WriteU16LE(bytes, CONFIG_MULTI_USER);
    WriteU16LE(bytes + 2, sizeof bytes);
    std::memcpy(bytes + 4, &block, MULTI_USER_BODY);
    if (record != nullptr) {
      // Overwritten in place, so the bank does not move. A record longer than 20 bytes keeps its
      // length and the bytes after the first 16 of its body.
      std::memcpy(record + 4, bytes + 4, MULTI_USER_BODY);
    } else if (std::uint8_t* end = RecordsEnd(bank)) {
      if (preferences) {
        // The arguments after the position are the new byte count and the old one: 20 and 0 insert
        // the record, while 0 and the record's length, as used below, remove it.
        ReplacePreferencesRange(end, sizeof bytes, 0, bytes);
      } else {
        ReplaceConfigurationBytes(end, sizeof bytes, 0, bytes);
      }
    }
  } else if (record != nullptr) {
    const std::int32_t length = ReadU16LE(record + 2);
    if (preferences) {
      ReplacePreferencesRange(record, 0, length, nullptr);
    } else {
      ReplaceConfigurationBytes(record, 0, length, nullptr);
    }
  }
  if (OutOfMemoryFlag == 0) PartModifiedFlags |= preferences ? PART_MASK_PREFERENCES : PART_MASK_CONFIGURATION;
}

// ---- Multi-user settings ---------------------------------------------------------------

void MultiUserCommand() {
  MultiUserBlock block{1, 0, 30000, 1500, 100, 0};
  // The configuration comes second, so its record wins when both parts have one; with neither, the
  // defaults above stand. Only 16 bytes are copied, so `store` stays 0 and the dialogue opens with
  // the configuration chosen.
  for (PartBank* bank : {&PreferencesBank, &ConfigurationBank}) {
    if (const std::uint8_t* record = MultiUserRecord(*bank)) std::memcpy(&block, record + 4, MULTI_USER_BODY);
  }
  // Shown 1-based.
  block.station = static_cast<std::uint16_t>(block.station + 1);
  for (;;) {
    const std::uint32_t answer = RunOnBlock("EDIT_NET", &block, sizeof block);
    if (answer != static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) return;
    // A station outside 1 to the number of users runs the dialogue again with the entries kept:
    // station 5 of 4 users is asked for again. The lower bound also keeps the subtraction below
    // from wrapping 0 to 65535.
    if (block.station >= 1 && block.station <= block.users) break;
  }
  block.station = static_cast<std::uint16_t>(block.station - 1);
  StoreMultiUserSettings(block);
}

// ---- Adding a device ------------------------------------------------------------------------

constexpr std::uint16_t LIBRARY_RECORD_LENGTH = 84;

// Points into the preferences bank and owns nothing; after a replacement in that bank it has to be
// looked up again. The length includes the record's 4-byte head, so record + length is where the
// next record starts.
struct Found {
  std::uint8_t* record;  // the record's head
  std::uint16_t length;
};

Found PreferencesRecord(std::uint16_t kind) {
  if (PreferencesBank.buffer == nullptr) return {nullptr, 0};
  RecordWalk walk = PartBodyWalk(PreferencesBank.buffer, PreferencesBank.used);
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind == kind) return {const_cast<std::uint8_t*>(r.head), r.length};
  }
  return {nullptr, 0};
}

// The class group of `driverClass` in the device record: its offset from the
// record's start, or 0.
std::uint32_t ClassGroup(const Found& devices, std::uint16_t driverClass, std::uint16_t deviceType, bool* duplicate) {
  // Groups follow the 4-byte record head, so a found group never has offset 0 and 0 can mean none.
  // A group is its class, its size and its entry count, 2 bytes each, then the entries; the size
  // includes those 6 bytes.
  std::uint32_t at = 4;
  while (at + 6 <= devices.length) {
    const std::uint16_t cls = ReadU16LE(devices.record + at);
    if (cls == DEVICE_PART_END) return 0;
    const std::uint16_t size = ReadU16LE(devices.record + at + 2);
    // A size under 6 could not cover the group's own head, and 0 would keep the walk on the same
    // spot for ever. A size beyond the bytes left would lead past the record.
    if (size < 6 || size > devices.length - at) return 0;
    if (cls == driverClass) {
      const std::uint16_t count = ReadU16LE(devices.record + at + 4);
      std::uint32_t entry = at + 6;
      for (std::uint16_t k = 0; k < count && entry + 5 <= at + size; ++k) {
        if (ReadU16LE(devices.record + entry) == deviceType) *duplicate = true;
        // An entry is a 2-byte type, a flag byte, a 2-byte settings length and the settings, so
        // one with 3 settings bytes takes 8. A length of 0x8000 or more reads as negative and ends
        // the search for duplicates, though the group's offset is still returned.
        const auto length = static_cast<std::int16_t>(ReadU16LE(devices.record + entry + 3));
        if (length < 0) break;
        entry += 5 + static_cast<std::uint32_t>(length);
      }
      return at;
    }
    at += size;
  }
  return 0;
}

}  // namespace

std::int32_t SaveDirtySettings() {
  if (PartModifiedFlags == 0) return DIALOGUE_RESULT_OK;
  const std::uint16_t settings = PART_MASK_PREFERENCES | PART_MASK_SYSTEM_RESOURCES;
  // Every modified bit other than the preferences and the system resources counts as the world's,
  // so a further part bit falls under the world's save without a change here.
  const bool world = (PartModifiedFlags & ~settings) != 0;
  const bool settingsChanged = (PartModifiedFlags & settings) != 0;
  const int question = !world ? MESSAGE_SAVE_SETTINGS_QUESTION
                              : settingsChanged ? MESSAGE_SAVE_BOTH_QUESTION : MESSAGE_SAVE_CHANGES_QUESTION;
  const std::int32_t answer = ShowAlert(SystemMessage(question), 2, ALERT_STYLE_SAVE_DISCARD);
  if (answer != DIALOGUE_RESULT_OK) return answer;
  bool saved = true;
  // The save call stands to the left of && on purpose: each modified part gets its attempt even
  // after an earlier one failed, and a single failure is enough to make the result
  // SAVE_DID_NOT_HAPPEN.
  if (world) saved = SaveWorldAs() == 0 && saved;
  if ((PartModifiedFlags & PART_MASK_PREFERENCES) != 0) saved = SavePreferences() == 0 && saved;
  if ((PartModifiedFlags & PART_MASK_SYSTEM_RESOURCES) != 0) saved = SaveSystemResources() == 0 && saved;
  return saved ? DIALOGUE_RESULT_OK : SAVE_DID_NOT_HAPPEN;
}

void ResetPropertyMenu() {
  // Restores the digit 0 that an earlier call may have replaced, terminator included, so each
  // early way out below leaves the plain built-in name.
  std::memcpy(g_builtInMenu, "PROP_MENU0", sizeof g_builtInMenu);
  CurrentMenuDialogue = g_builtInMenu;
  const int count = SelectedDriverCounts[DRIVER_CLASS_INPUT];
  if (count < 1) return;
  int i = SelectedDriverLists[DRIVER_CLASS_INPUT][0];
  // Mouse movement has no menu of its own here, so the second selected device is tried in its
  // place. If it is the only device, the check below leaves the name at "PROP_MENU0".
  if (DeviceTypes[DRIVER_CLASS_INPUT][i] == INPUT_KIND_MOUSE_MOVEMENT && count >= 2) {
    i = SelectedDriverLists[DRIVER_CLASS_INPUT][1];
  }
  const DriverDescriptor* d = DeviceDriverRecords[i];
  // The name has room for one digit, hence the limit of 9: an opened device of kind 3 gives
  // "PROP_MENU3", while kind 12 keeps "PROP_MENU0".
  if (DeviceTypes[DRIVER_CLASS_INPUT][i] != INPUT_KIND_MOUSE_MOVEMENT && d != nullptr && d->status == 0 &&
      d->kind <= 9) {
    g_builtInMenu[9] = static_cast<char>('0' + d->kind);
  }
}

std::int16_t AddDeviceEntry(const char* libraryName, const char* resourceFile, std::uint16_t driverClass,
                            std::uint16_t deviceType, const std::uint8_t* settings) {
  const Found devices = PreferencesRecord(CONFIG_DEVICE_PART);
  if (devices.record == nullptr) return -1;
  bool duplicate = false;
  // Checked before the first insertion, so a class without a group or a type already present is
  // refused with the preferences unchanged.
  if (ClassGroup(devices, driverClass, deviceType, &duplicate) == 0 || duplicate) return -1;
  const std::uint8_t settingsLength = settings != nullptr ? settings[0] : 0;

  if (const Found library = PreferencesRecord(CONFIG_DEVICE_LIBRARY); library.record != nullptr) {
    std::uint8_t bytes[LIBRARY_RECORD_LENGTH] = {};
    WriteU16LE(bytes, CONFIG_FURTHER_DEVICE_LIBRARY);
    WriteU16LE(bytes + 2, LIBRARY_RECORD_LENGTH);
    // The record is a 4-byte head and an 80-byte name field. Copying at most 79 characters into
    // zeroed bytes keeps the name terminated; a longer name is cut.
    if (libraryName != nullptr) std::strncpy(reinterpret_cast<char*>(bytes + 4), libraryName, 79);
    ReplacePreferencesRange(library.record + library.length, LIBRARY_RECORD_LENGTH, 0, bytes);
    if (OutOfMemoryFlag != 0) return -1;
    PartModifiedFlags |= PART_MASK_PREFERENCES;

    // The device entry at the end of its class group; the bank may have
    // moved, so the group is found again.
    const Found moved = PreferencesRecord(CONFIG_DEVICE_PART);
    bool again = false;
    const std::uint32_t group = moved.record != nullptr ? ClassGroup(moved, driverClass, deviceType, &again) : 0;
    if (group == 0) return -1;
    const std::uint16_t groupLength = ReadU16LE(moved.record + group + 2);
    // Room for the largest entry: the 5-byte head and as many settings as the single length byte
    // can announce, 255.
    std::uint8_t entry[5 + 255] = {};
    WriteU16LE(entry, deviceType);
    entry[2] = 0;
    WriteU16LE(entry + 3, settingsLength);
    if (settingsLength > 0) std::memcpy(entry + 5, settings + 1, settingsLength);
    // Kept as an offset because the insertion may move the buffer; the record's address is worked
    // out again from the new buffer afterwards.
    const std::uint32_t recordOffset = static_cast<std::uint32_t>(moved.record - PreferencesBank.buffer);
    ReplacePreferencesRange(moved.record + group + groupLength, 5 + settingsLength, 0, entry);
    if (OutOfMemoryFlag != 0) return -1;
    std::uint8_t* record = PreferencesBank.buffer + recordOffset;
    // The insertion adds bytes only, so the group size, the record length and the entry count must
    // follow. With 3 settings bytes, both sizes grow by 8 and the count by 1; otherwise the record
    // walk and ClassGroup would lose their place after the new entry.
    WriteU16LE(record + group + 2, static_cast<std::uint16_t>(groupLength + 5 + settingsLength));
    WriteU16LE(record + 2, static_cast<std::uint16_t>(ReadU16LE(record + 2) + 5 + settingsLength));
    WriteU16LE(record + group + 4, static_cast<std::uint16_t>(ReadU16LE(record + group + 4) + 1));
    PartModifiedFlags |= PART_MASK_PREFERENCES;
    RebuildViewpointTable();
  }

  if (resourceFile != nullptr) {
    // The system resources stand in for the world's while the device's
    // dialogues are picked and merged.
    const PartBank world = ResourceBank;
    const std::int16_t worldCount = ResourceCount;
    // The picking and merging calls take no bank argument, so the globals are exchanged around
    // them. Everything between here and the restoring lines works on the system resources.
    ResourceBank = SystemResourceBank;
    ResourceCount = SystemResourceCount;
    PickListEntry* list = PickResourcesFromFile(resourceFile, 0);
    if (list != nullptr) MergeResources(list);
    FreeMemory(list);
    // Merging can change the bank's buffer and size, so the result is taken back before the
    // world's bank returns to the globals. In the other order the merged state would be lost.
    SystemResourceBank = ResourceBank;
    SystemResourceCount = ResourceCount;
    ResourceBank = world;
    ResourceCount = worldCount;
    PartModifiedFlags |= PART_MASK_SYSTEM_RESOURCES;
  }
  return 0;
}

// Has to run before these commands are dispatched. Where a range or a pair of codes shares one
// handler, the handler tells them apart by CurrentEventCode, so a code added to a range also needs
// a case in its handler.
void AddControlCommands() {
  CommandTable[COMMAND_NETWORK_CONTROL] = NetworkControlCommand;
  CommandTable[COMMAND_DIALOGUE_EVENT] = DialogueEventCommand;
  CommandTable[COMMAND_STATISTICS] = StatisticsCommand;
  CommandTable[COMMAND_EXIT] = ExitCommand;
  CommandTable[COMMAND_PREVIOUS_DISPLAY_MODE] = DisplayModeCommand;
  CommandTable[COMMAND_NEXT_DISPLAY_MODE] = DisplayModeCommand;
  CommandTable[COMMAND_PAUSE] = PauseCommand;
  CommandTable[COMMAND_INPUT_DEVICES] = InputDevicesCommand;
  CommandTable[COMMAND_RESTART_INPUT_DEVICES] = RestartInputDevicesCommand;
  CommandTable[COMMAND_RESTART_INPUT_DEVICES_B] = RestartInputDevicesCommand;
  for (int code = COMMAND_FIRST_MENU_ITEM; code <= COMMAND_LAST_MENU_ITEM; ++code) CommandTable[code] = MenuItemCommand;
  for (int code = COMMAND_WORD_MINUS_ONE; code <= COMMAND_WORD_SIZE; ++code) {
    CommandTable[code] = CommandWordCommand;
  }
  CommandTable[COMMAND_LOWER_DETAIL] = LowerDetailCommand;
  CommandTable[COMMAND_RAISE_DETAIL] = RaiseDetailCommand;
  CommandTable[COMMAND_MULTI_USER] = MultiUserCommand;
  CommandTable[COMMAND_INTERLACED] = InterlacedCommand;
}
