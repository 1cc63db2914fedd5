// The setup sheet, its Devices page and its Display Options page.
#include "shell/setup_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "engine/base/alert_box.h"
#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/camera.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "engine/viewpoint_record.h"
#include "platform/dialog_message_box.h"
#include "platform/main_window.h"
#include "shell/application.h"
#include "shell/main_frame.h"
#include "shell/setup_pages.h"
#include "shell/shell_strings.h"
#include "world/bank_fields.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world_event.h"

// Runs a property sheet of three pages, each a procedure that gets dialog events and a state
// object owned by RunSetupSheet. Changes are held in those objects first: Enable and Disable alter
// rowState, and the display controls alter DisplayPage, until an Apply event copies them to the
// device records, the driver flags or the engine's settings. A row of the device list has no key
// but its position in the walk over the records, so the code that reads states, fills the list and
// applies it must walk in the same order and stop at the same limit. States must be read before
// the list is filled, because the list text is made from them. A setup panel writes its values
// back as it is destroyed, and the page's phase at that moment decides whether it does.
std::int16_t LastSetupPage = 0;
std::int16_t SetupCurrentPage = 0;

namespace {

// --- Devices ---------------------------------------------------------------

constexpr int kDeviceList = 1067;
// PlaceDevicePanel measures this group box to find the room for a panel, so its size in the
// template below sets the size of the panels too.
constexpr int kSetupBox = 1084;
constexpr int kEnable = 1125;
constexpr int kDisable = 1126;
constexpr int kAdd = 1127;
constexpr int kReset = 1128;

const DialogControl kDevicesControls[] = {
    {kDeviceList, DialogControlKind::List, "", 7, 7, 236, 72},
    {kEnable, DialogControlKind::PushButton, "&Enable", 7, 83, 52, 14},
    {kDisable, DialogControlKind::PushButton, "&Disable", 68, 83, 52, 14},
    {kAdd, DialogControlKind::PushButton, "&Add", 129, 83, 52, 14},
    {kReset, DialogControlKind::PushButton, "&Reset", 190, 83, 52, 14},
    {kSetupBox, DialogControlKind::Group, " Device Setup ", 7, 102, 236, 100},
};
const DialogTemplate kDevicesTemplate = {152, "Devices", "MS Sans Serif", 8, 250, 210, kDevicesControls,
                                         std::size(kDevicesControls)};

// The row that was selected when the sheet last closed.
std::int32_t g_rememberedRow = 0;

// Indexed by driver class, 0 to 9, with no range check in RowText. Each label is padded to 13
// characters before its tab, which keeps the columns level in the list's fixed font.
const char* const kClassLabels[] = {"Keyboard:    \t", "Pointing:    \t", "Unknown:     \t", "Display:     \t",
                                    "Timing:      \t", "Proportional:\t", "Sound:       \t", "Unknown:     \t",
                                    "Network:     \t", "Serial:      \t"};

// Calls visit(class, entry, driver) for every registered driver that serves
// an entry of the device records, in the records' order.
template <typename Visit>
void WalkDeviceRows(Visit&& visit) {
  // One entry gives a row for each driver slot of its class that has a driver and the same device
  // type, so it may give none or several. The visitor gets no row number: callers count the calls
  // themselves.
  WalkDeviceEntries(DeviceRecordsPart(), [&](std::uint16_t driverClass, const DeviceEntryRef& entry) {
    for (int i = 0; i < DRIVERS_PER_CLASS; ++i) {
      if (DriverAt(driverClass, i) != nullptr && DeviceTypes[driverClass][i] == entry.deviceType) {
        visit(static_cast<int>(driverClass), entry, i);
      }
    }
  });
}

// The device records as the user sees them: each entry's class, type,
// whether it is enabled and its settings. The running mark is left out: it
// says only what runs now.
std::vector<std::uint8_t> DeviceRecordsAsSeen() {
  std::vector<std::uint8_t> out;
  WalkDeviceEntries(DeviceRecordsPart(), [&](std::uint16_t driverClass, const DeviceEntryRef& entry) {
    // The 16-bit type is split low byte first, so 0x0103 becomes 03, 01. The flags are masked to
    // the selected bit, so a device that merely starts or stops running compares as unchanged.
    const std::uint8_t head[] = {static_cast<std::uint8_t>(driverClass), static_cast<std::uint8_t>(entry.deviceType),
                                 static_cast<std::uint8_t>(entry.deviceType >> 8),
                                 static_cast<std::uint8_t>(entry.flags() & DEVICE_SELECTED)};
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), entry.data(), entry.data() + entry.dataLength);
  });
  return out;
}

// Builds the three tab-separated columns from the row arrays, so the row's class, driver and state
// must be set before the call.
std::string RowText(const DevicesPage& page, int row) {
  const int driverClass = page.rowClass[row];
  std::string text = kClassLabels[driverClass];
  const char* name = DriverNames[driverClass][page.rowDriver[row]];
  std::string padded = name != nullptr ? name : "";
  // This pads a short name with spaces and also cuts a longer one to 15 characters.
  padded.resize(15, ' ');
  text += padded;
  const std::int32_t state = page.rowState[row];
  // The test for -1 has to come first: -1 has all its bits set and would otherwise read as
  // enabled.
  text += state == -1 ? "\tOffline" : (state & DEVICE_SELECTED) != 0 ? "\tEnabled" : "\tDisabled";
  return text;
}

