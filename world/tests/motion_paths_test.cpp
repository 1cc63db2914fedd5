/*
 * Builds viewpoint records in memory, runs BuildMotionPaths on them and reads back the tables it
 * fills. PathEntry makes one entry, ViewpointList wraps the entries in a record and owns its
 * block, and Frame decodes a position from the built path. The fixture installs a callback that
 * copies the availability words into g_available, so it has to be in place before a build. Tests
 * index paths by the entry's place in the list, not by its object number.
 */
#include "world/motion_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "world/tests/bank_fixture.h"

namespace {

struct Key {
  std::uint16_t frame;
  std::uint8_t mode;
  std::int32_t x, y, z;
};

// An entry is a 26-byte header followed by 16 bytes for each key, so one key makes 42 bytes. A
// nonzero keyWord replaces the true key count, which lets a test claim more keys than the entry
// carries.
std::vector<std::uint8_t> PathEntry(std::uint16_t object, std::uint16_t frames,
                                    const std::vector<Key>& keys, std::uint16_t keyWord = 0) {
  Bytes e;
  const auto length = static_cast<std::uint16_t>(VIEWPOINT_ENTRY_KEYS + POSITION_KEY_SIZE * keys.size());
  e.u16(length).u16(object).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0).u16(0).u16(0);
  e.u16(frames).u16(keyWord != 0 ? keyWord : static_cast<std::uint16_t>(keys.size()));
  e.fill(6, 0);
  for (const Key& k : keys) e.u16(k.frame).u8(0).u8(k.mode).u32(k.x).u32(k.y).u32(k.z);
  return e.b;
}

std::vector<std::uint8_t> NoPath() { return Bytes().u16(4).u16(0xFFFF).b; }

// The root's kind-17 record in a block from AllocateMemory, as in a bank.
class ViewpointList {
 public:
  // A count of -1 writes the true number of entries; another value lets the record claim more than
  // it holds.
  explicit ViewpointList(const std::vector<std::vector<std::uint8_t>>& entries, int count = -1) {
    Bytes r;
    r.u16(17).u16(0).u16(static_cast<std::uint16_t>(count >= 0 ? count : static_cast<int>(entries.size())));
    for (const auto& e : entries) r.add(e);
    // The record length is known only once the entries are in, so it is patched over the zero at
    // offset 2.
    WriteU16LE(r.b.data() + 2, static_cast<std::uint16_t>(r.size()));
    block_ = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(r.size())));
    std::memcpy(block_, r.b.data(), r.size());
  }
  ~ViewpointList() {
    // The built paths are released together with the record they came from, so a test's list
    // cleans up both.
    FreeMotionPaths();
    FreeMemory(block_);
  }
  const std::uint8_t* record() const { return block_; }

 private:
  std::uint8_t* block_;
};

// A path is a run of 12-byte frames, three little-endian 32-bit coordinates each, so frame 4
// starts at byte 48. The table holds 32-bit addresses that must be turned back into pointers.
std::array<std::int32_t, 3> Frame(int entry, int f) {
  const auto* p = static_cast<const std::uint8_t*>(PointerFrom32(ViewpointPathTable[entry])) + 12 * f;
  return {ReadI32LE(p), ReadI32LE(p + 4), ReadI32LE(p + 8)};
}

std::vector<std::int16_t> g_available;
void RecordAvailability(const std::int16_t* words) { g_available.assign(words, words + 100); }

class MotionPathTest : public testing::Test {
 protected:
  void SetUp() override {
    g_available.clear();
    SetViewpointAvailability = RecordAvailability;
  }
  void TearDown() override {
    SetViewpointAvailability = nullptr;
    // Cleared here too, so that a test that stops early does not leave later allocations failing.
    SetLowArenaFaultHook(nullptr);
  }
};

TEST_F(MotionPathTest, OneHeldKeyFillsTheWholePath) {
  ViewpointList list({PathEntry(0, 10, {{4, KEY_HOLD, 7, -8, 9}})});
  BuildMotionPaths(list.record());
  // The only key stands at frame 4, yet frames 0 to 3 hold its position too: it carries on past
  // the end to the start.
  for (int f = 0; f < 10; ++f) EXPECT_EQ(Frame(0, f), (std::array<std::int32_t, 3>{7, -8, 9})) << f;
  EXPECT_EQ(MotionPathTableCapacity, 120u);
}

