/*
 * Opens, configures and closes the drivers of each class, using the selection lists and the slot
 * calls of the driver table. An open puts its settings into the shared init record, calls slot 0
 * and judges the descriptor that comes back; closing mostly follows the lists saved at start,
 * since the selection may have changed meanwhile. Order matters between classes: the timer
 * supplies the tick address that input and network settings carry, and the mouse needs the display
 * rectangles and the timer. Failures of the timer, keyboard, display, mouse and network are left
 * as exit text for the caller to find.
 */
#include "engine/driver_open.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/device_part.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/base/message_format.h"
#include "engine/base/system_messages.h"
#include "display_list.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/exit_list.h"
#include "platform/tick.h"
#include "world/memory_blocks.h"
#include "engine/display_list_buffers.h"

DriverInitRecord DriverInit;
ScreenDescription ViewerScreenDescription;
DriverDescriptor* DisplayDescriptors[DRIVERS_PER_CLASS];
DisplayModeRecord* DisplayRecords[DRIVERS_PER_CLASS];
std::uint16_t DisplayRectangles[DRIVERS_PER_CLASS][4];
std::uint8_t CurrentDisplayMode;
KeyboardDescriptor* KeyStateTable;

// Turns each key state that is not 0 into the latch value and leaves the zeros as they are. Before
// the keyboard is opened and after it is closed there is no table, and nothing happens.
void ReleaseHeldKeys() {
  if (KeyStateTable == nullptr) return;
  auto* keys = static_cast<std::uint8_t*>(PointerFrom32(KeyStateTable->keyStates));
  if (keys == nullptr) return;
  for (int k = 0; k < 256; ++k) {
    if (keys[k] != 0) keys[k] = KEY_STATE_PRESS_LATCH;
  }
}
InputDeviceSettings InputSettings;
std::uint8_t InputSettingsBlock[INPUT_SETTINGS_BLOCK_SIZE];
bool InputSettingsBlockValid;
// 0xFF means that no settings record is current, so the next request in ConfigureInputDevices is
// carried out and not taken as already done.
std::uint8_t ProportionalSelector = 0xFF;
DriverDescriptor* DeviceDriverRecords[DRIVERS_PER_CLASS];
std::uint16_t InputDeviceAxes[DRIVERS_PER_CLASS];
std::uint16_t InputDeviceButtons[DRIVERS_PER_CLASS];
// Ten characters and the terminator; the digit at index 9 is what OpenInputDevices replaces.
char PropertyMenuName[11] = "PROP_MENU0";
DriverDescriptor* CurrentSoundDescriptor;
DriverDescriptor* SoundDriverRecords[DRIVERS_PER_CLASS];
NetworkSettings ViewerNetworkSettings;
TickVariable* TickCounterPointer;
TimerRequest PointerTimerRequest;