// Turns the three buttons off and then on again as the selected row allows. With no selection, or
// on an offline row, they all stay off; Add is not touched here.
void UpdateDeviceButtons(DevicesPage& page) {
  Dialog& d = *page.dialog;
  for (int id : {kEnable, kDisable, kReset}) EnableDialogItem(d, id, false);
  const int row = DialogListSelection(d, kDeviceList);
  if (row < 0 || row >= page.rowCount || page.rowState[row] == -1) return;
  if ((page.rowState[row] & DEVICE_SELECTED) != 0) {
    EnableDialogItem(d, kDisable, true);
    EnableDialogItem(d, kReset, true);
  } else {
    EnableDialogItem(d, kEnable, true);
  }
}

// Rebuilds the list and the class, kind and driver of its rows from the device records. It shows
// rowState but does not read it from the drivers, so a change still waiting for Apply survives a
// refill. When the set of rows has changed, ReadRowStates must run first.
void FillDeviceList(DevicesPage& page) {
  Dialog& d = *page.dialog;
  // Clearing the list loses the selection, so it is kept here and set again after the fill.
  const int selection = DialogListSelection(d, kDeviceList);
  ClearDialogList(d, kDeviceList);
  page.rowCount = 0;
  WalkDeviceRows([&](int driverClass, const DeviceEntryRef&, int driver) {
    // The walk cannot be stopped, so rows beyond the 32 the arrays hold are passed over one by
    // one.
    if (page.rowCount >= DEVICE_ROWS) return;
    const int row = page.rowCount++;
    page.rowClass[row] = static_cast<std::int16_t>(driverClass);
    page.rowKind[row] = DeviceTypes[driverClass][driver];
    page.rowDriver[row] = driver;
    AddDialogListLine(d, kDeviceList, RowText(page, row).c_str());
  });
  SetDialogListSelection(d, kDeviceList, selection);
  UpdateDeviceButtons(page);
}

// The pointer is cleared before the dialog is destroyed, so code that runs while the panel goes
// finds no panel on the page. panelTemplate is left alone; a caller that goes on using the page
// resets it.
void DestroyDevicePanel(DevicesPage& page) {
  Dialog* panel = page.panel;
  page.panel = nullptr;
  DestroyChildDialog(panel);
}

// The variable block an edit dialogue works on: a u16 0, then the device
// entry's data.
constexpr std::int32_t kEditBlockSize = 4096;
// The leading u16 takes 2 of the 4096 bytes, which leaves 4094 for the entry's data.
constexpr std::size_t kEditDataRoom = kEditBlockSize - 2;

// A device that has no panel of its own is set up by the dialogue its driver
// names, a dialogue of the world's dialogue system drawn over the view: the
// sheet makes way for it and comes back when it closes.
void RunDriverEditDialogue(DevicesPage& page, int row) {
  ShowPropertySheet(*page.dialog, false);
  // The view catches up with what waited for it (the sheet's going uncovers
  // it) before the dialogue is drawn over it.
  PumpPendingMessages();
  if (MainFrame != nullptr) RaiseFrameWindow(MainFrame->window());
  // When there is no memory the dialogue is skipped, but the steps after this block still run and
  // bring the sheet back.
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(kEditBlockSize));
  if (block != nullptr) {
    // An entry may hold fewer bytes than the block has room for; the rest must read as zero.
    std::memset(block, 0, kEditBlockSize);
    const int kind = page.rowKind[row];
    ReadDeviceEntryData(block + 2, kEditDataRoom, kind);
    // The driver's name of its dialogue fills its 16 characters, with or
    // without an end.
    char name[17] = {};
    // At most 16 characters are copied into a zeroed array of 17, so the name has an end even when
    // the driver's fills all 16.
    if (const char* named = DriverEditDialogues[DRIVER_CLASS_INPUT][page.rowDriver[row]]; named != nullptr) {
      std::strncpy(name, named, sizeof name - 1);
    }
    std::uint32_t answer = 0;
    {
      // The scope ends with these braces, before the block is freed, so the dialogue system is not
      // left holding freed memory.
      const DialogueBlockScope scope(block, kEditBlockSize);
      answer = RunDialogueAtPointer(name);
    }
    // The data was read from the first entry of this kind but goes back to every entry of it. It
    // goes straight into the records without waiting for Apply; any answer other than OK leaves
    // them as they were.
    if (answer == static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) WriteDeviceEntryData(block + 2, kEditDataRoom, kind);
    FreeMemory(block);
  }
  // What the user typed at the dialogue is not for the world.
  FlushInputMessages();
  ShowPropertySheet(*page.dialog, true);
}

