// Joystick 1 and Joystick 2 (input kinds 2 and 8): the stick's movement away
// from where it stood at the open drives two axes of the user's choice; its
// buttons either report as buttons or select another pair of axes while held.
#include "drivers/input/input_drivers.h"
#include "drivers/input/input_device.h"
#include "platform/joystick.h"

namespace {

constexpr int kFlags = 82;      // bit 0: button 1 is a button; bit 1: button 2
constexpr int kAxisPairs = 83;  // three bytes: no button, button 1, button 2
// A pair yields axis numbers from 0 to 7; 6 and 7 drive nothing.
constexpr int kNoAxis = 6;

struct JoystickDevice {
  int id;
  InputDescriptor descriptor;
  bool open = false;
  std::uint32_t centreX = 0, centreY = 0;
  int shift[INPUT_GROUP_AXES] = {};
  int deadZone[INPUT_GROUP_AXES] = {};
  int axisCount = 2;
  std::uint8_t flags = 0;
  // The low digit is the axis for stick x, the high digit the one for stick y: 0x10 sends x to
  // axis 0 and y to axis 1.
  std::uint8_t pairs[3] = {0x10, 0x10, 0x10};
  // Kept in the device because a poll answers with its address; the next poll of the same stick
  // overwrites it.
  InputPollRecord record{};
};

JoystickDevice g_sticks[2] = {
    {0, MakeInputDescriptor(INPUT_KIND_JOYSTICK_1, "Joystick 1", "EDIT_JOYSTICK", 6, 1)},
    {1, MakeInputDescriptor(INPUT_KIND_JOYSTICK_2, "Joystick 2", "EDIT_JOYSTICK", 6, 1)},
};

void TakeSettings(JoystickDevice& j, const InputDeviceSettings& settings) {
  for (int a = 0; a < INPUT_GROUP_AXES; ++a) {
    const int sensitivity = static_cast<std::int8_t>(settings.bytes[SETTINGS_SENSITIVITY + a]);
    // A higher sensitivity gives a smaller shift and so a larger value; rotations get one step
    // more. Sensitivity 5 gives shift 2 for a translation, a quarter of the value, and shift 1 for
    // a rotation, which leaves it unchanged.
    j.shift[a] = 7 - sensitivity - (a >= 3 ? 1 : 0);
    j.deadZone[a] = settings.bytes[SETTINGS_DEAD_ZONE + a] * 8;
  }
  j.axisCount = settings.bytes[SETTINGS_AXES_PASSED];
  j.flags = settings.bytes[kFlags];
  for (int p = 0; p < 3; ++p) j.pairs[p] = settings.bytes[kAxisPairs + p];
}

DriverWord Open(JoystickDevice& j, DriverWord initRecord) {
  if (initRecord == 0) return DescriptorWord(&j.descriptor);
  // The open also takes the settings: the viewer hands them to a device's
  // configure only once it is open.
  if (const InputDeviceSettings* settings = SettingsOfInitRecord(initRecord)) TakeSettings(j, *settings);
  JoystickPosition position;
  // Each successful open takes the present position as the new centre, so the stick should be at
  // rest then. A failed read leaves the old centre.
  j.open = ReadJoystick(j.id, &position);
  if (j.open) {
    j.centreX = position.x;
    j.centreY = position.y;
  }
  j.descriptor.head.status = j.open ? DRIVER_STATUS_OK : DRIVER_STATUS_FAILED;
  return DescriptorWord(&j.descriptor);
}

DriverWord Configure(JoystickDevice& j, DriverWord settings) {
  // The centre is left alone, so new settings do not shift the rest position.
  if (settings != 0) TakeSettings(j, *reinterpret_cast<const InputDeviceSettings*>(settings));
  return CountsWord(&j.descriptor);
}

DriverWord Poll(JoystickDevice& j) {
  j.record = InputPollRecord{};
  JoystickPosition position;
  // A stick that is not open or cannot be read answers a zeroed record: no buttons, no movement.
  if (!j.open || !ReadJoystick(j.id, &position)) return reinterpret_cast<DriverWord>(&j.record);
  // The casts come first so that the difference can be negative. A centre of 32768 and a position
  // of 40000 give -7232, then -452 after the shift by 4.
  std::int32_t dx = (static_cast<std::int32_t>(j.centreX) - static_cast<std::int32_t>(position.x)) >> 4;
  std::int32_t dy = (static_cast<std::int32_t>(j.centreY) - static_cast<std::int32_t>(position.y)) >> 4;
  int pair = 0;
  // Button 1 wins: while it is held, button 2 neither reports nor selects a pair.
  if ((position.buttons & 1u) != 0) {
    if ((j.flags & 1u) != 0) {
      j.record.buttons |= 1u;
    } else {
      pair = 1;
    }
  } else if ((position.buttons & 2u) != 0) {
    if ((j.flags & 2u) != 0) {
      j.record.buttons |= 2u;
    } else {
      pair = 2;
    }
  }
  const int xAxis = j.pairs[pair] & 7;
  const int yAxis = (j.pairs[pair] >> 4) & 7;
  // The differences are centre minus position, so these flips make axis 0 grow with the raw x, and
  // axes 1 and 3 with the raw y. Other axes keep the opposite sense.
  if (xAxis == 0) dx = -dx;
  if (yAxis == 1 || yAxis == 3) dy = -dy;
  // With fewer than two axes passed, only the larger movement survives, and a tie keeps x: -300
  // and 200 leave just -300.
  if (j.axisCount < 2) {
    if ((dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy)) {
      dy = 0;
    } else {
      dx = 0;
    }
  }
  if (xAxis < kNoAxis) j.record.axes[xAxis] = ScaleSixAxisValue(dx, j.shift[xAxis], j.deadZone[xAxis]);
  // If both halves of the pair name one axis, y replaces the x value just stored, even with a 0
  // from the dead zone. Only a dy of exactly 0 leaves x in place.
  if (yAxis < kNoAxis && dy != 0) j.record.axes[yAxis] = ScaleSixAxisValue(dy, j.shift[yAxis], j.deadZone[yAxis]);
  return reinterpret_cast<DriverWord>(&j.record);
}

// A slot receives nothing but a word, so the stick's index is compiled into a separate function
// for each device.
template <int Id>
DriverWord OpenSlot(DriverWord initRecord) {
  return Open(g_sticks[Id], initRecord);
}
template <int Id>
DriverWord ConfigureSlot(DriverWord settings) {
  return Configure(g_sticks[Id], settings);
}
DriverWord CloseSlot(DriverWord) { return 0; }
template <int Id>
DriverWord PollSlot(DriverWord) {
  return Poll(g_sticks[Id]);
}

template <int Id>
void Fill(DriverTable* table) {
  FillInputDriverTable(table, OpenSlot<Id>, ConfigureSlot<Id>, CloseSlot, PollSlot<Id>);
}

}  // namespace

void FillJoystick1DriverTable(DriverTable* table) { Fill<0>(table); }
void FillJoystick2DriverTable(DriverTable* table) { Fill<1>(table); }
