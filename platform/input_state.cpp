/*
 * Keeps the keyboard and pointer state of the process in one exported record and answers queries
 * from it. Key events enter through RecordKeyEvent, which updates the key bits, scan codes and
 * characters and then calls the sink, while pointer events overwrite the latest reading and queue
 * each button change. The queries read that record, and two of them also consume:
 * QueryAsyncKeyState forgets a press and TakePointerChange removes a change. Key bytes are changed
 * by atomic operations, whereas the pointer fields and the queue are plain and belong to one
 * thread.
 */
#include "platform/input_state.h"

#include "platform/key_codes.h"

// Constant-initialised: a library's copy runs no initialiser that could
// touch the viewer's record when the library is loaded.
__attribute__((visibility("default"))) constinit PlatformInputRecord OrvaneProcessInput{};

namespace {

PlatformInputRecord& R() { return OrvaneProcessInput; }

bool Valid(int virtualKey) { return virtualKey >= 0 && virtualKey <= 255; }

// Does no range check: the caller passes an index from 0 to 255, checked by Valid or taken from a
// bounded loop.
std::uint8_t Bits(int virtualKey) { return R().keys[virtualKey].load(std::memory_order_relaxed); }

// A press sets the down and pressed bits; a release clears only the down bit,
// so a key pressed and released between two queries still reads as pressed.
void SetKeyBits(int virtualKey, bool down) {
  std::atomic<std::uint8_t>& k = R().keys[virtualKey];
  if (down) {
    // Only the step from up to down counts as a press. A byte of 0x00 becomes 0x81; once a query
    // has taken the press it is 0x80, and a repeated press leaves it at 0x80.
    const bool wasDown = (k.load(std::memory_order_relaxed) & INPUT_KEY_DOWN) != 0;
    k.fetch_or(static_cast<std::uint8_t>(INPUT_KEY_DOWN | (wasDown ? 0 : INPUT_KEY_PRESSED)),
               std::memory_order_relaxed);
  } else {
    k.fetch_and(static_cast<std::uint8_t>(~INPUT_KEY_DOWN), std::memory_order_relaxed);
  }
}

// Gives the opposite key of a left and right pair, and any other key unchanged.
int OtherSide(int sided) {
  switch (sided) {
    case VK_KEY_LEFT_SHIFT: return VK_KEY_RIGHT_SHIFT;
    case VK_KEY_RIGHT_SHIFT: return VK_KEY_LEFT_SHIFT;
    case VK_KEY_LEFT_CONTROL: return VK_KEY_RIGHT_CONTROL;
    case VK_KEY_RIGHT_CONTROL: return VK_KEY_LEFT_CONTROL;
    case VK_KEY_LEFT_MENU: return VK_KEY_RIGHT_MENU;
    case VK_KEY_RIGHT_MENU: return VK_KEY_LEFT_MENU;
    default: return sided;
  }
}

}  // namespace

void RecordKeyEvent(int virtualKey, int scanCode, bool down, std::uint8_t plainCharacter,
                    std::uint8_t shiftedCharacter) {
  // Key 0 is refused because VirtualKeyOfKeysym returns 0 for a keysym without a key.
  if (!Valid(virtualKey) || virtualKey == 0) return;
  const int generic = GenericVirtualKey(virtualKey);
  // Must be read before the held bit changes below, or a first press would count as a repeat.
  const bool repeat = down && (Bits(virtualKey) & INPUT_KEY_HELD) != 0;
  SetKeyBits(virtualKey, down);
  if (down) {
    R().keys[virtualKey].fetch_or(INPUT_KEY_HELD, std::memory_order_relaxed);
  } else {
    R().keys[virtualKey].fetch_and(static_cast<std::uint8_t>(~INPUT_KEY_HELD), std::memory_order_relaxed);
  }
  if (generic != virtualKey) {
    // The shared key follows the pair: down while either side is. A press is
    // one press: only the shared key reports it, so a scan for newly pressed
    // keys finds Shift once, not as Shift and again as left Shift.
    R().keys[virtualKey].fetch_and(static_cast<std::uint8_t>(~INPUT_KEY_PRESSED), std::memory_order_relaxed);
    // The key's own bit is already up to date, so on a release only the other side needs asking.
    // With both Shift keys down, releasing the left one leaves the shared key down and untouched.
    const bool either = down || (Bits(OtherSide(virtualKey)) & INPUT_KEY_DOWN) != 0;
    if (either != ((Bits(generic) & INPUT_KEY_DOWN) != 0)) SetKeyBits(generic, either);
  }
  const auto scan = static_cast<std::uint8_t>(scanCode >= 0 && scanCode <= 255 ? scanCode : 0);
  for (int k : {virtualKey, generic}) {
    // A key without a scan code keeps the one stored earlier, though the sink still gets 0 for
    // this event.
    if (scan != 0) R().scanCodes[k] = scan;
    // A release leaves the characters alone, so ReleaseAllKeys can pass zeros without wiping them.
    if (down) {
      R().plainCharacters[k] = plainCharacter;
      R().shiftedCharacters[k] = shiftedCharacter;
    }
  }
  // Called last, so a sink that queries the state finds this event already recorded.
  if (R().keySink != nullptr) {
    R().keySink(KeyEvent{static_cast<std::uint8_t>(generic), scan, down, repeat});
  }
}

void RecordCapsLock(bool on) { R().capsLock.store(on ? 1 : 0, std::memory_order_relaxed); }

