// Objects moved per second with collision: a room of 300 solid boxes on a
// 20 x 15 grid and 60 movers that drive through it under gravity, each move
// swept against every box.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/collision.h"
#include "engine/object_geometry.h"
#include "engine/object_motion.h"
#include "world/object_index.h"
#include "world/part_banks.h"
#include "world/tests/world_builder.h"

namespace {

// Sets up a world of boxes and movers and times two levels of the motion code on it: single swept
// moves, and whole passes over the object tree. Each benchmark holds a BenchWorld for its run,
// whose constructor fills the global world bank, slot store and object index; Launch then finds
// the movers by object number. As these globals are shared, two BenchWorlds must not be alive at
// once.
constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kBoxes = kColumns * kRows;
constexpr int kMovers = 60;
// Object 0 is the root and the boxes take 1 to 300, so the movers are 301 to 360.
constexpr int kFirstMover = 1 + kBoxes;

struct BenchWorld {
  std::uint8_t* block = nullptr;

  BenchWorld() {
    TestObject root;
    root.number = 0;
    for (int b = 0; b < kBoxes; ++b) {
      TestObject box;
      box.number = static_cast<std::uint16_t>(1 + b);
      // Boxes fill the grid row by row: b = 47 gives column 7 and row 2, so x = 1400 and z = 400,
      // with a height of 40 + 5 * 10 = 90.
      box.position[0] = (b % kColumns) * 200;
      box.position[2] = (b / kColumns) * 200;
      box.size[0] = box.size[2] = 60;
      box.size[1] = 40 + (b % 7) * 10;
      root.children.push_back(box);
    }
    for (int m = 0; m < kMovers; ++m) {
      TestObject mover;
      mover.number = static_cast<std::uint16_t>(kFirstMover + m);
      mover.size[0] = mover.size[1] = mover.size[2] = 20;
      mover.records.push_back(BlankRecord(SLOT_MOTION, MOTION_RECORD_SIZE));
      root.children.push_back(mover);
    }
    const Bytes bytes = WorldRecords({root});
    // The vector dies with the constructor, so the records are copied to a block that lives until
    // the destructor.
    block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes.size())));
    std::memcpy(block, bytes.data(), bytes.size());
    WorldBank.buffer = block;
    WorldBank.capacity = WorldBank.used = static_cast<std::uint32_t>(bytes.size());
    AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES * 4);
    std::memset(SlotStore, 0, SlotStoreCapacity * sizeof *SlotStore);
    ClearObjectIndex();
    BuildObjectTree({block, static_cast<std::uint32_t>(bytes.size())}, block, nullptr);
  }
  // The index is cleared and the bank detached before the block goes, so that neither points into
  // released memory.
  ~BenchWorld() {
    ClearObjectIndex();
    WorldBank.buffer = nullptr;
    WorldBank.capacity = WorldBank.used = 0;
    FreeMemory(block);
  }

  // Puts mover m back at its start with its drive and gravity.
  static void Launch(int m) {
    const int n = kFirstMover + m;
    std::uint8_t* o = ObjectRecordOf(n);
    std::uint8_t* motion = MotionRecordOf(n);
    // The whole word is replaced, so flag bits set during earlier frames are gone after a
    // relaunch.
    WriteU32LE(o + OBJECT_FLAGS, OBJECT_FLAG_DECOUPLED);
    // Mover 17, for example, starts at x = 2760, y = 110, z = 550 with a drive of -29 in x and -41
    // in z.
    WriteU32LE(o + OBJECT_POSITION, static_cast<std::uint32_t>(100 + (m % 10) * 380));
    WriteU32LE(o + OBJECT_POSITION + 4, static_cast<std::uint32_t>(30 + (m % 3) * 40));
    WriteU32LE(o + OBJECT_POSITION + 8, static_cast<std::uint32_t>(100 + (m / 10) * 450));
    WriteU32LE(motion + MOTION_TYPE, MOTION_ACTIVE);
    WriteU16LE(motion + MOTION_COUPLED, 0xFFFF);
    WriteU32LE(motion + MOTION_DRIVE, static_cast<std::uint32_t>(m % 2 == 0 ? 37 : -29));
    WriteU32LE(motion + MOTION_DRIVE + 8, static_cast<std::uint32_t>(m % 3 == 0 ? 23 : -41));
    WriteU16LE(motion + MOTION_GRAVITY, 3);
    WriteU16LE(motion + MOTION_INITIAL_GRAVITY, 3);
    WriteU16LE(motion + MOTION_RESTITUTION + 2, 8192);
  }
};

// One move of one object against the 300 boxes.
void BM_MoveWithCollision(benchmark::State& state) {
  BenchWorld world;
  for (int m = 0; m < kMovers; ++m) BenchWorld::Launch(m);
  int m = 0;
  for (auto _ : state) {
    std::uint8_t* o = ObjectRecordOf(kFirstMover + m);
    WriteU32LE(o + OBJECT_POSITION, static_cast<std::uint32_t>(100 + (m % 10) * 380));
    WriteU32LE(o + OBJECT_POSITION + 4, 30);
    MoveObjectWithCollision(o, 150, -20, 90);
    benchmark::DoNotOptimize(o);
    // The movers take turns, 301 to 360 and round again, one move per iteration.
    m = (m + 1) % kMovers;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveWithCollision);

// Whole motion frames; the movers are launched again every 50 frames, so the
// pass keeps moving, landing and bouncing them.
void BM_MotionFrame(benchmark::State& state) {
  BenchWorld world;
  std::uint8_t* root = ObjectRecordOf(0);
  int frame = 0;
  for (auto _ : state) {
    // Frame 0 passes this test too, so the first launch happens here, outside the timed part like
    // the later ones.
    if (frame % 50 == 0) {
      state.PauseTiming();
      for (int m = 0; m < kMovers; ++m) BenchWorld::Launch(m);
      state.ResumeTiming();
    }
    UpdateObjectMotion(root);
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_MotionFrame);

}  // namespace
