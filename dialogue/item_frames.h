// Item frames and bevels: every visible item draws its background and its
// border through DrawItemFrame, which queues one-pixel rectangles and lines
// into display list 0. The border style comes from two bits of the item's
// flags and the inset bit; afterwards the request holds the content
// rectangle, where the item's label goes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dialogue_item.h"  // the FRAME_ bits of the flags

struct ItemMessage;

// A coordinate cut to the 16-bit range the drawing requests carry.
inline std::int16_t ClampS16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }
inline std::int16_t ClampS16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}
inline std::int16_t ClampS16(double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); }

struct FrameRequest {
  std::int16_t x0, y0, x1, y1;  // inclusive; on return the content rectangle
  std::uint16_t textColour;     // palette index of the label
  std::uint16_t fillColour;     // palette index of the background; 0 none
  std::uint32_t flags;          // the item's attribute 5
};

// Draws background and border: 1 when a border was drawn (and the rectangle
// shrunk by its width), 0 for a plain fill.
std::int16_t DrawItemFrame(FrameRequest* request);
// Shrink (grow) the rectangle by the border width of its flags on every side:
// 1 when that width is not 0.
std::int16_t InsetFrameRect(FrameRequest* request);
std::int16_t OutsetFrameRect(FrameRequest* request);
// The background alone: the fill colour, or for a framed item without one
// but with 0x2000 the panel colour crossed.
void FillFrame(const FrameRequest* request);
// Two lines corner to corner in a colour number (mapped); one line in a
// palette index as given. Both are two-point polygon records of list 0.
void QueueCross(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::int32_t colour);
void QueueLine(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::uint8_t colour);
// A filled rectangle of list 0 in a palette index: the plain-palette kind
// when the flags have 0x2000000.
void QueueFrameFill(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::uint16_t colour,
                    std::uint32_t flags);

// A one-pixel outline along the rectangle's edges in a palette index.
void QueueOutline(const FrameRequest& request, std::uint8_t colour);

// The request every kind's draw starts from: the message's rectangle, the
// mapped colours of attributes 6 and 7 and the flags of attribute 5.
FrameRequest ItemFrameRequest(const ItemMessage* message);
