#include "engine/part_command_links.h"

#include "engine/host/library_loader.h"
#include "engine/host/viewer_service_record.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "world/palette_bank.h"
#include "world/timer_pause.h"

namespace {

// The file reader's copy mode: create the destination or replace it.
constexpr std::int32_t kCreateOrReplace = 3;

template <typename Function>
Function ReaderSlot(int slot) {
  return reinterpret_cast<Function>(ViewerServiceRecord.slot[slot]);
}

}  // namespace

std::int16_t FetchThroughFileReader(const char* path, const char* destination) {
  if (path == nullptr || destination == nullptr || EnsureFileReaderLibrary() != 0) return -1;
  const auto open = ReaderSlot<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderOpen);
  const auto fetch = ReaderSlot<std::int32_t (*)(const char*, std::int32_t)>(ServiceSlot::FileReaderFetch);
  const auto close = ReaderSlot<std::int32_t (*)()>(ServiceSlot::FileReaderClose);
  if (open == nullptr || fetch == nullptr || close == nullptr) return -1;
  TimerPause pause;
  if (open(path) != 0) return -1;
  const std::int32_t copied = fetch(destination, kCreateOrReplace);
  close();
  return copied == 0 ? 0 : -1;
}

std::int16_t LoadPaletteThroughFileReader(const char* path) {
  if (path == nullptr || EnsureFileReaderLibrary() != 0) return -1;
  const auto load = ReaderSlot<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderLoadPalette);
  if (load == nullptr) return -1;
  TimerPause pause;
  return load(path) == 0 ? 0 : -1;
}

void ReselectPalette(bool keepSelection) {
  const std::uint16_t before = CurrentPalette;
  // The bank's records are new even where the number is not; a kind the new
  // part has no record of is drawn from the built-in tables, as after a
  // whole-world load.
  UseBuiltInPalette();
  CurrentPalette = 0xFFFF;
  SelectPalette(keepSelection && before != 0xFFFF ? before : 0);
}

void FitWindowViewpoints() {
  for (int n = 0; n < VIEWPOINT_TABLE_SIZE; ++n) {
    ViewpointRecord* r = ViewpointAt(n);
    if (r != nullptr && (r->winflags & WIN_SURFACE) != 0) FitViewpointToDisplay(r);
  }
}
