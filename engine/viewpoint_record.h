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
  std::uint16_t xwinsize, ywinsize;  // half the width and height; xwinsize 0xFFFE: display only
  std::uint16_t xwincent, ywincent;
  std::uint16_t winleft, winright, wintop, winbottom;  // inclusive
  // (x0, y1), (x1, y1), (x1, y0), (x0, y0), then the same four again.
  std::uint16_t clipcorners[16];
  std::uint16_t xscale, yscale;  // 2.14
  std::int16_t zoom;             // 2.14, 8192 the normal focal factor
  std::int32_t xview, yview, zview;  // the eye in world co-ordinates, set by the renderer
  std::int32_t xvoff, yvoff, zvoff;  // the camera relative to the object it rides
  std::uint16_t xviewr, yviewr, zviewr;  // the ridden object's angles, set by the renderer
  std::uint16_t xvroff, yvroff, zvroff;  // the camera's own pitch, heading and roll
  std::uint8_t vplock;  // 4 x, 2 y, 1 z: the camera does not follow that turn
  std::uint16_t winflags;
  std::int16_t backpicture;  // binary block, -1 none
  std::int16_t zonerecord;   // 0xFFFF none, 0xFFFE keep; with WIN_SURFACE the target world sprite - 1
  std::int16_t keyrecord;    // 0xFFFF clear the key table, 0xFFFE keep it
  std::uint16_t startvp;
  std::uint16_t displayindex;  // into the selected displays; 0xFFFE keep the current display
  std::uint16_t worldvp;       // 100: the built-in default view
  std::int16_t nextwin;        // -1 ends the chain
  std::uint16_t gaugecount;    // 20-byte gauges follow the record
  std::int16_t ixwnsize, iywnsize, ixwncent, iywncent;
  std::int16_t backdrop;
};
#pragma pack(pop)
static_assert(sizeof(ViewpointRecord) == 119);
static_assert(offsetof(ViewpointRecord, clipcorners) == 16 && offsetof(ViewpointRecord, xscale) == 48 &&
              offsetof(ViewpointRecord, zoom) == 52 && offsetof(ViewpointRecord, xview) == 54 &&
              offsetof(ViewpointRecord, xvoff) == 66 && offsetof(ViewpointRecord, xviewr) == 78 &&
              offsetof(ViewpointRecord, xvroff) == 84 && offsetof(ViewpointRecord, vplock) == 90 &&
              offsetof(ViewpointRecord, winflags) == 91 && offsetof(ViewpointRecord, backpicture) == 93 &&
              offsetof(ViewpointRecord, zonerecord) == 95 && offsetof(ViewpointRecord, keyrecord) == 97 &&
              offsetof(ViewpointRecord, startvp) == 99 && offsetof(ViewpointRecord, displayindex) == 101 &&
              offsetof(ViewpointRecord, worldvp) == 103 && offsetof(ViewpointRecord, nextwin) == 105 &&
              offsetof(ViewpointRecord, gaugecount) == 107 && offsetof(ViewpointRecord, ixwnsize) == 109 &&
              offsetof(ViewpointRecord, backdrop) == 117);

// The size of each gauge stored after a viewpoint record.
constexpr int GAUGE_SIZE = 20;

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
// A record whose xwinsize is this sets up its display, zones and keys only.
constexpr std::uint16_t VIEWPOINT_DISPLAY_ONLY = 0xFFFE;

// The frame's camera (service slot 101).
extern ViewpointRecord CameraRecord;

// The viewpoints by number: entry 0 the built-in default record, entries
// 1..50 the bodies of the kind-2 records of the preferences and configuration
// parts. The records are written through these pointers (the frame writes the
// camera back into the current one), so they point at writable bytes.
constexpr int VIEWPOINT_TABLE_SIZE = 51;
extern std::uint8_t* ViewpointPointerTable[VIEWPOINT_TABLE_SIZE];
extern int ViewpointPointerCount;  // entries in use, entry 0 included
extern std::uint8_t BuiltInViewpoint[sizeof(ViewpointRecord)];

// The number of the viewpoint the camera is loaded from and written back to.
extern std::uint16_t CurrentViewpoint;
// The first viewpoint of the chain the frame draws; -1 none.
extern std::int16_t ViewpointChainHead;

// The record of viewpoint n, or null when n is outside the table or its entry
// is empty.
ViewpointRecord* ViewpointAt(int n);

// The viewpoint after n in the chain (its nextwin), -1 at the end or when n
// has no record. A chain is followed for at most VIEWPOINT_TABLE_SIZE steps,
// so a chain that loops ends all the same.
int NextChainViewpoint(int n);

// The group head at or before n along the chain from the chain head: the last
// viewpoint with WIN_GROUP up to n, else the chain head; -1 when the chain is
// empty or n is not in it.
std::int16_t FindChainViewpoint(int n);

// The whole-record copies between a viewpoint and the camera.
void LoadCameraFrom(const ViewpointRecord* record);
void StoreCameraInto(ViewpointRecord* record);
