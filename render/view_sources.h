// What the viewer's 2-D drawing, the backdrop and the view overlay read of the
// rest of the viewer: the camera of the view being drawn, the world's
// backdrop settings, pictures and motion paths, and object placement.
//
// They reach these through one table of functions, so that they draw with
// whatever parts of the viewer are running: the parts that own a source
// store their function here when they start; tests store their own. A null
// entry means the source is absent, and each drawing says what it does then.
#pragma once

#include <cstdint>

// The fields of the camera record these drawings read.
struct ViewCamera {
  std::uint16_t xwinsize = 0, ywinsize = 0;  // half the view's width and height
  std::uint16_t xwincent = 0, ywincent = 0;  // its centre
  std::uint16_t winleft = 0, winright = 0, wintop = 0, winbottom = 0;  // inclusive
  // The window corners (x0, y1), (x1, y1), (x1, y0), (x0, y0), then again.
  std::uint16_t clipcorners[16] = {};
  std::uint16_t xscale = 16384, yscale = 16384;  // 2.14
  std::int16_t zoom = 8192;
  std::int32_t xview = 0, yview = 0, zview = 0;     // the eye
  std::uint16_t xvroff = 0, yvroff = 0, zvroff = 0;  // pitch, heading, roll
  std::uint8_t vplock = 0;
  std::uint16_t winflags = 0;
  std::uint16_t worldvp = 0;  // the world viewpoint the camera rides
  std::int16_t backdrop = -1;  // the backdrop picture number
};

// A world viewpoint's motion path: its entry in the world's viewpoint list
// and its frame records.
struct MotionPathView {
  std::uint16_t object = 0;        // the object the frames are relative to
  std::uint16_t currentFrame = 0;
  std::uint16_t frameCount = 0;    // N
  std::uint16_t keyWord = 0;       // low 12 bits: the key count K
  const std::uint8_t* keys = nullptr;    // K keys of 16 bytes, u16 frame first
  std::uint32_t keyBytes = 0;            // bytes readable at `keys`
  const std::int32_t* frames = nullptr;  // x, y, z per frame
  std::uint32_t frameRecords = 0;        // frames readable at `frames`
};

// The world's backdrop bytes, in this order.
struct WorldBackdrop {
  std::uint8_t skyColour = 216;
  std::uint8_t skyBands = 7;
  std::uint8_t skyStep = 1;
  std::uint8_t groundColour = 200;
  std::uint8_t groundBands = 3;
  std::uint8_t groundStep = 1;
};

struct ViewSources {
  // The camera of the view being drawn; false when there is none. Null reads
  // the frame's CameraRecord.
  bool (*camera)(ViewCamera* out) = nullptr;
  // The view matrix of the view being drawn (3 x 3 i16, 2.14); null when
  // there is none.
  const std::int16_t* (*viewMatrix)() = nullptr;
  // Nonzero while the orthographic preset view is on.
  std::int32_t (*orthoDepth)() = nullptr;
  // Carries `point` from the space of object `object` into world
  // co-ordinates with the axis locks `locks` (4 x, 2 y, 1 z) and gives the
  // negated sums of the angles it went through; false when there is no such
  // object.
  bool (*objectWorldPosition)(std::int32_t point[3], std::uint16_t object, std::uint8_t locks,
                              std::uint16_t angles[3]) = nullptr;
  // The object a world viewpoint rides, or -1.
  std::int32_t (*viewpointObject)(std::uint16_t viewpoint) = nullptr;
  // The motion path of world viewpoint `viewpoint`; false when it has none.
  // Null reads the world's motion-path tables.
  bool (*motionPath)(std::int16_t viewpoint, MotionPathView* out) = nullptr;
  // Binary block n (0..31): its data and byte size; false when empty.
  bool (*binaryBlock)(int n, const void** data, std::int32_t* size) = nullptr;
  // The world's backdrop settings; false keeps the defaults. Null reads the
  // settings of the world set up last.
  bool (*worldBackdrop)(WorldBackdrop* out) = nullptr;
};
extern ViewSources ViewInputs;

// Puts every entry back to null.
void ResetViewSources();

// The camera through ViewInputs (the frame's CameraRecord by default), or
// false.
bool ReadViewCamera(ViewCamera* out);
// The motion path through ViewInputs (the world's motion-path tables by
// default), or false.
bool ReadMotionPath(std::int16_t viewpoint, MotionPathView* out);
