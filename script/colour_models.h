// The colour models scripts name colours in (palette entries and light
// colours): hue, saturation and value on 0-255 scales, turned into RGB and
// back with integer arithmetic, and rotation of a range of table entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct RgbColour {
  std::uint8_t r, g, b;
};

// Six sectors of 43 hue steps each.
inline RgbColour RgbFromHsv(std::uint8_t h, std::uint8_t s, std::uint8_t v) {
  const int sector = h / 43;
  const int f = h - 43 * sector;
  const auto p = static_cast<std::uint8_t>((255 - s) * v / 255);
  const auto q = static_cast<std::uint8_t>((255 - s * f / 43) * v / 255);
  const auto t = static_cast<std::uint8_t>((255 - s * (43 - f) / 43) * v / 255);
  const auto w = static_cast<std::uint8_t>(v);
  switch (sector) {
    case 0: return {w, t, p};
    case 1: return {q, w, p};
    case 2: return {p, w, t};
    case 3: return {p, q, w};
    case 4: return {t, p, w};
    default: return {w, p, q};
  }
}

// Value, saturation and the hue before it is cut to a byte: negative for
// colours between red and magenta (callers decide how to keep it).
struct HsvColour {
  int h, s, v;
};

inline HsvColour HsvFromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const int max = std::max({r, g, b});
  const int min = std::min({r, g, b});
  HsvColour c{0, 0, max};
  c.s = max == 0 ? 0 : (max - min) * 255 / max;
  if (c.s == 0) return c;
  const int span = max - min;
  const int rc = (max - r) * 255 / span;
  const int gc = (max - g) * 255 / span;
  const int bc = (max - b) * 255 / span;
  int hh;
  if (r == max) hh = bc - gc;
  else if (g == max) hh = rc + 510 - bc;
  else hh = gc + 1020 - rc;
  c.h = hh / 6;
  return c;
}

// Rotates entries first..last (inclusive, entries of `size` bytes from
// `base`) by `count` places: a positive count moves each entry one place down
// and the first to the end, count times; a negative count the other way.
// Callers bound first and last to their table. With first above last each
// step copies one end entry onto the other, so one step is all that counts;
// otherwise the rotation repeats every (last - first + 1) steps, so a count of
// any size takes at most that many.
inline void RotateEntries(std::uint8_t* base, int first, int last, std::int32_t count, std::size_t size) {
  if (count == 0) return;
  const bool down = count > 0;
  std::int64_t steps = down ? static_cast<std::int64_t>(count) : -static_cast<std::int64_t>(count);
  if (first > last) steps = 1;
  else steps %= (last - first + 1);
  std::uint8_t kept[4];
  for (std::int64_t i = 0; i < steps; ++i) {
    if (down) {
      std::memcpy(kept, base + size * first, size);
      for (int k = first; k < last; ++k) std::memcpy(base + size * k, base + size * (k + 1), size);
      std::memcpy(base + size * last, kept, size);
    } else {
      std::memcpy(kept, base + size * last, size);
      for (int k = last; k > first; --k) std::memcpy(base + size * k, base + size * (k - 1), size);
      std::memcpy(base + size * first, kept, size);
    }
  }
}
