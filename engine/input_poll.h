// The input poll: once a frame (and while a dialogue runs with the world) the
// keys, the input devices and the pointer zones become world events, and the
// third pointer button drives pointer capture. Every event the viewer posts
// comes in here: a pick command takes the object under the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/command_codes.h"
#include "pointer_state.h"
#include "world_event.h"

// Event codes by key scan code: row 0 plain, row 1 with shift, row 2 with
// control; row 3 is filled by key records but never read. 0 is unbound.
constexpr int KEY_TABLE_ROWS = 4;
constexpr int KEY_TABLE_SIZE = KEY_TABLE_ROWS * 256;
constexpr int KEY_ROW_PLAIN = 0;
constexpr int KEY_ROW_SHIFT = 1;
constexpr int KEY_ROW_CONTROL = 2;
extern std::uint32_t KeyTable[KEY_TABLE_SIZE];

// Bound to a key, the repeat command posts the remembered event again.
constexpr std::uint32_t REPEAT_COMMAND_EVENT = CommandEvent(COMMAND_REPEAT);

// The pointer state (service slot 386), POINTER_ bits.
extern std::uint32_t PointerStateFlags;
// The saved pointer flags (service slot 387) from which the view restores
// PointerStateFlags, less the capture bits, when it starts or is updated;
// the pointer device's settings and the setup panels set it.
extern std::uint32_t InputFlags;
// Where a capture holds the pointer: x, y (service slot 388).
extern std::uint16_t CaptureCentre[2];

// The pointer zones of the current viewpoint: the body of its zone record
// {u16 count, 24-byte zones {u16 x, y, width, height, u32 code per button
// state 0..3}}, null when none; the viewpoint selection sets it. While the
// block flag (service slot 162) is nonzero no zone posts.
struct PointerZoneRecord {
  const std::uint8_t* data;
  std::size_t length;
};
extern PointerZoneRecord CurrentPointerZones;
extern std::uint8_t ZoneBlockFlag;
constexpr std::size_t POINTER_ZONE_SIZE = 24;

// The keyboard driver's 256 key-state bytes, or null without a keyboard.
std::uint8_t* KeyStates();

// The viewpoint whose rectangle holds the pointer, 0xFFFF none.
extern std::uint16_t PointerViewpoint;

// One poll (service slot 68); ends with the batch end {0, 0}.
void PollInput();

// Appends one event to the ring (service slot 69): pick commands take the
// object under the pointer as parameter, movement steps without a step take
// the default step; the event may become the remembered event. A full ring
// drops it.
void PostWorldEvent(std::uint32_t code, std::uint16_t parameter);
// The object under the pointer, picked in the pointer's display: what pick
// commands take as their parameter.
std::uint16_t PickObjectUnderPointer();

// Throws away waiting keyboard and pointer messages and sets every key to the
// press latch, so a key still held fires once at the next poll.
void FlushInputMessages();

// Capture by toggle, as a click of the third button in toggle mode does it.
void ToggleCapture();

// Forgets the third button's press (start-up, tests).
void ResetInputPoll();
