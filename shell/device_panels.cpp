// The setup panels of the Devices page: no setup, serial port, pointer
// device with its mouse buttons dialog, joystick button functions, serial
// tracker and network. Each is a child of the page; it reads the device's
// entry when it is made and writes it back when it goes while the page
// applies its changes.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/config_records.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/input_poll.h"
#include "platform/dialog_message_box.h"
#include "shell/setup_pages.h"
#include "world/bank_fields.h"
#include "world/part_banks.h"

namespace {

// Shared by the serial port panel and the serial tracker panel, which are separate dialogs, so the
// same id does not clash.
constexpr int kPortCombo = 1085;
// The index in this list is the port number stored in a device's entry (0 for "None", 2 for
// "COM2"), so changing the order would change the meaning of saved entries.
const char* const kPortNames[] = {"None", "COM1", "COM2", "COM3", "COM4"};
// The index is the function code packed into three bits of the button bytes, for the mouse as well
// as the joystick. The order is therefore part of the stored format, and codes 6 and 7 have no
// name.
const char* const kFunctions[] = {"Move X", "Move Y", "Move Z", "Rotate X", "Rotate Y", "Rotate Z"};

// Adds the preferences bit and leaves the bits of other modified parts as they are.
void MarkPreferencesModified() { PartModifiedFlags |= PART_MASK_PREFERENCES; }

// Call this after the entry data has been written, so that whatever the drivers read when they
// restart is already the new data. The selection is redone before the restart.
void RestartChangedDrivers() {
  ReselectDeviceDrivers();
  RestartDrivers();
}

// A panel's data: its page first, so every panel finds its page alike.
struct PanelBase {
  // Set by MakePanel before the window exists, because the Init handlers already use it. The panel
  // does not own the page.
  DevicesPage* page = nullptr;
};

// Works for a window whose user data is a PanelBase or derives from it as its first base. The
// mouse buttons dialog carries a MouseButtonsDialog instead, so it must not be passed here.
DevicesPage& PageOf(Dialog& panel) { return *static_cast<PanelBase*>(DialogUserData(panel))->page; }
// A panel also gets Destroy when it goes for other reasons, and this test is what keeps unapplied
// edits from being saved then.
bool Applying(Dialog& panel) { return PageOf(panel).phase == PAGE_APPLYING; }

// Every panel is freed with its window.
template <typename Panel>
void FreeOnDestroy(Dialog& dialog, DialogEvent event) {
  // PanelBase has no virtual destructor, so Panel has to be the very type that was allocated.
  if (event == DialogEvent::Destroy) delete static_cast<Panel*>(DialogUserData(dialog));
}

// --- No setup ---------------------------------------------------------------

const DialogControl kNoSetupControls[] = {
    {0, DialogControlKind::StaticText,
     "There is no setup required for this device. If this is a Windows resource, such as sound or graphics "
     "display, you may change settings in the Windows Control Application",
     4, 4, 200, 40},
};
const DialogTemplate kNoSetupTemplate = {PANEL_NO_SETUP, nullptr, "MS Sans Serif", 8, 208, 50, kNoSetupControls,
                                         std::size(kNoSetupControls)};

// Has nothing to load or save: it places the window and frees the plain PanelBase that
// CreateNoSetupPanel made.
void NoSetupProc(Dialog& d, DialogEvent event, int) {
  if (event == DialogEvent::Init) PlaceDevicePanel(PageOf(d), d);
  FreeOnDestroy<PanelBase>(d, event);
}

// --- Serial port --------------------------------------------------------------

const DialogControl kSerialPortControls[] = {
    {0, DialogControlKind::StaticText, "Serial Port", 4, 6, 50, 9},
    {kPortCombo, DialogControlKind::ComboBox, "", 58, 4, 60, 14},
};
const DialogTemplate kSerialPortTemplate = {PANEL_SERIAL_PORT, nullptr, "MS Sans Serif", 8, 124, 24,
                                            kSerialPortControls, std::size(kSerialPortControls)};

// The same length as the tracker's entry data, kInputSettingsSize less 80 (276 - 80 = 196).
constexpr std::size_t kDeviceDataMax = 196;

// Holds the entry's whole data although the panel edits just the port number in its first two
// bytes. The other bytes go back as they were read.
struct SerialPortPanel : PanelBase {
  std::int16_t kind = 0;
  std::uint8_t deviceData[kDeviceDataMax] = {};
};

// Init loads the entry into deviceData, each port selection updates that copy at once, and Destroy
// saves the copy if the page is applying. The controls are therefore not read again at the end.
void SerialPortProc(Dialog& d, DialogEvent event, int id) {
  auto& panel = *static_cast<SerialPortPanel*>(DialogUserData(d));
  DevicesPage& page = *panel.page;
  switch (event) {
    case DialogEvent::Init:
      PlaceDevicePanel(page, d);
      for (const char* name : kPortNames) AddDialogListLine(d, kPortCombo, name);
      // The selected row's kind replaces the one given to CreateSerialPortPanel. With no valid row
      // the given kind stays. Destroy writes to the same kind, so reading and writing must agree
      // on this field.
      if (page.selectedRow >= 0 && page.selectedRow < page.rowCount) panel.kind = page.rowKind[page.selectedRow];
      // Selects "None" first, which is what stays on show when there is no entry of this kind.
      SetDialogListSelection(d, kPortCombo, 0);
      ForEachInputEntry(panel.kind, [&](const DeviceEntryRef& entry) {
        // Copies no more than the buffer holds: an entry of 10 bytes fills 10 and leaves the rest
        // as it was, and one of 300 is cut at 196.
        std::memcpy(panel.deviceData, entry.data(), entry.dataLength < kDeviceDataMax ? entry.dataLength : kDeviceDataMax);
        SetDialogListSelection(d, kPortCombo, ReadU16LE(panel.deviceData));
      });
      break;
    case DialogEvent::Selection:
      // Without the test for a selection, -1 would be stored as port 65535.
      if (id == kPortCombo && DialogListSelection(d, kPortCombo) >= 0) {
        WriteU16LE(panel.deviceData, static_cast<std::uint16_t>(DialogListSelection(d, kPortCombo)));
      }
      break;
    case DialogEvent::Destroy:
      // The entry is written before the drivers restart, and the panel is deleted after its last
      // use, since page and panel are both reached through it.
      if (Applying(d)) {
        WriteDeviceEntryData(panel.deviceData, kDeviceDataMax, panel.kind);
        RestartChangedDrivers();
        MarkPreferencesModified();
      }
      delete &panel;
      break;
    default:
      break;
  }
}

// --- Mouse buttons dialog and pointer device panel -----------------------------

struct ButtonColumn {
  // The control ids of one mouse button state: two function boxes, each with its Relative and
  // Absolute choice, and the Move or Select choice of the button itself.
  int horizontal, horizontalRelative, horizontalAbsolute;
  int vertical, verticalRelative, verticalAbsolute;
  int move, select;  // 0: the column has none
};
// The row number is the button state (0 none, 1 left, 2 right) and also picks the byte: row n
// belongs to movementData[2 + n]. The ids do not run in step from row to row, so take them from
// here rather than computing them.
const ButtonColumn kColumns[3] = {{1094, 1100, 1101, 1095, 1102, 1103, 0, 0},
                                  {1096, 1104, 1105, 1098, 1106, 1107, 1112, 1114},
                                  {1097, 1108, 1109, 1099, 1110, 1111, 1113, 1115}};

// The ids of the function boxes and the Move and Select buttons appear again in the joystick
// panel, and id 3 is Restore in both. They may repeat because the two are different windows.
const DialogControl kMouseButtonsControls[] = {
    {0, DialogControlKind::Group, "No Mouse Buttons", 4, 4, 90, 110},
    {1094, DialogControlKind::ComboBox, "", 10, 32, 78, 14},
    {1100, DialogControlKind::RadioButton, "Relative", 10, 48, 40, 10},
    {1101, DialogControlKind::RadioButton, "Absolute", 50, 48, 40, 10},
    {1095, DialogControlKind::ComboBox, "", 10, 66, 78, 14},
    {1102, DialogControlKind::RadioButton, "Relative", 10, 82, 40, 10},
    {1103, DialogControlKind::RadioButton, "Absolute", 50, 82, 40, 10},
    {0, DialogControlKind::Group, "Left Mouse Button", 98, 4, 90, 110},
    {1112, DialogControlKind::RadioButton, "Move", 104, 16, 36, 10},
    {1114, DialogControlKind::RadioButton, "Select", 144, 16, 40, 10},
    {1096, DialogControlKind::ComboBox, "", 104, 32, 78, 14},
    {1104, DialogControlKind::RadioButton, "Relative", 104, 48, 40, 10},
    {1105, DialogControlKind::RadioButton, "Absolute", 144, 48, 40, 10},
    {1098, DialogControlKind::ComboBox, "", 104, 66, 78, 14},
    {1106, DialogControlKind::RadioButton, "Relative", 104, 82, 40, 10},
    {1107, DialogControlKind::RadioButton, "Absolute", 144, 82, 40, 10},
    {0, DialogControlKind::Group, "Right Mouse Button", 192, 4, 90, 110},
    {1113, DialogControlKind::RadioButton, "Move", 198, 16, 36, 10},
    {1115, DialogControlKind::RadioButton, "Select", 238, 16, 40, 10},
    {1097, DialogControlKind::ComboBox, "", 198, 32, 78, 14},
    {1108, DialogControlKind::RadioButton, "Relative", 198, 48, 40, 10},
    {1109, DialogControlKind::RadioButton, "Absolute", 238, 48, 40, 10},
    {1099, DialogControlKind::ComboBox, "", 198, 66, 78, 14},
    {1110, DialogControlKind::RadioButton, "Relative", 198, 82, 40, 10},
    {1111, DialogControlKind::RadioButton, "Absolute", 238, 82, 40, 10},
    {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 84, 120, 50, 14},
    {DIALOG_ID_CANCEL, DialogControlKind::PushButton, "Cancel", 140, 120, 50, 14},
    {3, DialogControlKind::PushButton, "&Restore", 196, 120, 50, 14},
};
const DialogTemplate kMouseButtonsTemplate = {DIALOG_MOUSE_BUTTONS, "Mouse Buttons & Movement", "MS Sans Serif", 8,
                                              286, 140, kMouseButtonsControls, std::size(kMouseButtonsControls)};

// A working copy of the mouse movement entry. Bytes 0 and 1 are the pointer flags, 2 to 4 the
// three button states, 8 and 9 the move and turn sensitivities. This dialog changes bytes 0 to 4
// and passes the others through.
struct MouseButtonsDialog {
  std::uint8_t movementData[10] = {};
};

// Covers the function boxes and their Relative and Absolute buttons but not Move and Select, which
// must stay usable so that the user can switch the column on again.
void EnableColumn(Dialog& d, const ButtonColumn& c, bool on) {
  for (int id : {c.horizontal, c.horizontalRelative, c.horizontalAbsolute, c.vertical, c.verticalRelative,
                 c.verticalAbsolute}) {
    EnableDialogItem(d, id, on);
  }
}

// Empties the list before filling it, because Restore calls this again and the names would
// otherwise pile up.
void FillFunctionCombo(Dialog& d, int id, int function) {
  ClearDialogList(d, id);
  for (const char* name : kFunctions) AddDialogListLine(d, id, name);
  SetDialogListSelection(d, id, function);  // 6 and 7 show no selection
}

// Each button byte holds two halves: bits 0 to 2 the horizontal function, bit 3 its Absolute
// choice, bits 4 to 6 the vertical function, bit 7 its Absolute choice. For 0xC3 the horizontal
// box shows 3, "Rotate X", as Relative, and the vertical box shows 0xC & 7 = 4, "Rotate Y", as
// Absolute.
void FillMouseButtonControls(Dialog& d, const MouseButtonsDialog& dialog) {
  for (int column = 0; column < 3; ++column) {
    const ButtonColumn& c = kColumns[column];
    const std::uint8_t b = dialog.movementData[2 + column];
    FillFunctionCombo(d, c.horizontal, b & 7);
    FillFunctionCombo(d, c.vertical, (b >> 4) & 7);
    SetDialogItemChecked(d, (b & 0x08) != 0 ? c.horizontalAbsolute : c.horizontalRelative, true);
    SetDialogItemChecked(d, (b & 0x80) != 0 ? c.verticalAbsolute : c.verticalRelative, true);
  }
  // Move or Select comes from the global pointer flags, not from the dialog's copy. The globals
  // stay untouched until OK, so Restore still finds the opening state here.
  SetDialogItemChecked(d, (PointerStateFlags & POINTER_LEFT_BUTTON_MOVES) != 0 ? 1112 : 1114, true);
  SetDialogItemChecked(d, (PointerStateFlags & POINTER_RIGHT_BUTTON_MOVES) != 0 ? 1113 : 1115, true);
  // A button set to Select moves nothing, so its column is disabled. Column 0 has no such choice
  // and is left enabled.
  EnableColumn(d, kColumns[1], (PointerStateFlags & POINTER_LEFT_BUTTON_MOVES) != 0);
  EnableColumn(d, kColumns[2], (PointerStateFlags & POINTER_RIGHT_BUTTON_MOVES) != 0);
}

// Takes the full 10 bytes. Callers must have put the current flags in the first two bytes
// beforehand.
void WritePointerEntries(const std::uint8_t* movementData) {
  WriteDeviceEntryData(movementData, 10, INPUT_KIND_MOUSE_MOVEMENT);
}

// Runs modally on a copy owned by the caller. OK changes the global flags and writes the entry at
// once, without waiting for the Devices page to apply. Cancel leaves both as they were.
void MouseButtonsProc(Dialog& d, DialogEvent event, int id) {
  auto& dialog = *static_cast<MouseButtonsDialog*>(DialogUserData(d));
  if (event == DialogEvent::Init) {
    FillMouseButtonControls(d, dialog);
    return;
  }
  if (event != DialogEvent::Command) return;
  // Starts at 1 because column 0 has 0 for its move and select ids, which are no real buttons.
  for (int column = 1; column < 3; ++column) {
    if (id == kColumns[column].move) EnableColumn(d, kColumns[column], true);
    if (id == kColumns[column].select) EnableColumn(d, kColumns[column], false);
  }
  if (id == 3) FillMouseButtonControls(d, dialog);  // back to what it was opened with
  if (id == DIALOG_ID_CANCEL) EndDialog(d, DIALOG_ID_CANCEL);
  if (id != DIALOG_ID_OK) return;
  for (int column = 0; column < 3; ++column) {
    const ButtonColumn& c = kColumns[column];
    const int h = DialogListSelection(d, c.horizontal), v = DialogListSelection(d, c.vertical);
    // A box without a selection counts as function 0. With 3 and 4 selected the byte is 3 | 4 << 4
    // = 0x43, and the vertical Absolute button below makes it 0xC3, the inverse of what
    // FillMouseButtonControls unpacks.
    auto b = static_cast<std::uint8_t>((h < 0 ? 0 : h) | (v < 0 ? 0 : v) << 4);
    if (IsDialogItemChecked(d, c.horizontalAbsolute)) b |= 0x08;
    if (IsDialogItemChecked(d, c.verticalAbsolute)) b |= 0x80;
    dialog.movementData[2 + column] = b;
  }
  PointerStateFlags = IsDialogItemChecked(d, 1112) ? PointerStateFlags | POINTER_LEFT_BUTTON_MOVES
                                                   : PointerStateFlags & ~POINTER_LEFT_BUTTON_MOVES;
  PointerStateFlags = IsDialogItemChecked(d, 1113) ? PointerStateFlags | POINTER_RIGHT_BUTTON_MOVES
                                                   : PointerStateFlags & ~POINTER_RIGHT_BUTTON_MOVES;
  // InputFlags is kept equal to PointerStateFlags wherever this code changes the pointer flags, so
  // a new place that changes one must set the other too.
  InputFlags = PointerStateFlags;
  // The entry keeps the low 16 bits of the flags. They have to be stored before the write below,
  // or the entry would carry the old Move and Select choices.
  WriteU16LE(dialog.movementData, static_cast<std::uint16_t>(PointerStateFlags));
  WritePointerEntries(dialog.movementData);
  MarkPreferencesModified();
  EndDialog(d, DIALOG_ID_OK);
}

constexpr int kModeCombo = 1087, kFloatingRadio = 1088, kCentredRadio = 1089, kVisibleCheck = 1090;
constexpr int kMoveSensitivity = 1091, kTurnSensitivity = 1092, kFunctionsButton = 1093;

const DialogControl kPointerControls[] = {
    {0, DialogControlKind::StaticText, "Mode Select", 4, 6, 50, 9},
    {kModeCombo, DialogControlKind::ComboBox, "", 58, 4, 110, 14},
    {0, DialogControlKind::Group, "Mouse Home", 4, 22, 90, 48},
    {kFloatingRadio, DialogControlKind::RadioButton, "&Floating", 10, 33, 70, 10},
    {kCentredRadio, DialogControlKind::RadioButton, "&Centred", 10, 45, 70, 10},
    {kVisibleCheck, DialogControlKind::CheckBox, "&Visible", 10, 57, 70, 10},
    {0, DialogControlKind::Group, "Buttons", 100, 22, 110, 48},
    {kMoveSensitivity, DialogControlKind::ScrollBar, "", 106, 34, 98, 10},
    {kTurnSensitivity, DialogControlKind::ScrollBar, "", 106, 52, 98, 10},
    {kFunctionsButton, DialogControlKind::PushButton, "&Functions", 4, 74, 60, 14},
};
const DialogTemplate kPointerTemplate = {PANEL_POINTER_DEVICE, nullptr, "MS Sans Serif", 8, 214, 92, kPointerControls,
                                         std::size(kPointerControls)};

// Filled from the entry at Init, updated when the Functions dialog ends with OK, and completed
// with flags and sensitivities when the panel is applied.
struct PointerDevicePanel : PanelBase {
  std::uint8_t movementData[10] = {};
};

// The mode, home and visible choices live in the controls until Destroy, which turns them into
// pointer flags. The button bytes take another way, through the modal dialog and the panel's copy.
void PointerDeviceProc(Dialog& d, DialogEvent event, int id) {
  auto& panel = *static_cast<PointerDevicePanel*>(DialogUserData(d));
  switch (event) {
    case DialogEvent::Init:
      PlaceDevicePanel(*panel.page, d);
      SetDialogItemChecked(d, (PointerStateFlags & POINTER_CENTRE_AT_POINTER) != 0 ? kFloatingRadio : kCentredRadio,
                           true);
      SetDialogItemChecked(d, kVisibleCheck, (PointerStateFlags & POINTER_MARKER_VISIBLE) != 0);
      for (const char* mode : {"Key or centre button", "Keyboard", "Centre button (hold)"}) {
        AddDialogListLine(d, kModeCombo, mode);
      }
      // The order of the tests matters: the first mode is saved as toggle together with capture
      // allowed, so testing capture first would show it as "Keyboard". If none of the flags is
      // set, nothing is selected.
      SetDialogListSelection(d, kModeCombo,
                             (PointerStateFlags & POINTER_HOLD_MODE) != 0         ? 2
                             : (PointerStateFlags & POINTER_TOGGLE_MODE) != 0     ? 0
                             : (PointerStateFlags & POINTER_CAPTURE_ALLOWED) != 0 ? 1
                                                                                  : -1);
      // The limits 0 and 90 are repeated in the Scroll handler and have to change together with
      // it.
      SetDialogScrollRange(d, kMoveSensitivity, 0, 90);
      SetDialogScrollRange(d, kTurnSensitivity, 0, 90);
      ForEachInputEntry(INPUT_KIND_MOUSE_MOVEMENT, [&](const DeviceEntryRef& entry) {
        std::memcpy(panel.movementData, entry.data(), entry.dataLength < 10 ? entry.dataLength : 10);
        // The sensitivities are read as signed bytes. The bar's range of 0 to 90 fits in one, so
        // values saved by this panel come back unchanged.
        SetDialogScrollPosition(d, kMoveSensitivity, static_cast<std::int8_t>(panel.movementData[8]));
        SetDialogScrollPosition(d, kTurnSensitivity, static_cast<std::int8_t>(panel.movementData[9]));
      });
      break;
    case DialogEvent::Command:
      if (id == kVisibleCheck) {
        const bool visible = IsDialogItemChecked(d, kVisibleCheck);
        EnableDialogItem(d, kFloatingRadio, visible);
        EnableDialogItem(d, kCentredRadio, visible);
      }
      if (id == kFunctionsButton) {
        MouseButtonsDialog dialog;
        // The dialog edits its own copy, so Cancel needs no undoing here.
        std::memcpy(dialog.movementData, panel.movementData, sizeof dialog.movementData);
        if (RunModalDialog(kMouseButtonsTemplate, MouseButtonsProc, &dialog, MainDialogOwner()) == DIALOG_ID_OK) {
          // Takes over what the dialog has already written to the entry. Without this the panel's
          // later write on apply would put the old button bytes back.
          std::memcpy(panel.movementData, dialog.movementData, sizeof panel.movementData);
        }
      }
      break;
    case DialogEvent::Scroll: {
      // The bar is not checked by id, since both bars of this panel share one range. A bar with
      // other limits would need a case of its own.
      const DialogScroll scroll = LastDialogScroll(d);
      const int p = DialogScrollPosition(d, scroll.id);
      SetDialogScrollPosition(d, scroll.id, ScrolledPosition(scroll, p, 0, 90, 10));
      break;
    }
    case DialogEvent::Destroy:
      // The choices are read from the controls here, so Destroy has to reach the panel while its
      // controls still answer.
      if (Applying(d)) {
        const int mode = DialogListSelection(d, kModeCombo);
        // Drops the old capture mode before the new one is added, so that bits of two modes do not
        // mix. No selection counts as the first mode.
        std::uint32_t flags = PointerStateFlags & ~POINTER_CAPTURE_MODES;
        flags |= mode == 1   ? POINTER_CAPTURE_ALLOWED
                 : mode == 2 ? POINTER_HOLD_MODE
                             : (POINTER_TOGGLE_MODE | POINTER_CAPTURE_ALLOWED);
        flags = IsDialogItemChecked(d, kFloatingRadio) ? flags | POINTER_CENTRE_AT_POINTER
                                                       : flags & ~POINTER_CENTRE_AT_POINTER;
        flags = IsDialogItemChecked(d, kVisibleCheck) ? flags | POINTER_MARKER_VISIBLE
                                                      : flags & ~POINTER_MARKER_VISIBLE;
        // The flags are put together in a local variable and stored in one step, so the global
        // never holds a half-built mode.
        PointerStateFlags = flags;
        InputFlags = PointerStateFlags;
        // Flags and sensitivities go into the copy first, then the entry is written, then the
        // drivers restart. Each step uses the result of the one before.
        WriteU16LE(panel.movementData, static_cast<std::uint16_t>(PointerStateFlags));
        panel.movementData[8] = static_cast<std::uint8_t>(DialogScrollPosition(d, kMoveSensitivity));
        panel.movementData[9] = static_cast<std::uint8_t>(DialogScrollPosition(d, kTurnSensitivity));
        WritePointerEntries(panel.movementData);
        RestartChangedDrivers();
      }
      delete &panel;
      break;
    default:
      break;
  }
}

// --- Joystick button functions -------------------------------------------------

const DialogControl kButtonFunctionsControls[] = {
    {0, DialogControlKind::Group, "No Buttons", 4, 4, 70, 60},
    {1094, DialogControlKind::ComboBox, "", 8, 24, 62, 14},
    {1095, DialogControlKind::ComboBox, "", 8, 44, 62, 14},
    {0, DialogControlKind::Group, "Button 1", 78, 4, 70, 60},
    {1112, DialogControlKind::RadioButton, "Move", 82, 13, 30, 10},
    {1114, DialogControlKind::RadioButton, "Select", 114, 13, 32, 10},
    {1096, DialogControlKind::ComboBox, "", 82, 24, 62, 14},
    {1098, DialogControlKind::ComboBox, "", 82, 44, 62, 14},
    {0, DialogControlKind::Group, "Button 2", 152, 4, 70, 60},
    {1113, DialogControlKind::RadioButton, "Move", 156, 13, 30, 10},
    {1115, DialogControlKind::RadioButton, "Select", 188, 13, 32, 10},
    {1097, DialogControlKind::ComboBox, "", 156, 24, 62, 14},
    {1099, DialogControlKind::ComboBox, "", 156, 44, 62, 14},
    {3, DialogControlKind::PushButton, "&Restore", 4, 68, 50, 14},
};
const DialogTemplate kButtonFunctionsTemplate = {PANEL_BUTTON_FUNCTIONS, nullptr, "MS Sans Serif", 8, 226, 86,
                                                 kButtonFunctionsControls, std::size(kButtonFunctionsControls)};

// The device's 9 data bytes. Bits 0 and 1 of byte 2 say whether buttons 1 and 2 move, and bytes 3
// to 5 hold the functions for no button, button 1 and button 2. The remaining bytes are kept as
// read.
struct ButtonFunctionsPanel : PanelBase {
  std::int16_t kind = 0;
  std::uint8_t buttonData[9] = {};
};

// Bits 0 to 2 of a function byte belong to the upper box and bits 4 to 6 to the lower one: 0x52
// shows 2, "Move Z", above 5, "Rotate Z". The boxes of button 1 are 1096 and 1098, those of button
// 2 are 1097 and 1099, so the ids are not in byte order.
void FillButtonFunctions(Dialog& d, const ButtonFunctionsPanel& panel) {
  const std::uint8_t* b = panel.buttonData;
  FillFunctionCombo(d, 1094, b[3] & 7);
  FillFunctionCombo(d, 1095, (b[3] >> 4) & 7);
  FillFunctionCombo(d, 1096, b[4] & 7);
  FillFunctionCombo(d, 1098, (b[4] >> 4) & 7);
  FillFunctionCombo(d, 1097, b[5] & 7);
  FillFunctionCombo(d, 1099, (b[5] >> 4) & 7);
  // A value of 1 in these two bits means button 1 moves and button 2 selects, which enables the
  // boxes of button 1 and disables those of button 2.
  const bool button1Moves = (b[2] & 1) != 0, button2Moves = (b[2] & 2) != 0;
  SetDialogItemChecked(d, button1Moves ? 1112 : 1114, true);
  SetDialogItemChecked(d, button2Moves ? 1113 : 1115, true);
  for (int id : {1096, 1098}) EnableDialogItem(d, id, button1Moves);
  for (int id : {1097, 1099}) EnableDialogItem(d, id, button2Moves);
}

// Packs two selections into one byte, taking a missing selection as function 0. Selections 2 and 5
// give 0x52. Unlike the mouse bytes there are no Absolute bits: bits 3 and 7 come out as 0.
std::uint8_t ComboPair(Dialog& d, int horizontal, int vertical) {
  const int h = DialogListSelection(d, horizontal), v = DialogListSelection(d, vertical);
  return static_cast<std::uint8_t>((h < 0 ? 0 : h) | (v < 0 ? 0 : v) << 4);
}

// The data is already in the panel when Init comes, since CreateButtonFunctionsPanel reads it.
// Edits stay in the controls until Destroy.
void ButtonFunctionsProc(Dialog& d, DialogEvent event, int id) {
  auto& panel = *static_cast<ButtonFunctionsPanel*>(DialogUserData(d));
  switch (event) {
    case DialogEvent::Init:
      PlaceDevicePanel(*panel.page, d);
      FillButtonFunctions(d, panel);
      break;
    case DialogEvent::Command:
      if (id == 1112 || id == 1114) for (int c : {1096, 1098}) EnableDialogItem(d, c, id == 1112);
      if (id == 1113 || id == 1115) for (int c : {1097, 1099}) EnableDialogItem(d, c, id == 1113);
      // buttonData does not change before Destroy, so this brings back the values the panel was
      // created with.
      if (id == 3) FillButtonFunctions(d, panel);
      break;
    case DialogEvent::Destroy:
      if (Applying(d)) {
        std::uint8_t* b = panel.buttonData;
        b[3] = ComboPair(d, 1094, 1095);
        b[4] = ComboPair(d, 1096, 1098);
        b[5] = ComboPair(d, 1097, 1099);
        // Replaces the two move bits and keeps the other six: 0x06 with button 1 on Move and
        // button 2 on Select becomes 0x04 | 1 = 0x05.
        b[2] = static_cast<std::uint8_t>((b[2] & ~3) | (IsDialogItemChecked(d, 1112) ? 1 : 0) |
                                         (IsDialogItemChecked(d, 1113) ? 2 : 0));
        WriteDeviceEntryData(b, 9, panel.kind);
        MarkPreferencesModified();
      }
      delete &panel;
      break;
    default:
      break;
  }
}

// --- Serial tracker ----------------------------------------------------------------

constexpr int kDelayBar = 1136, kDelayText = 1137, kBirdsCombo = 1086, kLockCheck = 1146, kCrtCheck = 1152;
// The axis combo boxes in the order of the entry's axis bytes.
constexpr int kAxisCombos[6] = {1139, 1141, 1140, 1142, 1144, 1143};

// The axis boxes stand on the form in another order than their bytes in the entry. The leftmost,
// 1140, is at index 2 of kAxisCombos and so belongs to data byte 6 + 2 = 8.
const DialogControl kTrackerControls[] = {
    {0, DialogControlKind::StaticText, "Serial Port", 4, 6, 44, 9},
    {kPortCombo, DialogControlKind::ComboBox, "", 50, 4, 50, 14},
    {kBirdsCombo, DialogControlKind::ComboBox, "", 106, 4, 50, 14},
    {0, DialogControlKind::StaticText, "Initial Delay", 4, 24, 44, 9},
    {kDelayBar, DialogControlKind::ScrollBar, "", 50, 24, 90, 10},
    {kDelayText, DialogControlKind::StaticText, "", 144, 24, 24, 9},
    {0, DialogControlKind::StaticText, "ms", 170, 24, 12, 9},
    {1140, DialogControlKind::ComboBox, "", 4, 42, 34, 14},
    {1141, DialogControlKind::ComboBox, "", 40, 42, 34, 14},
    {1139, DialogControlKind::ComboBox, "", 76, 42, 34, 14},
    {1143, DialogControlKind::ComboBox, "", 114, 42, 34, 14},
    {1144, DialogControlKind::ComboBox, "", 150, 42, 34, 14},
    {1142, DialogControlKind::ComboBox, "", 186, 42, 34, 14},
    {kLockCheck, DialogControlKind::CheckBox, "Sudden Change Lock", 4, 62, 90, 10},
    {kCrtCheck, DialogControlKind::CheckBox, "CRT Sync", 100, 62, 60, 10},
};
const DialogTemplate kTrackerTemplate = {PANEL_SERIAL_TRACKER, nullptr, "MS Sans Serif", 8, 220, 76, kTrackerControls,
                                         std::size(kTrackerControls)};

// 80 leading bytes followed by 196 bytes of entry data.
constexpr std::size_t kInputSettingsSize = 276;

// A copy of the whole input settings block, not just the entry, because applying puts the full
// block back. The creator fills it before the window is made.
struct SerialTrackerPanel : PanelBase {
  std::int16_t kind = 0;
  std::uint8_t settings[kInputSettingsSize] = {};
};

// Init shows the copied settings, scrolling affects the controls alone, and Destroy packs the
// controls into the copy and hands it on to the entry and the live block.
void SerialTrackerProc(Dialog& d, DialogEvent event, int) {
  auto& panel = *static_cast<SerialTrackerPanel*>(DialogUserData(d));
  // Offsets from here: 0 the port, 2 the delay, 4 the flags, 6 to 11 the six axes, 12 the number
  // of birds.
  std::uint8_t* e = panel.settings + 80;  // the entry's data
  switch (event) {
    case DialogEvent::Init: {
      PlaceDevicePanel(*panel.page, d);
      for (const char* name : kPortNames) AddDialogListLine(d, kPortCombo, name);
      for (const char* name : {"1 Bird", "2 Birds", "3 Birds"}) AddDialogListLine(d, kBirdsCombo, name);
      SetDialogListSelection(d, kPortCombo, ReadU16LE(e));
      const int birds = static_cast<std::int8_t>(e[12]) - 1;
      SetDialogListSelection(d, kBirdsCombo, birds < 0 ? 0 : birds);
      for (int a = 0; a < 6; ++a) {
        for (const char* axis : {"+ X", "+ Y", "+ Z", "- X", "- Y", "- Z"}) AddDialogListLine(d, kAxisCombos[a], axis);
        const int v = static_cast<std::int8_t>(e[6 + a]);
        // Bit 2 marks an axis with a minus sign and the low bits say which one: 5 gives (5 & 3) +
        // 3 = 4, "- Y", while 1 stays 1, "+ Y".
        SetDialogListSelection(d, kAxisCombos[a], (v & 4) != 0 ? (v & 3) + 3 : v);
      }
      const std::uint16_t flags = ReadU16LE(e + 4);
      SetDialogItemChecked(d, kLockCheck, (flags & 4) != 0);
      // The two low bits are compared as one value, so 3 does not count as checked.
      SetDialogItemChecked(d, kCrtCheck, (flags & 3) == 2);
      // Destroy stores the birds and the flags for kind 3 alone, so behind these hidden controls
      // the bytes of kind 4 stay as they were read.
      if (panel.kind == 4) {
        for (int id : {kBirdsCombo, kCrtCheck, kLockCheck}) ShowDialogItem(d, id, false);
      }
      const int delay = static_cast<std::int16_t>(ReadU16LE(e + 2));
      SetDialogScrollRange(d, kDelayBar, 1000, 5000);
      SetDialogScrollPosition(d, kDelayBar, delay);
      // Shows the position read back from the bar rather than the stored delay, so the text agrees
      // with what will be saved.
      SetItemNumber(d, kDelayText, DialogScrollPosition(d, kDelayBar));
      break;
    }
    case DialogEvent::Scroll: {
      const DialogScroll scroll = LastDialogScroll(d);
      if (scroll.id != kDelayBar) break;
      // The limits must match the range set at Init.
      const int v = ScrolledPosition(scroll, DialogScrollPosition(d, kDelayBar), 1000, 5000, 100);
      SetDialogScrollPosition(d, kDelayBar, v);
      SetItemNumber(d, kDelayText, v);
      break;
    }
    case DialogEvent::Destroy:
      if (Applying(d)) {
        const int port = DialogListSelection(d, kPortCombo);
        // No selection is saved as port 0, "None".
        WriteU16LE(e, static_cast<std::uint16_t>(port < 0 ? 0 : port));
        WriteU16LE(e + 2, static_cast<std::uint16_t>(DialogScrollPosition(d, kDelayBar)));
        for (int a = 0; a < 6; ++a) {
          const int index = DialogListSelection(d, kAxisCombos[a]);
          const int axis = index < 0 ? 0 : index;
          e[6 + a] = static_cast<std::uint8_t>(axis <= 3 ? axis : (axis - 3) | 4);
        }
        if (panel.kind == 3) {
          const int birds = DialogListSelection(d, kBirdsCombo);
          e[12] = static_cast<std::uint8_t>((birds < 0 ? 0 : birds) + 1);
          // Clears the lock bit and the two sync bits, then sets what is checked: both boxes give
          // 4 | 2 = 6. The upper 13 bits survive.
          std::uint16_t flags = ReadU16LE(e + 4) & ~7u;
          if (IsDialogItemChecked(d, kLockCheck)) flags |= 4;
          if (IsDialogItemChecked(d, kCrtCheck)) flags |= 2;
          WriteU16LE(e + 4, flags);
        }
        WriteDeviceEntryData(e, kInputSettingsSize - 80, panel.kind);
        // The running settings get the same bytes as the entry, including the 80 in front of it.
        // The block is touched under the same condition as when the panel was filled from it.
        if (InputSettingsBlockValid) std::memcpy(InputSettingsBlock, panel.settings, kInputSettingsSize);
        MarkPreferencesModified();
      }
      delete &panel;
      break;
    default:
      break;
  }
}

// --- Network ----------------------------------------------------------------------

constexpr int kUserCombo = 1156, kTotalCombo = 1157, kLongBar = 1159, kShortBar = 1160;
constexpr int kLongText = 1161, kShortText = 1162;
constexpr std::uint16_t kNetworkRecordKind = 26;
// A header of 4 bytes, kind and length, and a body of 16.
constexpr int kNetworkRecordSize = 20;

const DialogControl kNetworkControls[] = {
    {0, DialogControlKind::Group, "User Information", 4, 2, 176, 38},
    {0, DialogControlKind::StaticText, "User ID", 10, 14, 40, 9},
    {kUserCombo, DialogControlKind::ComboBox, "", 10, 24, 50, 14},
    {0, DialogControlKind::StaticText, "Total Users", 90, 14, 50, 9},
    {kTotalCombo, DialogControlKind::ComboBox, "", 90, 24, 50, 14},
    {0, DialogControlKind::Group, "Timouts", 4, 44, 176, 50},
    {0, DialogControlKind::StaticText, "Long", 10, 56, 24, 9},
    {kLongBar, DialogControlKind::ScrollBar, "", 36, 56, 90, 10},
    {kLongText, DialogControlKind::StaticText, "500 ms", 130, 56, 40, 9},
    {0, DialogControlKind::StaticText, "Short", 10, 74, 24, 9},
    {kShortBar, DialogControlKind::ScrollBar, "", 36, 74, 90, 10},
    {kShortText, DialogControlKind::StaticText, "500 ms", 130, 74, 40, 9},
};
const DialogTemplate kNetworkTemplate = {PANEL_NETWORK, nullptr, "MS Sans Serif", 8, 184, 99, kNetworkControls,
                                         std::size(kNetworkControls)};

// The body holds the number of users at 0, the user's number from 0 at 2, the long time at 4 and
// the short one at 8, both in milliseconds. Bytes 12 to 15 are carried along unchanged.
// inConfiguration remembers which bank the record came from, so that it goes back there.
struct NetworkPanel : PanelBase {
  std::uint8_t body[16] = {};
  bool inConfiguration = false;
};

// The last record of `kind` in a bank's record list, and the list's end
// record; both null when the bank has no list.
struct RecordSearch {
  // Points at the record's body, past its 4 header bytes, whereas end points at the start of the
  // end record. Both point into the bank's buffer, so search again after the bank has changed
  // instead of keeping them.
  std::uint8_t* found = nullptr;
  std::uint8_t* end = nullptr;
};

RecordSearch SearchBank(const PartBank& bank, std::uint16_t kind) {
  RecordSearch search;
  // A bank without a buffer, or with no more than its header, has no list to walk.
  if (bank.buffer == nullptr || bank.used <= PART_HEADER_SIZE) return search;
  RecordWalk walk{bank.buffer + PART_HEADER_SIZE, bank.buffer + bank.used, true};
  PartRecord record;
  for (;;) {
    // Remembers where the record starts before NextRecord moves the walk on.
    std::uint8_t* at = bank.buffer + (walk.at - bank.buffer);
    const RecordStep step = NextRecord(walk, &record);
    // Noted before the loop is left. If the walk stops for another reason, end stays null, and
    // WriteNetworkRecord then writes nothing.
    if (step == RECORD_STEP_END) search.end = at;
    if (step != RECORD_STEP_RECORD) break;
    // A record too short for the 16 body bytes is passed over, so callers may copy that many from
    // found. A later match replaces an earlier one, which makes the last record count.
    if (record.kind == kind && record.length >= 4 + 16) search.found = at + 4;
  }
  return search;
}

// A time of the panel, in steps of half a second, shown in milliseconds.
void SetStepsText(Dialog& d, int id, int steps, bool withUnit) {
  // 3 steps show as 1500 and the highest setting, 60, as 30000.
  SetItemNumber(d, id, steps * 500L, withUnit ? "ms" : nullptr);
}

// The user box has as many lines as there are users, so it is rebuilt whenever the total changes.
// The user is a line number from 0.
void FillUserCombo(Dialog& d, int total, int user) {
  ClearDialogList(d, kUserCombo);
  AddNumberLines(d, kUserCombo, total);
  SetDialogListSelection(d, kUserCombo, user);
}

// Builds a complete record from the panel's body and adds it to the bank the old one came from, or
// to the preferences if there was none or the configuration bank has gone.
void WriteNetworkRecord(NetworkPanel& panel) {
  std::uint8_t record[kNetworkRecordSize];
  WriteU16LE(record, kNetworkRecordKind);
  WriteU16LE(record + 2, kNetworkRecordSize);
  std::memcpy(record + 4, panel.body, 16);
  const bool configuration = panel.inConfiguration && ConfigurationBank.buffer != nullptr;
  // Searches afresh, since the bank may have changed while the panel was open.
  const RecordSearch search = SearchBank(configuration ? ConfigurationBank : PreferencesBank, kNetworkRecordKind);
  // Without an end record there is no place to insert.
  if (search.end == nullptr) return;
  // The new record goes last, so it is the one that counts; the earlier
  // records stay.
  OutOfMemoryFlag = 0;
  if (configuration) {
    // Goes in front of the end record, so the list stays properly closed.
    ReplaceConfigurationBytes(search.end, kNetworkRecordSize, 0, record);
  } else {
    ReplacePreferencesRange(search.end, kNetworkRecordSize, 0, record);
  }
  if (OutOfMemoryFlag != 0) return;  // the alert has said so; nothing was written
  RebuildViewpointTable();
  // Reached after a successful write, so a failed one does not mark the part as modified.
  PartModifiedFlags |= configuration ? PART_MASK_CONFIGURATION : PART_MASK_PREFERENCES;
}

// The body is read at Init and rebuilt from the controls at Destroy. In between, the one link
// between controls is that the total decides how many users can be chosen.
void NetworkProc(Dialog& d, DialogEvent event, int id) {
  auto& panel = *static_cast<NetworkPanel*>(DialogUserData(d));
  switch (event) {
    case DialogEvent::Init: {
      PlaceDevicePanel(*panel.page, d);
      // A world's record may say anything: the panel shows what it can offer.
      const int stored = ReadU16LE(panel.body);
      // Kept within the 32 lines of the total box: 0 becomes 1 and 500 becomes 32.
      const int total = stored < 1 ? 1 : stored > 32 ? 32 : stored;
      // The user's number must stay below the total: a stored 5 with 3 users shows as 2.
      const int user = ReadU16LE(panel.body + 2) < total ? ReadU16LE(panel.body + 2) : total - 1;
      SetDialogScrollRange(d, kLongBar, 1, 60);
      SetDialogScrollRange(d, kShortBar, 1, 60);
      // Milliseconds become steps of 500, rounded down: 30000 gives 60 and 750 gives 1. Applying
      // multiplies back, so a time between two steps is saved as the lower one.
      SetDialogScrollPosition(d, kLongBar, static_cast<int>(ReadU32LE(panel.body + 4) / 500));
      SetDialogScrollPosition(d, kShortBar, static_cast<int>(ReadU32LE(panel.body + 8) / 500));
      SetStepsText(d, kLongText, DialogScrollPosition(d, kLongBar), true);
      SetStepsText(d, kShortText, DialogScrollPosition(d, kShortBar), true);
      AddNumberLines(d, kTotalCombo, 32);
      SetDialogListSelection(d, kTotalCombo, total - 1);
      FillUserCombo(d, total, user);
      break;
    }
    case DialogEvent::Selection:
      if (id == kTotalCombo && DialogListSelection(d, kTotalCombo) >= 0) {
        const int total = DialogListSelection(d, kTotalCombo) + 1;
        int user = DialogListSelection(d, kUserCombo);
        if (user >= total) user = total - 1;
        FillUserCombo(d, total, user);
      }
      break;
    case DialogEvent::Scroll: {
      const DialogScroll scroll = LastDialogScroll(d);
      // Both bars share the range 1 to 60, so one calculation serves them and the id merely picks
      // the text to update.
      if (scroll.id != kLongBar && scroll.id != kShortBar) break;
      const int v = ScrolledPosition(scroll, DialogScrollPosition(d, scroll.id), 1, 60, 10);
      SetDialogScrollPosition(d, scroll.id, v);
      SetStepsText(d, scroll.id == kLongBar ? kLongText : kShortText, v, false);
      break;
    }
    case DialogEvent::Destroy:
      if (Applying(d)) {
        const int total = DialogListSelection(d, kTotalCombo), user = DialogListSelection(d, kUserCombo);
        // The line number is one less than the total. Without a selection a single user is saved.
        WriteU16LE(panel.body, static_cast<std::uint16_t>(total < 0 ? 1 : total + 1));
        WriteU16LE(panel.body + 2, static_cast<std::uint16_t>(user < 0 ? 0 : user));
        WriteU32LE(panel.body + 4, static_cast<std::uint32_t>(DialogScrollPosition(d, kLongBar)) * 500u);
        WriteU32LE(panel.body + 8, static_cast<std::uint32_t>(DialogScrollPosition(d, kShortBar)) * 500u);
        WriteNetworkRecord(panel);
      }
      delete &panel;
      break;
    default:
      break;
  }
}

// Takes over the panel data: the window's Destroy handler frees it, or this function does if no
// window was made. Callers must not touch the panel afterwards, and get null on failure.
template <typename Panel>
Dialog* MakePanel(DevicesPage& page, const DialogTemplate& dialogTemplate, DialogProc procedure, Panel* panel) {
  // Has to come before the window is created, because Init places the panel through its page.
  panel->page = &page;
  Dialog* dialog = page.dialog != nullptr ? CreateChildDialog(*page.dialog, dialogTemplate, procedure, panel) : nullptr;
  if (dialog == nullptr) delete panel;
  return dialog;
}

}  // namespace