TEST_F(MotionPathTest, LinearKeysInterpolateAndWrapBack) {
  ViewpointList list({PathEntry(3, 100, {{0, KEY_LINEAR, 0, 1000, -500}, {50, KEY_LINEAR, 100, 0, 500}})});
  BuildMotionPaths(list.record());
  const std::pair<int, std::array<std::int32_t, 3>> cases[] = {
      {0, {0, 1000, -500}}, {1, {2, 980, -480}},  {25, {50, 500, 0}},    {49, {98, 20, 480}},
      {50, {100, 0, 500}},  {51, {98, 20, 480}},  {75, {50, 500, 0}},    {99, {2, 980, -480}},
  };
  // Between the keys x climbs 100 in 50 frames, 2 a frame. After frame 50 the path heads back to
  // key 0 as if that stood at frame 100, so frame 51 gives 98 and frame 99 gives 2.
  for (const auto& [f, expected] : cases) EXPECT_EQ(Frame(0, f), expected) << f;
}

TEST_F(MotionPathTest, NextKeyBeyondThePathStopsTwoShortOfTheEnd) {
  ViewpointList list({PathEntry(0, 10, {{0, KEY_HOLD, 5, 5, 5}, {12, KEY_HOLD, 9, 9, 9}})});
  // Key 0 writes frames 0 to 8; key 1 (frame 12) wraps to frame 0 + 10 and
  // writes nothing, so frame 9 is nobody's.
  BuildMotionPaths(list.record());
  for (int f = 0; f <= 8; ++f) EXPECT_EQ(Frame(0, f)[0], 5) << f;
}

