// Filled polygons into a 640 x 480 frame: triangles and quadrilaterals of
// the sizes a scene's facets have, in solid and dithered colours, and the
// same facets as one merged span group. Items per second is polygons per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "drivers/raster/raster.h"
#include "include/little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPolygons = 1024;

struct Frame {
  Frame() {
    pixels = static_cast<std::uint8_t*>(LowArenaAllocate(kWidth * kHeight));
    table = static_cast<std::uint8_t*>(LowArenaAllocate(2048));
    for (int i = 0; i < 256; ++i) {
      std::uint8_t* e = table + 8 * i;
      // Odd colours dither with their even neighbour, even ones are solid.
      e[0] = e[3] = static_cast<std::uint8_t>(i);
      e[1] = e[2] = static_cast<std::uint8_t>(i & ~1);
      std::memset(e + 4, 0, 4);
    }
    DisplayScreenRecord screen{};
    screen.viewer.colourTable = Address32(table);
    screen.frameBuffer = screen.secondBuffer = Address32(pixels);
    screen.width = kWidth;
    screen.height = kHeight;
    RasterInitScreen(&screen);
    DisplayModeRequest mode{4, 0, 0, 0, 0, 0};
    RasterSetMode(&mode);
  }
  ~Frame() {
    RasterDetach();
    LowArenaFree(pixels);
    LowArenaFree(table);
  }
  std::uint8_t* pixels;
  std::uint8_t* table;
};

// kPolygons entries of `corners` points around random centres, `radius`
// pixels across, with the given flags.
std::vector<std::vector<std::uint8_t>> Facets(int corners, int radius, std::uint8_t flags, bool dithered) {
  std::mt19937 rng(17);
  std::vector<std::vector<std::uint8_t>> out;
  for (int k = 0; k < kPolygons; ++k) {
    const int cx = radius + static_cast<int>(rng() % (kWidth - 2 * radius));
    const int cy = radius + static_cast<int>(rng() % (kHeight - 2 * radius));
    std::vector<std::uint8_t> e(6 + 4 * corners, 0);
    e[2] = flags;
    e[3] = static_cast<std::uint8_t>((rng() % 128) * 2 + (dithered ? 1 : 0));
    WriteU16LE(e.data() + 4, static_cast<std::uint16_t>(corners));
    for (int c = 0; c < corners; ++c) {
      // Corners in order around the centre keep the polygon convex.
      const double a = 6.2831853 * c / corners + 0.3;
      const int r = radius / 2 + static_cast<int>(rng() % (radius / 2 + 1));
      WriteU16LE(e.data() + 6 + 4 * c, static_cast<std::uint16_t>(cx + static_cast<int>(r * __builtin_cos(a))));
      WriteU16LE(e.data() + 8 + 4 * c, static_cast<std::uint16_t>(cy + static_cast<int>(r * __builtin_sin(a))));
    }
    out.push_back(std::move(e));
  }
  return out;
}

void BM_FilledPolygons(benchmark::State& state, int corners, bool dithered) {
  Frame frame;
  const auto facets = Facets(corners, static_cast<int>(state.range(0)), 0, dithered);
  for (auto _ : state) {
    for (const auto& e : facets) RasterDrawPolygon(e.data(), e.size());
    benchmark::DoNotOptimize(frame.pixels[kWidth * kHeight / 2]);
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}

void BM_MergedGroups(benchmark::State& state) {
  Frame frame;
  // Groups of four facets: three keep the spans, the fourth fills them.
  auto facets = Facets(4, static_cast<int>(state.range(0)), 0, false);
  for (std::size_t i = 0; i < facets.size(); ++i) facets[i][2] = (i % 4 != 3) ? POLYGON_KEEP_SPANS : 0;
  for (auto _ : state) {
    for (const auto& e : facets) RasterDrawPolygon(e.data(), e.size());
    benchmark::DoNotOptimize(frame.pixels[kWidth * kHeight / 2]);
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}

BENCHMARK_CAPTURE(BM_FilledPolygons, triangles_solid, 3, false)->Arg(16)->Arg(64)->Arg(200);
BENCHMARK_CAPTURE(BM_FilledPolygons, triangles_dithered, 3, true)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_FilledPolygons, quads_solid, 4, false)->Arg(16)->Arg(64);
BENCHMARK(BM_MergedGroups)->Arg(16)->Arg(64);

}  // namespace