// Returns the body of the network record in force, or null if neither bank has one. A record in
// the configuration wins over one in the preferences. The pointer leads into the bank itself, so
// use it before the bank changes.
std::uint8_t* FindNetworkRecord() {
  std::uint8_t* found = SearchBank(PreferencesBank, kNetworkRecordKind).found;
  if (std::uint8_t* inConfiguration = SearchBank(ConfigurationBank, kNetworkRecordKind).found) found = inConfiguration;
  return found;
}

Dialog* CreateNoSetupPanel(DevicesPage& page) {
  return MakePanel(page, kNoSetupTemplate, NoSetupProc, new PanelBase);
}

// Reads no entry data here, as SerialPortProc does that at Init once it has settled the kind.
Dialog* CreateSerialPortPanel(DevicesPage& page, int kind) {
  auto* panel = new SerialPortPanel;
  panel->kind = static_cast<std::int16_t>(kind);
  return MakePanel(page, kSerialPortTemplate, SerialPortProc, panel);
}

Dialog* CreatePointerDevicePanel(DevicesPage& page) {
  return MakePanel(page, kPointerTemplate, PointerDeviceProc, new PointerDevicePanel);
}

Dialog* CreateButtonFunctionsPanel(DevicesPage& page, int kind) {
  auto* panel = new ButtonFunctionsPanel;
  panel->kind = static_cast<std::int16_t>(kind);
  // Must be done before MakePanel, because Init fills the controls from this data.
  ReadDeviceEntryData(panel->buttonData, 9, kind);
  return MakePanel(page, kButtonFunctionsTemplate, ButtonFunctionsProc, panel);
}