namespace {

// What a display's descriptor points at until its open answers.
DriverDescriptor g_failed_display{DRIVER_STATUS_FAILED, 0, "", ""};
// Stands in as the current sound descriptor while no driver has opened, so that readers find a
// failed status and a name instead of null.
DriverDescriptor g_no_sound{DRIVER_STATUS_FAILED, 0, " None", ""};
// This record and the next are handed to drivers by address. At file scope they outlive the call
// that fills them.
KeyboardSettingsRecord g_keyboard_settings;
DisplayModeRequest g_mode_request;
// Seconds are not negative, so -1 makes the first countdown call show its text.
long g_last_countdown = -1;
// SetExitText keeps the pointer and not the characters, so this text must outlive OpenNetworkLink.
char g_network_exit_text[256];

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

// Driver records carry 32-bit addresses. One that cannot be expressed that way becomes 0, the same
// value as an absent pointer.
std::uint32_t Low(const void* p) {
  std::uint32_t value = 0;
  return TryAddress32(p, &value) ? value : 0;
}

template <typename T>
std::uint32_t LowFunction(T* function) {
  return Low(reinterpret_cast<const void*>(function));
}

// A driver's open (slot 0) with its settings in the init record: the
// descriptor it answers, its status word telling whether the device opened.
DriverDescriptor* DriverOpen(int driverClass, int index, const void* settings) {
  // All opens share this one record, so the settings address has to be written directly before the
  // call.
  DriverInit.settings = Low(settings);
  return reinterpret_cast<DriverDescriptor*>(
      CallDriverSlot(driverClass, index, DRIVER_SLOT_OPEN, Word(&DriverInit)));
}

// A driver that answers its open with nothing has not opened.
bool Opened(const DriverDescriptor* d) { return d != nullptr && d->status == DRIVER_STATUS_OK; }

// A driver's close (slot 2, argument 0), with the driver made current first.
void DriverClose(int driverClass, int index) {
  CurrentDriverIndex[driverClass] = static_cast<std::uint16_t>(index);
  CallDriverSlot(driverClass, index, DRIVER_SLOT_CLOSE, 0);
}

// The settings of a device entry: its data, or null when it has none.
const void* EntryData(int driverClass, int index) {
  const DeviceEntryRef& entry = DeviceSettings[driverClass][index];
  return entry.head != nullptr && entry.dataLength > 0 ? entry.data() : nullptr;
}

// The timer, the keyboard and the displays open their driver 0 when the
// device records select none. It is remembered as running, so that its close
// finds it and a later restart does not take it for a change.
void SelectFirstWhenNone(int driverClass) {
  if (SelectedDriverCounts[driverClass] != 0) return;
  SelectedDriverCounts[driverClass] = 1;
  SelectedDriverLists[driverClass][0] = 0;
  DriverStateFlags[driverClass][0] |= DEVICE_SELECTED | DEVICE_RUNNING;
  StartDriverCounts[driverClass] = 1;
  StartDriverLists[driverClass][0] = 0;
}

// Opens the first selected driver of a class (driver 0 when none is) and
// makes it current, with its device data as settings when `withData`. Its
// descriptor, or null with the exit text pointing at `failMessage`.
DriverDescriptor* OpenFirstSelected(int driverClass, bool withData, MessageNumber failMessage) {
  SelectFirstWhenNone(driverClass);
  int index = SelectedDriverLists[driverClass][0];
  CurrentDriverIndex[driverClass] = static_cast<std::uint16_t>(index);
  DriverDescriptor* d = nullptr;
  // The test is needed because CallDriverSlot answers its argument when there is no table: the
  // address of the init record would come back and be read as a descriptor.
  if (DriverAt(driverClass, index) != nullptr) {
    d = DriverOpen(driverClass, index, withData ? EntryData(driverClass, index) : nullptr);
  }
  if (Opened(d)) return d;
  SetExitText(SystemMessage(failMessage));
  return nullptr;
}

// Closes the current driver of a class that had a driver at start.
void CloseWhenRunning(int driverClass) {
  // Asks the start count, because the setup sheet may have altered the selected one while the
  // driver kept running.
  if (StartDriverCounts[driverClass] == 0) return;
  DriverClose(driverClass, CurrentDriverIndex[driverClass]);
}

// Copies a device's data into the device part of the input settings; data
// longer than the 44 bytes there is cut, so it cannot run into the tick
// address and the overlay settings behind it.
void PutDeviceData(const std::uint8_t* data, std::size_t length) {
  std::uint8_t* to = InputSettings.bytes + INPUT_SETTINGS_DEVICE;
  // Clearing first keeps the tail of the previous device's longer data from showing behind shorter
  // data.
  std::memset(to, 0, INPUT_SETTINGS_DEVICE_SIZE);
  if (data == nullptr) return;
  std::memcpy(to, data, length < INPUT_SETTINGS_DEVICE_SIZE ? length : INPUT_SETTINGS_DEVICE_SIZE);
}

// A device with `axes` axes has used 2 x axes + 1 bytes of the per-axis
// settings (34 to 79): the rest moves down for the next device. A count that
// reaches past the area leaves nothing to move.
void ShiftAxisSettings(std::size_t used) {
  // The area is 46 bytes long. After a device with two axes, 5 bytes are used, so the 41 bytes
  // from offset 39 move down to 34 and the last 5 keep their old values. Source and target
  // overlap, hence memmove.
  std::uint8_t* area = InputSettings.bytes + INPUT_SETTINGS_AXES;
  constexpr std::size_t kSize = INPUT_SETTINGS_DEVICE - INPUT_SETTINGS_AXES;
  if (used >= kSize) return;
  std::memmove(area, area + used, kSize - used);
}

std::size_t AxisBytes(std::uint16_t axes) { return 2u * axes + 1u; }

// The device-specific settings of a device type from the kind-30 record:
// {u16 unused, then {u16 type, i16 length, bytes} ..., ended by a type <= 0}.
bool FindRecord30Entry(std::uint16_t type, const std::uint8_t** data, std::size_t* length) {
  ByteSpan r = DriverEnv.inputRecord30;
  if (r.data == nullptr) return false;
  std::size_t at = 2;
  while (at + 4 <= r.length) {
    std::int16_t entryType = ReadI16LE(r.data + at);
    std::int16_t entryLength = ReadI16LE(r.data + at + 2);
    if (entryType <= 0 || entryLength < 0) return false;
    // The loop condition has already shown that four bytes are left, so this subtraction cannot
    // wrap. An entry that would run past the record ends the search as not found.
    if (static_cast<std::size_t>(entryLength) > r.length - at - 4) return false;
    if (static_cast<std::uint16_t>(entryType) == type) {
      *data = r.data + at + 4;
      *length = static_cast<std::size_t>(entryLength);
      return true;
    }
    // Head and data are skipped together: an entry at offset 2 with 6 data bytes is followed by
    // one at offset 12.
    at += 4 + static_cast<std::size_t>(entryLength);
  }
  return false;
}

// Sends new settings to devices that are already open. It walks the list in the same order as
// OpenInputDevices and moves the axis settings by the same amounts, so each device gets the share
// it was opened with.
void ReconfigureInputDevices() {
  std::memcpy(InputSettings.bytes, InputSettingsBlock, INPUT_SETTINGS_SIZE);
  if (DriverEnv.deviceRecords.data != nullptr) {
    for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_INPUT]; ++k) {
      int i = SelectedDriverLists[DRIVER_CLASS_INPUT][k];
      if (!Opened(DeviceDriverRecords[i])) continue;
      const DeviceEntryRef& entry = DeviceSettings[DRIVER_CLASS_INPUT][i];
      PutDeviceData(entry.head != nullptr ? entry.data() : nullptr, entry.dataLength);
      // The device must be configured before the shift below, since its own axis settings lie at
      // the front of the area at this moment.
      CallDriverSlot(DRIVER_CLASS_INPUT, i, INPUT_SLOT_CONFIGURE, Word(&InputSettings));
      if (InputDeviceAxes[i] > 0 && DeviceTypes[DRIVER_CLASS_INPUT][i] != INPUT_KIND_MOUSE_MOVEMENT) {
        ShiftAxisSettings(AxisBytes(InputDeviceAxes[i]));
      }
    }
    return;
  }
  // Without device records just the first selected device is served, with its data taken from the
  // kind-30 record by device type.
  if (SelectedDriverCounts[DRIVER_CLASS_INPUT] == 0) return;
  int first = SelectedDriverLists[DRIVER_CLASS_INPUT][0];
  const DriverDescriptor* d = DeviceDriverRecords[first];
  if (d == nullptr) return;
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (FindRecord30Entry(d->kind, &data, &length)) PutDeviceData(data, length);
  if (Opened(d)) CallDriverSlot(DRIVER_CLASS_INPUT, first, INPUT_SLOT_CONFIGURE, Word(&InputSettings));
}

}  // namespace

