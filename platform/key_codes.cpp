/*
 * Translates X11 keysyms and keycodes into virtual keys, set-1 scan codes and characters. The
 * functions keep no state: they work from ranges and constant tables, and those that look up a
 * code return 0 when there is none. A key event usually needs several of them, since the keysym
 * gives the key and character while the keycode gives the physical position.
 */
#include "platform/key_codes.h"

#include <X11/keysym.h>

namespace {

struct KeysymKey {
  unsigned long keysym;
  int virtualKey;
};

// Letters, digits and function keys are missing here because VirtualKeyOfKeysym handles them as
// ranges first. Punctuation is listed by one symbol per key, so XK_semicolon gives 0xBA but
// XK_colon gives 0. Modifiers get their sided codes, which GenericVirtualKey folds together.
constexpr KeysymKey kNamedKeys[] = {
    {XK_BackSpace, 0x08},    {XK_Tab, 0x09},         {XK_ISO_Left_Tab, 0x09}, {XK_Clear, 0x0C},
    {XK_KP_Begin, 0x0C},     {XK_Return, 0x0D},      {XK_KP_Enter, 0x0D},     {XK_Shift_L, 0xA0},
    {XK_Shift_R, 0xA1},      {XK_Control_L, 0xA2},   {XK_Control_R, 0xA3},    {XK_Alt_L, 0xA4},
    {XK_Alt_R, 0xA5},        {XK_Meta_L, 0xA4},      {XK_Meta_R, 0xA5},       {XK_ISO_Level3_Shift, 0xA5},
    {XK_Pause, 0x13},        {XK_Caps_Lock, 0x14},   {XK_Escape, 0x1B},       {XK_space, 0x20},
    {XK_KP_Space, 0x20},     {XK_Prior, 0x21},       {XK_KP_Prior, 0x21},     {XK_Next, 0x22},
    {XK_KP_Next, 0x22},      {XK_End, 0x23},         {XK_KP_End, 0x23},       {XK_Home, 0x24},
    {XK_KP_Home, 0x24},      {XK_Left, 0x25},        {XK_KP_Left, 0x25},      {XK_Up, 0x26},
    {XK_KP_Up, 0x26},        {XK_Right, 0x27},       {XK_KP_Right, 0x27},     {XK_Down, 0x28},
    {XK_KP_Down, 0x28},      {XK_Print, 0x2C},       {XK_Insert, 0x2D},       {XK_KP_Insert, 0x2D},
    {XK_Delete, 0x2E},       {XK_KP_Delete, 0x2E},   {XK_Help, 0x2F},         {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},      {XK_Menu, 0x5D},        {XK_KP_Multiply, 0x6A},  {XK_KP_Add, 0x6B},
    {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D}, {XK_KP_Decimal, 0x6E},   {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91}, {XK_semicolon, 0xBA},    {XK_equal, 0xBB},
    {XK_comma, 0xBC},        {XK_minus, 0xBD},       {XK_period, 0xBE},       {XK_slash, 0xBF},
    {XK_grave, 0xC0},        {XK_bracketleft, 0xDB}, {XK_backslash, 0xDC},    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},   {XK_less, 0xE2},
};

// Linux input codes above F12 whose set-1 code is not the input code itself.
struct InputCodeScan {
  unsigned inputCode;
  int scanCode;
};
// The codes carry no extended prefix, so some equal those of base keys: keypad Enter and the main
// Enter both give 0x1C.
constexpr InputCodeScan kExtendedKeys[] = {
    {96, 0x1C},   // keypad Enter
    {97, 0x1D},   // right Control
    {98, 0x35},   // keypad /
    {99, 0x37},   // Print Screen
    {100, 0x38},  // right Alt
    {102, 0x47},  // Home
    {103, 0x48},  // Up
    {104, 0x49},  // Page Up
    {105, 0x4B},  // Left
    {106, 0x4D},  // Right
    {107, 0x4F},  // End
    {108, 0x50},  // Down
    {109, 0x51},  // Page Down
    {110, 0x52},  // Insert
    {111, 0x53},  // Delete
    {117, 0x59},  // keypad =
    {119, 0x45},  // Pause
    {125, 0x5B},  // left Windows key
    {126, 0x5C},  // right Windows key
    {127, 0x5D},  // menu key
};