Dialog* CreateSerialTrackerPanel(DevicesPage& page, int kind) {
  auto* panel = new SerialTrackerPanel;
  panel->kind = static_cast<std::int16_t>(kind);
  // The block comes first and the entry's own data is then read over its part from byte 80. The
  // other order would replace the device's entry with the block's bytes.
  if (InputSettingsBlockValid) std::memcpy(panel->settings, InputSettingsBlock, kInputSettingsSize);
  ReadDeviceEntryData(panel->settings + 80, kInputSettingsSize - 80, kind);
  return MakePanel(page, kTrackerTemplate, SerialTrackerProc, panel);
}

Dialog* CreateNetworkPanel(DevicesPage& page) {
  auto* panel = new NetworkPanel;
  // Defaults for when no bank has a record: one user, number 0, a long time of 30000 ms (60 steps)
  // and a short one of 10000 ms (20 steps).
  WriteU16LE(panel->body, 1);
  WriteU16LE(panel->body + 2, 0);
  WriteU32LE(panel->body + 4, 30000);
  WriteU32LE(panel->body + 8, 10000);
  // Decides where applying will write. It follows the same precedence as FindNetworkRecord, so the
  // record shown and the record written share a bank.
  panel->inConfiguration = SearchBank(ConfigurationBank, kNetworkRecordKind).found != nullptr;
  if (const std::uint8_t* record = FindNetworkRecord()) std::memcpy(panel->body, record, 16);
  return MakePanel(page, kNetworkTemplate, NetworkProc, panel);
}
