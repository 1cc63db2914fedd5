// A library edits the world's banks through the viewer's service record: the
// shape, sprite and palette editors, the layer bits and the viewpoint paths
// in their slots change the running world's own banks and tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/host/tests/library_test_support.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "include/part_header.h"
#include "world/instantiate.h"
#include "world/layers.h"
#include "world/motion_paths.h"
#include "world/palette_bank.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/shape_store.h"
#include "world/sprite_bank.h"
#include "world/world_load.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every test begins and ends with the default world and loads the bank library afresh, because the
// editors change global banks that the next test would otherwise inherit.
class BankEditLibrary : public library_test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    FreeAllPartBanks();
    ResetToDefaultWorld();
    index_ = LoadLibraryModule("TESTBANK.DLL", 1, LIBRARY_KIND_FILE);
    // A failed assertion in SetUp makes GoogleTest skip the test body, so the tests can use index_
    // as it is.
    ASSERT_LT(index_, LIBRARY_SLOT_COUNT);
  }
  void TearDown() override {
    FreeAllPartBanks();
    ResetToDefaultWorld();
    LibraryFixture::TearDown();
  }
  template <typename T>
  T Call(const char* name) {
    const auto f = Export<T>(index_, name);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions work only in functions
    // returning void.
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::uint16_t index_ = 0;
};

// The records of a run up to and with its end word.
Bytes RunBytes(const std::uint8_t* run) {
  // The size of the run is not known, so the walk gets a bound of 64 KiB and counts on the end
  // word to stop it sooner.
  RecordWalk walk{run, run + 0x10000, true};
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
  }
  return Bytes(run, walk.at);
}

int PaletteCount() {
  int count = 0;
  RecordWalk walk = PartBodyWalk(PaletteBank.buffer, PaletteBank.used);
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) count += r.kind == 0 ? 1 : 0;
  return count;
}

TEST_F(BankEditLibrary, ShapesComeAndGo) {
  using Put = std::int16_t (*)(const std::uint8_t*, const char*, std::int16_t);
  using Take = std::int16_t (*)(std::int16_t);
  // Copied out of the bank first, so the comparison does not depend on memory that PutShape may
  // change or move.
  const Bytes source = RunBytes(static_cast<const std::uint8_t*>(PointerFrom32(ShapeTable[0])));
  const std::int16_t n = Call<Put>("PutShape")(source.data(), "Copy", -1);
  ASSERT_GT(n, 0);
  ASSERT_NE(ShapeTable[n], 0u);
  Bytes put = RunBytes(static_cast<const std::uint8_t*>(PointerFrom32(ShapeTable[n])));
  EXPECT_EQ(ShapesDiffer(put.data(), static_cast<std::uint32_t>(put.size()), source.data(),
                         static_cast<std::uint32_t>(source.size())),
            0);
  EXPECT_EQ(Call<Take>("TakeShape")(n), 0);
  // Read again after the removal: the table entry still leads to a run, whose contents must now
  // differ from the source.
  put = RunBytes(static_cast<const std::uint8_t*>(PointerFrom32(ShapeTable[n])));
  EXPECT_NE(ShapesDiffer(put.data(), static_cast<std::uint32_t>(put.size()), source.data(),
                         static_cast<std::uint32_t>(source.size())),
            0)
      << "a cleared shape is the empty one";
  // A record shorter than its own head is no shape.
  EXPECT_EQ(Call<Put>("PutShape")(Bytes{1, 0, 2, 0, 0xFF, 0xFF}.data(), "Bad", -1), -1);
}

TEST_F(BankEditLibrary, SpritesComeAndGo) {
  using Put = std::int16_t (*)(const std::uint8_t*, const char*, std::int16_t);
  using Take = std::int16_t (*)(std::int16_t);
  auto* pixels = static_cast<std::uint8_t*>(AllocateMemory(4));
  std::memset(pixels, 7, 4);
  std::uint8_t image[8];
  WriteU16LE(image, 2);
  WriteU16LE(image + 2, 2);
  // The image stores the pixel address in 32 bits, so the pixels come from AllocateMemory and not
  // from a local array, whose address might not fit.
  WriteU32LE(image + 4, Address32(pixels));
  const std::int16_t n = Call<Put>("PutSprite")(image, "Dot", -1);
  // Freed as soon as the call returns: the bank has to hold what it needs itself by then.
  FreeMemory(pixels);
  ASSERT_EQ(n, 1);
  ASSERT_NE(*SpriteBankFields.buffer, nullptr);
  EXPECT_EQ(ReadU16LE(*SpriteBankFields.buffer + PART_HEADER_SIZE), 2);
  EXPECT_EQ(Call<Take>("TakeSprite")(n), 0);
  EXPECT_EQ(Call<Take>("TakeSprite")(n), -1) << "nothing left to clear";
}

TEST_F(BankEditLibrary, PalettesComeAndGo) {
  using Put = std::int16_t (*)(const std::uint8_t*, std::int16_t);
  using Take = std::int16_t (*)(std::int16_t);
  const int before = PaletteCount();
  ASSERT_GT(before, 0);
  Bytes run(4 + 768, 0);
  // The record's length includes its head: 4 + 256 * 3 = 772.
  WriteU16LE(run.data() + 2, 772);
  // Bytes 0 to 2 become 0, bytes 3 to 5 become 1 and so on up to 255, so the three bytes of an
  // entry are equal.
  for (int i = 0; i < 768; ++i) run[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 3);
  run.insert(run.end(), {0xFF, 0xFF});
  const std::int16_t n = Call<Put>("PutPalette")(run.data(), -1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(PaletteCount(), before + 1);
  EXPECT_EQ(Call<Take>("TakePalette")(n), 0);
  EXPECT_EQ(PaletteCount(), before);
}

TEST_F(BankEditLibrary, LayersAndViewpointPaths) {
  std::memset(LayerBits, 0, sizeof LayerBits);
  Call<void (*)(int)>("HideLayer")(21);
  EXPECT_TRUE(LayerHidden(21));
  EXPECT_FALSE(LayerHidden(20));

  const std::uint8_t* viewpoints = ObjectSlotRecord(0, SLOT_VIEWPOINTS);
  ASSERT_NE(viewpoints, nullptr);
  // Paths built earlier may already fill the table; emptying it first makes the non-zero entry
  // below the work of BuildPaths.
  FreeMotionPaths();
  ASSERT_EQ(ViewpointEntryTable[0], 0u);
  Call<void (*)(const std::uint8_t*)>("BuildPaths")(viewpoints);
  EXPECT_NE(ViewpointEntryTable[0], 0u);
}

}  // namespace