// Forgets pointers and settings but closes nothing, so drivers that are open have to be closed
// beforehand.
void ClearDriverControl() {
  DriverInit = DriverInitRecord{};
  ViewerScreenDescription = ScreenDescription{};
  for (int i = 0; i < DRIVERS_PER_CLASS; ++i) {
    DisplayDescriptors[i] = nullptr;
    DisplayRecords[i] = nullptr;
    DeviceDriverRecords[i] = nullptr;
    SoundDriverRecords[i] = nullptr;
    InputDeviceAxes[i] = 0;
    InputDeviceButtons[i] = 0;
  }
  std::memset(DisplayRectangles, 0, sizeof DisplayRectangles);
  CurrentDisplayMode = 0;
  KeyStateTable = nullptr;
  InputSettings = InputDeviceSettings{};
  std::memset(InputSettingsBlock, 0, sizeof InputSettingsBlock);
  InputSettingsBlockValid = false;
  ProportionalSelector = 0xFF;
  std::memcpy(PropertyMenuName, "PROP_MENU0", sizeof PropertyMenuName);
  CurrentSoundDescriptor = nullptr;
  ViewerNetworkSettings = NetworkSettings{};
  TickCounterPointer = nullptr;
  g_last_countdown = -1;
}

// Must run before the first open, because drivers find the class table and the selection through
// this record. ClearDriverControl empties it again.
void PrepareDriverInitRecord() {
  DriverInit.classTable = Low(&DriverClasses);
  DriverInit.selectedCounts = Low(SelectedDriverCounts);
  DriverInit.selectedLists = Low(SelectedDriverLists);
  DriverInit.settings = 0;
}

std::uint32_t ReadTickCounter() {
  // Relaxed order is enough, as just the number is used and no other data depends on it. Without
  // an open timer the count reads 0.
  return TickCounterPointer != nullptr ? TickCounterPointer->load(std::memory_order_relaxed) : 0;
}

void PointerTimerHook() {}

void* DriverBufferReallocate(void* block, std::size_t size) {
  // The memory function takes a signed 32-bit size, so larger requests are turned away before the
  // cast. The block is not touched then and still belongs to the caller.
  if (size > 0x7FFFFF00u) return nullptr;
  return ReallocateMemory(block, static_cast<std::int32_t>(size));
}

void TickTimerDriver() {
  if (SelectedDriverCounts[DRIVER_CLASS_TIMER] == 0) return;
  CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER], TIMER_SLOT_MESSAGE_TICK, TickCount());
}

void AddTimerRequest(TimerRequest* request) {
  if (SelectedDriverCounts[DRIVER_CLASS_TIMER] == 0 || request == nullptr) return;
  CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER], TIMER_SLOT_ADD, Word(request));
}

