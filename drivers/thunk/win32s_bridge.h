// The bridge to the 16-bit companion library yis16.dll, through the universal
// thunk of W32SCOMB.DLL, for Windows 3.1 with Win32s, where this library
// cannot reach the serial ports itself.
//
// This system never runs on Win32s: the system test answers "not Win32s", so
// registration goes on at once and every forwarder answers the default status.
// The bridge's logic reaches the system only through a BridgeSystem record,
// which a test replaces with a stand-in of W32SCOMB.DLL and of the 16-bit
// side to exercise it.
#pragma once

#include <cstdint>

#include "driver_records.h"

// The thunk entry UTRegister hands back: (argument, request number, no
// translation list) -> result.
using ThunkEntry = DriverWord (*)(void* argument, std::uint32_t request, void* translationList);
// What the 16-bit side calls back: (buffer, number) -> number.
using ThunkCallbackProc = std::uint32_t (*)(void* buffer, std::uint32_t number);
using UTRegisterProc = int (*)(void* module, const char* library16, std::uint32_t initProcedure,
                               std::uint32_t thunkProcedure, ThunkEntry* entry, ThunkCallbackProc callback,
                               void* initBuffer);
using UTUnRegisterProc = void (*)(void* module);

struct BridgeSystem {
  int (*platformIdentifier)();  // 0 on Win32s
  void* (*loadLibrary)(const char* name);
  void* (*findExport)(void* module, const char* name);
  void (*freeLibrary)(void* module);
  void* (*moduleHandle)(const char* name);
  std::uint32_t (*lastError)();
  void (*showError)(const char* text, const char* caption);
};

// This system's: no Win32s, nothing to load.
const BridgeSystem& NativeBridgeSystem();
// Puts another system in place (null: the native one again) and forgets the
// bridge's state.
void UseBridgeSystem(const BridgeSystem* system);

// Request numbers to the 16-bit side.
constexpr std::uint32_t BRIDGE_SERIAL_OPEN = 0;
constexpr std::uint32_t BRIDGE_TIMER_CLOSE = 12;

// Sets the bridge up when on Win32s; non-zero when the library may load.
int RegisterThunk();
// Releases it; answers 1.
int UnregisterThunk();

bool OnWin32s();

// Sends request `number` with `argument`; without a thunk entry the default
// status word (-1).
DriverWord SendBridgeRequest(std::uint32_t number, DriverWord argument);

// The serial forwarders: slots 1 to 6, 9 and 10 of the serial table.
void FillSerialBridgeSlots(DriverTable* table);

// The 16-bit side's calls for sound mixing, answered with their number:
// 1 SoundMix, 2 QueueSoundBuffers, 3 MixVoices; other numbers do nothing.
std::uint32_t ThunkCallback(void* buffer, std::uint32_t number);