TEST_F(MotionPathTest, SplineMeetsItsKeysAndIsTheSameEveryTime) {
  ViewpointList list({PathEntry(0, 40, {{0, KEY_SPLINE, 0, 0, 0},
                                        {10, KEY_SPLINE, 1000, 500, -300},
                                        {20, KEY_SPLINE, 0, 1000, 0},
                                        {30, KEY_SPLINE, -1000, 500, 300}})});
  BuildMotionPaths(list.record());
  EXPECT_EQ(Frame(0, 0), (std::array<std::int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(Frame(0, 10), (std::array<std::int32_t, 3>{1000, 500, -300}));
  EXPECT_EQ(Frame(0, 20), (std::array<std::int32_t, 3>{0, 1000, 0}));
  // Halfway between keys 1 and 2 the curve lies between them.
  const auto mid = Frame(0, 15);
  EXPECT_GT(mid[0], 0);
  EXPECT_LT(mid[0], 1000);
  std::vector<std::array<std::int32_t, 3>> first;
  for (int f = 0; f < 40; ++f) first.push_back(Frame(0, f));
  // Builds again from the same record without freeing first; the second result must match the
  // saved frames exactly.
  BuildMotionPaths(list.record());
  for (int f = 0; f < 40; ++f) EXPECT_EQ(Frame(0, f), first[f]) << f;
}

TEST_F(MotionPathTest, SplineCoefficientsAreCatmullRom) {
  float c[4];
  SplineCoefficients(0.0f, 10.0f, 20.0f, 30.0f, c);
  // The curve runs from the second point to the third as t goes from 0 to 1. Evenly spaced points
  // make a straight line, so two coefficients are zero and t = 0.5 gives 10 + 10 * 0.5 = 15.
  EXPECT_FLOAT_EQ(c[0], 0.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 10.0f);
  EXPECT_FLOAT_EQ(c[3], 10.0f);
  EXPECT_DOUBLE_EQ(EvaluateSpline(0.5, c), 15.0);
  SplineCoefficients(1.0f, 2.0f, 4.0f, 8.0f, c);
  EXPECT_DOUBLE_EQ(EvaluateSpline(0.0, c), 2.0);
  EXPECT_DOUBLE_EQ(EvaluateSpline(1.0, c), 4.0);
}

TEST_F(MotionPathTest, EntriesWithoutAnObjectTakeNoSpace) {
  ViewpointList list({PathEntry(0xFFFF, 50, {{0, KEY_HOLD, 1, 1, 1}}), PathEntry(2, 5, {{0, KEY_HOLD, 3, 3, 3}}),
                      NoPath()});
  BuildMotionPaths(list.record());
  EXPECT_EQ(MotionPathTableCapacity, 60u);
  // The 50 frames of entry 0 are not counted, since its object is 0xFFFF: only 5 * 12 = 60 bytes
  // are needed. Entry 1 therefore starts at the same address as entry 0.
  EXPECT_EQ(ViewpointPathTable[0], ViewpointPathTable[1]);
  EXPECT_EQ(Frame(1, 4)[0], 3);
  EXPECT_EQ(g_available[0], -1);
  EXPECT_EQ(g_available[1], 2);
  EXPECT_EQ(g_available[2], -1);
  EXPECT_EQ(g_available[3], -1);
  EXPECT_EQ(ViewpointEntryTable[1], Address32(list.record() + 6 + 42));
  EXPECT_EQ(ViewpointEntryTable[3], 0u);
}

TEST_F(MotionPathTest, OnlyTheFirstHundredEntriesCount) {
  std::vector<std::vector<std::uint8_t>> entries;
  for (int i = 0; i < 105; ++i) entries.push_back(PathEntry(static_cast<std::uint16_t>(i), 2, {{0, KEY_HOLD, i, 0, 0}}));
  ViewpointList list(entries);
  BuildMotionPaths(list.record());
  EXPECT_EQ(MotionPathTableCapacity, 100u * 2 * 12);
  EXPECT_EQ(Frame(99, 1)[0], 99);
  EXPECT_EQ(g_available[99], 99);
}

TEST_F(MotionPathTest, BrokenEntriesAreNotBuilt) {
  // Frames 0 with keys; keys that run past their entry; an entry length that
  // runs past the record; a listed count larger than the entries present.
  std::vector<std::uint8_t> shortKeys = PathEntry(1, 10, {{0, KEY_HOLD, 1, 1, 1}}, 3);
  std::vector<std::uint8_t> runaway = Bytes().u16(0x7000).u16(5).b;
  ViewpointList list({PathEntry(1, 0, {{0, KEY_HOLD, 1, 1, 1}}), shortKeys, runaway}, 50);
  BuildMotionPaths(list.record());
  // The entry that claims 3 keys but carries 1 still gets room for its 10 frames, 120 bytes, and
  // its object is still reported. The runaway entry ends the walk, so it has neither an address
  // nor an object.
  EXPECT_EQ(MotionPathTableCapacity, 120u);
  EXPECT_EQ(ViewpointEntryTable[2], 0u);
  EXPECT_EQ(g_available[1], 1);
  EXPECT_EQ(g_available[2], -1);
}

TEST_F(MotionPathTest, AllocationFailureLeavesNoPaths) {
  ViewpointList list({PathEntry(0, 10, {{0, KEY_HOLD, 1, 1, 1}})});
  // Set only after the list has its own block, which comes from AllocateMemory as well.
  SetLowArenaFaultHook([](std::size_t) { return true; });
  BuildMotionPaths(list.record());
  SetLowArenaFaultHook(nullptr);
  EXPECT_EQ(MotionPathTable, nullptr);
  for (std::uint32_t p : ViewpointPathTable) EXPECT_EQ(p, 0u);
}

TEST_F(MotionPathTest, EntryTableFollowsTheWorldBank) {
  ViewpointList list({PathEntry(0, 1, {{0, KEY_HOLD, 1, 1, 1}})});
  BuildMotionPaths(list.record());
  const std::uint32_t before = ViewpointEntryTable[0];
  // The entry lies 6 bytes into the record, inside the 64-byte range, so its address shifts by
  // 0x100. Only the table changes here, as the record itself stays put. The second range starts
  // 4096 bytes on and leaves the address alone.
  FollowWorldBankMove(0x100, list.record(), 64);
  EXPECT_EQ(ViewpointEntryTable[0], before + 0x100);
  FollowWorldBankMove(0x100, list.record() + 4096, 64);
  EXPECT_EQ(ViewpointEntryTable[0], before + 0x100);
}

}  // namespace