void RemoveTimerRequest(TimerRequest* request) {
  if (SelectedDriverCounts[DRIVER_CLASS_TIMER] == 0 || request == nullptr) return;
  CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER], TIMER_SLOT_REMOVE,
                 Word(request));
}

DriverWord PauseTimerDriver(DriverWord value) {
  if (SelectedDriverCounts[DRIVER_CLASS_TIMER] == 0) return value;
  return CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER], TIMER_SLOT_PAUSE, value);
}

DriverWord ResumeTimerDriver(DriverWord value) {
  if (SelectedDriverCounts[DRIVER_CLASS_TIMER] == 0) return value;
  return CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER],
                        TIMER_SLOT_GET_DATE_TIME, value);
}

// Has to come before the input settings are loaded and the network is opened: both store the
// address kept in TickCounterPointer and would store 0 without it.
void OpenTimerDriver() {
  DriverDescriptor* d = OpenFirstSelected(DRIVER_CLASS_TIMER, false, MESSAGE_TIMER_FAILED);
  if (d == nullptr) return;
  TickCounterPointer = reinterpret_cast<TickVariable*>(
      CallDriverSlot(DRIVER_CLASS_TIMER, CurrentDriverIndex[DRIVER_CLASS_TIMER], TIMER_SLOT_GET_TICKS, 0));
}

void CloseTimerDriver() {
  CloseWhenRunning(DRIVER_CLASS_TIMER);
  // The variable belongs to the driver, so the pointer goes with it and ReadTickCounter falls back
  // to 0.
  TickCounterPointer = nullptr;
}

void OpenKeyboardDriver() {
  DriverDescriptor* d = OpenFirstSelected(DRIVER_CLASS_KEYBOARD, true, MESSAGE_KEYBOARD_FAILED);
  if (d == nullptr) return;
  // The keyboard driver's descriptor is the front of a longer record that also holds the key
  // states and the translation table.
  KeyStateTable = reinterpret_cast<KeyboardDescriptor*>(d);
  void* translation = PointerFrom32(KeyStateTable->translationTable);
  // The table is copied into the driver's own memory. When either side is missing, the driver
  // keeps the translation it has.
  if (DriverEnv.keyboardTable != nullptr && translation != nullptr) {
    std::memcpy(translation, DriverEnv.keyboardTable, 512);
  }
  g_keyboard_settings = KeyboardSettingsRecord{DriverEnv.keyboardWord0, DriverEnv.keyboardWord1, 100};
  CallDriverSlot(DRIVER_CLASS_KEYBOARD, CurrentDriverIndex[DRIVER_CLASS_KEYBOARD], KEYBOARD_SLOT_CONFIGURE,
                 Word(&g_keyboard_settings));
}

void CloseKeyboardDriver() {
  CloseWhenRunning(DRIVER_CLASS_KEYBOARD);
  KeyStateTable = nullptr;
}

// Goes through the list backwards, so the first selected display is opened last; the final line
// then makes it the current one. The first failure ends the loop, leaving the earlier displays in
// the list unopened.
void OpenDisplayDrivers() {
  SelectFirstWhenNone(DRIVER_CLASS_DISPLAY);
  for (int k = SelectedDriverCounts[DRIVER_CLASS_DISPLAY] - 1; k >= 0; --k) {
    int i = SelectedDriverLists[DRIVER_CLASS_DISPLAY][k];
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = static_cast<std::uint16_t>(i);
    // Set before the attempt, so that a return in the middle leaves a readable descriptor with a
    // failed status.
    DisplayDescriptors[i] = &g_failed_display;
    ScreenDescription& s = ViewerScreenDescription;
    s.firstPaletteIndex = 0;
    s.paletteCount = 256;
    s.palette = Low(DriverEnv.palette);
    s.colourTable = Low(DriverEnv.colourTable);
    const DeviceEntryRef& entry = DeviceSettings[DRIVER_CLASS_DISPLAY][i];
    // The word lies behind the two origin words, at bytes 4 and 5, so the entry needs at least 6
    // bytes; a shorter one gives 0xFFFF.
    s.deviceWord = entry.head != nullptr && entry.dataLength >= 6 ? ReadU16LE(entry.data() + 4) : 0xFFFF;
    s.screenFlag = DriverEnv.screenFlag;
    s.fontRecords = Low(DriverEnv.fontRecords);
    s.reallocate = LowFunction(DriverBufferReallocate);
    s.displayListLimit = DriverEnv.displayListLimit;
    s.programFolder = Low(DriverEnv.programFolder);
    s.three = 3;
    s.windowHandle = DriverEnv.windowHandle;
    if (DriverAt(DRIVER_CLASS_DISPLAY, i) == nullptr) {
      SetExitText(SystemMessage(MESSAGE_DISPLAY_FAILED));
      return;
    }
    DriverDescriptor* d = DriverOpen(DRIVER_CLASS_DISPLAY, i, &s);
    if (!Opened(d)) {
      SetExitText(SystemMessage(MESSAGE_DISPLAY_FAILED));
      return;
    }
    DisplayDescriptors[i] = d;
    g_mode_request = DisplayModeRequest{DriverEnv.polygonPointSize, 0, DriverEnv.displayMode, 0, 0, 0};
    CurrentDisplayMode = DriverEnv.displayMode;
    auto* mode = reinterpret_cast<DisplayModeRecord*>(
        CallDriverSlot(DRIVER_CLASS_DISPLAY, i, DISPLAY_SLOT_SET_MODE, Word(&g_mode_request)));
    // Read back from the request after the call, so that a size the driver changed in it is the
    // one the engine goes on with.
    SetPolygonPointSize(g_mode_request.pointSize);
    DisplayRecords[i] = mode;
    DisplayRectangles[i][0] = 0;
    DisplayRectangles[i][1] = 0;
    // A display of 640 by 480 gets the rectangle 0, 0, 640, 480. Without a mode record the size is
    // 0 by 0.
    DisplayRectangles[i][2] = mode != nullptr ? mode->width : 0;
    DisplayRectangles[i][3] = mode != nullptr ? mode->height : 0;
  }
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = SelectedDriverLists[DRIVER_CLASS_DISPLAY][0];
}

