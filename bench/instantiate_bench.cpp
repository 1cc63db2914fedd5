// World set-up over worlds of growing size: the time per object should stay
// flat (set-up is linear in the number of records), and the one-block slot
// store keeps every object's record two loads away.
#include <benchmark/benchmark.h>

#include <vector>

#include "world/instantiate.h"
#include "world/tests/world_builder.h"

namespace {

// A root with `count` objects in chains of ten, each with a light, a motion
// record, initial size and position and a small script.
Bytes BenchWorld(int count) {
  TestObject root;
  for (int n = 1; n <= count;) {
    TestObject head;
    head.number = static_cast<std::uint16_t>(n++);
    TestObject* at = &head;
    for (int depth = 1; depth < 10 && n <= count; ++depth) {
      TestObject child;
      child.number = static_cast<std::uint16_t>(n++);
      at->children.push_back(child);
      at = &at->children.back();
    }
    root.children.push_back(head);
  }
  // Records on every object.
  std::vector<TestObject*> todo{&root};
  while (!todo.empty()) {
    TestObject* o = todo.back();
    todo.pop_back();
    o->records = {BlankRecord(SLOT_LIGHT, 68), BlankRecord(SLOT_INITIAL_SIZE, 16),
                  ScriptRecord(SLOT_SCRIPT, {0x0E, 0, 0, 0, 0, 0, 0, 0x29, 0}),
                  BlankRecord(SLOT_INITIAL_POSITION, 16), BlankRecord(SLOT_MOTION, 252)};
    for (TestObject& c : o->children) todo.push_back(&c);
  }
  return WorldRecords({root});
}

void BM_SetUpWorld(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  LowRecords world(BenchWorld(count));
  AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES);
  for (auto _ : state) {
    SetUpWorldWithin(world.bytes(), {});
    benchmark::DoNotOptimize(ObjectIndex.slots[count]);
  }
  state.SetItemsProcessed(state.iterations() * (count + 1));
  ClearObjectIndex();
  InstantiatedWorld = {};
}
BENCHMARK(BM_SetUpWorld)->Arg(1000)->Arg(10000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
