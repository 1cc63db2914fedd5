// Building and drawing display lists in software without a display driver
// (its slots answer at once): a frame's worth of queued rectangles and lines,
// and polygon fills turned into spans. Records and fills per second; neither
// path allocates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "display_list.h"
#include "little_endian.h"
#include "render/draw_2d.h"
#include "render/view_sources.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

namespace {

// A polygon entry of n points on a circle-like outline, point size 10.
void MakePolygon(std::uint8_t* entry, int n, int radius) {
  std::memset(entry, 0, 6 + 10 * n);
  entry[3] = 5;
  WriteU16LE(entry + 4, static_cast<std::uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    int x = 320 + (i < n / 2 ? radius : -radius) * (i % 3) / 2;
    int y = 240 + radius * (2 * i - n) / n;
    WriteU16LE(entry + 6 + 10 * i, static_cast<std::uint16_t>(x));
    WriteU16LE(entry + 8 + 10 * i, static_cast<std::uint16_t>(y));
  }
}

void QueueAndFlush(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  AllocateDisplayLists(DISPLAY_LIST_LIMIT_DEFAULT);
  PolygonPointSize = 10;
  std::uint8_t line[6 + 20];
  MakePolygon(line, 2, 50);
  for (auto _ : state) {
    for (int i = 0; i < records; ++i) {
      if (i % 2 == 0) {
        QueueRectangle(static_cast<std::int16_t>(i % 600), 10, static_cast<std::int16_t>(i % 600 + 8), 20, 3,
                       DRAW_RECTANGLES);
      } else {
        AddDrawCommand(DRAW_POLYGONS, line, sizeof line, 0, OVERLAY_LIST);
      }
    }
    AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
    AddDrawCommand(-1, nullptr, 0, 1, OVERLAY_LIST);
  }
  FreeDisplayLists();
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(QueueAndFlush)->Arg(100)->Arg(2000);

bool FullScreen(ViewCamera* out) {
  *out = ViewCamera{};
  out->winright = 639;
  out->winbottom = 479;
  return true;
}

void FillPolygons(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  PolygonPointSize = 10;
  ViewInputs.camera = FullScreen;
  std::uint8_t entry[6 + 10 * 12];
  MakePolygon(entry, 12, radius);
  for (auto _ : state) FillPolygon(entry);
  ResetViewSources();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FillPolygons)->Arg(20)->Arg(200);

}  // namespace
