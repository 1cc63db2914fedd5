// Mouse and pointer built-ins: the mouse position and buttons read straight
// from the window messages, the pointer image and the pointer's position.
// Scripts and the engine share one mouse record, so both see the same values.
#include "dialogue/dialogue_events.h"
#include "driver_records.h"
#include "engine/display_sprites.h"
#include "platform/message_queue.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"

namespace {

constexpr std::uint32_t WM_MOUSE_LAST = 0x0209;  // the middle button's double click

// Without a mouse driver the scripts keep a record of their own.
MouseRecord g_own_record;

MouseRecord& Record() { return CurrentMouseRecord != nullptr ? *CurrentMouseRecord : g_own_record; }

// Takes at most one pending pointer message from the queue into the record;
// the view does not see it. Double clicks are taken and ignored.
void PollMouseMessages() {
  QueuedMessage message;
  if (!PeekQueuedMessage(&message, 0, WM_MOUSEMOVE, WM_MOUSE_LAST, PEEK_REMOVE)) return;
  MouseRecord& r = Record();
  switch (message.message) {
    case WM_MOUSEMOVE:
      r.x = static_cast<std::uint16_t>(message.lparam & 0xFFFF);
      r.y = static_cast<std::uint16_t>((message.lparam >> 16) & 0xFFFF);
      break;
    case WM_LBUTTONDOWN: r.buttons |= MOUSE_BUTTON_LEFT; break;
    case WM_LBUTTONUP: r.buttons &= ~MOUSE_BUTTON_LEFT; break;
    case WM_RBUTTONDOWN: r.buttons |= MOUSE_BUTTON_RIGHT; break;
    case WM_RBUTTONUP: r.buttons &= ~MOUSE_BUTTON_RIGHT; break;
    case WM_MBUTTONDOWN: r.buttons |= MOUSE_BUTTON_THIRD; break;
    case WM_MBUTTONUP: r.buttons &= ~MOUSE_BUTTON_THIRD; break;
    default: break;
  }
}

}  // namespace

void HandleMouseX() {
  PollMouseMessages();
  PushEntry(SCRIPT_TYPE_INTEGER, Record().x);
}

void HandleMouseY() {
  PollMouseMessages();
  PushEntry(SCRIPT_TYPE_INTEGER, Record().y);
}

void HandleMouseButtons() {
  PollMouseMessages();
  PushEntry(SCRIPT_TYPE_INTEGER, Record().buttons);
}

// The low word of the image number: the image numbers are shorts.
void HandleGetPointerImage() { PushReferenceTo(REF_READ_ONLY_SHORT, &CurrentPointerImage); }

void HandleSetPointerImage() {
  const auto n = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status <= 0) return;
  SetPointerImage(n);
  SetBackgroundPointerImage(CurrentPointerImage);
}

void HandleSetPointerPosition() {
  const auto y = static_cast<std::int32_t>(PopInteger());
  const auto x = static_cast<std::int32_t>(PopInteger());
  if (ScriptMachine.status > 0) SetPointerPosition(x, y);
}

void HandleMouseOff() {}
void HandleMouseOn() { EnterPointerHook(); }
