/*
 * Turns the state of the pointer, keys and input devices into world events, one batch per call of
 * PollInput. A single pointer reading is passed to the capture, zone and third-button steps, and
 * capture runs first so that the zones are judged by the flags it has just set. Bound codes go
 * through PostWorldEvent, which settles the parameter, pushes the event to the ring and hands it
 * on to be remembered. The steps share PointerStateFlags, which the poll changes in place, and
 * RememberedEvent, which the repeat key and the third button post again.
 */
#include "engine/input_poll.h"

#include <cstring>

#include "driver_records.h"
#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/event_ring.h"
#include "engine/event_table.h"
#include "engine/frame_phases.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "world_event.h"

std::uint32_t KeyTable[KEY_TABLE_SIZE];
std::uint32_t PointerStateFlags;
std::uint32_t InputFlags = 0;
std::uint16_t CaptureCentre[2];
PointerZoneRecord CurrentPointerZones;
std::uint8_t ZoneBlockFlag;
std::uint16_t PointerViewpoint = VIEWPOINT_NONE;

namespace {

constexpr int kButtonCodes = 128;  // settings block: u32 per global button
constexpr int kAxisEntries = 256;  // settings block: 40 bytes per global axis
constexpr int kAxisEntrySize = 40;
constexpr int kNegativeCode = 20;

// The object push and drive commands take the movement step when posted
// without one (the codes between and after them do nothing).
constexpr std::uint32_t kFirstMovementStep = CommandEvent(COMMAND_FIRST_OBJECT_PUSH);
constexpr std::uint32_t kLastMovementStep = CommandEvent(COMMAND_LAST_OBJECT_DRIVE + 1);
constexpr std::uint8_t kKeyLatch = 0x04;

bool g_third_button_posted;

struct Pointer {
  int x = 0;
  int y = 0;
  std::uint32_t buttons = 0;
};

Pointer ReadPointer() {
  Pointer p;
  if (CurrentMouseRecord != nullptr) {
    p.x = CurrentMouseRecord->x;
    p.y = CurrentMouseRecord->y;
    p.buttons = CurrentMouseRecord->buttons;
  }
  return p;
}

void SetCaptureCentre() {
  if ((PointerStateFlags & POINTER_CENTRE_AT_POINTER) != 0) {
    Pointer p = ReadPointer();
    CaptureCentre[0] = static_cast<std::uint16_t>(p.x);
    CaptureCentre[1] = static_cast<std::uint16_t>(p.y);
    return;
  }
  // Without that flag the middle of the current display's mode is taken: 640 by 480 gives 320,
  // 240, and a missing mode record gives 0, 0. The remainder keeps the index inside the table.
  const DisplayModeRecord* mode = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY] % DRIVERS_PER_CLASS];
  CaptureCentre[0] = mode != nullptr ? static_cast<std::uint16_t>(mode->width / 2) : 0;
  CaptureCentre[1] = mode != nullptr ? static_cast<std::uint16_t>(mode->height / 2) : 0;
}

// Hold mode captures while the button is down. Toggle mode acts on release, with the latch
// remembering that a press was seen. If both modes are set, hold wins.
void PollCapture(const Pointer& pointer) {
  const bool third = (pointer.buttons & MOUSE_BUTTON_THIRD) != 0;
  std::uint32_t& flags = PointerStateFlags;
  if ((flags & POINTER_HOLD_MODE) != 0) {
    if (third && (flags & POINTER_CAPTURED) == 0) {
      if ((flags & POINTER_CAPTURED_BY_TOGGLE) != 0) RefreshView();
      SetCaptureCentre();
      // The flag is set before RepositionViews and, on release, cleared after RefreshView, so each
      // call runs while the capture it deals with is still marked.
      flags |= POINTER_CAPTURED;
      RepositionViews();
    } else if (!third && (flags & POINTER_CAPTURED) != 0) {
      RefreshView();
      flags &= ~(POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE);
    }
  } else if ((flags & POINTER_TOGGLE_MODE) != 0) {
    if (third) {
      flags |= POINTER_TOGGLE_LATCH;
    } else if ((flags & POINTER_TOGGLE_LATCH) != 0) {
      flags &= ~POINTER_TOGGLE_LATCH;
      ToggleCapture();
    }
  }
}

// A u32 event code of the settings block, 0 when the offset lies outside it.
std::uint32_t SettingsCode(int offset) {
  if (offset < 0 || offset + 4 > INPUT_SETTINGS_BLOCK_SIZE) return 0;
  return ReadU32LE(InputSettingsBlock + offset);
}

void PostIfBound(std::uint32_t code, std::uint16_t parameter) {
  if (code != 0) PostWorldEvent(code, parameter);
}

