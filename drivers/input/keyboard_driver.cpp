#include "drivers/input/keyboard_driver.h"

#include <cstring>

#include "platform/address_space.h"
#include "platform/input_state.h"
#include "platform/key_codes.h"

namespace {

constexpr int kKeyTableAreaSize = 512;
// Key messages of the classic platform: key down and up, characters, system
// keys, dead keys.
constexpr std::uint32_t kFirstKeyMessage = 0x100;
constexpr std::uint32_t kLastKeyMessage = 0x108;
// Virtual keys 1 and 2 are the pointer's buttons, never keys.
constexpr int kLeftButtonKey = 1;
constexpr int kRightButtonKey = 2;

std::uint8_t g_key_states[256];
std::uint8_t g_key_table_area[kKeyTableAreaSize];
KeyboardDescriptor g_descriptor{{DRIVER_STATUS_OK, 1, "Keyboard", "EDIT_PCKEYBOARD"}, 0, 0, 0};
int g_current_key = 0;
KeyRecord g_record{};

std::uint8_t HeldModifiers() {
  std::uint8_t bits = 0;
  if (IsKeyDown(VK_KEY_SHIFT)) bits |= KEY_STATE_SHIFT;
  if (IsKeyDown(VK_KEY_CONTROL)) bits |= KEY_STATE_CONTROL;
  if (IsKeyDown(VK_KEY_MENU)) bits |= KEY_STATE_ALT;
  return bits;
}

// A press makes the key down with the modifiers held now; a release latches
// a key that is down, so the next poll still reports a press it has not seen
// and then lets the key go. A held key typing again changes nothing: the poll
// already reports a down key in every frame.
void FollowKey(const KeyEvent& event) {
  if (event.scanCode == 0 || event.repeat) return;
  std::uint8_t& s = g_key_states[event.scanCode];
  if (event.down) {
    constexpr std::uint8_t kCleared = KEY_STATE_PRESS_LATCH | KEY_STATE_SHIFT | KEY_STATE_CONTROL | KEY_STATE_ALT;
    s = static_cast<std::uint8_t>((s & ~kCleared) | KEY_STATE_DOWN | HeldModifiers());
  } else if ((s & KEY_STATE_DOWN) != 0) {
    s = static_cast<std::uint8_t>(s | KEY_STATE_PRESS_LATCH);
  }
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void FillKeyboardDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = KeyboardOpen;
  table->slot[KEYBOARD_SLOT_CONFIGURE] = KeyboardConfigure;
  table->slot[KEYBOARD_SLOT_TEST_KEY] = KeyboardTestKey;
  table->slot[KEYBOARD_SLOT_READ_KEY] = KeyboardReadKey;
}

DriverWord KeyboardOpen(DriverWord initRecord) {
  // The library's static data lies below 4 GiB, so the addresses fit.
  TryAddress32(g_key_states, &g_descriptor.keyStates);
  TryAddress32(g_key_table_area, &g_descriptor.translationTable);
  g_descriptor.head.status = DRIVER_STATUS_OK;
  if (initRecord != 0) SetKeyEventSink(FollowKey);
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord KeyboardConfigure(DriverWord) { return 0; }

DriverWord KeyboardTestKey(DriverWord keyByte) {
  if (keyByte == 0) return 0;
  auto* key = reinterpret_cast<std::uint8_t*>(keyByte);
  if (*key != 0) {
    *key = IsKeyDown(*key) ? 1 : 0;
  } else {
    for (int vk = 0; vk < 256; ++vk) {
      if (vk == kLeftButtonKey || vk == kRightButtonKey) continue;
      // A key pressed and already released since the last scan still counts:
      // a quick tap between two turns of a dialogue is not lost.
      if ((QueryAsyncKeyState(vk) & ASYNC_KEY_PRESSED) != 0) {
        g_current_key = vk;
        *key = 1;
        break;
      }
    }
  }
  RemoveQueuedInputMessages(kFirstKeyMessage, kLastKeyMessage);
  return keyByte;
}

DriverWord KeyboardReadKey(DriverWord) {
  const int vk = g_current_key;
  std::uint8_t character = KeyCharacter(vk, false);
  g_record.scanCode = KeyScanCode(vk);
  g_record.flags = 0;
  bool upper = false;
  if (IsKeyDown(VK_KEY_SHIFT)) {
    g_record.flags |= KEY_RECORD_FLAG_SHIFT;
    character = KeyCharacter(vk, true);
    upper = true;
  }
  if (IsKeyDown(VK_KEY_CONTROL)) g_record.flags |= KEY_RECORD_FLAG_CONTROL;
  if (IsKeyDown(VK_KEY_MENU)) g_record.flags |= KEY_RECORD_FLAG_ALT;
  // A key a dialogue has read is taken from the poll's key states, so the
  // world does not act on it as well; the dialogue puts the byte back when it
  // leaves the key to the world.
  if (g_record.scanCode != 0) {
    g_key_states[g_record.scanCode] &= static_cast<std::uint8_t>(~(KEY_STATE_DOWN | KEY_STATE_PRESS_LATCH));
  }
  g_record.character = character;
  if (character == 0) return reinterpret_cast<DriverWord>(&g_record);
  if (CapsLockOn()) upper = !upper;
  if (IsLetter(character)) {
    g_record.character = static_cast<std::uint8_t>(upper ? (character & ~0x20) : (character | 0x20));
  }
  return reinterpret_cast<DriverWord>(&g_record);
}

void StopKeyboardDriver() {
  SetKeyEventSink(nullptr);
  g_current_key = 0;
  std::memset(g_key_states, 0, sizeof g_key_states);
}

std::uint8_t* KeyboardKeyStates() { return g_key_states; }
std::uint8_t* KeyboardKeyTableArea() { return g_key_table_area; }