void CloseDisplayDrivers() {
  for (int k = 0; k < StartDriverCounts[DRIVER_CLASS_DISPLAY]; ++k) {
    DriverClose(DRIVER_CLASS_DISPLAY, StartDriverLists[DRIVER_CLASS_DISPLAY][k]);
  }
  // The placement tables are freed after the loop, when the displays have been told to close.
  FreeSpritePlacements();
}

void OpenSerialDriver() {
  for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_SERIAL]; ++k) {
    int i = SelectedDriverLists[DRIVER_CLASS_SERIAL][k];
    CurrentDriverIndex[DRIVER_CLASS_SERIAL] = static_cast<std::uint16_t>(i);
    if (DriverAt(DRIVER_CLASS_SERIAL, i) == nullptr) continue;
    // A serial driver that does not open is passed over without exit text, so start-up goes on.
    if (Opened(DriverOpen(DRIVER_CLASS_SERIAL, i, EntryData(DRIVER_CLASS_SERIAL, i)))) {
      CallDriverSlot(DRIVER_CLASS_SERIAL, i, SERIAL_SLOT_SET_ALLOCATOR,
                     reinterpret_cast<DriverWord>(&DriverBufferReallocate));
    }
  }
}

void CloseSerialDriver() {
  for (int k = StartDriverCounts[DRIVER_CLASS_SERIAL] - 1; k >= 0; --k) {
    DriverClose(DRIVER_CLASS_SERIAL, StartDriverLists[DRIVER_CLASS_SERIAL][k]);
  }
}

// Loads the n-th record of kind 15 or 21 from the preferences and then from the configuration. A
// kind 15 body replaces the whole block, so one in the configuration wins over the preferences; a
// kind 21 body is laid over a block that is already valid. The answer is -1 when neither list has
// such a record.
std::int16_t ConfigureInputDevices(int n) {
  if (n == ProportionalSelector) return 0;
  std::int16_t result = -1;
  std::memset(InputSettingsBlock, 0, sizeof InputSettingsBlock);
  InputSettingsBlockValid = false;
  // The cleared block belongs to no record: asking for the old number again
  // must select it anew rather than answer "already current".
  ProportionalSelector = 0xFF;
  for (ByteSpan list : {DriverEnv.preferences, DriverEnv.configuration}) {
    ConfigRecord r = FindConfigRecord(list, 15, 21, n);
    if (r.body == nullptr) continue;
    if (r.kind == 15) {
      // A body longer than the block keeps its first 1536 bytes.
      std::size_t length = r.bodyLength < sizeof InputSettingsBlock ? r.bodyLength : sizeof InputSettingsBlock;
      std::memset(InputSettingsBlock, 0, sizeof InputSettingsBlock);
      std::memcpy(InputSettingsBlock, r.body, length);
      std::memset(InputSettingsBlock + INPUT_SETTINGS_DEVICE, 0, INPUT_SETTINGS_DEVICE_SIZE);
      // Written after the copy, because the tick address is valid for this run alone and must
      // replace whatever the record holds there.
      WriteU32LE(InputSettingsBlock + INPUT_SETTINGS_TICKS, Low(TickCounterPointer));
      InputSettingsBlockValid = true;
      ReconfigureInputDevices();
      ProportionalSelector = static_cast<std::uint8_t>(n);
    } else if (InputSettingsBlockValid) {
      for (std::size_t at = INPUT_SETTINGS_OVERLAY; at + 4 <= r.bodyLength && at + 4 <= sizeof InputSettingsBlock;
           at += 4) {
        // Works in groups of four bytes at equal offsets in both bodies. A group of zeros means
        // "no change" and keeps the value below it, so an overlay cannot set a group to zero.
        if (r.body[at] | r.body[at + 1] | r.body[at + 2] | r.body[at + 3]) {
          std::memcpy(InputSettingsBlock + at, r.body + at, 4);
        }
      }
      ReconfigureInputDevices();
    }
    result = 0;
  }
  return result;
}

