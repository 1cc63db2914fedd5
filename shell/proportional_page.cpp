// The setup sheet's "Proportional Devices" page: per-axis sensitivity and
// dead zone and the number of significant axes of the 3-D input devices,
// stored in the selected input-settings record.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/config_records.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "shell/setup_pages.h"
#include "world/bank_fields.h"
#include "world/part_banks.h"

namespace {

constexpr int kDeviceList = 1069, kDeviceName = 1194, kRecordCombo = 1042, kCopy = 1155;
// The ids skip 1191, so a button's number comes from its place in this array and not from
// subtracting the first id.
constexpr int kPresets[6] = {1187, 1188, 1189, 1190, 1192, 1193};
constexpr int kSensitivityBars[6] = {1164, 1165, 1166, 1167, 1168, 1169};
constexpr int kSensitivityTexts[6] = {1086, 1087, 1088, 1089, 1090, 1091};
constexpr int kDeadZoneBars[6] = {1176, 1177, 1178, 1179, 1180, 1181};
constexpr int kDeadZoneTexts[6] = {1080, 1081, 1082, 1083, 1084, 1085};
constexpr int kAxisArea = 34;  // the first axis block of a settings body
// The most bytes of a settings record that are written back; longer records keep their tail
// unchanged.
constexpr std::size_t kSavedBytes = 128;

// One row of five controls for axis n at height y. The same n indexes the id arrays and the page's
// sensitivity and dead zone values, so the rows must stay in axis order.
#define AXIS_ROW(n, label, y)                                                             \
  {0, DialogControlKind::StaticText, label, 7, y, 44, 9},                                 \
      {kSensitivityBars[n], DialogControlKind::ScrollBar, "", 54, y, 70, 9},              \
      {kSensitivityTexts[n], DialogControlKind::StaticText, "0", 127, y, 14, 9},          \
      {kDeadZoneBars[n], DialogControlKind::ScrollBar, "", 146, y, 70, 9},                \
      {kDeadZoneTexts[n], DialogControlKind::StaticText, "0", 219, y, 14, 9}

const DialogControl kControls[] = {
    {kDeviceList, DialogControlKind::List, "", 7, 5, 110, 40},
    {kDeviceName, DialogControlKind::StaticText, "None Selected", 124, 5, 118, 9},
    {kRecordCombo, DialogControlKind::ComboBox, "", 124, 17, 80, 14},
    {kCopy, DialogControlKind::PushButton, "&Copy", 208, 17, 34, 14},
    {0, DialogControlKind::StaticText, "Significant Axes", 124, 35, 70, 9},
    {kPresets[0], DialogControlKind::RadioButton, "1", 7, 50, 22, 10},
    {kPresets[1], DialogControlKind::RadioButton, "2", 31, 50, 22, 10},
    {kPresets[2], DialogControlKind::RadioButton, "3", 55, 50, 22, 10},
    {kPresets[3], DialogControlKind::RadioButton, "4", 79, 50, 22, 10},
    {kPresets[4], DialogControlKind::RadioButton, "5", 103, 50, 22, 10},
    {kPresets[5], DialogControlKind::RadioButton, "6", 127, 50, 22, 10},
    {0, DialogControlKind::StaticText, "Sensitivity", 54, 66, 70, 9},
    {0, DialogControlKind::StaticText, "Dead Zone", 146, 66, 70, 9},
    AXIS_ROW(0, "X Move", 78),
    AXIS_ROW(1, "Y Move", 92),
    AXIS_ROW(2, "Z Move", 106),
    AXIS_ROW(3, "X Rotate", 120),
    AXIS_ROW(4, "Y Rotate", 134),
    AXIS_ROW(5, "Z Rotate", 148),
};
#undef AXIS_ROW

// Finds record n of kinds 15 and 21 (counted together) in the preferences
// and then the configuration; a kind-15 record found later wins.
ConfigRecord SettingsRecord(int n) {
  // The number n is applied to each list on its own, so when both have a kind-15 record n, the
  // configuration's is returned. If n falls on kind 21 in both, or past their ends, nothing is
  // chosen, and callers must test the body for null.
  ConfigRecord chosen;
  for (ByteSpan list : {DriverEnv.preferences, DriverEnv.configuration}) {
    const ConfigRecord r = FindConfigRecord(list, 15, 21, n);
    if (r.body != nullptr && r.kind == 15) chosen = r;
  }
  return chosen;
}

// The two lists share their numbers, so the longer one decides: two records in the preferences and
// three in the configuration give 3, not 5. Counting stops at 256 for each list.
int SettingsRecordCount() {
  int most = 0;
  for (ByteSpan list : {DriverEnv.preferences, DriverEnv.configuration}) {
    int count = 0;
    while (FindConfigRecord(list, 15, 21, count).body != nullptr && count < 256) ++count;
    if (count > most) most = count;
  }
  return most;
}

// Makes record n the selected one, for the engine and the open devices.
void SelectProportionalRecord(int n) {
  // 0xFF stands for no selection in ProportionalSelector, so the highest record number accepted is
  // 0xFE.
  if (n < 0 || n > 0xFE) return;
  ProportionalSelector = 0xFF;
  ConfigureInputDevices(n);
}

// This test decides both which drivers get a row in the device list and which ones take up space
// in the axis area. The two uses must agree, or the offsets from AxisBlockOffset would point into
// another device's block.
bool IsProportional(int driver) {
  const DriverDescriptor* d = DeviceDriverRecords[driver];
  return DeviceTypes[DRIVER_CLASS_INPUT][driver] != INPUT_KIND_MOUSE_MOVEMENT && d != nullptr && d->status == 0 &&
         InputDeviceAxes[driver] > 0;
}

// The offset of the selected row's axis block: past the blocks of the
// proportional devices selected before it.
int AxisBlockOffset(const ProportionalPage& page) {
  int at = kAxisArea;
  if (page.rowCount == 0) return at;
  const int target = page.rowDriver[page.selectedRow];
  for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_INPUT]; ++k) {
    const int driver = SelectedDriverLists[DRIVER_CLASS_INPUT][k];
    if (driver == target) break;
    // A device's block holds one sensitivity and one dead zone byte per axis and one byte for the
    // significant axes. A six-axis device thus takes 13 bytes, and if it comes first, the next
    // block starts at 34 + 13 = 47.
    if (IsProportional(driver)) at += 2 * InputDeviceAxes[driver] + 1;
  }
  return at;
}

