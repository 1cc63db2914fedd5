// A library that reaches the viewer's variables through the client layer's
// typed access, as a library that reads the world's state would: after each
// frame it prints what it read (one line whenever that changed), and it
// drives watched variable 0 to full scale so that a gauge on it shows the
// write. The line ends with the binary blocks that hold bytes, read as a
// library that shows pictures reads them: through the tables of their
// buffers and sizes.
#include <cstdio>
#include <cstring>

#include "engine/host/tests/libraries/frame_line.h"

namespace {

// " blocks" and, for each block that holds bytes, its number, its size and
// its first bytes as text.
void AppendBlocks(char* line, std::size_t size) {
  const auto* buffers = ViewerVariable<ServiceSlot::BinaryBlockBuffers>();
  const auto* sizes = ViewerVariable<ServiceSlot::BinaryBlockSizes>();
  if (buffers == nullptr || sizes == nullptr) return;
  std::size_t at = std::strlen(line);
  at += static_cast<std::size_t>(std::snprintf(line + at, size - at, " blocks"));
  for (int n = 0; n < 32 && at < size; ++n) {
    const std::uint32_t address = (*buffers)[n];
    const std::uint32_t used = (*sizes)[n];
    if (address == 0 || used == 0) continue;
    char text[17] = {};
    std::memcpy(text, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)),
                used < sizeof text - 1 ? used : sizeof text - 1);
    at += static_cast<std::size_t>(std::snprintf(line + at, size - at, " %d:%u:%s", n, static_cast<unsigned>(used), text));
  }
}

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
    char line[512];
    std::snprintf(line, sizeof line, "variables second %u palette %u clipboard %u watched %d zoom %u folder %.100s",
                  static_cast<unsigned>(*second), static_cast<unsigned>(*palette), static_cast<unsigned>(*clipboard),
                  static_cast<int>((*watched)[0]), static_cast<unsigned>(camera->zoom), *program);
    AppendBlocks(line, sizeof line - 1);
    std::strcat(line, "\n");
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