void PollInputDevices() {
  if (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_WORLD_EDITING &&
      ViewModeByte != VIEW_MODE_OBJECT_EDITING) return;
  // Running totals of the buttons and axes of the devices before this one. They turn a device's
  // own numbers into the global ones of the settings block.
  int buttonBase = 0;
  int axisBase = 0;
  const int selected = SelectedDriverCounts[DRIVER_CLASS_INPUT];
  for (int k = 0; k < selected && k < DRIVERS_PER_CLASS; ++k) {
    const int d = SelectedDriverLists[DRIVER_CLASS_INPUT][k] % DRIVERS_PER_CLASS;
    const DriverDescriptor* descriptor = DeviceDriverRecords[d];
    if (DriverAt(DRIVER_CLASS_INPUT, d) == nullptr || descriptor == nullptr ||
        descriptor->status != DRIVER_STATUS_OK || !InputSettingsBlockValid) {
      // A driver skipped here takes up no numbers, so the devices after it move down.
      continue;
    }
    const auto* state = reinterpret_cast<const std::uint8_t*>(CallDriverSlot(DRIVER_CLASS_INPUT, d, INPUT_SLOT_POLL, 0));
    // A null answer posts nothing, but the totals below still advance and later devices keep their
    // numbers.
    if (state != nullptr) {
      for (int a = 0; a < InputDeviceAxes[d]; ++a) {
        const auto value = static_cast<std::int16_t>(ReadU16LE(state + 4 + 2 * a));
        // With two axes on earlier devices, axis 1 of this one is global axis 3: its entry is at
        // 256 + 40 * 3 = 376 and its negative code at 396.
        const int entry = kAxisEntries + kAxisEntrySize * (axisBase + a);
        if (value > 0) PostIfBound(SettingsCode(entry), static_cast<std::uint16_t>(value));
        // The sign picks the code and the parameter carries the size alone: -300 posts the
        // negative code with 300.
        if (value < 0) PostIfBound(SettingsCode(entry + kNegativeCode), static_cast<std::uint16_t>(-value));
      }
      const std::uint32_t bits = ReadU32LE(state);
      for (int b = 0; b < 32; ++b) {
        if ((bits >> b & 1u) != 0) PostIfBound(SettingsCode(kButtonCodes + 4 * (buttonBase + b)), 0);
      }
    }
    // Mouse movement reads the pointer's own axes: it takes no numbers.
    if ((descriptor->kind & 0xFF) != INPUT_KIND_MOUSE_MOVEMENT) {
      buttonBase += InputDeviceButtons[d];
      axisBase += InputDeviceAxes[d];
    }
  }
}

// Returns true when a key with alt fired.
bool PollKeys() {
  std::uint8_t* keys = KeyStates();
  if (keys == nullptr) return false;
  bool altFired = false;
  for (int scan = 0; scan < 256; ++scan) {
    std::uint8_t s = keys[scan];
    if ((s & KEY_STATE_DOWN) == 0) {
      keys[scan] = static_cast<std::uint8_t>(s & ~(KEY_STATE_PRESS_LATCH | KEY_STATE_REPORTED));
      continue;
    }
    bool fires = true;
    // A latched press is taken once: down and latch are cleared together, and a press already
    // reported is swallowed. Without the latch the down bit stays in the byte, so the key fires
    // again at the next poll.
    if ((s & KEY_STATE_PRESS_LATCH) != 0) {
      s = static_cast<std::uint8_t>(s & ~(KEY_STATE_DOWN | KEY_STATE_PRESS_LATCH));
      fires = (s & KEY_STATE_REPORTED) == 0;
    }
    if (!fires) {
      keys[scan] = static_cast<std::uint8_t>(s & ~KEY_STATE_REPORTED);
      continue;
    }
    // From the first alt key on, altFired holds for the rest of the scan: keys with higher scan
    // codes post nothing but are still marked reported.
    if ((s & KEY_STATE_ALT) != 0) altFired = true;
    if (!altFired) {
      const int row = (s & KEY_STATE_CONTROL) != 0 ? KEY_ROW_CONTROL
                      : (s & KEY_STATE_SHIFT) != 0 ? KEY_ROW_SHIFT
                                                    : KEY_ROW_PLAIN;
      // Control outranks shift. Scan code 30 with shift reads entry 1 * 256 + 30 = 286.
      const std::uint32_t code = KeyTable[row * 256 + scan];
      if (code == REPEAT_COMMAND_EVENT) {
        if (RememberedEvent.code != 0) PostWorldEvent(RememberedEvent.code, RememberedEvent.parameter);
      } else if (code != 0) {
        PostWorldEvent(code, 0);
      }
    }
    keys[scan] = static_cast<std::uint8_t>(s | KEY_STATE_REPORTED);
  }
  return altFired;
}