// Opens the selected devices in list order, giving each its own device data and its share of the
// axis settings. With `keepMouseMovement` a mouse-movement device is left as it is, along with its
// stored record and counts.
void OpenInputDevices(bool keepMouseMovement) {
  std::memcpy(PropertyMenuName, "PROP_MENU0", sizeof PropertyMenuName);
  if (InputSettingsBlockValid) std::memcpy(InputSettings.bytes, InputSettingsBlock, INPUT_SETTINGS_SIZE);
  bool menuNamed = false;
  std::size_t usedByEarlier = 0;
  for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_INPUT]; ++k) {
    int i = SelectedDriverLists[DRIVER_CLASS_INPUT][k];
    CurrentDriverIndex[DRIVER_CLASS_INPUT] = static_cast<std::uint16_t>(i);
    const DeviceEntryRef& entry = DeviceSettings[DRIVER_CLASS_INPUT][i];
    PutDeviceData(entry.head != nullptr ? entry.data() : nullptr, entry.dataLength);
    // The shift waits until the next device's turn, so that the settings of the device just opened
    // stay unchanged through its open.
    if (usedByEarlier > 0) {
      ShiftAxisSettings(usedByEarlier);
      usedByEarlier = 0;
    }
    DriverInit.settings = Low(&InputSettings);
    // Without a valid settings block no device is opened at all.
    if (DriverAt(DRIVER_CLASS_INPUT, i) == nullptr || !InputSettingsBlockValid) continue;
    if (keepMouseMovement && DeviceTypes[DRIVER_CLASS_INPUT][i] == INPUT_KIND_MOUSE_MOVEMENT) continue;
    DriverDescriptor* d = DriverOpen(DRIVER_CLASS_INPUT, i, &InputSettings);
    DeviceDriverRecords[i] = d;
    if (!Opened(d)) continue;
    // The same slot has two uses: with argument 0 it answers the axis and button counts, with a
    // settings address it configures the device.
    const auto* counts = reinterpret_cast<const InputCounts*>(
        CallDriverSlot(DRIVER_CLASS_INPUT, i, INPUT_SLOT_CONFIGURE, 0));
    InputDeviceAxes[i] = counts != nullptr ? counts->axes : 0;
    InputDeviceButtons[i] = counts != nullptr ? counts->buttons : 0;
    if (DeviceTypes[DRIVER_CLASS_INPUT][i] != INPUT_KIND_MOUSE_MOVEMENT) {
      if (!menuNamed) {
        // The first opened device that is not a mouse-movement one names the menu: kind 3 gives
        // PROP_MENU3. Later devices do not change it.
        PropertyMenuName[9] = static_cast<char>('0' + d->kind);
        menuNamed = true;
      }
      // Mouse movement takes no share of the axis settings, and neither does a device without
      // axes, so nothing moves after them. ReconfigureInputDevices follows the same rule.
      if (InputDeviceAxes[i] > 0) usedByEarlier = AxisBytes(InputDeviceAxes[i]);
    }
  }
}

void CloseInputDevices() {
  // Closes in the reverse order of opening, from the selection at start.
  for (int k = StartDriverCounts[DRIVER_CLASS_INPUT] - 1; k >= 0; --k) {
    DriverClose(DRIVER_CLASS_INPUT, StartDriverLists[DRIVER_CLASS_INPUT][k]);
  }
}

// Expects open displays, whose rectangles and placements it reads, and a timer, without which the
// requests below are dropped.
void OpenMouseDriver() {
  if (SelectedDriverCounts[DRIVER_CLASS_MOUSE] != 0) {
    CurrentDriverIndex[DRIVER_CLASS_MOUSE] = SelectedDriverLists[DRIVER_CLASS_MOUSE][0];
  }
  int index = CurrentDriverIndex[DRIVER_CLASS_MOUSE];
  if (DriverAt(DRIVER_CLASS_MOUSE, index) == nullptr) {
    SetExitText(SystemMessage(MESSAGE_MOUSE_FAILED));
    return;
  }
  DriverOpen(DRIVER_CLASS_MOUSE, index, nullptr);
  CurrentPointerImage = POINTER_IMAGE_NONE;
  int display = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  if (SystemSpritePlacements[display] != nullptr) {
    // Placement 0 is the pointer's save area, so the pointer itself is placement 1. It starts in
    // the middle of the display: 320, 240 on one of 640 by 480.
    CurrentPointerRecord = &SystemSpritePlacements[display][1];
    CurrentPointerRecord->x = static_cast<std::uint16_t>(DisplayRectangles[display][2] / 2);
    CurrentPointerRecord->y = static_cast<std::uint16_t>(DisplayRectangles[display][3] / 2);
  }
  // The mouse driver's answer to the range is its record, so this call must come before the record
  // is looked at.
  SetPointerRange();
  if (CurrentMouseRecord != nullptr && CurrentMouseRecord->timerRequest != 0) {
    AddTimerRequest(static_cast<TimerRequest*>(PointerFrom32(CurrentMouseRecord->timerRequest)));
  }
  PointerTimerRequest = TimerRequest{55, 0, 0, LowFunction(PointerTimerHook)};
  AddTimerRequest(&PointerTimerRequest);
}

