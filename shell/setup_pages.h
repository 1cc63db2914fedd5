// What the setup sheet's pages and the Devices page's setup panels share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/device_part.h"
#include "platform/property_sheet.h"

constexpr int DEVICE_ROWS = 32;
constexpr int PANEL_NO_SETUP = 155;
constexpr int PANEL_SERIAL_PORT = 156;
constexpr int PANEL_POINTER_DEVICE = 157;
constexpr int DIALOG_MOUSE_BUTTONS = 159;
constexpr int PANEL_BUTTON_FUNCTIONS = 168;
constexpr int PANEL_SERIAL_TRACKER = 169;
constexpr int PANEL_NETWORK = 170;

// The page's phase as the panels read it when they go.
constexpr std::int32_t PAGE_APPLYING = 1;
constexpr std::int32_t PAGE_IDLE = 2;

// The Devices page while the sheet runs.
struct DevicesPage {
  Dialog* dialog = nullptr;
  std::int16_t rowClass[DEVICE_ROWS] = {};
  std::int16_t rowKind[DEVICE_ROWS] = {};
  std::int32_t rowState[DEVICE_ROWS] = {};  // -1 offline, else the state flags
  std::int32_t rowDriver[DEVICE_ROWS] = {};
  std::int16_t rowCount = 0;
  Dialog* panel = nullptr;
  std::int32_t panelTemplate = -1;
  std::int16_t selectedRow = 0;
  std::int32_t phase = PAGE_IDLE;
  std::int32_t deviceFileAdded = 0;
};

// Places a panel inside the page's " Device Setup " box.
void PlaceDevicePanel(DevicesPage& page, Dialog& panel);
// Calls visit(entry) for every entry of an input-device group of this kind.
template <typename Visit>
void ForEachInputEntry(int kind, Visit&& visit);
// The data of the first input-device entry of `kind`, at most `room` bytes
// of it, into `destination`; false when there is no such entry.
bool ReadDeviceEntryData(std::uint8_t* destination, std::size_t room, int kind);
// Every input-device entry of `kind` takes its data from `source`: as many
// bytes as the entry holds, at most `room`.
void WriteDeviceEntryData(const std::uint8_t* source, std::size_t room, int kind);
// The page whose window was made last (0 Devices, 1 Display Options, 2
// Proportional Devices): the sheet opens there next time.
extern std::int16_t SetupCurrentPage;

// The Devices page's Reset button.
void OnResetDevice(DevicesPage& page);
// Gives the device list the keyboard focus back once a button of the page
// has done its work, so that the arrow keys go on choosing devices.
void FocusDeviceList(DevicesPage& page);
// The Devices page's Add button: a device information file the user
// chooses, and the device it describes added from it.
void OnAddDevice(DevicesPage& page);
void AddDeviceFromFile(DevicesPage& page, const char* path);

// The Proportional Devices page.
struct ProportionalPage {
  std::int16_t rowKind[DEVICE_ROWS] = {};
  std::int32_t rowDriver[DEVICE_ROWS] = {};
  std::int16_t rowCount = 0;
  std::int16_t selectedRow = 0;
  std::int16_t sensitivity[6] = {};
  std::int16_t deadZone[6] = {};
  std::int16_t significantAxes = 0;
};
extern const DialogTemplate ProportionalPageTemplate;
void ProportionalPageProc(Dialog& dialog, DialogEvent event, int id);

// The panels: each made as a child of the page; it writes its values back
// when it goes while the page applies.
Dialog* CreateNoSetupPanel(DevicesPage& page);
Dialog* CreateSerialPortPanel(DevicesPage& page, int kind);
Dialog* CreatePointerDevicePanel(DevicesPage& page);
Dialog* CreateButtonFunctionsPanel(DevicesPage& page, int kind);
Dialog* CreateSerialTrackerPanel(DevicesPage& page, int kind);
Dialog* CreateNetworkPanel(DevicesPage& page);

// The network settings record the panel edits: the body of the last record
// of kind 26 in the configuration part when it has one, else in the
// preferences; null when neither has.
std::uint8_t* FindNetworkRecord();

// A scroll bar's new position for a request: a line is 1, a page
// `pageStep`, and the result stays within low..high.
int ScrolledPosition(const DialogScroll& scroll, int p, int low, int high, int pageStep);

// A whole number in a text or edit control, followed by " " and `unit`
// when one is given.
void SetItemNumber(Dialog& d, int id, long value, const char* unit = nullptr);
// The lines "1" to "count" of a list or combo box, after what it holds.
void AddNumberLines(Dialog& d, int id, int count);

// The device records as the engine applied them last.
ByteSpan DeviceRecordsPart();

template <typename Visit>
void ForEachInputEntry(int kind, Visit&& visit) {
  WalkDeviceEntries(DeviceRecordsPart(), [&](std::uint16_t driverClass, const DeviceEntryRef& entry) {
    if (driverClass == 5 && entry.deviceType == kind) visit(entry);
  });
}
