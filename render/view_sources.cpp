#include "render/view_sources.h"

#include <cstring>

#include "engine/viewpoint_record.h"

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
