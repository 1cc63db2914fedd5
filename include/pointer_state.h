// The pointer-state word (`PointerStateFlags`, service slot 386): how the
// pointer steers the view. The input poll, the view, the movement bar and the
// pointer setup panels write it in the viewer; the pointer movement device
// writes it from the driver library. Its saved copy (`InputFlags`, slot 387,
// and the first word of the pointer movement device's settings) holds the
// same bits, and the view restores the word from that copy, less the
// capture, whenever it starts.
//
//   0x0001 0x0002 0x0004  how a capture starts (the setup panel's choice)
//   0x0008 0x0010         a capture runs: the pointer steers the view
//   0x0020 0x0040         the capture marker, and where a capture is
//                         measured from
//   0x0080 0x0200         the buttons that move during a capture
//   0x0100 0x0400         the pointer zones that stay live during a capture
//   0x0800 0x1000 0x2000  working bits of the poll and the movement device
//   0x4000 0x8000         where the pointer is, as the view sees it
#pragma once

#include <cstdint>

// A capture may start from the keyboard: command 58 and the view's space
// key toggle it.
constexpr std::uint32_t POINTER_CAPTURE_ALLOWED = 0x0001;
// A capture runs while the third button is held.
constexpr std::uint32_t POINTER_HOLD_MODE = 0x0002;
// Each click of the third button starts or ends a capture.
constexpr std::uint32_t POINTER_TOGGLE_MODE = 0x0004;
// Captured by holding the third button, or from the keyboard.
constexpr std::uint32_t POINTER_CAPTURED = 0x0008;
// Captured by a click of the third button.
constexpr std::uint32_t POINTER_CAPTURED_BY_TOGGLE = 0x0010;
// The capture marker is drawn at the capture centre (the panel's "&Visible").
constexpr std::uint32_t POINTER_MARKER_VISIBLE = 0x0020;
// A capture is measured from where the pointer was when it began (a floating
// home), not from the display's centre.
constexpr std::uint32_t POINTER_CENTRE_AT_POINTER = 0x0040;
// The left button moves during a capture instead of selecting.
constexpr std::uint32_t POINTER_LEFT_BUTTON_MOVES = 0x0080;
// The pointer zones stay live during a capture for button state 1 (state 3
// when either of the two is set).
constexpr std::uint32_t POINTER_ZONES_BUTTON_1 = 0x0100;
// The right button moves during a capture instead of selecting.
constexpr std::uint32_t POINTER_RIGHT_BUTTON_MOVES = 0x0200;
// The pointer zones stay live during a capture for button state 2.
constexpr std::uint32_t POINTER_ZONES_BUTTON_2 = 0x0400;
// The third button is down in toggle mode: the poll's latch.
constexpr std::uint32_t POINTER_TOGGLE_LATCH = 0x0800;
// The capture marker was drawn anew: the movement device takes the pointer's
// present position as its previous one and clears the bit.
constexpr std::uint32_t POINTER_RETAKE_POSITION = 0x1000;
// The movement device reads nothing while it is set.
constexpr std::uint32_t POINTER_MOVEMENT_SUSPENDED = 0x2000;
// The pointer is outside the view window.
constexpr std::uint32_t POINTER_OUTSIDE_VIEW = 0x4000;
// The movement bar holds the pointer.
constexpr std::uint32_t POINTER_IN_MOVEMENT_BAR = 0x8000;

// Either capture: what the view clears when it ends one or starts afresh.
constexpr std::uint32_t POINTER_CAPTURE_BITS = POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE;
// The setup panel's three choices of how a capture starts.
constexpr std::uint32_t POINTER_CAPTURE_MODES = POINTER_CAPTURE_ALLOWED | POINTER_HOLD_MODE | POINTER_TOGGLE_MODE;

// The bits that libraries and stored settings carry.
static_assert(POINTER_CAPTURE_ALLOWED == 0x0001 && POINTER_CAPTURE_BITS == 0x0018 &&
              POINTER_MARKER_VISIBLE == 0x0020 && POINTER_LEFT_BUTTON_MOVES == 0x0080 &&
              POINTER_RIGHT_BUTTON_MOVES == 0x0200 && POINTER_RETAKE_POSITION == 0x1000 &&
              POINTER_MOVEMENT_SUSPENDED == 0x2000 && POINTER_IN_MOVEMENT_BAR == 0x8000);
