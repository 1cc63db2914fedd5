// Opening and closing the selected drivers class by class, and the few
// per-class services the engine calls on running drivers.
//
// Start-up opens the classes in a fixed order and registers each class's
// close with the exit list right after its open; the exit list closes them in
// reverse. A failed open only points the exit text at the class's message: it
// does not stop start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver_records.h"
#include "engine/driver_control.h"

// The record every open receives (service slot 380).
extern DriverInitRecord DriverInit;

// Forgets every open driver's records and the input settings (start-up).
void ClearDriverControl();

// Points the record at the class table, the selected counts and the lists.
void PrepareDriverInitRecord();

// The display's open settings, as the engine fills them.
extern ScreenDescription ViewerScreenDescription;

// Per display index: its descriptor, its mode record and its rectangle
// {x0 0, y0 0, width, height}. DisplayRecords is service slot 204.
extern DriverDescriptor* DisplayDescriptors[DRIVERS_PER_CLASS];
extern DisplayModeRecord* DisplayRecords[DRIVERS_PER_CLASS];
extern std::uint16_t DisplayRectangles[DRIVERS_PER_CLASS][4];
extern std::uint8_t CurrentDisplayMode;

#pragma pack(push, 1)
struct KeyboardSettingsRecord {
  std::uint16_t word0;  // general settings, default 4
  std::uint16_t word1;  // general settings, default 1
  std::uint16_t hundred;
};
#pragma pack(pop)
static_assert(sizeof(KeyboardSettingsRecord) == 6);

// The keyboard's descriptor (its key-state bytes and translation table).
extern KeyboardDescriptor* KeyStateTable;
// Leaves every key that shows any state in the keyboard driver's key-state
// bytes as pressed once (a key held while an alert opens must not fire again
// and again once it closes).
void ReleaseHeldKeys();

// Input devices.
constexpr int INPUT_SETTINGS_BLOCK_SIZE = 1536;
extern InputDeviceSettings InputSettings;
extern std::uint8_t InputSettingsBlock[INPUT_SETTINGS_BLOCK_SIZE];
extern bool InputSettingsBlockValid;          // a settings record is selected
extern std::uint8_t ProportionalSelector;     // its number, 0xFF none
extern DriverDescriptor* DeviceDriverRecords[DRIVERS_PER_CLASS];
extern std::uint16_t InputDeviceAxes[DRIVERS_PER_CLASS];
extern std::uint16_t InputDeviceButtons[DRIVERS_PER_CLASS];
extern char PropertyMenuName[11];             // "PROP_MENU0", last digit the device

// Sound.
extern DriverDescriptor* CurrentSoundDescriptor;
// The descriptor each sound driver answered its last open with; null for a
// driver that has not been asked to open since it was last closed.
extern DriverDescriptor* SoundDriverRecords[DRIVERS_PER_CLASS];
// True when sound driver `index` was asked to open and did not. `why` then
// holds the driver's reason (its open-failure slot, cut to fit), empty when
// it gives none.
bool SoundDriverSilent(int index, char* why, std::size_t size);

// Network.
extern NetworkSettings ViewerNetworkSettings;

// The timer driver's tick variable (service slot 110), null before the open.
extern TickVariable* TickCounterPointer;
// The tick count as the timer driver last set it, 0 without a timer.
std::uint32_t ReadTickCounter();

// The 55 ms request the mouse's open adds; its callback does nothing.
extern TimerRequest PointerTimerRequest;
void PointerTimerHook();

// The viewer's 100 ms message timer: hands the tick count to the current
// timer driver (slot 7), which runs its requests on it when it has no timer
// thread of its own.
void TickTimerDriver();

// Adds or removes a request with the current timer driver (slots 3 and 4).
void AddTimerRequest(TimerRequest* request);
void RemoveTimerRequest(TimerRequest* request);

// The reallocation function drivers use for their buffers: low memory, so
// their buffers fit the 32-bit fields of records.
void* DriverBufferReallocate(void* block, std::size_t size);

// Opens, each closing function registered with the exit list by start-up.
void OpenTimerDriver();
void CloseTimerDriver();
void OpenKeyboardDriver();
void CloseKeyboardDriver();
void OpenDisplayDrivers();
void CloseDisplayDrivers();
void OpenSerialDriver();
void CloseSerialDriver();
// Opens every selected input device with its settings; with
// `keepMouseMovement` the Mouse Movement devices (kind 6) are left as they
// run (a restart by command closes only the others).
void OpenInputDevices(bool keepMouseMovement = false);
void CloseInputDevices();
void OpenMouseDriver();
void CloseMouseDriver();
void OpenSoundDrivers();
void CloseSoundDrivers();

// The network link (multi-user start-up): when more than one user is
// configured and a network driver is selected, opens it and registers its
// close with the exit list. Returns 0 (open, or single-user), or -1 when the
// driver's failure is fatal (status -100 or below). Any failure leaves a
// single-user session and the exit text set.
std::int16_t OpenNetworkLink();
void CloseNetworkDriver();

// Selects input-settings record n (kinds 15 and 21 counted together, the
// preferences first) and reconfigures the open input devices: 0 when record n
// was found, -1 otherwise, 0 at once when n is already current.
std::int16_t ConfigureInputDevices(int n);

// Network driver callbacks.
void ShowNetworkCountdown(std::uint32_t remaining);
void ReportNetworkError(std::uint32_t command, std::uint32_t error);
