// Dialogue events: one poll of the pointer and the keyboard turned into one
// event, hit-tested against the open dialogues, with the timing and distance
// rules that make clicks, double clicks and repeats.
#pragma once

#include <cstdint>

constexpr std::uint16_t DIALOGUE_EVENT_NONE = 1;
constexpr std::uint16_t DIALOGUE_EVENT_ENTER = 2;
constexpr std::uint16_t DIALOGUE_EVENT_LEAVE = 4;
constexpr std::uint16_t DIALOGUE_EVENT_PRESS = 8;
constexpr std::uint16_t DIALOGUE_EVENT_RELEASE = 16;
constexpr std::uint16_t DIALOGUE_EVENT_REPEAT = 32;
constexpr std::uint16_t DIALOGUE_EVENT_CLICK = 64;
constexpr std::uint16_t DIALOGUE_EVENT_DOUBLE_CLICK = 128;
constexpr std::uint16_t DIALOGUE_EVENT_MOVE = 256;
constexpr std::uint16_t DIALOGUE_EVENT_KEY = 512;

// The dialogue system's shift bits (as a PC shift-state byte has them).
constexpr std::uint16_t DIALOGUE_SHIFT_RIGHT = 0x1;
constexpr std::uint16_t DIALOGUE_SHIFT_LEFT = 0x2;
constexpr std::uint16_t DIALOGUE_SHIFT_CONTROL = 0x4;
constexpr std::uint16_t DIALOGUE_SHIFT_ALT = 0x8;
// The keyboard driver's bits in its key record.
constexpr std::uint8_t KEY_RECORD_SHIFT = 0x10;
constexpr std::uint8_t KEY_RECORD_CONTROL = 0x20;
constexpr std::uint8_t KEY_RECORD_ALT = 0x40;
// The keyboard driver's bits as the dialogue system's.
std::uint16_t DialogueShiftFlags(std::uint8_t driverFlags);
// The shift keys held now, in the dialogue system's bits: pointer events
// carry them.
std::uint16_t HeldShiftFlags();

#pragma pack(push, 1)
struct DialogueEvent {
  std::uint16_t code;
  std::int16_t x;
  std::int16_t y;
  std::uint16_t buttons;
  std::uint16_t character;  // key character, or the buttons concerned
  std::uint16_t scanCode;
  std::uint16_t shiftFlags;
  std::uint32_t time;
  std::uint16_t dialogue;
  std::uint16_t item;
  std::uint16_t part;
  std::uint16_t pointerImage;
  std::uint16_t eventMask;
};
#pragma pack(pop)
static_assert(sizeof(DialogueEvent) == 28);

struct PointerState {
  std::int16_t x, y;
  std::uint16_t buttons;
  std::uint32_t time;
  std::uint16_t dialogue, item, part, pointerImage, eventMask;
};

struct DialogueKey {
  std::uint16_t character;
  std::uint16_t scanCode;
  std::uint16_t shiftFlags;
  std::uint32_t time;
};

// The click, double-click and repeat timings are the engine's
// DialogueTimings, which the world's interface record (configuration kind
// 24) sets.

extern PointerState LastPointerState;
extern bool PointerCaptured;
extern bool KeyWasRead;
extern std::uint8_t SavedKeyStates[256];
extern DialogueKey CurrentDialogueKey;

// Forgets presses, clicks and repeats and the last state (tests, start-up).
void ResetDialogueEvents();
// Keys pressed and pointer buttons changed before now are not for the
// dialogue that opens now: they belonged to the world or to another window.
void ForgetEarlierDialogueInput();

DialogueEvent* PollDialogueEvent(DialogueEvent* event);
void HitTestDialogues(PointerState* target, std::int16_t x, std::int16_t y);
std::int32_t HitTestItemTree(const struct OpenItem* items, const struct ItemHitRect* rects,
                             std::uint16_t itemCount, std::uint16_t item, std::int16_t x, std::int16_t y);
std::uint16_t ReadPointerState(std::int16_t* x, std::int16_t* y);
void ResetPointerState();
void ResetPointerButtons();
std::int32_t SetBackgroundPointerImage(std::int32_t image);
// The background's pointer image (-1 as the root's hit rect gives it).
extern std::int32_t BackgroundPointerImage;

// The keyboard driver's key record, as read.
struct DriverKey {
  std::uint8_t character;
  std::uint8_t scanCode;
  std::uint8_t flags;
};
// Asks the keyboard driver to scan for a newly pressed key.
bool KeyboardKeyWaiting();
DriverKey ReadDriverKey();
