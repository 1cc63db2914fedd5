// The viewer's one message box.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

// Results of alerts and dialogues.
constexpr std::int32_t DIALOGUE_RESULT_OK = 0x58000001;      // first button or OK
constexpr std::int32_t DIALOGUE_RESULT_CANCEL = 0x58000002;  // cancel
constexpr std::int32_t DIALOGUE_RESULT_THIRD = 0x58000003;   // middle choice

// Button sets (the style argument); any other value is ALERT_STYLE_OK.
constexpr std::int16_t ALERT_STYLE_OK = 1;            // "&OK"
constexpr std::int16_t ALERT_STYLE_CANCEL = 2;        // "&Cancel"
constexpr std::int16_t ALERT_STYLE_OK_CANCEL = 3;     // "&OK", "&Cancel" (4 the same)
constexpr std::int16_t ALERT_STYLE_OK_CONTINUE = 5;   // "&OK", "Continue", "&Cancel"
constexpr std::int16_t ALERT_STYLE_SAVE_DISCARD = 6;  // "&Save", "&Discard", "&Cancel"
constexpr std::int16_t ALERT_STYLE_REMAP_LEAVE = 7;   // "&Remap", "&Leave", "&Cancel"

// Caption kinds 1 and 2 show the application title, every other kind the
// error caption.
constexpr std::int16_t ALERT_CAPTION_TITLE = 1;
constexpr std::int16_t ALERT_CAPTION_ERROR = 3;

// The alert's dialog template and its controls.
constexpr int ALERT_TEMPLATE_ID = 177;
constexpr int ALERT_MESSAGE_ITEM = 1195;
constexpr int ALERT_BUTTON_LEFT = 1100;    // left of three
constexpr int ALERT_BUTTON_MIDDLE = 1101;  // centre, alone or of three
constexpr int ALERT_BUTTON_RIGHT = 1102;   // right of three
constexpr int ALERT_BUTTON_PAIR_LEFT = 1103;
constexpr int ALERT_BUTTON_PAIR_RIGHT = 1104;
extern const DialogTemplate AlertDialogTemplate;

// Shows `text` modally over the main window with a caption chosen by
// `captionKind` and the buttons of `style`; returns the pressed button's
// result. A null text shows "Bad String". While one alert is shown a second
// is refused with DIALOGUE_RESULT_CANCEL at once. When no alert can be shown
// at all (no display), the text goes to standard error and the answer is the
// cautious one: DIALOGUE_RESULT_CANCEL where the style offers Cancel, else
// DIALOGUE_RESULT_OK.
std::int32_t ShowAlert(const char* text, std::int16_t captionKind, std::int16_t style);

// Called as an alert opens: a key held while it opens must not fire again and
// again once it closes. The program sets it to the keyboard's release of held
// keys; by default nothing happens.
extern void (*AlertReleaseHeldKeys)();

// The alert template's dialog procedure.
void AlertDialogProc(Dialog& dialog, DialogEvent event, int controlId);

// An answer that is always 0, for the dialogue system's item hooks that take
// an item and an output pointer.
std::int32_t AlertStub(const void* item, void* output);