// Picks what the setup box shows for a row from its class and kind. In `chosen`, -1 means nothing
// fits and the present panel stays, 0 means the driver's own dialogue, and any other value is the
// panel's template number. Class 5 with kind 2, for example, gives 168, the button functions
// panel.
void ShowDevicePanel(DevicesPage& page, int row, bool create) {
  if (!create || row < 0 || row >= page.rowCount) return;
  const int driverClass = page.rowClass[row];
  const int kind = page.rowKind[row];
  int chosen = -1;
  switch (driverClass) {
    case 0:
    case 1:
    case 4:
    case 9:
      if (kind == 0 || kind == 1) chosen = PANEL_NO_SETUP;
      break;
    case 3:
      if (kind >= 0 && kind <= 3) chosen = PANEL_NO_SETUP;
      break;
    case 6:
      if (kind >= 0 && kind <= 4) chosen = PANEL_NO_SETUP;
      break;
    case 8:
      if (kind == 0) chosen = PANEL_NO_SETUP;
      if (kind == 1) chosen = PANEL_NETWORK;
      break;
    case 5:
      switch (kind) {
        case 0: case 7: case 9: chosen = PANEL_NO_SETUP; break;
        case 1: case 5: case 10: chosen = PANEL_SERIAL_PORT; break;
        case 2: case 8: chosen = PANEL_BUTTON_FUNCTIONS; break;
        case 3: case 4: chosen = PANEL_SERIAL_TRACKER; break;
        case 6: chosen = PANEL_POINTER_DEVICE; break;
        default: chosen = 0; break;  // the driver's own edit dialogue
      }
      break;
    default:
      break;
  }
  if (chosen < 0) return;
  if (chosen == 0) {
    // The old panel belongs to another row, so it goes before the dialogue runs. Resetting the
    // template number makes the next row without setup build its panel anew.
    DestroyDevicePanel(page);
    page.panelTemplate = -1;
    RunDriverEditDialogue(page, row);
    return;
  }
  // The panel for devices without setup takes no kind, so it can stay when the selection moves
  // between two such rows. The others are made again even for the same template, because kinds 1
  // and 5, say, share a template but have different data.
  if (chosen == PANEL_NO_SETUP && page.panelTemplate == PANEL_NO_SETUP && page.panel != nullptr) return;
  // Outside Apply the phase is PAGE_IDLE, so the old panel goes without writing back, and edits in
  // it that were not applied are dropped.
  DestroyDevicePanel(page);
  page.panelTemplate = chosen;
  switch (chosen) {
    case PANEL_NO_SETUP: page.panel = CreateNoSetupPanel(page); break;
    case PANEL_SERIAL_PORT: page.panel = CreateSerialPortPanel(page, kind); break;
    case PANEL_POINTER_DEVICE: page.panel = CreatePointerDevicePanel(page); break;
    case PANEL_BUTTON_FUNCTIONS: page.panel = CreateButtonFunctionsPanel(page, kind); break;
    case PANEL_SERIAL_TRACKER: page.panel = CreateSerialTrackerPanel(page, kind); break;
    case PANEL_NETWORK: page.panel = CreateNetworkPanel(page); break;
    default: break;
  }
}

// Each row's state as the drivers have it: offline for an input device whose
// last open failed, else its driver's state flags.
void ReadRowStates(DevicesPage& page) {
  // Counts the rows just as FillDeviceList does, so that state and text of one row share an index.
  int row = 0;
  WalkDeviceRows([&](int driverClass, const DeviceEntryRef&, int driver) {
    if (row >= DEVICE_ROWS) return;
    std::int32_t state = DriverStateFlags[driverClass][driver];
    // A device whose driver could not open it is offline: an input device,
    // and a sound device (the world then runs silent).
    const DriverDescriptor* opened = driverClass == DRIVER_CLASS_INPUT   ? DeviceDriverRecords[driver]
                                     : driverClass == DRIVER_CLASS_SOUND ? SoundDriverRecords[driver]
                                                                         : nullptr;
    // For classes other than input and sound `opened` is null, so their rows take the driver's
    // flags and never become offline here.
    if (opened != nullptr && opened->status != 0) state = -1;
    page.rowState[row++] = state;
  });
}

// Sets up the page in an order that matters: states are read before the list is filled from them,
// and the list is filled before a panel is chosen, since ShowDevicePanel checks the row against
// rowCount.
void InitDevicesPage(DevicesPage& page) {
  SetupCurrentPage = 0;
  Dialog& d = *page.dialog;
  SetDialogItemFixedFont(d, kDeviceList);
  ClearDialogList(d, kDeviceList);
  ReadRowStates(page);
  page.panel = nullptr;
  page.panelTemplate = -1;
  page.selectedRow = static_cast<std::int16_t>(g_rememberedRow);
  page.deviceFileAdded = 0;
  page.phase = PAGE_IDLE;
  FillDeviceList(page);
  // A remembered row above 10 is selected again but gets no panel until the user selects a row.
  ShowDevicePanel(page, g_rememberedRow, g_rememberedRow <= 10);
  // The fill restored whatever selection the list had before it was cleared, so the remembered row
  // is selected afterwards and the buttons are then set for it.
  SetDialogListSelection(d, kDeviceList, g_rememberedRow);
  UpdateDeviceButtons(page);
}

// Changes only the page's copy of the state; records and drivers learn of it in ApplyDevicesPage.
// An offline row keeps its -1, as does the list when nothing is selected, yet the list is refilled
// and the page marked modified in those cases too.
void SetRowState(DevicesPage& page, bool enable) {
  const int row = DialogListSelection(*page.dialog, kDeviceList);
  if (row >= 0 && row < page.rowCount && page.rowState[row] != -1) {
    // The running mark stays on Disable: it is what tells the restart that
    // the device is open and must be closed. Enable clears it, so that the
    // device is opened again with its settings.
    std::int32_t state = page.rowState[row] & ~DEVICE_SELECTED;
    // A row that is selected and running becomes running alone on Disable, and selected alone on a
    // following Enable. Pressing both before Apply thus has the device opened anew, though it ends
    // as enabled as it began.
    if (enable) state = (state & ~DEVICE_RUNNING) | DEVICE_SELECTED;
    page.rowState[row] = state;
  }
  FillDeviceList(page);
  SetPageModified(*page.dialog, true);
  FocusDeviceList(page);
}