void ReleaseAllKeys() {
  for (int k = 1; k < 256; ++k) {
    // Sided modifiers release their shared key with them.
    if (k == VK_KEY_SHIFT || k == VK_KEY_CONTROL || k == VK_KEY_MENU) continue;
    // Going through RecordKeyEvent lets the sink hear these releases too. Either bit is enough,
    // because SetKeyDown can change the down bit without the held bit.
    if ((Bits(k) & (INPUT_KEY_DOWN | INPUT_KEY_HELD)) != 0) RecordKeyEvent(k, R().scanCodes[k], false, 0, 0);
  }
  // Catches a shared key that is still down or held after both its sides went up, as when it was
  // set directly.
  for (int k : {VK_KEY_SHIFT, VK_KEY_CONTROL, VK_KEY_MENU}) {
    if ((Bits(k) & (INPUT_KEY_DOWN | INPUT_KEY_HELD)) != 0) RecordKeyEvent(k, R().scanCodes[k], false, 0, 0);
  }
}

void RecordPointerEvent(WindowHandle window, int x, int y, std::uint32_t buttons) {
  PlatformInputRecord& r = R();
  const std::uint32_t before = r.pointerChangeCount > 0 ? r.pointerChanges[r.pointerChangeCount - 1].buttons
                                                        : r.pointerButtons;
  if (buttons != before) {
    // A seventeenth change empties the full queue and then waits alone in slot 0.
    if (r.pointerChangeCount >= POINTER_CHANGE_LIMIT) r.pointerChangeCount = 0;
    r.pointerChanges[r.pointerChangeCount++] = PointerChange{window, x, y, buttons};
  }
  R().pointerWindow = window;
  R().pointerX = x;
  R().pointerY = y;
  R().pointerButtons = buttons;
}

void SetInputMessageRemover(InputMessageRemover remover) { R().removeMessages = remover; }

// The fetch_and returns the old byte while clearing the press, so a press arriving from another
// thread cannot be lost between a read and a write. A byte of 0xC1 answers 0x8001 and becomes
// 0xC0, and the next query answers 0x8000.
std::uint16_t QueryAsyncKeyState(int virtualKey) {
  if (!Valid(virtualKey)) return 0;
  const std::uint8_t bits =
      R().keys[virtualKey].fetch_and(static_cast<std::uint8_t>(~INPUT_KEY_PRESSED), std::memory_order_relaxed);
  return static_cast<std::uint16_t>(((bits & INPUT_KEY_DOWN) != 0 ? ASYNC_KEY_DOWN : 0) |
                                    ((bits & INPUT_KEY_PRESSED) != 0 ? ASYNC_KEY_PRESSED : 0));
}

bool IsKeyDown(int virtualKey) { return Valid(virtualKey) && (Bits(virtualKey) & INPUT_KEY_DOWN) != 0; }

bool CapsLockOn() { return R().capsLock.load(std::memory_order_relaxed) != 0; }

std::uint8_t KeyScanCode(int virtualKey) { return Valid(virtualKey) ? R().scanCodes[virtualKey] : 0; }

std::uint8_t KeyCharacter(int virtualKey, bool shifted) {
  if (!Valid(virtualKey)) return 0;
  return shifted ? R().shiftedCharacters[virtualKey] : R().plainCharacters[virtualKey];
}

PointerReading ReadPointerState() {
  return PointerReading{R().pointerWindow, R().pointerX, R().pointerY, R().pointerButtons};
}

bool TakePointerChange(PointerReading* change) {
  PlatformInputRecord& r = R();
  // A count beyond the array is treated as empty, which keeps the shift below within bounds.
  if (r.pointerChangeCount == 0 || r.pointerChangeCount > POINTER_CHANGE_LIMIT) {
    r.pointerChangeCount = 0;
    return false;
  }
  const PointerChange& c = r.pointerChanges[0];
  *change = PointerReading{c.window, c.x, c.y, c.buttons};
  // c refers to slot 0, which this loop overwrites, so the change has to be copied out first.
  for (int i = 1; i < r.pointerChangeCount; ++i) r.pointerChanges[i - 1] = r.pointerChanges[i];
  --r.pointerChangeCount;
  return true;
}

void ForgetEarlierInput() {
  // The down and held bits stay, so a key held across this call goes on as a repeat and makes no
  // new press.
  for (auto& k : R().keys) k.fetch_and(static_cast<std::uint8_t>(~INPUT_KEY_PRESSED), std::memory_order_relaxed);
  R().pointerChangeCount = 0;
}

void RemoveQueuedInputMessages(std::uint32_t first, std::uint32_t last) {
  if (R().removeMessages != nullptr) R().removeMessages(first, last);
}

void SetKeyEventSink(KeyEventSink sink) { R().keySink = sink; }

// Leaves the held and pressed bits and the shared modifier key as they are. A real press that
// follows is therefore no repeat, but it sets no pressed bit either, since the key already reads
// as down.
void SetKeyDown(int virtualKey, bool down) {
  if (!Valid(virtualKey)) return;
  if (down) {
    R().keys[virtualKey].fetch_or(INPUT_KEY_DOWN, std::memory_order_relaxed);
  } else {
    R().keys[virtualKey].fetch_and(static_cast<std::uint8_t>(~INPUT_KEY_DOWN), std::memory_order_relaxed);
  }
}

void ResetInputState() {
  for (auto& k : R().keys) k.store(0, std::memory_order_relaxed);
  for (int k = 0; k < 256; ++k) {
    R().scanCodes[k] = 0;
    R().plainCharacters[k] = 0;
    R().shiftedCharacters[k] = 0;
  }
  R().capsLock.store(0, std::memory_order_relaxed);
  R().keySink = nullptr;
  R().pointerWindow = 0;
  R().pointerX = 0;
  R().pointerY = 0;
  R().pointerButtons = 0;
  // With the count at 0 the old queue entries are never read, so they need no clearing. The
  // message remover stays installed.
  R().pointerChangeCount = 0;
}
