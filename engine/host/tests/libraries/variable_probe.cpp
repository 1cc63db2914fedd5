// A library that reaches the viewer's variables through the client layer's
// typed access, as a library that reads the world's state would: after each
// frame it prints what it read (one line whenever that changed), and it
// drives watched variable 0 to full scale so that a gauge on it shows the
// write.
#include <cstdio>

#include "engine/host/tests/libraries/frame_line.h"

namespace {

void FrameEnd() {
  auto* second = ViewerVariable<ServiceSlot::SvcData201>();
  auto* palette = ViewerVariable<ServiceSlot::SvcData198>();
  auto* clipboard = ViewerVariable<ServiceSlot::ClipboardCapacity>();
  auto* watched = ViewerVariable<ServiceSlot::WatchedVariables>();
  auto* camera = ViewerVariable<ServiceSlot::CameraRecord>();
  auto* program = ViewerVariable<ServiceSlot::ProgramFolder>();
  if (second != nullptr && palette != nullptr && clipboard != nullptr && watched != nullptr && camera != nullptr &&
      program != nullptr) {
    (*watched)[0] = 1000;
    char line[256];
    std::snprintf(line, sizeof line, "variables second %u palette %u clipboard %u watched %d zoom %u folder %.100s\n",
                  static_cast<unsigned>(*second), static_cast<unsigned>(*palette), static_cast<unsigned>(*clipboard),
                  static_cast<int>((*watched)[0]), static_cast<unsigned>(camera->zoom), *program);
    frame_line::PrintIfChanged(line);
  }
  frame_line::CallPreviousHook();
}

}  // namespace

std::int16_t LibraryInit() {
  frame_line::JoinFrameEnd(FrameEnd);
  return 0;
}

std::int16_t LibraryExit() { return 0; }
