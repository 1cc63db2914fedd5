// The keyboard and the pointer as the windows of this process last reported
// them.
//
// The window layer records every key and pointer event of the viewer's frame
// here as it arrives (platform/main_window.cpp); the keyboard and mouse
// drivers read the state when they are polled, the way a driver of the
// classic platform asks at any moment whether a key is down or where the
// cursor is. The keyboard driver also hands in a sink that sees each key
// event, so that its key-state bytes follow presses that come and go between
// two polls.
//
// One state per process. The record is exported by the viewer, and the copy
// of this layer that a run-time library carries (the driver library) binds to
// the viewer's record, so a driver sees the keys the viewer's windows got.
//
// Everything runs on the user-interface thread, except the key bits, which
// are atomics so that any thread may ask whether a key is down (both Shift
// keys abort a running script and a blocking network wait).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window_message.h"

// The answer of an asynchronous key query, as the classic platform gives it.
constexpr std::uint16_t ASYNC_KEY_DOWN = 0x8000;
constexpr std::uint16_t ASYNC_KEY_PRESSED = 0x0001;  // pressed since the last query

// Virtual keys of the two Shift keys.
constexpr int KEY_LEFT_SHIFT = 0xA0;
constexpr int KEY_RIGHT_SHIFT = 0xA1;

// One key going down or up, as the keyboard driver's sink sees it.
struct KeyEvent {
  std::uint8_t virtualKey;  // Shift, Control and Alt by their shared keys
  std::uint8_t scanCode;    // set-1 code, 0 when the key has none
  bool down;
  bool repeat;              // a held key typing again: nothing changed
};
using KeyEventSink = void (*)(const KeyEvent& event);

// Removes the queued messages first..last of the thread (the message queue's
// owner provides it).
using InputMessageRemover = void (*)(std::uint32_t first, std::uint32_t last);

// Pointer buttons of the pointer state.
constexpr std::uint32_t INPUT_BUTTON_LEFT = 0x1;
constexpr std::uint32_t INPUT_BUTTON_RIGHT = 0x2;
constexpr std::uint32_t INPUT_BUTTON_MIDDLE = 0x4;

// Bits of a key's state byte in the record.
constexpr std::uint8_t INPUT_KEY_DOWN = 0x80;
constexpr std::uint8_t INPUT_KEY_PRESSED = 0x01;
// Down as the key's own events say (the down bit may also be set from the
// server's keymap, which sends no events): a press while this is set is the
// held key typing again.
constexpr std::uint8_t INPUT_KEY_HELD = 0x40;

// A change of the pointer's buttons where it happened. The window layer may
// report several events between two polls (a press and its release, a move
// and the press after it); the changes wait here in order, so that each is
// seen with its own position.
struct PointerChange {
  WindowHandle window;
  std::int32_t x;
  std::int32_t y;
  std::uint32_t buttons;
};
constexpr int POINTER_CHANGE_LIMIT = 16;

struct PlatformInputRecord {
  std::atomic<std::uint8_t> keys[256];   // by virtual key
  std::uint8_t scanCodes[256];           // by virtual key, as the key last reported it
  std::uint8_t plainCharacters[256];     // what the key types, without and with Shift
  std::uint8_t shiftedCharacters[256];
  std::atomic<std::uint8_t> capsLock;
  KeyEventSink keySink;
  InputMessageRemover removeMessages;
  WindowHandle pointerWindow;            // 0 until the pointer has been seen
  std::int32_t pointerX;                 // in the window's client area
  std::int32_t pointerY;
  std::uint32_t pointerButtons;
  PointerChange pointerChanges[POINTER_CHANGE_LIMIT];  // oldest first
  std::uint8_t pointerChangeCount;
};

extern "C" PlatformInputRecord OrvaneProcessInput;

// --- The window layer reports

// A key went down or up. `virtualKey` may be a left or right modifier (0xA0
// to 0xA5): the shared key (Shift, Control, Alt) is down while either is.
// The characters are what the key types without and with Shift (0: none).
void RecordKeyEvent(int virtualKey, int scanCode, bool down, std::uint8_t plainCharacter,
                    std::uint8_t shiftedCharacter);
void RecordCapsLock(bool on);
// The windows lost the keyboard: every key still down goes up.
void ReleaseAllKeys();
// The pointer over (or captured by) `window`, in its client co-ordinates. A
// change of the buttons also waits as a PointerChange (when more than
// POINTER_CHANGE_LIMIT wait, the waiting ones are dropped: the state then
// stands for them).
void RecordPointerEvent(WindowHandle window, int x, int y, std::uint32_t buttons);
void SetInputMessageRemover(InputMessageRemover remover);

// --- Drivers ask

// Whether the key is down, and whether it was pressed since the last query of
// this key; the query forgets the press.
std::uint16_t QueryAsyncKeyState(int virtualKey);
bool IsKeyDown(int virtualKey);
bool CapsLockOn();
// What the key reported last: its scan code and its characters.
std::uint8_t KeyScanCode(int virtualKey);
std::uint8_t KeyCharacter(int virtualKey, bool shifted);

struct PointerReading {
  WindowHandle window;  // 0: the pointer has not been seen
  int x;
  int y;
  std::uint32_t buttons;
};
PointerReading ReadPointerState();
// Takes the oldest button change that waits; false when none does.
bool TakePointerChange(PointerReading* change);

// What came before now is not for whoever asks next: the presses not yet
// queried are forgotten (keys still down stay down) and the waiting button
// changes dropped. A dialogue that opens calls it, so keys and clicks meant
// for the world or for an earlier window do not act in it.
void ForgetEarlierInput();

// Removes queued messages first..last of the user-interface thread (pending
// events are taken in first); nothing when no queue is open.
void RemoveQueuedInputMessages(std::uint32_t first, std::uint32_t last);

// One sink at a time; null removes it.
void SetKeyEventSink(KeyEventSink sink);

// Sets a key's down state directly, without an event (tests).
void SetKeyDown(int virtualKey, bool down);
// Forgets every key, the pointer and the sink (tests).
void ResetInputState();

// True while both Shift keys are held. Inline: the script machine asks at
// every jump and call.
inline bool BothShiftKeysDown() {
  return (OrvaneProcessInput.keys[KEY_LEFT_SHIFT].load(std::memory_order_relaxed) &
          OrvaneProcessInput.keys[KEY_RIGHT_SHIFT].load(std::memory_order_relaxed) & INPUT_KEY_DOWN) != 0;
}