// Takes bytes 0 to 5 as sensitivities, 6 to 11 as dead zones and 12 as the significant axes. Each
// is read as a signed byte, so 0xFF becomes -1. Apply builds its block in the same order.
void LoadMembers(ProportionalPage& page, const std::uint8_t* block) {
  for (int a = 0; a < 6; ++a) {
    page.sensitivity[a] = static_cast<std::int8_t>(block[a]);
    page.deadZone[a] = static_cast<std::int8_t>(block[6 + a]);
  }
  page.significantAxes = static_cast<std::int8_t>(block[12]);
}

// Redraws everything from the page's values, so callers change the page first and then call this.
void UpdateProportionalControls(Dialog& d, const ProportionalPage& page) {
  for (int a = 0; a < 6; ++a) {
    SetItemNumber(d, kSensitivityTexts[a], static_cast<std::uint16_t>(page.sensitivity[a]));
    SetDialogScrollPosition(d, kSensitivityBars[a], page.sensitivity[a]);
    SetItemNumber(d, kDeadZoneTexts[a], static_cast<std::uint16_t>(page.deadZone[a]));
    SetDialogScrollPosition(d, kDeadZoneBars[a], page.deadZone[a]);
  }
  for (int n = 0; n < 6; ++n) {
    // Button n stands for n + 1 axes; a stored value outside 1 to 6 leaves all six unchecked.
    SetDialogItemChecked(d, kPresets[n], page.significantAxes == n + 1);
  }
}

