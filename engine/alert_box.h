// The viewer's one message box.
#pragma once

#include <cstdint>

// Results of alerts and dialogues.
constexpr std::int32_t DIALOGUE_RESULT_OK = 0x58000001;      // first button or OK
constexpr std::int32_t DIALOGUE_RESULT_CANCEL = 0x58000002;  // cancel
constexpr std::int32_t DIALOGUE_RESULT_THIRD = 0x58000003;   // middle choice

// Shows `text` modally with a caption chosen by `captionKind` and the buttons
// of `style`; returns the pressed button's result, or DIALOGUE_RESULT_CANCEL at
// once when an alert is already shown.
std::int32_t ShowAlert(const char* text, std::int16_t captionKind, std::int16_t style);