// Lets the panel write its settings, copies the row states to the records and driver flags,
// restarts the drivers and then reads back what runs. The panel must go first, because what it
// changed decides whether its device loses the running mark.
void ApplyDevicesPage(DevicesPage& page) {
  page.phase = PAGE_APPLYING;
  // Taken before the panel writes anything. It is compared twice: after the panel has gone, to see
  // whether its settings changed, and at the end, to see whether the preferences did.
  const std::vector<std::uint8_t> before = DeviceRecordsAsSeen();
  if (page.panel != nullptr) {
    // Puts the selection back on the row the panel was made for, whose settings it is about to
    // write.
    SetDialogListSelection(*page.dialog, kDeviceList, page.selectedRow);
    g_rememberedRow = page.selectedRow;
    // The panel writes its settings back as it goes.
    DestroyDevicePanel(page);
    page.panelTemplate = -1;
    // The row states have not reached the records yet, so a difference here can come only from the
    // panel.
    if (DeviceRecordsAsSeen() != before && page.selectedRow >= 0 && page.selectedRow < page.rowCount &&
        page.rowState[page.selectedRow] != -1 && (page.rowState[page.selectedRow] & DEVICE_SELECTED) != 0) {
      // The panel changed the settings: the row's class counts as changed,
      // so its driver takes them when it is restarted. A panel that changed
      // nothing restarts nothing (and a disabled device keeps its running
      // mark, which is what gets it closed).
      page.rowState[page.selectedRow] &= ~DEVICE_RUNNING;
    }
  }
  int row = 0;
  WalkDeviceRows([&](int driverClass, const DeviceEntryRef& entry, int driver) {
    if (row >= DEVICE_ROWS) return;
    // The counter moves on before the offline test. If an offline row did not count, the rows
    // after it would take their neighbours' states.
    const std::int32_t state = page.rowState[row++];
    // As a byte, -1 would be 255, with all flags set. An offline device keeps its stored state
    // instead.
    if (state == -1) return;
    // The record's entry and the driver's flags take the same byte, so the saved choice and the
    // drivers agree before the restart.
    entry.TakeState(static_cast<std::uint8_t>(state));
    DriverStateFlags[driverClass][driver] = static_cast<std::uint8_t>(state);
  });
  page.phase = PAGE_IDLE;
  // These two calls come after the loop because they work from the flags it has just written.
  ReselectDeviceDrivers();
  RestartDrivers();
  // The rows now say what runs, so that a second Apply restarts nothing
  // that has not changed again.
  ReadRowStates(page);
  FillDeviceList(page);
  // The selected proportional settings go to the restarted devices again.
  const std::uint8_t selector = ProportionalSelector;
  // 0xFF stands for no selected settings. The selector is cleared for the call and gets its number
  // back only when the call returns nonzero.
  if (selector != 0xFF) {
    ProportionalSelector = 0xFF;
    if (ConfigureInputDevices(selector) != 0) ProportionalSelector = selector;
  }
  // The preferences changed only when the device records did.
  if (DeviceRecordsAsSeen() != before) PartModifiedFlags |= PART_MASK_PREFERENCES;
  if (page.deviceFileAdded != 0) PartModifiedFlags |= PART_MASK_SYSTEM_RESOURCES;
  SetDialogListSelection(*page.dialog, kDeviceList, page.selectedRow);
  FocusDeviceList(page);
}

// Routes the sheet's events to the Devices page. page.dialog is set on Init and cleared on
// Destroy, and the functions that use it without a test may run only between the two.
void DevicesProc(Dialog& d, DialogEvent event, int id) {
  DevicesPage& page = *static_cast<DevicesPage*>(DialogUserData(d));
  switch (event) {
    case DialogEvent::Init:
      page.dialog = &d;
      InitDevicesPage(page);
      break;
    case DialogEvent::Selection:
      if (id != kDeviceList) break;
      // This is -1 when nothing is selected; ShowDevicePanel then keeps the present panel and the
      // buttons go off.
      page.selectedRow = static_cast<std::int16_t>(DialogListSelection(d, kDeviceList));
      ShowDevicePanel(page, page.selectedRow, true);
      UpdateDeviceButtons(page);
      SetPageModified(d, true);
      break;
    case DialogEvent::Command:
      if (id == kEnable) SetRowState(page, true);
      if (id == kDisable) SetRowState(page, false);
      if (id == kReset) OnResetDevice(page);
      if (id == kAdd) {
        OnAddDevice(page);
        // A device whose driver is loaded already is listed at once; its row
        // moves the ones after it, so every row reads its state again.
        int rows = 0;
        // Stops counting at 32 just as the list does. With 40 matching rows both counts are 32,
        // and the list is not taken for changed.
        WalkDeviceRows([&](int, const DeviceEntryRef&, int) { rows += rows < DEVICE_ROWS ? 1 : 0; });
        if (rows != page.rowCount) {
          ReadRowStates(page);
          FillDeviceList(page);
          FocusDeviceList(page);  // the rows it had the focus on are new
        }
      }
      break;
    case DialogEvent::Apply:
      ApplyDevicesPage(page);
      break;
    case DialogEvent::Cancel:
      g_rememberedRow = page.selectedRow;
      // The phase must be idle before the panel is destroyed, or the panel would write back the
      // values the user has just cancelled.
      page.phase = PAGE_IDLE;
      DestroyDevicePanel(page);
      break;
    case DialogEvent::Destroy:
      // FocusDeviceList and PlaceDevicePanel test for this null and then do nothing.
      page.dialog = nullptr;
      break;
    default:
      break;
  }
}