void InitPage(Dialog& d, ProportionalPage& page) {
  page = ProportionalPage{};
  WalkDeviceEntries(DeviceRecordsPart(), [&](std::uint16_t driverClass, const DeviceEntryRef& entry) {
    if (driverClass != DRIVER_CLASS_INPUT) return;
    // One entry can add several rows, one for each proportional driver of its device type. The
    // DEVICE_ROWS limit keeps the row arrays from overflowing.
    for (int i = 0; i < DRIVERS_PER_CLASS && page.rowCount < DEVICE_ROWS; ++i) {
      if (DeviceTypes[DRIVER_CLASS_INPUT][i] != entry.deviceType || !IsProportional(i)) continue;
      const char* name = DriverNames[DRIVER_CLASS_INPUT][i];
      // Each list line is added together with its array entry, so the list's selection can be used
      // directly as an index into rowDriver.
      AddDialogListLine(d, kDeviceList, name != nullptr ? name : "");
      page.rowKind[page.rowCount] = static_cast<std::int16_t>(entry.deviceType);
      page.rowDriver[page.rowCount] = i;
      ++page.rowCount;
    }
  });
  if (page.rowCount > 0) {
    SetDialogListSelection(d, kDeviceList, 0);
    SetDialogItemText(d, kDeviceName, DriverNames[DRIVER_CLASS_INPUT][page.rowDriver[0]]);
  }
  SetupCurrentPage = 2;
  const int count = SettingsRecordCount();
  for (int n = 0; n < count; ++n) {
    // Only a record of kind 15 carries a name.
    const ConfigRecord r = SettingsRecord(n);
    std::string name;
    if (r.body != nullptr && r.bodyLength > INPUT_SETTINGS_NAME) {
      const char* text = reinterpret_cast<const char*>(r.body + INPUT_SETTINGS_NAME);
      // The length is bounded by the end of the record, so a name without a terminating zero is
      // not read past it.
      name.assign(text, strnlen(text, r.bodyLength - INPUT_SETTINGS_NAME));
    }
    // A record without a name still gets an empty line. Leaving it out would shift the later
    // lines, and the Copy button uses the line number as the record number.
    AddDialogListLine(d, kRecordCombo, name.c_str());
  }
  if (ProportionalSelector != 0xFF) SetDialogListSelection(d, kRecordCombo, ProportionalSelector);
  if (InputSettingsBlockValid) LoadMembers(page, InputSettingsBlock + kAxisArea);
  for (int a = 0; a < 6; ++a) {
    // These limits must match the ones in Scroll, 15 for sensitivity and 63 for dead zone.
    SetDialogScrollRange(d, kSensitivityBars[a], 0, 15);
    SetDialogScrollRange(d, kDeadZoneBars[a], 0, 63);
  }
  UpdateProportionalControls(d, page);
}

void Scroll(Dialog& d, ProportionalPage& page) {
  const DialogScroll scroll = LastDialogScroll(d);
  for (int a = 0; a < 6; ++a) {
    const bool sensitivity = scroll.id == kSensitivityBars[a];
    // An id that belongs to neither bar of any axis passes through the loop without changing
    // anything.
    if (!sensitivity && scroll.id != kDeadZoneBars[a]) continue;
    const int most = sensitivity ? 15 : 63;
    const int p = DialogScrollPosition(d, scroll.id);
    const int v = ScrolledPosition(scroll, p, 0, most, 5);
    (sensitivity ? page.sensitivity : page.deadZone)[a] = static_cast<std::int16_t>(v);
    // Compared with the bar's position before the event, so a scroll that moves nothing does not
    // mark the page as modified.
    if (v != p) SetPageModified(d, true);
    UpdateProportionalControls(d, page);
  }
}

