// Stand-in for the viewpoint table until the configuration records define it
// (they fill it from the two configuration parts).
#include <cstring>

#include "engine/viewpoint_record.h"

namespace {

std::uint8_t* BuildDefault() {
  ViewpointRecord r{};
  r.winflags = WIN_FULL | WIN_ASPECT;
  r.backpicture = -1;
  r.nextwin = -1;
  r.backdrop = -1;
  std::memcpy(BuiltInViewpoint, &r, sizeof r);
  return BuiltInViewpoint;
}

}  // namespace

std::uint8_t BuiltInViewpoint[sizeof(ViewpointRecord)];
std::uint8_t* ViewpointPointerTable[VIEWPOINT_POINTER_LIMIT] = {BuildDefault()};
int ViewpointPointerCount = 1;
