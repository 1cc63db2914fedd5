// What the renderer reads of the camera and of the station that looks
// through it, beside the camera record itself.
//
// The frame copies the current viewpoint into CameraRecord before each view
// is drawn; the renderer reads the window, the projection scales and the zoom
// from it and writes the eye position and the ridden object's angles back.
#pragma once

#include <cstdint>

#include "engine/frame_cycle.h"       // CurrentStation, StationViewpoints
#include "engine/viewpoint_record.h"  // ViewpointRecord, CameraRecord

// The preset view: while OrthoDepth is nonzero every point lies at depth
// OrthoDepth (shifted down like the point) and x and y shrink by OrthoShift.
extern std::int16_t OrthoDepth;
extern std::uint16_t OrthoShift;
