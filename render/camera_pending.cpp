// Stand-ins for the camera and the stations until the viewpoint records and
// the frame cycle define them.
#include "render/camera.h"

ViewpointRecord CameraRecord;
std::int16_t OrthoDepth = 0;
std::uint16_t OrthoShift = 0;
std::int16_t CurrentStation = 0;
std::uint16_t StationViewpoints[STATION_LIMIT];