// The 88 keys of the base PC keyboard carry their set-1 code as input code.
constexpr unsigned kLastBaseInputCode = 88;
// X servers using evdev number their keycodes 8 above the Linux input codes.
constexpr unsigned kEvdevKeycodeOffset = 8;

}  // namespace

// Each range is consecutive in both numberings, so an offset is enough: XK_F5 is 4 past XK_F1 and
// gives 0x74. Both cases of a letter give the same key.
int VirtualKeyOfKeysym(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return 'A' + static_cast<int>(keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return 'A' + static_cast<int>(keysym - XK_A);
  if (keysym >= XK_0 && keysym <= XK_9) return '0' + static_cast<int>(keysym - XK_0);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return 0x60 + static_cast<int>(keysym - XK_KP_0);
  if (keysym >= XK_F1 && keysym <= XK_F24) return 0x70 + static_cast<int>(keysym - XK_F1);
  for (const KeysymKey& k : kNamedKeys) {
    if (k.keysym == keysym) return k.virtualKey;
  }
  return 0;
}

// Maps the left and right codes of a modifier to its shared key. RecordKeyEvent recognises a sided
// key by the result differing from the argument.
int GenericVirtualKey(int virtualKey) {
  switch (virtualKey) {
    case VK_KEY_LEFT_SHIFT: case VK_KEY_RIGHT_SHIFT: return VK_KEY_SHIFT;
    case VK_KEY_LEFT_CONTROL: case VK_KEY_RIGHT_CONTROL: return VK_KEY_CONTROL;
    case VK_KEY_LEFT_MENU: case VK_KEY_RIGHT_MENU: return VK_KEY_MENU;
    default: return virtualKey;
  }
}

int ScanCodeOfKeycode(unsigned keycode) {
  // Stops the unsigned subtraction below from wrapping round for small keycodes.
  if (keycode <= kEvdevKeycodeOffset) return 0;
  const unsigned input = keycode - kEvdevKeycodeOffset;
  // Keycode 38 becomes input code 30, which is already scan code 0x1E. Keycode 104 becomes 96,
  // goes past this test and finds 0x1C in the table.
  if (input <= kLastBaseInputCode) return static_cast<int>(input);
  for (const InputCodeScan& k : kExtendedKeys) {
    if (k.inputCode == input) return k.scanCode;
  }
  return 0;
}

std::uint8_t CharacterOfKeysym(unsigned long keysym) {
  // Keysyms in these two ranges equal their Latin-1 codes. The gap from 0x7F to 0x9F holds control
  // codes and gives 0.
  if (keysym >= 0x20 && keysym <= 0x7E) return static_cast<std::uint8_t>(keysym);
  if (keysym >= 0xA0 && keysym <= 0xFF) return static_cast<std::uint8_t>(keysym);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<std::uint8_t>('0' + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_BackSpace: return 8;
    case XK_Tab: case XK_ISO_Left_Tab: return 9;
    case XK_Return: case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_KP_Space: return ' ';
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    case XK_KP_Equal: return '=';
    default: return 0;
  }
}

// Covers F1 to F12 only. F1 to F10 run from 0x3B to 0x44, but the next two codes belong to Num
// Lock and Scroll Lock, so F11 and F12 stand apart at 0x57 and 0x58.
int ScanCodeOfVirtualKey(int virtualKey) {
  if (virtualKey >= VK_KEY_F1 && virtualKey < VK_KEY_F1 + 10) return 0x3B + (virtualKey - VK_KEY_F1);
  if (virtualKey == VK_KEY_F1 + 10) return 0x57;
  if (virtualKey == VK_KEY_F1 + 11) return 0x58;
  return 0;
}
