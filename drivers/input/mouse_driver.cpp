/*
 * Serves the pointer through three slots: open, set range and poll. A poll answers with the tick
 * count; the pointer's position and buttons go straight into the record that a service slot points
 * to. The same tick is also stored in a shared counter, whether or not there is a pointer record.
 */
#include "drivers/input/mouse_driver.h"

#include <cstring>

#include "driver_records.h"
#include "drivers/display/display_driver.h"
#include "drivers/registry/client_services.h"
#include "platform/input_state.h"
#include "platform/tick.h"
#include "service_record.h"

namespace {

DriverDescriptor g_descriptor{DRIVER_STATUS_OK, 1, "Mouse", "EDIT_MMOUSE"};
MouseRecord g_centre{};

}  // namespace

void FillMouseDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = MouseOpen;
  table->slot[MOUSE_SLOT_SET_RANGE] = MouseSetRange;
  table->slot[MOUSE_SLOT_POLL] = MousePoll;
}

DriverWord MouseOpen(DriverWord) {
  g_descriptor.status = DRIVER_STATUS_OK;
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord MouseSetRange(DriverWord range) {
  g_centre = MouseRecord{};
  if (range != 0) {
    PointerRange r{};
    std::memcpy(&r, reinterpret_cast<const void*>(range), sizeof r);
    // Only the range's x1 and y1 count, each halved and rounded down: 639 gives 319. A null range
    // answers zeros.
    g_centre.x = static_cast<std::uint16_t>(r.x1 >> 1);
    g_centre.y = static_cast<std::uint16_t>(r.y1 >> 1);
  }
  return reinterpret_cast<DriverWord>(&g_centre);
}

DriverWord MousePoll(DriverWord) {
  auto** viewerRecord = static_cast<MouseRecord**>(SvcDataSlot(ServiceSlot::MouseRecordPointer));
  MouseRecord* target = viewerRecord != nullptr ? *viewerRecord : nullptr;
  if (target != nullptr) {
    // Works on a copy holding x at byte 0, y at 2 and buttons at 4, so whatever is not replaced
    // below goes back as it was.
    std::uint8_t bytes[sizeof(MouseRecord)];
    std::memcpy(bytes, target, sizeof bytes);
    std::uint16_t buttons = 0;
    std::memcpy(&buttons, bytes + 4, 2);
    // A button change that waits is taken first, at the place where it
    // happened: each poll sees one change, in the order they came.
    PointerReading pointer{};
    if (!TakePointerChange(&pointer)) pointer = ReadPointerState();
    // Only the left and right bits are rebuilt; other button bits in the record survive.
    std::uint16_t now = static_cast<std::uint16_t>(buttons & ~(MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT));
    if ((pointer.buttons & INPUT_BUTTON_LEFT) != 0) now |= MOUSE_BUTTON_LEFT;
    if ((pointer.buttons & INPUT_BUTTON_RIGHT) != 0) now |= MOUSE_BUTTON_RIGHT;
    const std::uint32_t window = DisplayWindow();
    // Outside the display window the last position stays, while the buttons are still updated.
    if (window != 0 && pointer.window == window) {
      const auto x = static_cast<std::int16_t>(pointer.x);
      const auto y = static_cast<std::int16_t>(pointer.y);
      std::memcpy(bytes, &x, 2);
      std::memcpy(bytes + 2, &y, 2);
    }
    std::memcpy(bytes + 4, &now, 2);
    std::memcpy(target, bytes, sizeof bytes);
  }
  const std::uint32_t tick = TickCount();
  auto** ticks = static_cast<TickVariable**>(SvcDataSlot(ServiceSlot::TickCounterPointer));
  if (ticks != nullptr && *ticks != nullptr) (*ticks)->store(tick, std::memory_order_relaxed);
  return tick;
}