// --- Display options -------------------------------------------------------

constexpr int kMouse = 1037, kCrosshair = 1038, kBackground = 1036, kCrosshairVisible = 1059;
constexpr int kLockY = 1060, kLockX = 1061, kLockZ = 1062;
constexpr int kMoveEdit = 1078, kAngleEdit = 1079, kDetailEdit = 1080, kZoomEdit = 1081;
constexpr int kMoveBar = 1017, kAngleBar = 1018, kDetailBar = 1019, kZoomBar = 1020;

const DialogControl kDisplayControls[] = {
    {0, DialogControlKind::Group, "Object Activation", 7, 5, 110, 42},
    {kMouse, DialogControlKind::RadioButton, "Mou&se", 14, 17, 44, 10},
    {kCrosshair, DialogControlKind::RadioButton, "Cr&osshair", 62, 17, 50, 10},
    {kCrosshairVisible, DialogControlKind::CheckBox, "&Crosshair Visible", 14, 31, 96, 10},
    {0, DialogControlKind::Group, "Viewpoint Locks", 125, 5, 118, 42},
    {kLockX, DialogControlKind::CheckBox, "&X axis", 131, 17, 36, 10},
    {kLockY, DialogControlKind::CheckBox, "&Y axis", 168, 17, 36, 10},
    {kLockZ, DialogControlKind::CheckBox, "&Z axis", 205, 17, 36, 10},
    {0, DialogControlKind::StaticText, "Movement Step", 7, 56, 62, 9},
    {kMoveEdit, DialogControlKind::Edit, "", 72, 54, 50, 12},
    {kMoveBar, DialogControlKind::ScrollBar, "", 128, 55, 115, 10},
    {0, DialogControlKind::StaticText, "Angular Step", 7, 76, 62, 9},
    {kAngleEdit, DialogControlKind::Edit, "", 72, 74, 50, 12},
    {kAngleBar, DialogControlKind::ScrollBar, "", 128, 75, 115, 10},
    {0, DialogControlKind::StaticText, "Detail Level", 7, 96, 62, 9},
    {kDetailEdit, DialogControlKind::Edit, "", 72, 94, 50, 12},
    {kDetailBar, DialogControlKind::ScrollBar, "", 128, 95, 115, 10},
    {0, DialogControlKind::StaticText, "Zoom Ratio", 7, 116, 62, 9},
    {kZoomEdit, DialogControlKind::Edit, "", 72, 114, 50, 12},
    {kZoomBar, DialogControlKind::ScrollBar, "", 128, 115, 115, 10},
    {0, DialogControlKind::StaticText, "Background", 7, 138, 62, 9},
    {kBackground, DialogControlKind::ComboBox, "", 72, 136, 110, 14},
};
const DialogTemplate kDisplayTemplate = {147, "Display Options", "MS Sans Serif", 8, 250, 210, kDisplayControls,
                                         std::size(kDisplayControls)};

// The display settings as the user has them so far, filled from the engine on Init and written
// back on Apply. The check boxes and radio buttons are not copied here; Apply reads them from the
// dialog.
struct DisplayPage {
  std::int32_t movementStep = 0;
  // In units where 16384 is 90 degrees, so 45 degrees is 8192.
  std::int16_t angularStep = 0;
  std::int16_t detailLevel = 0;
  std::int16_t zoomRatio = 0;
  std::int16_t backdrop = 0;
  // Each is true while its edit box holds a number out of range. The value above it then keeps its
  // last valid number, and the page cannot be left.
  bool movementError = false, angleError = false, detailError = false, zoomError = false;
};

// The angular step in degrees, as the edit box shows it.
void SetAngleText(Dialog& d, double degrees) {
  char text[40];
  // Two decimals in at least five characters, so 7.5 is shown with a leading space as " 7.50".
  std::snprintf(text, sizeof text, "%5.2f", degrees);
  SetDialogItemText(d, kAngleEdit, text);
}

