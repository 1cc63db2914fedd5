// Rendering speed: a grid of cubes (six facets each) rendered and sorted per
// iteration; reported as facets set up per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "display_list.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "render/tests/cube_shape.h"
#include "world/insert_world_bytes.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/shape_store.h"
#include "engine/display_list_buffers.h"

namespace {

// Lays out a world bank, a shape bank and their index entries by hand, so that the renderer has a
// scene to work on. WithCubeWorld swaps these into the engine's globals, passes the root object to
// the benchmark's loop and then puts the old banks back. Both benchmarks go through it: one times
// RenderView, the other SortDisplayList on the view just rendered.
constexpr int kCubes = 600;
constexpr int kLimit = 400000;

// Builds the world of kCubes cubes in a grid in front of the eye, runs `body`
// over it, and takes it down again.
template <typename Body>
void WithCubeWorld(Body body) {
  // 256 zeroed bytes come first, then the root and 600 cubes at 68 bytes each: 41,124 bytes.
  const std::uint32_t worldBytes = 256 + 68 * (kCubes + 1);
  auto* world = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(worldBytes)));
  std::memset(world, 0, worldBytes);
  auto* slots = static_cast<std::uint32_t*>(AllocateMemory(4 * (kCubes + 1)));
  std::uint8_t* const savedWorld = *WorldBankFields.buffer;
  const std::uint32_t savedUsed = *WorldBankFields.used;
  *WorldBankFields.buffer = world;
  *WorldBankFields.used = worldBytes;
  const std::vector<std::uint8_t> run = CubeRun();
  auto* shapes = static_cast<std::uint8_t*>(AllocateMemory(1024));
  std::memset(shapes, 0xFF, 1024);
  std::memcpy(shapes + 258, run.data(), run.size());
  std::uint8_t* const savedShapes = *ShapeBankFields.buffer;
  const std::uint32_t savedShapesUsed = *ShapeBankFields.used;
  *ShapeBankFields.buffer = shapes;
  *ShapeBankFields.used = static_cast<std::uint32_t>(258 + run.size());
  // Entry 0 points at two bytes still 0xFF from the fill, just before the cube's run in entry 1.
  ShapeIndex.runs[0] = Address32(shapes + 256);
  ShapeIndex.runs[1] = Address32(shapes + 258);
  ShapeIndex.edges[1] = Address32(shapes + 258 + 12);
  ShapeIndex.facets[1] = Address32(shapes + 258 + 8 + 102 + 4);
  for (int n = 0; n <= kCubes; ++n) {
    std::uint8_t* o = world + 256 + 68 * n;
    WriteU16LE(o + 2, 68);
    WriteU16LE(o + 6, static_cast<std::uint16_t>(n));
    WriteU16LE(o + 54, n == 0 ? 0xFFFF : 0);
    if (n > 0) {
      const int col = (n - 1) % 30;
      const int row = (n - 1) / 30;
      // Cube 1 lies at (-3000, -2000, 3000) and cube 600, in column 29 of row 19, at (2800, 1800,
      // 5850).
      const std::int32_t pos[3] = {-3000 + 200 * col, -2000 + 200 * (row % 20), 3000 + 150 * row};
      for (int i = 0; i < 3; ++i) {
        WriteU32LE(o + 26 + 4 * i, 100);
        WriteU32LE(o + 38 + 4 * i, static_cast<std::uint32_t>(pos[i]));
      }
      WriteU32LE(o + 16, Address32(world + 256));
      // Siblings are linked by byte distance: 68 leads to the next record and 0 ends the chain at
      // cube 600.
      WriteU32LE(o + 12, n < kCubes ? 68u : 0u);
    }
    slots[n] = Address32(o);
    // The index reaches an object in two steps, by way of its word in slots, so that block must
    // stay allocated while the index is in use.
    ObjectIndex.slots[n] = Address32(&slots[n]);
    ObjectIndex.highestKind[n] = 0;
  }
  WriteU32LE(world + 256 + 8, 68);
  AllocateDisplayLists(kLimit);
  DisplayListLimit = kLimit;
  PolygonPointSize = 10;
  SetWindowCamera(320, 240, 320, 240, 8192);
  StationViewpoints[0] = 0xFFFF;
  ViewFlags = 0;
  body(world + 256);
  FreeDisplayLists();
  // The index entries are reset before the blocks they point into are freed.
  for (int n = 0; n <= kCubes; ++n) {
    ObjectIndex.slots[n] = 0;
    ObjectIndex.highestKind[n] = -1;
  }
  ShapeIndex.runs[0] = ShapeIndex.runs[1] = ShapeIndex.edges[1] = ShapeIndex.facets[1] = 0;
  *WorldBankFields.buffer = savedWorld;
  *WorldBankFields.used = savedUsed;
  *ShapeBankFields.buffer = savedShapes;
  *ShapeBankFields.used = savedShapesUsed;
  FreeMemory(world);
  FreeMemory(shapes);
  FreeMemory(slots);
}
// Facets set up (tested for facing, coloured, projected and clipped) per
// second by RenderView alone.
void BM_RenderView(benchmark::State& state) {
  WithCubeWorld([&](std::uint8_t* root) {
    std::uint64_t facets = 0;
    for (auto _ : state) {
      RenderView(root);
      // Counts the facets of all cubes, 3600 a pass, whether or not they end up drawn.
      facets += 6 * kCubes;
    }
    state.counters["facets/s"] = benchmark::Counter(static_cast<double>(facets), benchmark::Counter::kIsRate);
    state.counters["drawn"] = static_cast<double>(TriangleCount);
  });
}
BENCHMARK(BM_RenderView);

// The draw-order sort of the same view: 600 sibling groups, nearest first.
void BM_SortDisplayList(benchmark::State& state) {
  WithCubeWorld([&](std::uint8_t* root) {
    for (auto _ : state) {
      // Rendering again gives each sort a fresh list, and the pause keeps that work out of the
      // measured time.
      state.PauseTiming();
      RenderView(root);
      state.ResumeTiming();
      benchmark::DoNotOptimize(SortDisplayList());
    }
  });
}
BENCHMARK(BM_SortDisplayList);

}  // namespace
