// What the renderer reads of the camera and of the station that looks
// through it.
//
// The frame copies the current viewpoint into CameraRecord before each view
// is drawn; the renderer reads the window, the projection scales and the zoom
// from it and writes the eye position and the ridden object's angles back.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ViewpointRecord {
  std::uint16_t xwinsize, ywinsize;  // half the view's width and height
  std::uint16_t xwincent, ywincent;  // its centre in display pixels
  std::uint16_t winleft, winright, wintop, winbottom;  // inclusive clip window
  // (x0, y1), (x1, y1), (x1, y0), (x0, y0) and the same four again.
  std::uint16_t clipcorners[16];
  std::uint16_t xscale, yscale;  // 2.14 aspect factors
  std::int16_t zoom;             // 2.14 focal factor, 8192 normal
  std::int32_t xview, yview, zview;
  std::int32_t xvoff, yvoff, zvoff;
  std::uint16_t xviewr, yviewr, zviewr;
  std::uint16_t xvroff, yvroff, zvroff;
  std::uint8_t vplock;  // 4 x, 2 y, 1 z: the camera keeps out of that turn
  std::uint16_t winflags;
  std::int16_t backpicture;
  std::int16_t zonerecord;
  std::int16_t keyrecord;
  std::uint16_t startvp;
  std::uint16_t displayindex;
  std::uint16_t worldvp;
  std::int16_t nextwin;
  std::uint16_t gaugecount;
  std::int16_t ixwnsize, iywnsize, ixwncent, iywncent;
  std::int16_t backdrop;
};
#pragma pack(pop)
static_assert(sizeof(ViewpointRecord) == 119);
static_assert(offsetof(ViewpointRecord, xscale) == 48 && offsetof(ViewpointRecord, zoom) == 52 &&
              offsetof(ViewpointRecord, xview) == 54 && offsetof(ViewpointRecord, xvoff) == 66 &&
              offsetof(ViewpointRecord, xviewr) == 78 && offsetof(ViewpointRecord, xvroff) == 84 &&
              offsetof(ViewpointRecord, vplock) == 90 && offsetof(ViewpointRecord, worldvp) == 103);

// The frame's camera.
extern ViewpointRecord CameraRecord;

// The preset view: while OrthoDepth is nonzero every point lies at depth
// OrthoDepth (shifted down like the point) and x and y shrink by OrthoShift.
extern std::int16_t OrthoDepth;
extern std::uint16_t OrthoShift;

// The station whose events are dispatched, and per station the world
// viewpoint its camera rides.
constexpr int STATION_LIMIT = 16;
extern std::int16_t CurrentStation;
extern std::uint16_t StationViewpoints[STATION_LIMIT];
