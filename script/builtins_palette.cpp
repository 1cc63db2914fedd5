// Palette built-ins: single entries and ranges of the shown palette in RGB,
// inverted RGB or hue-saturation-value, colour cycling, restoring entries
// from the palette the world selected last, and fading between two palettes
// of the palette part. Every change widens the range of entries that the
// frame hands to the display once a frame.
#include <algorithm>
#include <cstring>

#include "engine/frame_cycle.h"
#include "engine/viewpoints.h"
#include "include/little_endian.h"
#include "script/builtin_handlers.h"
#include "script/builtins_object_support.h"
#include "script/colour_models.h"
#include "script/value_stack.h"
#include "world/palette_bank.h"
#include "world/part_format.h"

namespace {

constexpr int PALETTE_ENTRIES = 256;
constexpr int ENTRY_BYTES = 3;

enum ColourMode : std::int32_t { MODE_RGB = 0, MODE_INVERTED = 1, MODE_HSV = 2 };

std::int32_t PopNumber() { return static_cast<std::int32_t>(PopInteger()); }

// The colours scripts change: the working copy the display is fed from. While
// the built-in palette stands in, its colours are copied there first, so that
// the built-in table itself (which `respals` restores from) stays as it is.
std::uint8_t* ShownColours() {
  if (CurrentPaletteColours != WorkingPalette) {
    std::memcpy(WorkingPalette, CurrentPaletteColours, WORKING_PALETTE_SIZE);
    CurrentPaletteColours = WorkingPalette;
  }
  return WorkingPalette;
}

void MarkChanged(int first, int last) {
  PendingPaletteFirst = static_cast<std::uint8_t>(std::min<int>(PendingPaletteFirst, std::min(first, last)));
  PendingPaletteLast = static_cast<std::uint8_t>(std::max<int>(PendingPaletteLast, std::max(first, last)));
}

int ClampEntry(std::int32_t i) { return static_cast<int>(std::clamp<std::int32_t>(i, 0, PALETTE_ENTRIES - 1)); }

// The colour (c1, c2, c3) names in `mode`; false for modes that name none.
bool ColourInMode(std::int32_t mode, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3, RgbColour* out) {
  const auto a = static_cast<std::uint8_t>(c1);
  const auto b = static_cast<std::uint8_t>(c2);
  const auto c = static_cast<std::uint8_t>(c3);
  switch (mode) {
    case MODE_RGB: *out = {a, b, c}; return true;
    case MODE_INVERTED:
      *out = {static_cast<std::uint8_t>(255 - a), static_cast<std::uint8_t>(255 - b), static_cast<std::uint8_t>(255 - c)};
      return true;
    case MODE_HSV: *out = RgbFromHsv(a, b, c); return true;
    default: return false;
  }
}

void PutEntry(std::uint8_t* colours, int index, const RgbColour& c) {
  colours[ENTRY_BYTES * index] = c.r;
  colours[ENTRY_BYTES * index + 1] = c.g;
  colours[ENTRY_BYTES * index + 2] = c.b;
}

// The colours of palette n of the palette part (counted from 1), or null.
std::uint8_t* PartPalette(std::int32_t n) {
  std::uint8_t* bank = *PaletteBankFields.buffer;
  if (bank == nullptr || n < 1) return nullptr;
  RecordWalk walk = PartBodyWalk(bank, *PaletteBankFields.used);
  PartRecord r;
  std::int32_t seen = 0;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (r.kind != PALETTE_RECORD_COLOURS || ++seen != n) continue;
    if (r.length < PALETTE_COLOURS_LENGTH) return nullptr;
    return bank + (r.head - bank) + 4;
  }
  return nullptr;
}

}  // namespace

void HandleSetPaletteEntry() {
  const std::uint32_t c3 = PopInteger();
  const std::uint32_t c2 = PopInteger();
  const std::uint32_t c1 = PopInteger();
  const std::int32_t mode = PopNumber();
  const std::int32_t index = PopNumber();
  if (index < 0 || index >= PALETTE_ENTRIES) {
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return;
  }
  RgbColour c;
  if (!ColourInMode(mode, c1, c2, c3, &c)) return;
  PutEntry(ShownColours(), index, c);
  MarkChanged(index, index);
}

