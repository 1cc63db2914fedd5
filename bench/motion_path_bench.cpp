// Building the per-frame tables of a full viewpoint list: 100 paths of 24
// keys over 2400 frames, linear and spline keys alternating.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "include/little_endian.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/motion_paths.h"

namespace {

// Writes one synthetic viewpoint record by hand, then times BuildMotionPaths on it again and
// again. The record is filled once before the timed loop, and the tables and the record are
// released after it. The rate reported is keys per second, 2400 for each build.
constexpr int kEntries = 100;
constexpr int kKeys = 24;
constexpr int kFrames = 2400;

void BM_BuildMotionPaths(benchmark::State& state) {
  const int entryLength = VIEWPOINT_ENTRY_KEYS + POSITION_KEY_SIZE * kKeys;
  const int recordLength = 6 + kEntries * entryLength;
  auto* record = static_cast<std::uint8_t*>(AllocateMemory(recordLength));
  std::memset(record, 0, static_cast<std::size_t>(recordLength));
  WriteU16LE(record, 17);
  // The length is stored in 16 bits, so with 100 entries an entry may take at most 655 bytes.
  WriteU16LE(record + 2, static_cast<std::uint16_t>(recordLength));
  WriteU16LE(record + 4, kEntries);
  for (int e = 0; e < kEntries; ++e) {
    std::uint8_t* entry = record + 6 + e * entryLength;
    WriteU16LE(entry, static_cast<std::uint16_t>(entryLength));
    WriteU16LE(entry + 2, static_cast<std::uint16_t>(e));
    WriteU16LE(entry + 16, kFrames);
    WriteU16LE(entry + 18, kKeys);
    for (int k = 0; k < kKeys; ++k) {
      std::uint8_t* key = entry + VIEWPOINT_ENTRY_KEYS + POSITION_KEY_SIZE * k;
      // Keys sit 100 frames apart, from frame 0 to frame 2300.
      WriteU16LE(key, static_cast<std::uint16_t>(k * kFrames / kKeys));
      key[3] = k % 2 == 0 ? KEY_SPLINE : KEY_LINEAR;
      for (int axis = 0; axis < 3; ++axis) {
        // Key 1 of entry 5 gets 7919 + 209458 + 5 - 1000000 = -782618 on axis 2.
        WriteU32LE(key + 4 + 4 * axis, static_cast<std::uint32_t>((k * 7919 + axis * 104729 + e) % 2000000 - 1000000));
      }
    }
  }
  std::int64_t keys = 0;
  for (auto _ : state) {
    BuildMotionPaths(record);
    benchmark::DoNotOptimize(MotionPathTable);
    keys += kEntries * kKeys;
  }
  state.SetItemsProcessed(keys);
  FreeMotionPaths();
  FreeMemory(record);
}
BENCHMARK(BM_BuildMotionPaths);

}  // namespace