void PollZones(const Pointer& pointer) {
  const PointerZoneRecord zones = CurrentPointerZones;
  if (zones.data == nullptr || zones.length < 2 || ZoneBlockFlag != 0) return;
  const std::uint32_t b = pointer.buttons & 3u;
  const std::uint32_t flags = PointerStateFlags;
  // During a capture, outside the view or in the movement bar, zones work just for the button
  // states that the flags allow. With neither button down they post nothing there.
  if ((flags & (POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE | POINTER_OUTSIDE_VIEW | POINTER_IN_MOVEMENT_BAR)) != 0) {
    const bool live = (b == 1 && (flags & POINTER_ZONES_BUTTON_1) != 0) ||
                      (b == 2 && (flags & POINTER_ZONES_BUTTON_2) != 0) ||
                      (b == 3 && (flags & (POINTER_ZONES_BUTTON_1 | POINTER_ZONES_BUTTON_2)) != 0);
    if (!live) return;
  }
  const std::size_t count = ReadU16LE(zones.data);
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t at = 2 + n * POINTER_ZONE_SIZE;
    if (at + POINTER_ZONE_SIZE > zones.length) break;
    const std::uint8_t* zone = zones.data + at;
    const int x = ReadU16LE(zone);
    const int y = ReadU16LE(zone + 2);
    const int width = ReadU16LE(zone + 4);
    const int height = ReadU16LE(zone + 6);
    // Both edges belong to the zone: x 10 with width 20 takes 10 to 30. The loop goes on after a
    // hit, so overlapping zones can each post.
    if (pointer.x < x || pointer.x > x + width || pointer.y < y || pointer.y > y + height) continue;
    PostIfBound(ReadU32LE(zone + 8 + 4 * b), 0);
  }
}

void PollThirdButton(const Pointer& pointer) {
  if ((pointer.buttons & MOUSE_BUTTON_THIRD) == 0) {
    g_third_button_posted = false;
    return;
  }
  if ((PointerStateFlags & (POINTER_HOLD_MODE | POINTER_TOGGLE_MODE)) != 0) return;
  if (RememberedEvent.code == 0 || g_third_button_posted) return;
  PostWorldEvent(RememberedEvent.code, RememberedEvent.parameter);
  g_third_button_posted = true;
}

}  // namespace

std::uint8_t* KeyStates() {
  if (KeyStateTable == nullptr || KeyStateTable->keyStates == 0) return nullptr;
  return static_cast<std::uint8_t*>(PointerFrom32(KeyStateTable->keyStates));
}

std::uint16_t PickObjectUnderPointer() {
  int x = 0;
  int y = 0;
  if (CurrentMouseRecord != nullptr) {
    x = CurrentMouseRecord->x;
    y = CurrentMouseRecord->y;
  }
  // The signed test leaves out both viewpoint 0 and the no-viewpoint value 0xFFFF, which reads as
  // -1.
  if (ViewModeByte == VIEW_MODE_RUNNING && static_cast<std::int16_t>(PointerViewpoint) > 0) {
    const ViewpointRecord* view = FrameCalls.viewpointRecord(PointerViewpoint);
    if (view != nullptr && view->displayindex < SelectedDriverCounts[DRIVER_CLASS_DISPLAY]) {
      int display = SelectedDriverLists[DRIVER_CLASS_DISPLAY][view->displayindex];
      // The pick is given co-ordinates within that display: pointer x 700 on a display with origin
      // 640 becomes 60.
      x -= DisplayOrigins[display][0];
      y -= DisplayOrigins[display][1];
    }
  }
  return FrameCalls.pickObjectAt(x, y);
}

void PostWorldEvent(std::uint32_t code, std::uint16_t parameter) {
  if (IsCommandEvent(code) && TriggersPickedObject(static_cast<int>(code & 0xFFFF))) {
    parameter = PickObjectUnderPointer();
  } else if (code >= kFirstMovementStep && code <= kLastMovementStep && parameter == 0 &&
             MovementStep >= 0 && MovementStep <= 0x7FFF) {
    parameter = static_cast<std::uint16_t>(MovementStep);
  }
  PushWorldEvent(WorldEvent{code, parameter});
  RememberEvent(code, parameter);
}

void FlushInputMessages() {
  FrameCalls.removeInputMessages();
  std::uint8_t* keys = KeyStates();
  if (keys != nullptr) std::memset(keys, kKeyLatch, 256);
}

void ToggleCapture() {
  std::uint32_t& flags = PointerStateFlags;
  if ((flags & POINTER_CAPTURED_BY_TOGGLE) != 0) {
    RefreshView();
    flags &= ~POINTER_CAPTURED_BY_TOGGLE;
    return;
  }
  if ((flags & POINTER_CAPTURED) != 0) RefreshView();
  SetCaptureCentre();
  // A capture by hold is kept as it is: the toggle then just moves the centre.
  if ((flags & POINTER_CAPTURED) == 0) flags |= POINTER_CAPTURED_BY_TOGGLE;
  RepositionViews();
}

void PollInput() {
  const Pointer pointer = ReadPointer();
  PollCapture(pointer);
  PollInputDevices();
  const bool altFired = PollKeys();
  PollZones(pointer);
  PollThirdButton(pointer);
  // The end mark must follow the events of all the steps above, as it closes their batch.
  PostWorldEvent(0, 0);
  if (!(ViewModeByte == VIEW_MODE_RUNNING && altFired)) {
    CallDriverSlot(DRIVER_CLASS_KEYBOARD, CurrentDriverIndex[DRIVER_CLASS_KEYBOARD], KEYBOARD_SLOT_TEST_KEY, 0);
  }
}

void ResetInputPoll() { g_third_button_posted = false; }