void CloseMouseDriver() {
  // The requests are taken from the timer before the driver closes, as one of them was supplied by
  // the mouse driver. The timer must therefore still be open.
  if (CurrentMouseRecord != nullptr && CurrentMouseRecord->timerRequest != 0) {
    RemoveTimerRequest(static_cast<TimerRequest*>(PointerFrom32(CurrentMouseRecord->timerRequest)));
  }
  RemoveTimerRequest(&PointerTimerRequest);
  DriverClose(DRIVER_CLASS_MOUSE, CurrentDriverIndex[DRIVER_CLASS_MOUSE]);
}

// With device records each selected driver is opened, and the current descriptor ends up as the
// last one's, opened or not. Without them driver 0 is tried alone and entered in the selection
// when it opens.
void OpenSoundDrivers() {
  if (DriverEnv.deviceRecords.data != nullptr) {
    for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_SOUND]; ++k) {
      int i = SelectedDriverLists[DRIVER_CLASS_SOUND][k];
      CurrentDriverIndex[DRIVER_CLASS_SOUND] = static_cast<std::uint16_t>(i);
      if (DriverAt(DRIVER_CLASS_SOUND, i) == nullptr) continue;
      DriverDescriptor* d = DriverOpen(DRIVER_CLASS_SOUND, i, EntryData(DRIVER_CLASS_SOUND, i));
      CurrentSoundDescriptor = d;
      SoundDriverRecords[i] = d;
      if (Opened(d)) CallDriverSlot(DRIVER_CLASS_SOUND, i, SOUND_SLOT_SET_BANK, Word(DriverEnv.soundBank));
    }
    return;
  }
  DescribeDriverClass(DRIVER_CLASS_SOUND);
  CurrentDriverIndex[DRIVER_CLASS_SOUND] = 0;
  CurrentSoundDescriptor = &g_no_sound;
  if (DriverAt(DRIVER_CLASS_SOUND, 0) == nullptr) return;
  DriverDescriptor* d = DriverOpen(DRIVER_CLASS_SOUND, 0, nullptr);
  SoundDriverRecords[0] = d;
  if (!Opened(d)) return;
  CurrentSoundDescriptor = d;
  CallDriverSlot(DRIVER_CLASS_SOUND, 0, SOUND_SLOT_SET_BANK, Word(DriverEnv.soundBank));
  // Both bits are set, so that DriverSelectionChanged does not take this driver for a new choice.
  DriverStateFlags[DRIVER_CLASS_SOUND][0] |= DEVICE_SELECTED | DEVICE_RUNNING;
  SelectedDriverCounts[DRIVER_CLASS_SOUND] = 1;
  SelectedDriverLists[DRIVER_CLASS_SOUND][0] = 0;
  // It runs now, so the exit list's close must find it among the running.
  StartDriverCounts[DRIVER_CLASS_SOUND] = 1;
  StartDriverLists[DRIVER_CLASS_SOUND][0] = 0;
}

void CloseSoundDrivers() {
  for (int k = StartDriverCounts[DRIVER_CLASS_SOUND] - 1; k >= 0; --k) {
    DriverClose(DRIVER_CLASS_SOUND, StartDriverLists[DRIVER_CLASS_SOUND][k]);
  }
  // Forgets old failures as well, so SoundDriverSilent answers false until a driver has been tried
  // again.
  std::fill(std::begin(SoundDriverRecords), std::end(SoundDriverRecords), nullptr);
}

// True means that the driver was tried and failed. An index out of range, a driver not tried and
// one that opened all give false with an empty reason.
bool SoundDriverSilent(int index, char* why, std::size_t size) {
  if (size > 0) why[0] = '\0';
  if (index < 0 || index >= DRIVERS_PER_CLASS) return false;
  const DriverDescriptor* d = SoundDriverRecords[index];
  if (d == nullptr || Opened(d)) return false;
  const auto* text =
      reinterpret_cast<const char*>(CallDriverSlot(DRIVER_CLASS_SOUND, index, SOUND_SLOT_OPEN_FAILURE, 0));
  // The driver's text goes through "%s", so percent signs in it are plain characters, and it is
  // cut to the buffer.
  if (text != nullptr && size > 0) std::snprintf(why, size, "%s", text);
  return true;
}

