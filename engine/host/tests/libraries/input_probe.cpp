// A library a test world names so the test can watch what keys and the
// pointer do inside the running viewer: after every frame it prints the
// camera's place and heading, the pointer state and the mouse record, one
// line whenever any of them changed. It also allows pointer steering, as a
// world's pointer device does.
#include <cstdio>
#include <cstring>

#include "engine/viewpoint_record.h"
#include "libclient/client_layer.h"

namespace {

constexpr std::uint32_t kCaptureAllowed = 0x0001;
char g_last[192];
// The hook's holder before this library; an initialisation that runs again
// finds this library's own hook there and keeps the first holder.
using Hook = void (*)();
Hook g_previous = nullptr;

void FrameEnd() {
  const auto* camera = ServiceData<const ViewpointRecord>(ServiceSlot::CameraRecord);
  const auto* flags = ServiceData<const std::uint32_t>(ServiceSlot::PointerStateFlags);
  auto* const* mouse = ServiceData<MouseRecord* const>(ServiceSlot::MouseRecordPointer);
  if (camera != nullptr && flags != nullptr) {
    const MouseRecord* m = mouse != nullptr ? *mouse : nullptr;
    char line[sizeof g_last];
    std::snprintf(line, sizeof line, "probe camera %d %d %d heading %u pitch %u state %u mouse %d %d %u\n",
                  static_cast<int>(camera->xvoff), static_cast<int>(camera->yvoff), static_cast<int>(camera->zvoff),
                  static_cast<unsigned>(camera->yvroff), static_cast<unsigned>(camera->xvroff),
                  static_cast<unsigned>(*flags), m != nullptr ? m->x : -1, m != nullptr ? m->y : -1,
                  m != nullptr ? static_cast<unsigned>(m->buttons & 0xFFFF) : 0u);
    if (std::strcmp(line, g_last) != 0) {
      std::fputs(line, stdout);
      std::fflush(stdout);
      std::memcpy(g_last, line, sizeof g_last);
    }
  }
  if (g_previous != nullptr) g_previous();
}

}  // namespace

std::int16_t LibraryInit() {
  void*& slot = LiveServiceRecord()->slot[ServiceSlot::HookFrameEnd];
  if (slot != reinterpret_cast<void*>(&FrameEnd)) g_previous = reinterpret_cast<Hook>(slot);
  slot = reinterpret_cast<void*>(&FrameEnd);
  if (auto* flags = ServiceData<std::uint32_t>(ServiceSlot::PointerStateFlags)) *flags |= kCaptureAllowed;
  return 0;
}

std::int16_t LibraryExit() { return 0; }
