// Shared by the frame, event and command tests: the test drivers opened as a
// running world has them (timer, keyboard, one display, mouse), the frame's
// state cleared, and recorders for the frame's phases and the application
// hooks, all writing into one call list.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/command_dispatch.h"
#include "engine/engine_settings.h"
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "engine/host/viewer_service_record.h"
#include "engine/input_poll.h"
#include "engine/tests/driver_test_support.h"

// Gives a test one shared call list and a fixture that opens five driver classes, resets the
// frame's global state and points the frame's viewpoint lookups at four local records. SetUp saves
// the application hooks and the user commands before a test can replace them, and TearDown puts
// them back, so a derived fixture that overrides either has to call it. Each hook slot gets its
// own template instance as recorder, since a hook is not told which slot it was called through.
// The list is a static inside an inline function, so every source file that includes the header
// writes to the same one.
inline std::vector<std::string>& FrameLog() {
  static std::vector<std::string> log;
  return log;
}

template <int Slot>
void RecordHook() {
  FrameLog().push_back(ServiceSlotName(Slot));
}
// The argument is logged in hex without a prefix, so 26 under a slot called X becomes "X 1a".
// Where unsigned long has 32 bits, only the low half of a 64-bit argument appears.
template <int Slot>
void RecordHookWith(std::uintptr_t argument) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %lx", ServiceSlotName(Slot), static_cast<unsigned long>(argument));
  FrameLog().push_back(line);
}

// Viewpoints 0..3 of the test world.
inline ViewpointRecord& TestViewpoint(int n) {
  static ViewpointRecord views[4];
  return views[n];
}
inline std::uint16_t& TestCurrentViewpoint() {
  static std::uint16_t current;
  return current;
}

class FrameTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UseDevicePart(DevicePart({
        {DRIVER_CLASS_KEYBOARD, {{1, 1, {}}}},
        {DRIVER_CLASS_MOUSE, {{1, 1, {}}}},
        {DRIVER_CLASS_DISPLAY, {{kDisplayA, 1, {}}}},
        {DRIVER_CLASS_TIMER, {{1, 1, {}}}},
        {DRIVER_CLASS_NETWORK, {{1, 1, {}}}},
    }));
    // The classes can only be opened after the device part has been given, and the two checks
    // below need the open keyboard and mouse.
    OpenAllClasses();
    ASSERT_NE(KeyStateTable, nullptr);
    ASSERT_NE(CurrentMouseRecord, nullptr);
    // The saved array counts from 0 while the slots count from APPLICATION_HOOK_FIRST, hence the
    // subtraction here and in TearDown.
    for (int n = APPLICATION_HOOK_FIRST; n <= APPLICATION_HOOK_LAST; ++n) savedHooks[n - APPLICATION_HOOK_FIRST] = ViewerServiceRecord.slot[n];
    ResetFrameCycle();
    ResetFramePhases();
    ResetCommandTable();
    ResetCommandTimes();
    ResetInputPoll();
    EmptyEventRing();
    RememberedEvent = WorldEvent{};
    DrainResult = 0;
    DroppedEventCount = 0;
    CommandUseCount = 0;
    std::memset(KeyTable, 0, sizeof KeyTable);
    std::memset(GlobalFlags, 0, sizeof GlobalFlags);
    PointerStateFlags = 0;
    CurrentPointerZones = PointerZoneRecord{};
    ZoneBlockFlag = 0;
    ViewFlags = 0;
    ViewModeByte = 16;
    UserCount = 1;
    MovementStep = 1000;
    ShortestFramePeriod = 50;
    savedUserCommands = UserCommands;
    FrameLog().clear();
    for (int n = 0; n < 4; ++n) {
      TestViewpoint(n) = ViewpointRecord{};
      TestViewpoint(n).nextwin = -1;
    }
    TestCurrentViewpoint() = 1;
    // Numbers from 4 up give null, so code under test sees a missing viewpoint instead of reading
    // past the array.
    FrameCalls.viewpointRecord = [](std::uint16_t n) -> ViewpointRecord* {
      return n < 4 ? &TestViewpoint(n) : nullptr;
    };
    // The number is read at each call, so a test can switch viewpoints midway by assigning to
    // TestCurrentViewpoint().
    FrameCalls.currentViewpoint = [] { return TestCurrentViewpoint(); };
  }
  void TearDown() override {
    for (int n = APPLICATION_HOOK_FIRST; n <= APPLICATION_HOOK_LAST; ++n) ViewerServiceRecord.slot[n] = savedHooks[n - APPLICATION_HOOK_FIRST];
    ResetFramePhases();
    ResetCommandTable();
    UserCommands = savedUserCommands;
    EmptyEventRing();
    DriverTest::TearDown();
  }

  // The pointer where the mouse driver reports it next.
  void MovePointer(std::uint16_t x, std::uint16_t y, std::uint32_t buttons) {
    // Scripting only sets what the driver will report; the poll call after it makes the driver
    // report it.
    ScriptMousePosition(x, y, buttons);
    CallDriverSlot(DRIVER_CLASS_MOUSE, 0, MOUSE_SLOT_POLL, 0);
  }

  void RecordEveryHook();

  // The events waiting in the ring, oldest first.
  std::vector<std::uint32_t> WaitingCodes() const {
    std::vector<std::uint32_t> codes;
    // Walks from the read to the write index without moving either, so the events stay in the
    // ring. Equal indexes mean an empty ring; with the read index on the last entry and the write
    // index at 1, it visits the last entry and then entry 0.
    for (int n = EventRingReadIndex; n != EventRingWriteIndex; n = (n + 1) % EVENT_RING_SIZE) {
      const std::uint32_t code = EventRing[n].code;
      codes.push_back(code);
    }
    return codes;
  }

  void* savedHooks[APPLICATION_HOOK_COUNT] = {};
  UserCommandServices savedUserCommands{};
};

// The pack counts from 0, so the first hook's number is added to each element. The slots up to
// APPLICATION_HOOK_LAST_WITH_ARGUMENT get the recorder that takes an argument, because the
// function stored must match the way the hook is called.
template <int... Slots>
void StoreHookRecorders(std::integer_sequence<int, Slots...>) {
  ((ViewerServiceRecord.slot[APPLICATION_HOOK_FIRST + Slots] =
        APPLICATION_HOOK_FIRST + Slots <= APPLICATION_HOOK_LAST_WITH_ARGUMENT
            ? reinterpret_cast<void*>(&RecordHookWith<APPLICATION_HOOK_FIRST + Slots>)
            : reinterpret_cast<void*>(&RecordHook<APPLICATION_HOOK_FIRST + Slots>)),
   ...);
}

inline void FrameTest::RecordEveryHook() {
  StoreHookRecorders(std::make_integer_sequence<int, APPLICATION_HOOK_COUNT>());
}