void StopAllSounds() {
  for (int k = 0; k < SelectedDriverCounts[DRIVER_CLASS_SOUND]; ++k) {
    int i = SelectedDriverLists[DRIVER_CLASS_SOUND][k];
    // Each driver becomes current in turn, so the last selected one is current afterwards.
    CurrentDriverIndex[DRIVER_CLASS_SOUND] = static_cast<std::uint16_t>(i);
    CallDriverSlot(DRIVER_CLASS_SOUND, i, SOUND_SLOT_STOP_ALL, 0);
  }
}

// Takes no arguments, so that it can be registered as an exit function. With no table at the
// current index the call does nothing.
void CloseNetworkDriver() { CallDriverSlot(DRIVER_CLASS_NETWORK, CurrentDriverIndex[DRIVER_CLASS_NETWORK], DRIVER_SLOT_CLOSE, 0); }

// Answers -1 just for a failure that must stop start-up. In the other cases without a link, such
// as a single user or no network driver, it answers 0 and the engine goes on as the only station.
std::int16_t OpenNetworkLink() {
  if (SelectedDriverCounts[DRIVER_CLASS_NETWORK] != 0) {
    CurrentDriverIndex[DRIVER_CLASS_NETWORK] = SelectedDriverLists[DRIVER_CLASS_NETWORK][0];
  }
  int index = CurrentDriverIndex[DRIVER_CLASS_NETWORK];
  bool opened = false;
  std::int16_t result = 0;
  if (UserCount > 1 && SelectedDriverCounts[DRIVER_CLASS_NETWORK] != 0 &&
      DriverAt(DRIVER_CLASS_NETWORK, index) != nullptr) {
    NetworkSettings& s = ViewerNetworkSettings;
    s.station = DriverEnv.station;
    s.userCount = static_cast<std::uint16_t>(UserCount);
    s.connectionWait = DriverEnv.connectionWait;
    s.timeOut = DriverEnv.timeOut;
    s.tickCounter = Low(TickCounterPointer);
    s.worldBuffer = Low(DriverEnv.worldBufferVariable);
    s.thirdValue = DriverEnv.thirdNetworkValue;
    s.countdown = LowFunction(ShowNetworkCountdown);
    s.errorCallback = LowFunction(ReportNetworkError);
    DriverDescriptor* d = DriverOpen(DRIVER_CLASS_NETWORK, index, &s);
    // The status is read as a signed byte: below 0 the link failed, -100 and
    // below so badly that start-up cannot go on. No answer at all is fatal.
    int status = d != nullptr ? static_cast<std::int8_t>(d->status & 0xFF) : -128;
    if (status >= 0) {
      opened = true;
      // This station's number among the others.
      LocalStation = static_cast<std::int16_t>(DriverEnv.station);
      // Registered after a successful open, so a link that failed is not closed at exit.
      AddExitFunction(CloseNetworkDriver);
    } else {
      // A status byte of 0xFB is -5: the message shows 5, the answer is 0 and start-up continues
      // alone. 0x9C is -100 and makes the answer -1.
      FormatSystemMessage(g_network_exit_text, sizeof g_network_exit_text, MESSAGE_NETWORK_FAILED,
                          {IntegerArgument(-status)});
      SetExitText(g_network_exit_text);
      if (status <= -100) result = -1;
    }
  }
  if (!opened) {
    // Alone: every event is this station's own.
    UserCount = 1;
    DriverEnv.station = 0;
    LocalStation = 0;
  }
  return result;
}

void ShowNetworkCountdown(std::uint32_t remaining) {
  // A remaining time of 0 stands for the full wait. Whole seconds are counted, so 30000 shows 30
  // and 29999 shows 29.
  long seconds = static_cast<long>((remaining == 0 ? DriverEnv.connectionWait : remaining) / 1000);
  // The driver may call many times within one second; the text is built again when the number
  // changes.
  if (seconds == g_last_countdown) return;
  g_last_countdown = seconds;
  char text[256];
  FormatSystemMessage(text, sizeof text, MESSAGE_NETWORK_COUNTDOWN, {IntegerArgument(static_cast<std::int32_t>(seconds))});
  if (DriverEnv.showLoadingText != nullptr) DriverEnv.showLoadingText(text);
}

void ReportNetworkError(std::uint32_t command, std::uint32_t error) {
  char text[256];
  // Both values are shown as signed numbers, so an error of 0xFFFFFFFF appears as -1.
  FormatSystemMessage(text, sizeof text, MESSAGE_NETWORK_ERROR,
                      {IntegerArgument(static_cast<std::int32_t>(command)),
                       IntegerArgument(static_cast<std::int32_t>(error))});
  if (DriverEnv.addStatusLine != nullptr) DriverEnv.addStatusLine(text);
}
