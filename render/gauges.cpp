#include "render/gauges.h"

#include <algorithm>
#include <cstring>

#include "display_list.h"
#include "engine/display_sprites.h"
#include "engine/engine_settings.h"
#include "engine/host/viewer_service_record.h"
#include "engine/base/number_text.h"
#include "engine/base/trig_tables.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "world/script_reach.h"

namespace {

constexpr std::uint32_t kTextFlagsClearTwice = 0x40;
// The present state while a dialogue is up: texts draw without their
// background then.
constexpr std::uint8_t kPresentDialogue = 1;
constexpr int kRecordHeadSize = 4;
constexpr std::uint16_t kTextDrawn = 2;
constexpr std::uint16_t kTextDrawnOpaque = 3;
constexpr std::int16_t kNoLimit = -1;
// A number field wider than any screen is drawn as its last digits.
constexpr std::uint16_t kWidestNumber = 48;
// The longest text a text gauge shows.
constexpr std::size_t kLongestText = 255;

// The value a gauge showed before this update (the sprite kind takes the
// previous sprite away).
std::int32_t g_previous_value;

struct GaugeBox {
  int x, y, w, h;
};

GaugeBox BoxOf(const std::uint8_t* gauge) {
  return GaugeBox{ReadU16LE(gauge + GAUGE_X), ReadU16LE(gauge + GAUGE_Y), ReadU16LE(gauge + GAUGE_WIDTH),
                  ReadU16LE(gauge + GAUGE_HEIGHT)};
}

std::uint8_t StyleByte(std::uint32_t style, int n) { return static_cast<std::uint8_t>(style >> (8 * n)); }

// Drawing co-ordinates are 16-bit; a box reaching past them is cut there.
std::int16_t Coordinate(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

void Fill(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  FillRectangle(Coordinate(x0), Coordinate(y0), Coordinate(x1), Coordinate(y1), colour);
}

std::uint8_t TextFlags() {
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  const bool opaque = PresentMode != kPresentDialogue && mode != nullptr && (mode->flags & kTextFlagsClearTwice) != 0;
  return static_cast<std::uint8_t>(opaque ? kTextDrawnOpaque : kTextDrawn);
}

void DrawGaugeText(const std::uint8_t* gauge, std::uint32_t style, const char* text) {
  const GaugeBox b = BoxOf(gauge);
  DrawText(Coordinate(b.x), Coordinate(b.y), StyleByte(style, 3), StyleByte(style, 2), StyleByte(style, 1), kNoLimit,
           StyleByte(style, 0), TextFlags(), text);
}

void DrawNumber(const std::uint8_t* gauge, std::int32_t value, std::uint32_t style,
                char* (*format)(std::int32_t, char*, std::uint16_t)) {
  std::uint16_t word = ReadU16LE(gauge + GAUGE_WIDTH);
  if ((word & NUMBER_WIDTH_MASK) > kWidestNumber) {
    word = static_cast<std::uint16_t>((word & ~NUMBER_WIDTH_MASK) | kWidestNumber);
  }
  char text[kWidestNumber + 16];
  char* end = format(value, text, word);
  *end = '\0';
  DrawGaugeText(gauge, style, text);
}

void DrawDecimal(std::uint8_t* gauge, std::int32_t value, std::uint32_t style) {
  DrawNumber(gauge, value, style, FormatDecimal);
}
void DrawHex(std::uint8_t* gauge, std::int32_t value, std::uint32_t style) {
  DrawNumber(gauge, value, style, FormatHex);
}
void DrawBinary(std::uint8_t* gauge, std::int32_t value, std::uint32_t style) {
  DrawNumber(gauge, value, style, FormatBinary);
}

// The value is the address of a text. Scripts set it to any number, so only
// a text of the memory scripts may read is drawn, and at most kLongestText
// of its characters; any other value draws the empty text.
void DrawPointedText(std::uint8_t* gauge, std::int32_t value, std::uint32_t style) {
  if (value == 0) return;
  const char* p = TextScriptsMayRead(static_cast<std::uint32_t>(value));
  char text[kLongestText + 1];
  std::size_t n = 0;
  while (p != nullptr && n < kLongestText && p[n] != '\0') {
    text[n] = p[n];
    ++n;
  }
  text[n] = '\0';
  DrawGaugeText(gauge, style, text);
}

// World sprite w of the current display when it has an image, else null.
SpritePlacement* WorldSpriteAt(std::int32_t value) {
  const int w = value & 0xFFFF;
  SpritePlacement* placements = WorldSpritePlacements[CurrentDisplayIndex() % DRIVERS_PER_CLASS];
  if (w < 1 || w >= WorldSpriteCount || w >= WORLD_SPRITE_PLACEMENTS || placements == nullptr) return nullptr;
  return &placements[w];
}

void DrawSprite(std::uint8_t* gauge, std::int32_t value, std::uint32_t style) {
  SpritePlacement* sprite = WorldSpriteAt(value);
  if (sprite == nullptr || sprite->imageHandle == 0) return;
  const std::uint8_t flags = StyleByte(style, 0);
  LeavePointerHook();
  sprite->x = ReadU16LE(gauge + GAUGE_X);
  sprite->y = ReadU16LE(gauge + GAUGE_Y);
  if (flags == 0 || (flags & 0x4) != 0) {
    const SpritePlacement* previous = WorldSpriteAt(g_previous_value);
    if (previous != nullptr && previous->saveArea != 0) {
      CallCurrentDisplay(DISPLAY_SLOT_RESTORE_SPRITE, PointerFrom32(previous->saveArea));
    }
  }
  if ((flags & 0x3) != 0) {
    sprite->shown = PresentMode != 0 ? SPRITE_SHOWN_AT_PRESENT : flags;
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_SPRITE, sprite);
    if (sprite->saveArea != 0) *static_cast<std::uint8_t*>(PointerFrom32(sprite->saveArea)) = flags & 0x3;
  }
  EnterPointerHook();
}

void DrawBorder(const GaugeBox& b, std::uint8_t colour) {
  if (colour == 0) return;
  Fill(b.x, b.y, b.x, b.y + b.h - 1, colour);
  Fill(b.x + b.w - 1, b.y, b.x + b.w - 1, b.y + b.h - 1, colour);
  Fill(b.x, b.y, b.x + b.w - 1, b.y, colour);
  Fill(b.x, b.y + b.h - 1, b.x + b.w - 1, b.y + b.h - 1, colour);
}

// How far a bar of `length` pixels reaches for v (1000 the whole length):
// 0 below 0, the whole length above 1000.
int BarReach(int length, std::int32_t v) {
  if (v < 0) return 0;
  if (v > 1000) return length - 1;
  return static_cast<int>((static_cast<std::int64_t>(length - 1) * v + 500) / 1000);
}

// Bars and dials draw again in every frame: the stored value is never the
// variable's.
void KeepDrawing(std::uint8_t* gauge, std::int32_t v) { WriteU32LE(gauge + GAUGE_LAST_VALUE, ~static_cast<std::uint32_t>(v)); }

void DrawBar(std::uint8_t* gauge, std::int32_t v, std::uint32_t style) {
  const GaugeBox b = BoxOf(gauge);
  const std::uint8_t bar = StyleByte(style, 3);
  const int right = b.x + b.w - 1;
  const int bottom = b.y + b.h - 1;
  Fill(b.x, b.y, right, bottom, StyleByte(style, 2));
  switch (ReadU16LE(gauge + GAUGE_KIND)) {
    case GAUGE_BAR_RIGHT: Fill(b.x, b.y, b.x + BarReach(b.w, v), bottom, bar); break;
    case GAUGE_BAR_LEFT: Fill(right - BarReach(b.w, v), b.y, right, bottom, bar); break;
    case GAUGE_BAR_UP: Fill(b.x, bottom - BarReach(b.h, v), right, bottom, bar); break;
    default: Fill(b.x, b.y, right, b.y + BarReach(b.h, v), bar); break;
  }
  DrawBorder(b, StyleByte(style, 1));
  KeepDrawing(gauge, v);
}

// The needle's angle is the value in degrees, 0 pointing up.
void DrawDial(std::uint8_t* gauge, std::int32_t v, std::uint32_t style) {
  const GaugeBox b = BoxOf(gauge);
  const auto angle = static_cast<std::uint16_t>(static_cast<std::int64_t>(v) * 8192 / 45);
  const int cx = b.x + (b.w - 1) / 2;
  const int cy = b.y + (b.h - 1) / 2;
  const int ex = cx + ((Sine(angle) * ((b.w - 1) >> 1)) >> 14);
  const int ey = cy - ((Cosine(angle) * ((b.h - 1) >> 1)) >> 14);
  Fill(b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, StyleByte(style, 2));
  const LineRequest needle{Coordinate(cx), Coordinate(cy), 0, Coordinate(ex), Coordinate(ey), 0, StyleByte(style, 3), 0xFF};
  CallCurrentDisplay(DISPLAY_SLOT_DRAW_LINE, &needle);
  DrawBorder(b, StyleByte(style, 1));
  KeepDrawing(gauge, v);
}

using GaugeDrawer = void (*)(std::uint8_t* gauge, std::int32_t value, std::uint32_t style);
constexpr GaugeDrawer kGaugeKinds[GAUGE_LIBRARY_KINDS] = {
    DrawDecimal, DrawHex, DrawBinary, DrawPointedText, DrawSprite, DrawBar, DrawBar, DrawBar, DrawBar, DrawDial,
};

}  // namespace