// Copies the engine's settings into the page and shows them. Each bar has its range set before its
// position, and change notices are turned on last.
void InitDisplayPage(Dialog& d, DisplayPage& page) {
  SetupCurrentPage = 1;
  page = DisplayPage{};
  page.movementStep = MovementStep;
  page.angularStep = static_cast<std::int16_t>(RotationStep);
  page.detailLevel = DetailBias;
  page.zoomRatio = CameraRecord.zoom;
  page.backdrop = BackdropMode;
  // The lock bits are 4 for X, 2 for Y and 1 for Z, so a value of 5 checks X and Z.
  SetDialogItemChecked(d, kLockX, (CameraRecord.vplock & 4) != 0);
  SetDialogItemChecked(d, kLockY, (CameraRecord.vplock & 2) != 0);
  SetDialogItemChecked(d, kLockZ, (CameraRecord.vplock & 1) != 0);
  SetItemNumber(d, kMoveEdit, page.movementStep);
  SetDialogScrollRange(d, kMoveBar, 0, 100);
  // The bar counts in thousands: a step of 2500 stands at position 2, while the edit box shows all
  // of 2500.
  SetDialogScrollPosition(d, kMoveBar, page.movementStep / 1000);
  // The text keeps the fraction and the bar drops it: a step of 1000 is shown as 5.49 degrees and
  // stands at 5.
  SetAngleText(d, page.angularStep * 90.0 / 16384.0);
  SetDialogScrollRange(d, kAngleBar, 0, 90);
  SetDialogScrollPosition(d, kAngleBar, page.angularStep * 90 / 16384);
  SetItemNumber(d, kDetailEdit, page.detailLevel);
  SetDialogScrollRange(d, kDetailBar, 0, 20);
  // The level runs from -10 to 10 and the bar from 0 to 20, so -3 stands at 7.
  SetDialogScrollPosition(d, kDetailBar, page.detailLevel + 10);
  SetItemNumber(d, kZoomEdit, page.zoomRatio);
  SetDialogScrollRange(d, kZoomBar, 256, 16384);
  SetDialogScrollPosition(d, kZoomBar, page.zoomRatio);
  SetDialogItemChecked(d, kCrosshairVisible, (ViewFlags & VIEW_FLAG_CENTRE_CROSS) != 0);
  SetDialogItemChecked(d, (ViewFlags & VIEW_FLAG_FIXED_PICK_POINT) != 0 ? kCrosshair : kMouse, true);
  // The mode is used directly as the line number of this list, and a chosen line is stored as the
  // mode, so the order of these entries must stay.
  for (const char* entry : {"Horizon", "Horizon - No redraw", "Solid", "Solid - No Redraw"}) {
    AddDialogListLine(d, kBackground, entry);
  }
  SetDialogListSelection(d, kBackground, page.backdrop);
  // From here on a changed text is the user's: the texts above are not read
  // back.
  SetDialogChangeNotify(d, true);
}

// Turns a scroll request into a new position, stores the matching value and writes it into the
// edit box beside the bar. The bar moves only when its position is set at the end.
void DisplayScroll(Dialog& d, DisplayPage& page) {
  const DialogScroll scroll = LastDialogScroll(d);
  const int p = DialogScrollPosition(d, scroll.id);
  int v = p;
  switch (scroll.id) {
    case kMoveBar:
      v = ScrolledPosition(scroll, p, 0, 100, 10);
      // Scrolling gives whole thousands, so a typed 2500 becomes 3000 after one step to the right.
      page.movementStep = v * 1000;
      SetItemNumber(d, kMoveEdit, page.movementStep);
      break;
    case kAngleBar:
      v = ScrolledPosition(scroll, p, 0, 90, 10);
      // Multiplies before it divides to keep precision: 45 degrees gives 8192, and 1 degree gives
      // 182. The largest result, 16384, still fits 16 signed bits.
      page.angularStep = static_cast<std::int16_t>(static_cast<unsigned>(v) * 16384u / 90u);
      SetAngleText(d, v);
      break;
    case kDetailBar:
      v = ScrolledPosition(scroll, p, 0, 20, 5);
      page.detailLevel = static_cast<std::int16_t>(v - 10);
      SetItemNumber(d, kDetailEdit, page.detailLevel);
      break;
    case kZoomBar:
      // Here the bar's position is the zoom value itself; a line moves it by 1 and a page by 16.
      v = ScrolledPosition(scroll, p, 256, 16384, 16);
      page.zoomRatio = static_cast<std::int16_t>(v);
      SetItemNumber(d, kZoomEdit, v);
      break;
    default:
      v = scroll.position;
      break;
  }
  // A request that leaves the position where it was, such as a step left at the low end, does not
  // mark the page modified.
  if (v != p) SetPageModified(d, true);
  SetDialogScrollPosition(d, scroll.id, v);
}

// Reads the changed text, checks its range, stores the value and moves the matching bar. A number
// out of range sets its error flag and returns early, so value, bar and modified mark stay as they
// were; the next valid text clears the flag.
void DisplayEditChanged(Dialog& d, DisplayPage& page, int id) {
  std::string text = DialogItemText(d, id);
  if (text.size() > 32) text.resize(32);
  switch (id) {
    case kMoveEdit: {
      // Text that does not start with a number, or an empty box, reads as 0, which is a valid
      // step.
      const long value = std::atol(text.c_str());
      page.movementError = value < 0 || value > 100000;
      if (page.movementError) return;
      page.movementStep = static_cast<std::int32_t>(value);
      SetDialogScrollPosition(d, kMoveBar, static_cast<int>(value / 1000));
      break;
    }
    case kAngleEdit: {
      const double value = std::atof(text.c_str());
      // Written as a negated range so that a value that is not a number, which fails both
      // comparisons, counts as an error.
      page.angleError = !(value >= 0.0 && value <= 90.0);
      if (page.angleError) return;
      // The factor is 16384 / 90. The fraction of the result is dropped, so 7.5 degrees gives
      // 1365, while the bar stands at 7.
      page.angularStep = static_cast<std::int16_t>(value * 182.04444444444445);
      SetDialogScrollPosition(d, kAngleBar, static_cast<int>(value));
      break;
    }
    case kDetailEdit: {
      const long value = std::strtol(text.c_str(), nullptr, 10);
      page.detailError = value < -10 || value > 10;
      if (page.detailError) return;
      page.detailLevel = static_cast<std::int16_t>(value);
      SetDialogScrollPosition(d, kDetailBar, static_cast<int>(value + 10));
      break;
    }
    case kZoomEdit: {
      // An unsigned number whose low 16 bits count.
      const auto value = static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
      // The cut to 16 bits comes before the check: 65792 becomes 256 and passes, while an empty
      // box reads as 0 and is refused.
      page.zoomError = value < 256 || value > 16384;
      if (page.zoomError) return;
      page.zoomRatio = static_cast<std::int16_t>(value);
      SetDialogScrollPosition(d, kZoomBar, value);
      break;
    }
    default:
      return;
  }
  SetPageModified(d, true);
}

