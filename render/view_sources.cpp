#include "render/view_sources.h"

ViewSources ViewInputs;

void ResetViewSources() { ViewInputs = ViewSources{}; }

bool ReadViewCamera(ViewCamera* out) {
  if (ViewInputs.camera == nullptr) return false;
  return ViewInputs.camera(out);
}
