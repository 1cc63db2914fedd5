// The viewpoint record and the camera copy the frame works on.
//
// A viewpoint is a 119-byte configuration record: a screen rectangle on one
// of the selected displays, a camera riding a world viewpoint, and its zones,
// key table, pictures and gauges. The frame copies the current one into
// CameraRecord, lets motion, scripts and commands change the copy, and writes
// it back before drawing.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ViewpointRecord {
  std::uint16_t xwinsize, ywinsize;
  std::uint16_t xwincent, ywincent;
  std::uint16_t winleft, winright, wintop, winbottom;  // inclusive
  std::uint16_t clipcorners[16];
  std::uint16_t xscale, yscale;
  std::int16_t zoom;
  std::int32_t xview, yview, zview;
  std::int32_t xvoff, yvoff, zvoff;
  std::uint16_t xviewr, yviewr, zviewr;
  std::uint16_t xvroff, yvroff, zvroff;
  std::uint8_t vplock;
  std::uint16_t winflags;
  std::int16_t backpicture;
  std::int16_t zonerecord;  // with WIN_SURFACE: the target world sprite - 1
  std::int16_t keyrecord;
  std::uint16_t startvp;
  std::uint16_t displayindex;
  std::uint16_t worldvp;
  std::int16_t nextwin;  // -1 ends the chain
  std::uint16_t gaugecount;
  std::int16_t ixwnsize, iywnsize, ixwncent, iywncent;
  std::int16_t backdrop;
};
#pragma pack(pop)
static_assert(sizeof(ViewpointRecord) == 119);
static_assert(offsetof(ViewpointRecord, xscale) == 48 && offsetof(ViewpointRecord, vplock) == 90 &&
              offsetof(ViewpointRecord, winflags) == 91 && offsetof(ViewpointRecord, displayindex) == 101 &&
              offsetof(ViewpointRecord, worldvp) == 103 && offsetof(ViewpointRecord, nextwin) == 105 &&
              offsetof(ViewpointRecord, backdrop) == 117);

constexpr std::uint16_t WIN_FULL = 0x1;
constexpr std::uint16_t WIN_ASPECT = 0x2;
constexpr std::uint16_t WIN_OFF = 0x4;
constexpr std::uint16_t WIN_BORDER = 0x10;
constexpr std::uint16_t WIN_GROUP = 0x20;
constexpr std::uint16_t WIN_SURFACE = 0x40;
constexpr std::uint16_t WIN_FROM_RIGHT = 0x80;
constexpr std::uint16_t WIN_TO_RIGHT = 0x100;
constexpr std::uint16_t WIN_FROM_BOTTOM = 0x200;
constexpr std::uint16_t WIN_TO_BOTTOM = 0x400;

constexpr std::uint16_t VIEWPOINT_NONE = 0xFFFF;

// The frame's camera (service slot 101).
extern ViewpointRecord CameraRecord;