// Writes the page's values to the engine. The axis locks go as posted world events, the zoom goes
// into the current viewpoint's record, and the rest is assigned to the settings directly.
void ApplyDisplayPage(Dialog& d, const DisplayPage& page) {
  const struct {
    int check;
    std::uint8_t bit;
    std::uint32_t command;
  } locks[] = {{kLockX, 4, CommandEvent(COMMAND_LOCK_X)},
                {kLockY, 2, CommandEvent(COMMAND_LOCK_Y)},
                {kLockZ, 1, CommandEvent(COMMAND_LOCK_Z)}};
  for (const auto& lock : locks) {
    // The same command is posted whichever way a box was changed, so it may go out only when box
    // and current lock differ. With locks at 5 and only Z left checked, just the X command is
    // posted.
    if (IsDialogItemChecked(d, lock.check) != ((CameraRecord.vplock & lock.bit) != 0)) {
      PostWorldEvent(lock.command, 0);
    }
  }
  // The old values are kept so that the preferences are marked as modified only for a real change.
  // Locks and zoom are not among them.
  const std::uint32_t flags = ViewFlags;
  const std::int32_t movement = MovementStep;
  const std::uint16_t rotation = RotationStep;
  const auto detail = DetailBias;
  const std::uint8_t backdrop = BackdropMode;
  // Changes just this one bit, and the next line just its own; the other view flags stay.
  ViewFlags = IsDialogItemChecked(d, kCrosshairVisible) ? ViewFlags | VIEW_FLAG_CENTRE_CROSS : ViewFlags & ~VIEW_FLAG_CENTRE_CROSS;
  ViewFlags = IsDialogItemChecked(d, kCrosshair) ? ViewFlags | VIEW_FLAG_FIXED_PICK_POINT : ViewFlags & ~VIEW_FLAG_FIXED_PICK_POINT;
  MovementStep = page.movementStep;
  RotationStep = static_cast<std::uint16_t>(page.angularStep);
  DetailBias = page.detailLevel;
  // With no current viewpoint record the zoom is not stored, and the other settings are applied
  // all the same.
  if (ViewpointRecord* record = ViewpointAt(CurrentViewpoint); record != nullptr) record->zoom = page.zoomRatio;
  BackdropMode = static_cast<std::uint8_t>(page.backdrop);
  // The settings changed only when one of them did.
  if (flags != ViewFlags || movement != MovementStep || rotation != RotationStep || detail != DetailBias ||
      backdrop != BackdropMode)
    PartModifiedFlags |= PART_MASK_PREFERENCES;
}

// Routes the sheet's events to the Display Options page, whose state object comes with the dialog
// as user data.
void DisplayProc(Dialog& d, DialogEvent event, int id) {
  DisplayPage& page = *static_cast<DisplayPage*>(DialogUserData(d));
  switch (event) {
    case DialogEvent::Init: InitDisplayPage(d, page); break;
    case DialogEvent::Scroll: DisplayScroll(d, page); break;
    case DialogEvent::Change: DisplayEditChanged(d, page, id); break;
    case DialogEvent::Selection:
      // A negative number means no line is selected; the mode chosen before is then kept.
      if (id == kBackground && DialogListSelection(d, kBackground) >= 0) {
        page.backdrop = static_cast<std::int16_t>(DialogListSelection(d, kBackground));
      }
      break;
    case DialogEvent::LeavePage:
      // One bad number is enough to keep the user on the page, so a value that was never stored is
      // not passed over in silence.
      if (page.movementError || page.angleError || page.detailError || page.zoomError) {
        ShowMessageBox(LoadShellString(IDS_VALUES_OUT_OF_RANGE), LoadShellString(IDS_APP_TITLE),
                       MESSAGE_BOX_ICON_EXCLAMATION);
        RefusePageChange(d);
      }
      break;
    case DialogEvent::Apply: ApplyDisplayPage(d, page); break;
    default: break;
  }
}

}  // namespace

ByteSpan DeviceRecordsPart() { return DriverEnv.deviceRecords; }

void SetItemNumber(Dialog& d, int id, long value, const char* unit) {
  // Room for the longest 64-bit number, which takes 20 characters, a space, the 20 characters of
  // unit the format allows and the end.
  char text[48];
  if (unit != nullptr) {
    std::snprintf(text, sizeof text, "%ld %.20s", value, unit);
  } else {
    std::snprintf(text, sizeof text, "%ld", value);
  }
  SetDialogItemText(d, id, text);
}

void AddNumberLines(Dialog& d, int id, int count) {
  char text[16];
  // A count of zero or less adds nothing.
  for (int n = 1; n <= count; ++n) {
    std::snprintf(text, sizeof text, "%d", n);
    AddDialogListLine(d, id, text);
  }
}

