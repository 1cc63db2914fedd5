// The text caret: one for the whole dialogue system, a bar sprite sized to
// the font that blinks at the edit position of the item that owns the text
// cursor.
//
// The caret is put into the frame only around presenting it: before a
// present the pixels under the bar are saved and the bar is drawn in (in its
// on phase), after the present the pixels go back. So the dialogues' own
// drawing never meets the bar, and a blink or a hide shows at once by
// presenting the frame again.
#pragma once

#include <cstdint>

struct CaretState {
  std::uint16_t shown;   // 1 while the caret is on the screen
  std::uint8_t phase;    // 0 on, 1 off
  std::int16_t sprite;   // system sprite number of the bar (positive)
  std::uint32_t lastFlip;
  std::int16_t x, y;     // screen position
  std::int16_t onTime, offTime;
  std::uint16_t font;
  std::uint8_t colourA, colourB;  // the owning field's text and fill colours
};
extern CaretState Caret;

// Puts the caret back to hidden and off (start-up and tests).
void ResetCaret();

// Take the caret off the screen, or put it on: the previous shown value.
std::int16_t HideCaret();
std::int16_t ShowCaret();
// Moves the caret to (x, y) from the owner item's corner. Only the owner of
// the text cursor may ask; anything else ends the program.
void MoveCaret(std::int16_t x, std::int16_t y);
// The colours and the font whose bar the caret shows.
void SetCaretLook(std::uint8_t colourA, std::uint8_t colourB, std::uint16_t font);
// One step of the blink, once per turn of a dialogue run.
void BlinkCaret();
// Shows the caret's current phase on the screen.
void DrawCaret();
// Around every present of dialogue drawing.
void CaretBeforePresent();
void CaretAfterPresent();
