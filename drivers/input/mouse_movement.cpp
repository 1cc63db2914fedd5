// Mouse Movement (input kind 6): while the view has the pointer captured for
// moving, the pointer's movement becomes six-axis input. Each direction of the
// pointer drives one axis of the user's choice, per button held; an axis is
// either absolute (how far the pointer is from the steering centre) or
// incremental (how far it moved since the last poll), with a dead band around
// the centre and a curve that makes large movements count more.
#include <cmath>
#include <cstring>

#include "drivers/input/input_device.h"
#include "drivers/input/input_drivers.h"
#include "drivers/registry/client_services.h"
#include "little_endian.h"
#include "pointer_state.h"
#include "service_record.h"
#include "view_mode.h"

namespace {

constexpr int kInputFlags = 80;  // u16
constexpr int kAxisPairs = 82;   // six bytes
constexpr int kCurves = 88;      // translation, rotation
constexpr int kNoAxis = 6;

InputDescriptor g_descriptor = MakeInputDescriptor(INPUT_KIND_MOUSE_MOVEMENT, "Mouse Movement", "EDIT_MOUSE", 6, 0);
std::uint8_t g_axes[13];  // sensitivities, dead zones, axis count
std::uint8_t g_pairs[6];
std::uint8_t g_curves[2];
int g_pair = -1;
int g_previous[2];  // the pointer's x and y at the last poll
InputPollRecord g_record;

template <typename T>
T* Viewer(int slot) {
  return static_cast<T*>(SvcDataSlot(slot));
}

std::uint8_t ViewMode() {
  const auto* mode = Viewer<std::uint8_t>(ServiceSlot::ViewModeByte);
  return mode != nullptr ? *mode : 0;
}

bool Moving(std::uint8_t mode) {
  return mode == VIEW_MODE_RUNNING || mode == VIEW_MODE_WORLD_EDITING || mode == VIEW_MODE_OBJECT_EDITING;
}

// The size of the current display in the direction of `coordinate` (0 x,
// 1 y), 0 when there is none.
int DisplaySize(int coordinate) {
  auto* const* records = Viewer<DisplayModeRecord* const>(ServiceSlot::DisplayRecords);
  const auto* current = Viewer<const std::uint16_t>(ServiceSlot::CurrentDisplayDriver);
  if (records == nullptr || current == nullptr) return 0;
  const DisplayModeRecord* mode = records[*current % DRIVERS_PER_CLASS];
  if (mode == nullptr) return 0;
  return coordinate == 0 ? mode->width : mode->height;
}

DriverWord Configure(DriverWord word) {
  const auto* settings = reinterpret_cast<const InputDeviceSettings*>(word);
  if (settings == nullptr) return CountsWord(&g_descriptor);
  std::memcpy(g_axes, settings->bytes + SETTINGS_SENSITIVITY, sizeof g_axes);
  std::memcpy(g_pairs, settings->bytes + kAxisPairs, sizeof g_pairs);
  std::memcpy(g_curves, settings->bytes + kCurves, sizeof g_curves);
  std::uint32_t flags = ReadU16LE(settings->bytes + kInputFlags);
  // A button that moves keeps no pointer zone live.
  if ((flags & POINTER_LEFT_BUTTON_MOVES) != 0) flags &= ~POINTER_ZONES_BUTTON_1;
  if ((flags & POINTER_RIGHT_BUTTON_MOVES) != 0) flags &= ~POINTER_ZONES_BUTTON_2;
  if (auto* input = Viewer<std::uint32_t>(ServiceSlot::InputFlags)) *input = flags;
  if (auto* pointer = Viewer<std::uint32_t>(ServiceSlot::PointerStateFlags); pointer != nullptr && Moving(ViewMode())) {
    *pointer = flags;
  }
  return CountsWord(&g_descriptor);
}

DriverWord Open(DriverWord initRecord) {
  if (initRecord == 0) return DescriptorWord(&g_descriptor);
  g_pair = -1;
  if (const InputDeviceSettings* settings = SettingsOfInitRecord(initRecord)) {
    Configure(reinterpret_cast<DriverWord>(settings));
  }
  g_descriptor.head.status = DRIVER_STATUS_OK;
  return DescriptorWord(&g_descriptor);
}

DriverWord Close(DriverWord) {
  if (auto* pointer = Viewer<std::uint32_t>(ServiceSlot::PointerStateFlags)) *pointer = 0;
  return 0;
}

// The part of an offset beyond the dead band of +-band.
int BeyondBand(int offset, int band) {
  if (offset > band) return offset - band;
  if (offset < -band) return offset + band;
  return 0;
}

// One direction of the pointer: `coordinate` 0 x, 1 y, with the pair's
// nibble. Writes the axis the nibble names.
void Drive(int coordinate, std::uint8_t nibble, int position, int reference) {
  const int axis = nibble & 7;
  if (axis >= kNoAxis) return;
  const int size = DisplaySize(coordinate);
  if (size <= 0) return;
  const int band = 2 * g_axes[6 + axis];
  const int offset = position - reference;
  double amount = 0;
  int sign = 0;
  int h = 0;
  if ((nibble & 8) != 0) {
    const int previous = g_previous[coordinate];
    if (position == previous) return;
    g_previous[coordinate] = position;
    const int movement = BeyondBand(offset, band) - BeyondBand(previous - reference, band);
    if (movement == 0) return;
    amount = std::abs(movement) * 65536.0 / size;
    sign = movement < 0 ? -1 : 1;
    h = 7;
  } else {
    amount = std::abs(offset) - band;
    if (amount <= 0) return;
    amount = amount * 65536.0 / size;
    sign = offset < 0 ? -1 : 1;
    h = 12;
  }
  const int curve = g_curves[axis < 3 ? 0 : 1];
  if (curve != 0) amount = std::pow(amount, 1.0 + curve / 90.0);
  const int s = static_cast<std::int8_t>(g_axes[axis]);
  amount = std::ldexp(amount, s - h);
  std::int32_t value = amount >= 32767 ? 32767 : static_cast<std::int32_t>(amount);
  value = -sign * value;
  if (axis == 0) value = -value;
  g_record.axes[axis] = static_cast<std::int16_t>(value);
}

DriverWord Poll(DriverWord) {
  g_record = InputPollRecord{};
  auto* flags = Viewer<std::uint32_t>(ServiceSlot::PointerStateFlags);
  auto* const* mouse = Viewer<MouseRecord* const>(ServiceSlot::MouseRecordPointer);
  const auto* centre = Viewer<const std::uint16_t>(ServiceSlot::CaptureCentre);
  if (flags == nullptr || mouse == nullptr || *mouse == nullptr || centre == nullptr) {
    return reinterpret_cast<DriverWord>(&g_record);
  }
  if ((*flags & POINTER_CAPTURE_BITS) == 0 || (*flags & POINTER_MOVEMENT_SUSPENDED) != 0) {
    return reinterpret_cast<DriverWord>(&g_record);
  }
  const MouseRecord& m = **mouse;
  const int x = static_cast<std::int16_t>(m.x);
  const int y = static_cast<std::int16_t>(m.y);
  int pair = 0;
  if ((m.buttons & 1u) != 0 && (*flags & POINTER_LEFT_BUTTON_MOVES) != 0) {
    pair = 1;
  } else if ((m.buttons & 2u) != 0 && (*flags & POINTER_RIGHT_BUTTON_MOVES) != 0) {
    pair = 2;
  }
  if (ViewMode() == VIEW_MODE_OBJECT_EDITING) pair += 3;
  if (pair != g_pair || (*flags & POINTER_RETAKE_POSITION) != 0) {
    g_previous[0] = x;
    g_previous[1] = y;
    *flags &= ~POINTER_RETAKE_POSITION;
  }
  g_pair = pair;
  Drive(0, g_pairs[pair] & 0x0F, x, static_cast<std::int16_t>(centre[0]));
  Drive(1, static_cast<std::uint8_t>(g_pairs[pair] >> 4), y, static_cast<std::int16_t>(centre[1]));
  return reinterpret_cast<DriverWord>(&g_record);
}

}  // namespace

void FillMouseMovementDriverTable(DriverTable* table) { FillInputDriverTable(table, Open, Configure, Close, Poll); }
