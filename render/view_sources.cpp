#include "render/view_sources.h"

#include <cstring>

#include "engine/viewpoint_record.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "world/motion_paths.h"

ViewSources ViewInputs;

void ResetViewSources() { ViewInputs = ViewSources{}; }

bool ReadViewCamera(ViewCamera* out) {
  if (ViewInputs.camera != nullptr) return ViewInputs.camera(out);
  // Without a source of its own the view being drawn is the frame's camera.
  const ViewpointRecord& c = CameraRecord;
  out->xwinsize = c.xwinsize;
  out->ywinsize = c.ywinsize;
  out->xwincent = c.xwincent;
  out->ywincent = c.ywincent;
  out->winleft = c.winleft;
  out->winright = c.winright;
  out->wintop = c.wintop;
  out->winbottom = c.winbottom;
  std::memcpy(out->clipcorners, c.clipcorners, sizeof out->clipcorners);
  out->xscale = c.xscale;
  out->yscale = c.yscale;
  out->zoom = c.zoom;
  out->xview = c.xview;
  out->yview = c.yview;
  out->zview = c.zview;
  out->xvroff = c.xvroff;
  out->yvroff = c.yvroff;
  out->zvroff = c.zvroff;
  out->vplock = c.vplock;
  out->winflags = c.winflags;
  out->worldvp = c.worldvp;
  out->backdrop = c.backdrop;
  return true;
}

bool ReadMotionPath(std::int16_t viewpoint, MotionPathView* out) {
  if (ViewInputs.motionPath != nullptr) return ViewInputs.motionPath(viewpoint, out);
  // Without a source of its own, the world's tables built from its
  // viewpoint list.
  if (viewpoint < 0 || viewpoint >= WORLD_VIEWPOINT_LIMIT) return false;
  const auto* entry = static_cast<const std::uint8_t*>(PointerFrom32(ViewpointEntryTable[viewpoint]));
  const auto* frames = static_cast<const std::uint8_t*>(PointerFrom32(ViewpointPathTable[viewpoint]));
  if (entry == nullptr || frames == nullptr || MotionPathTable == nullptr) return false;
  MotionPathView path;
  path.object = ReadU16LE(entry + 2);
  path.currentFrame = ReadU16LE(entry + 14);
  path.frameCount = ReadU16LE(entry + 16);
  path.keyWord = ReadU16LE(entry + 18);
  // An entry without keys has no frames of its own.
  if ((path.keyWord & 0xFFF) == 0) return false;
  path.keys = entry + VIEWPOINT_ENTRY_KEYS;
  path.keyBytes = static_cast<std::uint32_t>(path.keyWord & 0xFFF) * POSITION_KEY_SIZE;
  // Frames are read only as far as the table holds them.
  const std::uint8_t* tableEnd = MotionPathTable + MotionPathTableCapacity;
  if (frames < MotionPathTable || frames >= tableEnd) return false;
  path.frames = reinterpret_cast<const std::int32_t*>(frames);
  path.frameRecords = static_cast<std::uint32_t>((tableEnd - frames) / PATH_FRAME_SIZE);
  *out = path;
  return true;
}
