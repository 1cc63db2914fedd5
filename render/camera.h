// What the renderer reads of the camera and of the station that looks
// through it: the camera record, the stations' world viewpoints and the
// preset view.
#pragma once

#include "engine/camera.h"            // OrthoDepth, OrthoShift, WorldViewpointObject
#include "engine/frame_cycle.h"       // CurrentStation, StationViewpoints
#include "engine/viewpoint_record.h"  // ViewpointRecord, CameraRecord
