// A cube shape drawn on an object's box corners and a camera at the origin
// looking along +z, shared by the renderer's tests and its benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/camera.h"

inline void Put16(std::vector<std::uint8_t>& v, std::uint16_t w) {
  v.push_back(static_cast<std::uint8_t>(w));
  v.push_back(static_cast<std::uint8_t>(w >> 8));
}

// A cube shape drawn on the box corners: six quads, each with edges of its
// own, in the order front (z = 0), back, left, right, bottom, top.
// With `sortedRun` a run header (3 x 2 = 6 facets) comes first, making the
// six faces one sorted run.
inline std::vector<std::uint8_t> CubeRun(bool sortedRun = false) {
  static const int faces[6][4] = {{2, 0, 4, 6}, {7, 5, 1, 3}, {1, 0, 2, 3},
                                  {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  std::vector<std::uint8_t> v;
  Put16(v, 0), Put16(v, 8), Put16(v, 0), Put16(v, 1);
  Put16(v, 1), Put16(v, 6 + 24 * 4), Put16(v, 24);
  for (const auto& f : faces) {
    for (int i = 0; i < 4; ++i) Put16(v, f[i]), Put16(v, f[(i + 1) % 4]);
  }
  Put16(v, 2), Put16(v, static_cast<std::uint16_t>(6 + (sortedRun ? 7 : 6) * 12)), Put16(v, sortedRun ? 7 : 6);
  if (sortedRun) {
    v.push_back(4);
    v.push_back(0x10);
    Put16(v, 0), Put16(v, 3), Put16(v, 2), Put16(v, 0), Put16(v, 0);
  }
  for (std::uint16_t k = 0; k < 6; ++k) {
    v.push_back(4);
    v.push_back(0);
    Put16(v, static_cast<std::uint16_t>(k + 1));
    for (std::uint16_t i = 0; i < 4; ++i) Put16(v, static_cast<std::uint16_t>(4 * k + i));
  }
  Put16(v, 3), Put16(v, 10);
  for (int k = 0; k < 6; ++k) v.push_back(static_cast<std::uint8_t>(20 + k));
  Put16(v, 0xFFFF);
  return v;
}

// The camera at the origin with identity angles and aspect: a window of half
// sizes (hw, hh) centred at (cx, cy), its clip window and corners, and `zoom`.
inline void SetWindowCamera(std::uint16_t hw, std::uint16_t hh, std::uint16_t cx, std::uint16_t cy,
                            std::int16_t zoom) {
  std::memset(&CameraRecord, 0, sizeof CameraRecord);
  CameraRecord.xwinsize = hw;
  CameraRecord.ywinsize = hh;
  CameraRecord.xwincent = cx;
  CameraRecord.ywincent = cy;
  CameraRecord.winleft = static_cast<std::uint16_t>(cx - hw);
  CameraRecord.winright = static_cast<std::uint16_t>(cx + hw);
  CameraRecord.wintop = static_cast<std::uint16_t>(cy - hh);
  CameraRecord.winbottom = static_cast<std::uint16_t>(cy + hh);
  const std::uint16_t corners[8] = {CameraRecord.winleft,  CameraRecord.winbottom, CameraRecord.winright,
                                    CameraRecord.winbottom, CameraRecord.winright,  CameraRecord.wintop,
                                    CameraRecord.winleft,  CameraRecord.wintop};
  for (int i = 0; i < 16; ++i) CameraRecord.clipcorners[i] = corners[i % 8];
  CameraRecord.xscale = CameraRecord.yscale = 16384;
  CameraRecord.zoom = zoom;
}