// Starts from the present position, so a code not handled here changes nothing but is still
// brought into range. With p at 95, a page of 10 to the right gives 105, which is cut to a high of
// 100.
int ScrolledPosition(const DialogScroll& scroll, int p, int low, int high, int pageStep) {
  int v = p;
  switch (scroll.code) {
    case ScrollCode::LineLeft: v = p - 1; break;
    case ScrollCode::LineRight: v = p + 1; break;
    case ScrollCode::PageLeft: v = p - pageStep; break;
    case ScrollCode::PageRight: v = p + pageStep; break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: v = scroll.position; break;
    case ScrollCode::LeftEnd: v = low; break;
    case ScrollCode::RightEnd: v = high; break;
    default: break;
  }
  return v < low ? low : v > high ? high : v;
}

// Works on the selected row only when it is an input device that is not offline; otherwise it
// returns with the selection noted and nothing reopened.
void OnResetDevice(DevicesPage& page) {
  Dialog& d = *page.dialog;
  page.selectedRow = static_cast<std::int16_t>(DialogListSelection(d, kDeviceList));
  const int row = page.selectedRow;
  if (row < 0 || row >= page.rowCount || page.rowState[row] == -1 || page.rowClass[row] != DRIVER_CLASS_INPUT) return;
  int driver = -1;
  for (int i = 0; i < DRIVERS_PER_CLASS; ++i) {
    // The loop does not stop at a match, so the last slot with this type is the one tested below.
    if (DeviceTypes[DRIVER_CLASS_INPUT][i] == page.rowKind[row]) driver = i;
  }
  // Refuses a type that was not found (-1) and also slot 0, a slot without a driver, and the mouse
  // movement device.
  if (driver <= 0 || DriverAt(DRIVER_CLASS_INPUT, driver) == nullptr ||
      DeviceTypes[DRIVER_CLASS_INPUT][driver] == INPUT_KIND_MOUSE_MOVEMENT) {
    return;
  }
  // The input devices are opened again from their entries, which gives
  // this one its stored settings back.
  CloseInputDevices();
  OpenInputDevices();
  SetPageModified(d, true);
  FocusDeviceList(page);
}

bool ReadDeviceEntryData(std::uint8_t* destination, std::size_t room, int kind) {
  bool found = false;
  ForEachInputEntry(kind, [&](const DeviceEntryRef& entry) {
    // The walk cannot be left early, so later entries of this kind are skipped by the flag and the
    // first one counts.
    if (found) return;
    found = true;
    // Copies the smaller of the two sizes. Bytes of the destination beyond that are not touched,
    // so a caller that needs them zero clears them first.
    std::memcpy(destination, entry.data(), entry.dataLength < room ? entry.dataLength : room);
  });
  return found;
}

void WriteDeviceEntryData(const std::uint8_t* source, std::size_t room, int kind) {
  ForEachInputEntry(kind, [&](const DeviceEntryRef& entry) {
    // The entry's length never changes here: a longer source is cut, and an entry larger than
    // `room` keeps its remaining bytes.
    std::memcpy(entry.data(), source, entry.dataLength < room ? entry.dataLength : room);
  });
}

void FocusDeviceList(DevicesPage& page) {
  if (page.dialog != nullptr) SetDialogItemFocus(*page.dialog, kDeviceList);
}

// Centres the panel across the box. When the page has no dialog or the box cannot be measured, the
// panel stays where it is.
void PlaceDevicePanel(DevicesPage& page, Dialog& panel) {
  DialogPixelRect box{};
  if (page.dialog == nullptr || !DialogItemRect(*page.dialog, kSetupBox, &box)) return;
  // Leaves 10 pixels free at each side and at the bottom, and 20 at the top for the box's caption.
  const int left = box.x + 10, top = box.y + 20;
  const int width = box.width - 20, height = box.height - 30;
  const int panelWidth = DialogOwnRect(panel).width;
  const int x = left + (width - panelWidth) / 2;
  // The width runs from the panel's left edge to the inner right edge. With a box 400 wide at x 0
  // and a panel of 300, the inner width is 380, x is 50 and the panel gets 340.
  PlaceChildDialog(panel, {x, top, left + width - x, height});
}

// Opens the sheet at a page number, or at the last one used when the number is above 10, and
// returns once the sheet has run. The three state objects live on this stack frame, and the pages
// hold pointers to them.
void RunSetupSheet(int page) {
  if (page > 10) page = LastSetupPage;
  DevicesPage devices;
  DisplayPage display;
  ProportionalPage proportional;
  // The order here gives the pages their numbers, which must match what each page's Init stores in
  // SetupCurrentPage.
  const PropertySheetPage pages[] = {{&kDevicesTemplate, DevicesProc, &devices},
                                     {&kDisplayTemplate, DisplayProc, &display},
                                     {&ProportionalPageTemplate, ProportionalPageProc, &proportional}};
  // Seeded first, so that the remembered page survives a run in which no page is made.
  SetupCurrentPage = LastSetupPage;
  RunPropertySheet(LoadShellString(IDS_SETUP_CAPTION), pages, std::size(pages), page, MainDialogOwner());
  LastSetupPage = SetupCurrentPage;
}

// Any number above 10 asks for the last page used; 100 is just such a number.
void OnSetup() { RunSetupSheet(100); }
