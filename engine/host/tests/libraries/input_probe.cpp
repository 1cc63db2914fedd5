// A library a test world names so the test can watch what keys and the
// pointer do inside the running viewer: after every frame it prints the
// camera's place and heading, the pointer state and the mouse record, one
// line whenever any of them changed. It also allows pointer steering, as a
// world's pointer device does.
#include <cstdio>

#include "engine/host/tests/libraries/frame_line.h"
#include "engine/viewpoint_record.h"
#include "pointer_state.h"

namespace {

void FrameEnd() {
  const auto* camera = ViewerVariable<ServiceSlot::CameraRecord>();
  const auto* flags = ViewerVariable<ServiceSlot::PointerStateFlags>();
  const auto* mouse = ViewerVariable<ServiceSlot::MouseRecordPointer>();
  if (camera != nullptr && flags != nullptr) {
    const MouseRecord* m = mouse != nullptr ? *mouse : nullptr;
    char line[192];
    std::snprintf(line, sizeof line, "probe camera %d %d %d heading %u pitch %u state %u mouse %d %d %u\n",
                  static_cast<int>(camera->xvoff), static_cast<int>(camera->yvoff), static_cast<int>(camera->zvoff),
                  static_cast<unsigned>(camera->yvroff), static_cast<unsigned>(camera->xvroff),
                  static_cast<unsigned>(*flags), m != nullptr ? m->x : -1, m != nullptr ? m->y : -1,
                  m != nullptr ? static_cast<unsigned>(m->buttons & 0xFFFF) : 0u);
    frame_line::PrintIfChanged(line);
  }
  frame_line::CallPreviousHook();
}

}  // namespace

std::int16_t LibraryInit() {
  frame_line::JoinFrameEnd(FrameEnd);
  if (auto* flags = ViewerVariable<ServiceSlot::PointerStateFlags>()) *flags |= POINTER_CAPTURE_ALLOWED;
  return 0;
}

std::int16_t LibraryExit() { return 0; }