GaugeList GaugesOfRecord(ViewpointRecord* record) {
  // The built-in viewpoint is no configuration record and stores no gauges.
  if (record == nullptr || reinterpret_cast<std::uint8_t*>(record) == BuiltInViewpoint) return GaugeList{nullptr, 0};
  auto* body = reinterpret_cast<std::uint8_t*>(record);
  const int length = ReadU16LE(body - kRecordHeadSize + 2);
  const int stored = (length - kRecordHeadSize - static_cast<int>(sizeof(ViewpointRecord))) / GAUGE_SIZE;
  const int count = std::min<int>(record->gaugecount, std::max(stored, 0));
  return GaugeList{body + sizeof(ViewpointRecord), count};
}

void UpdateGauges(std::int16_t viewpoint) {
  if (ViewModeByte != VIEW_MODE_RUNNING && ViewModeByte != VIEW_MODE_LIBRARY_VIEW) return;
  const GaugeList gauges = GaugesOfRecord(ViewpointAt(viewpoint));
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  for (int g = 0; g < gauges.count; ++g) {
    std::uint8_t* gauge = gauges.first + static_cast<std::size_t>(g) * GAUGE_SIZE;
    // A variable beyond the table is no variable: its gauge shows nothing.
    const std::uint16_t variable = ReadU16LE(gauge + GAUGE_VARIABLE);
    if (variable >= WATCHED_VARIABLE_COUNT) continue;
    const std::int32_t value = WatchedVariables[variable];
    const std::uint32_t style = WatchedVariableExtras[variable];
    if (value == ReadI32LE(gauge + GAUGE_LAST_VALUE) && style == ReadU32LE(gauge + GAUGE_LAST_STYLE)) continue;
    const std::uint16_t kind = ReadU16LE(gauge + GAUGE_KIND);
    if (mode == nullptr || ReadU16LE(gauge + GAUGE_X) >= mode->width || ReadU16LE(gauge + GAUGE_Y) >= mode->height ||
        kind == GAUGE_REMOVED) {
      continue;
    }
    g_previous_value = ReadI32LE(gauge + GAUGE_LAST_VALUE);
    WriteU32LE(gauge + GAUGE_LAST_VALUE, static_cast<std::uint32_t>(value));
    WriteU32LE(gauge + GAUGE_LAST_STYLE, style);
    if (kind >= GAUGE_LIBRARY_KINDS) {
      CallApplicationHook(ServiceSlot::HookDrawGauge, reinterpret_cast<std::uintptr_t>(gauge));
    } else {
      kGaugeKinds[kind](gauge, value, style);
    }
  }
}

void ForceGauges(ViewpointRecord* record) {
  const GaugeList gauges = GaugesOfRecord(record);
  for (int g = 0; g < gauges.count; ++g) {
    std::uint8_t* gauge = gauges.first + static_cast<std::size_t>(g) * GAUGE_SIZE;
    const std::uint16_t variable = ReadU16LE(gauge + GAUGE_VARIABLE);
    if (variable >= WATCHED_VARIABLE_COUNT) continue;
    WriteU32LE(gauge + GAUGE_LAST_STYLE, WatchedVariableExtras[variable] + 1);
  }
}