void HandleSetPaletteEntries() {
  const std::uint32_t c3 = PopInteger();
  const std::uint32_t c2 = PopInteger();
  const std::uint32_t c1 = PopInteger();
  const std::int32_t mode = PopNumber();
  const std::int32_t last = PopNumber();
  const std::int32_t first = PopNumber();
  if (first < 0 || first >= PALETTE_ENTRIES) {
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return;
  }
  RgbColour c;
  if (!ColourInMode(mode, c1, c2, c3, &c)) return;
  std::uint8_t* colours = ShownColours();
  // A range ending beyond the palette stops at its last entry.
  const int end = ClampEntry(last);
  PutEntry(colours, first, c);
  for (int i = first + 1; i <= end; ++i) PutEntry(colours, i, c);
  MarkChanged(first, end);
}

void HandleRotatePaletteEntries() {
  const std::int32_t last = PopNumber();
  const std::int32_t first = PopNumber();
  const std::int32_t count = PopNumber();
  if (count == 0) return;
  const int a = ClampEntry(first);
  const int b = ClampEntry(last);
  RotateEntries(ShownColours(), a, b, count, ENTRY_BYTES);
  MarkChanged(a, b);
}

void HandleRestorePaletteEntries() {
  const int j = static_cast<std::uint8_t>(PopInteger());
  const int i = static_cast<std::uint8_t>(PopInteger());
  const std::uint8_t* base = CurrentPaletteRecord;
  std::uint8_t* colours = ShownColours();
  const int a = std::min(i, j);
  const int b = std::max(i, j);
  std::memmove(colours + ENTRY_BYTES * a, base + ENTRY_BYTES * a, static_cast<std::size_t>(ENTRY_BYTES * (b - a + 1)));
  MarkChanged(a, b);
}

void HandleGetPaletteEntry() {
  ScriptTarget targets[3];
  const bool writable = PopWritableTargets(targets, 3);
  const std::int32_t mode = PopNumber();
  const std::int32_t index = PopNumber();
  if (!writable || ScriptMachine.status <= 0) return;
  if (index < 0 || index >= PALETTE_ENTRIES) {
    ScriptMachine.status = SCRIPT_NOT_ADDRESS;
    return;
  }
  const std::uint8_t* e = CurrentPaletteColours + ENTRY_BYTES * index;
  std::int32_t values[3] = {0, 0, 0};
  if (mode == MODE_RGB) {
    for (int k = 0; k < 3; ++k) values[k] = e[k];
  } else if (mode == MODE_INVERTED) {
    for (int k = 0; k < 3; ++k) values[k] = 255 - e[k];
  } else if (mode == MODE_HSV) {
    const HsvColour c = HsvFromRgb(e[0], e[1], e[2]);
    values[0] = static_cast<std::uint8_t>(c.h);
    values[1] = c.s;
    values[2] = c.v;
  }
  for (int k = 0; k < 3 && ScriptMachine.status > 0; ++k)
    StoreThroughTarget(targets[k], SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(values[k]));
}

void HandleFadePalette() {
  const std::int32_t percent = PopNumber();
  const std::int32_t to = PopNumber();
  const std::int32_t from = PopNumber();
  std::uint8_t* fromColours = from <= 0 ? CurrentPaletteColours : PartPalette(from);
  std::uint8_t* toColours = to <= 0 ? CurrentPaletteColours : PartPalette(to);
  if (fromColours == nullptr || toColours == nullptr) return;
  // Either side may be the shown palette itself: fade from copies.
  std::uint8_t a[WORKING_PALETTE_SIZE];
  std::uint8_t b[WORKING_PALETTE_SIZE];
  std::memcpy(a, fromColours, sizeof a);
  std::memcpy(b, toColours, sizeof b);
  std::uint8_t* colours = ShownColours();
  for (int k = 0; k < WORKING_PALETTE_SIZE; ++k) {
    const std::int64_t v = (static_cast<std::int64_t>(b[k]) - a[k]) * percent / 100 + a[k];
    colours[k] = static_cast<std::uint8_t>(v);
  }
  const std::int32_t kept = percent < 50 ? from : to;
  if (kept > 0) {
    CurrentPaletteRecord = kept == from ? fromColours : toColours;
    CurrentPalette = static_cast<std::uint16_t>(kept - 1);
  }
  MarkChanged(0, PALETTE_ENTRIES - 1);
}