// Stores the working settings into the selected kind-15 record (only while
// there are device records) and marks the part that holds it.
void SaveProportionalRecord() {
  const int selector = ProportionalSelector;
  const ConfigRecord r = selector != 0xFF && DeviceRecordsPart().data != nullptr ? SettingsRecord(selector)
                                                                                  : ConfigRecord{};
  if (r.body == nullptr) return;
  // The record's address tells which list it came from: inside the configuration's bytes it marks
  // that part, otherwise the preferences.
  const bool inConfiguration = r.body >= DriverEnv.configuration.data &&
                               r.body < DriverEnv.configuration.data + DriverEnv.configuration.length;
  PartModifiedFlags |= inConfiguration ? PART_MASK_CONFIGURATION : PART_MASK_PREFERENCES;
  const std::size_t n = r.bodyLength < kSavedBytes ? r.bodyLength : kSavedBytes;
  // The bytes the devices are given (their own device parts) are not stored.
  std::uint8_t saved[kSavedBytes];
  std::memcpy(saved, InputSettingsBlock, n);
  // With n = 128, bytes 0 to 79 come from the working block and 80 to 127 are put back from the
  // record. A record of 80 bytes or fewer has no such tail and is taken wholly from the working
  // block.
  std::memcpy(saved + 80, r.body + 80, n > 80 ? n - 80 : 0);
  // The record is overwritten in place at its existing length, so the records after it do not
  // move.
  std::memcpy(const_cast<std::uint8_t*>(r.body), saved, n);
  // The open devices take the stored settings again.
  SelectProportionalRecord(selector);
}

void Apply(ProportionalPage& page) {
  // The page's values have to reach the working block first, because SaveProportionalRecord copies
  // from that block and not from the page.
  if (page.rowCount > 0 && InputSettingsBlockValid) {
    std::uint8_t block[13];
    for (int a = 0; a < 6; ++a) {
      block[a] = static_cast<std::uint8_t>(page.sensitivity[a]);
      block[6 + a] = static_cast<std::uint8_t>(page.deadZone[a]);
    }
    block[12] = static_cast<std::uint8_t>(page.significantAxes);
    const int driver = page.rowDriver[page.selectedRow];
    const int at = AxisBlockOffset(page);
    std::size_t n = 2 * static_cast<std::size_t>(InputDeviceAxes[driver]) + 1;
    // The axis count comes from the driver, so the copy is held to the 13 bytes built here.
    if (n > sizeof block) n = sizeof block;
    // The axis area ends where the device part begins.
    if (at + static_cast<int>(n) <= 80) std::memcpy(InputSettingsBlock + at, block, n);
  }
  SaveProportionalRecord();
}

}  // namespace

const DialogTemplate ProportionalPageTemplate = {149, "Proportional Devices", "MS Sans Serif", 8, 250, 210, kControls,
                                                 std::size(kControls)};

// The dialog's user data must point to a ProportionalPage, which holds the state between events.
// Changes made with the bars and buttons stay there until Apply, whereas Copy selects its record
// at once.
void ProportionalPageProc(Dialog& d, DialogEvent event, int id) {
  ProportionalPage& page = *static_cast<ProportionalPage*>(DialogUserData(d));
  switch (event) {
    case DialogEvent::Init:
      InitPage(d, page);
      break;
    case DialogEvent::Selection:
      if (id == kDeviceList && page.rowCount > 0 && DialogListSelection(d, kDeviceList) >= 0) {
        // Set before the calls below, since AxisBlockOffset and the name lookup both depend on the
        // selected row.
        page.selectedRow = static_cast<std::int16_t>(DialogListSelection(d, kDeviceList));
        if (InputSettingsBlockValid) LoadMembers(page, InputSettingsBlock + AxisBlockOffset(page));
        SetDialogItemText(d, kDeviceName, DriverNames[DRIVER_CLASS_INPUT][page.rowDriver[page.selectedRow]]);
        UpdateProportionalControls(d, page);
      }
      break;
    case DialogEvent::Command:
      for (int n = 0; n < 6; ++n) {
        if (id == kPresets[n]) page.significantAxes = static_cast<std::int16_t>(n + 1);
      }
      if (id == kCopy && DialogListSelection(d, kRecordCombo) >= 0) {
        SelectProportionalRecord(DialogListSelection(d, kRecordCombo));
        if (InputSettingsBlockValid) LoadMembers(page, InputSettingsBlock + kAxisArea);
        UpdateProportionalControls(d, page);
        SetPageModified(d, true);
      }
      break;
    case DialogEvent::Scroll:
      Scroll(d, page);
      break;
    case DialogEvent::Apply:
      Apply(page);
      break;
    default:
      break;
  }
}
