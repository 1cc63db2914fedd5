// The modal dialogue run: open the named dialogue (or drive the open ones),
// poll events, route each to an item, act on the item's requests, and handle
// Escape, Enter, double clicks, TAB and hot keys until an action gives a
// result. A modeless dialogue's run returns after each event.
#pragma once

#include <cstdint>

struct DialogueEvent;

// The results of a run beside those of the alert box.
constexpr std::uint32_t DIALOGUE_RESULT_NO_ACTION = 0x5400000A;
constexpr std::uint32_t DIALOGUE_RESULT_NOTHING = 0xFFFFFFFF;

// 1: runs go through their turns; 0: a run only opens and draws.
extern std::uint8_t DialogueLoopEnabled;
extern bool KeyPassedUp;
// The buttons of the last polled event, for the engine.
extern std::uint8_t DialogueButtons;

std::uint32_t RunDialogue(const char* name);
std::uint32_t RunDialogueAtPointer(const char* name);

std::int16_t RouteDialogueEvent(DialogueEvent* event);
std::int16_t EventTakesFocus(const DialogueEvent* event);
std::int16_t DeliverEventToItem(DialogueEvent* event);
std::int16_t HandleDialogueKey(DialogueEvent* event);
// The event being handled is handled again in the next turn, as the item
// rewrote it, instead of a newly polled one.
void RedispatchEvent();
// Called by items that do not use a key: the run then offers it to the
// dialogue's own keys and, when unused, to the world.
void ReturnKeyToWorld();

// Drags an outline of the rectangle (x0, y0, x1, y1) with the pointer while
// the first button is held, taking the window system's events as a run's
// turn does; Escape or a request to quit puts the rectangle back. 1 and the
// rectangle moved, or 0.
std::int16_t DragDialogueOutline(std::int16_t rect[4]);

// While a dialogue runs: brings the window system's events in (the keyboard
// and pointer state follow them), drops the pointer messages the dialogue
// has taken, and turns paint requests into a present at the next turn. True
// when the program is asked to quit (the quit message stays queued).
bool TakeWindowEvents();
// Sleeps one poll interval: a dialogue waiting for input keeps no core busy.
void WaitForDialogueInput();

// The character of a scan code from the keyboard's translation table (0:
// none).
std::uint8_t ScanCodeCharacter(std::uint16_t scanCode);
