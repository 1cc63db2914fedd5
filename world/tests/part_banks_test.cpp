#include "world/part_banks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "world/bank_pointers.h"
#include "world/memory_blocks.h"
#include "world/tests/alert_recorder.h"

namespace {

TEST(PartBanks, GrowthRulesReachACapacityThatFits) {
  struct Case {
    std::uint32_t capacity;
    std::uint64_t needed;
    BankGrowthRule rule;
    std::uint32_t grown;
  };
  const Case cases[] = {
      {1000, 1000, BANK_GROWTH_HALF_AGAIN, 1000},  // fits already
      {1000, 1001, BANK_GROWTH_HALF_AGAIN, 1500},
      {1000, 1501, BANK_GROWTH_HALF_AGAIN, 2250},
      {1000, 3000, BANK_GROWTH_HALF_AGAIN, 3375},  // three steps: 1500, 2250, 3375
      {0, 700, BANK_GROWTH_HALF_AGAIN, 864},       // 256, 384, 576, 864
      {1000, 5008, BANK_GROWTH_EDIT_PLUS_64K, 5000 + 65536},
      {0x60000000, 0x70000000, BANK_GROWTH_HALF_AGAIN, 0},  // nothing below 2 GiB holds it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GrownBankCapacity(c.capacity, c.needed, c.rule), c.grown) << c.capacity << " " << c.needed;
  }
}

TEST(PartBanks, BinaryBlockDefaultNamesFitTheirField) {
  RestoreBuiltInSystemMessages();
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "NOTNAMED1.BIN"}, {1, "NOTNAMED2.BIN"}, {8, "NOTNAMED9.BIN"},
               {9, "NOTNAMEDA.BIN"}, {31, "NOTNAMEDW.BIN"}};
  for (const auto& c : cases) {
    char name[BINARY_BLOCK_NAME_SIZE];
    std::memset(name, 'x', sizeof name);
    DefaultBinaryBlockName(c.index, name);
    EXPECT_STREQ(name, c.name);
  }
}

// The tables libraries read are the blocks themselves: every way a block
// gains, grows, empties or loses its buffer shows at once in its address and
// its size, and a size written past the buffer is never read past it.
TEST(PartBanks, BinaryBlockTablesFollowEveryChangeOfABlock) {
  RestoreBuiltInSystemMessages();
  ResetBinaryBlocks();
  auto* bytes = static_cast<std::uint8_t*>(AllocateMemory(40));
  ASSERT_NE(bytes, nullptr);
  std::memset(bytes, 7, 40);
  ASSERT_TRUE(TakeBinaryBlockBuffer(4, bytes, 40, 30));
  EXPECT_EQ(PointerFrom32(BinaryBlockBuffers[4]), bytes);
  EXPECT_EQ(BinaryBlockSizes[4], 30u);

  ASSERT_TRUE(GrowBinaryBlock(4, 5000));  // moves past its neighbours or grows in place
  EXPECT_EQ(PointerFrom32(BinaryBlockBuffers[4]), BinaryBlockData(4));
  EXPECT_EQ(BinaryBlockSizes[4], 30u);
  EXPECT_EQ(BinaryBlockData(4)[29], 7);
  SetBinaryBlockUsed(4, 4000);
  EXPECT_EQ(BinaryBlockSizes[4], 4000u);

  // A library that writes a size beyond the buffer gets only the buffer.
  BinaryBlockSizes[4] = 0x7FFFFFFF;
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(BinaryBlockContent(4, &data, &size));
  EXPECT_EQ(size, 5000u);

  // A growth that finds no memory leaves the block as it was.
  BinaryBlockSizes[4] = 4000;
  const std::uint32_t address = BinaryBlockBuffers[4];
  SetLowArenaFaultHook([](std::size_t) { return true; });
  EXPECT_FALSE(GrowBinaryBlock(4, 1u << 20));
  SetLowArenaFaultHook(nullptr);
  EXPECT_EQ(BinaryBlockBuffers[4], address);
  EXPECT_EQ(BinaryBlockSizes[4], 4000u);
  EXPECT_EQ(BinaryBlockCapacities[4], 5000u);

  EmptyBinaryBlocks(BINARY_BLOCK_COUNT);  // emptied, the buffer kept for the next load
  EXPECT_EQ(BinaryBlockSizes[4], 0u);
  EXPECT_NE(BinaryBlockBuffers[4], 0u);
  EXPECT_FALSE(BinaryBlockContent(4, &data, &size));

  struct Refused {
    int n;
  } refused[] = {{-1}, {BINARY_BLOCK_COUNT}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(TakeBinaryBlockBuffer(r.n, nullptr, 0, 0)) << r.n;
    EXPECT_FALSE(GrowBinaryBlock(r.n, 10)) << r.n;
    EXPECT_EQ(BinaryBlockData(r.n), nullptr) << r.n;
    EXPECT_FALSE(BinaryBlockContent(r.n, &data, &size)) << r.n;
  }

  ResetBinaryBlocks();
  for (int n = 0; n < BINARY_BLOCK_COUNT; ++n) {
    EXPECT_EQ(BinaryBlockBuffers[n], 0u) << n;
    EXPECT_EQ(BinaryBlockSizes[n], 0u) << n;
  }
  EXPECT_STREQ(BinaryBlockNames[4], "NOTNAMED5.BIN");
}

// A pointer into the test's bank held as a row of the bank pointer table:
// it names the byte at an offset of the bank, and renewing it finds that
// byte where the bank now is.
PartBank* g_tableBank = nullptr;
std::uint32_t g_ownedOffset = 0;
const std::uint8_t* g_owned = nullptr;
void RenewOwned() { g_owned = g_tableBank->buffer != nullptr ? g_tableBank->buffer + g_ownedOffset : nullptr; }

// A bank with a known byte pattern, a pointer the table renews and one the
// editing code keeps, and fence blocks after it so that every growth moves
// the block instead of extending it in place.
class BankGrowthTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(DIALOGUE_RESULT_OK);
    RestoreBuiltInSystemMessages();
    programTable_ = BankPointerTable();
    g_tableBank = &bank_;
    g_ownedOffset = 200;
    rows_[0] = BankPointerRow{&bank_, "the test's pointer", nullptr, RenewOwned};
    SetBankPointerTable(rows_);
    ASSERT_TRUE(AllocatePartBank(bank_, 300));
    bank_.used = 280;
    for (std::uint32_t i = 0; i < bank_.used; ++i) bank_.buffer[i] = static_cast<std::uint8_t>(i);
    model_.assign(bank_.buffer, bank_.buffer + bank_.used);
    RenewOwned();
    Fence();
  }
  void TearDown() override {
    SetLowArenaFaultHook(nullptr);
    FreePartBank(bank_);
    for (void* f : fences_) FreeMemory(f);
    SetBankPointerTable(programTable_);
  }
  void Fence() { fences_.push_back(AllocateMemory(1)); }

  PartBank bank_;
  std::vector<std::uint8_t> model_;
  const std::uint8_t*& owned_ = g_owned;
  std::vector<void*> fences_;
  BankPointerRow rows_[1] = {};
  std::span<const BankPointerRow> programTable_;
};

int g_growths = 0;
int g_failAt = 0;

// Counts growing requests of bank size (the fences are far smaller) and
// refuses the chosen one.
bool FailChosenGrowth(std::size_t size) {
  if (size < 512) return false;
  return ++g_growths == g_failAt;
}

TEST_F(BankGrowthTest, GrowthMovesEveryPointerIntoTheBank) {
  std::uint8_t* at = bank_.buffer + 10;
  std::uint8_t* kept = bank_.buffer + 250;
  std::uint8_t* outside = model_.data();
  const std::uint8_t insert[600] = {};
  std::uint8_t** extra[] = {&kept, &outside};
  const std::uint8_t* before = bank_.buffer;
  const std::ptrdiff_t moved = EditPartBank(bank_, &at, 600, 0, insert, extra);
  EXPECT_EQ(OutOfMemoryFlag, 0);
  EXPECT_NE(bank_.buffer, before);
  EXPECT_EQ(moved, bank_.buffer - before);
  EXPECT_EQ(bank_.capacity, 1012u);  // 300 -> 450 -> 675 -> 1012
  EXPECT_EQ(bank_.used, 880u);
  EXPECT_EQ(at, bank_.buffer + 10);
  // Pointers keep naming the same bytes (those behind the insertion moved
  // with the data only as far as the block moved; the editor fixes its own).
  EXPECT_EQ(owned_, bank_.buffer + 200);
  EXPECT_EQ(kept, bank_.buffer + 250);
  EXPECT_EQ(outside, model_.data());
  EXPECT_EQ(bank_.buffer[9], 9);
  EXPECT_EQ(bank_.buffer[10], 0);
  EXPECT_EQ(bank_.buffer[610], 10);
  EXPECT_EQ(bank_.buffer[879], 279 & 0xFF);
}

TEST_F(BankGrowthTest, SourceInsideTheBankIsFollowed) {
  std::uint8_t* at = bank_.buffer + 100;
  const std::uint8_t* source = bank_.buffer + 150;  // after the insertion point
  EditPartBank(bank_, &at, 300, 0, source);
  ASSERT_EQ(OutOfMemoryFlag, 0);
  // The bytes that stood at 150 before the edit were copied in.
  for (int i = 0; i < 130; ++i) ASSERT_EQ(bank_.buffer[100 + i], model_[150 + i]) << i;
}

TEST_F(BankGrowthTest, AFailedGrowthAtAnyStepLeavesNothingStale) {
  // Five edits, each growing the bank; every growth in turn is refused.
  struct Edit {
    std::uint32_t offset;
    std::int32_t newLength, oldLength;
  };
  const Edit edits[] = {{10, 400, 0}, {500, 900, 20}, {0, 1500, 0}, {2000, 2000, 800}, {30, 4000, 5}};
  for (int failAt = 1; failAt <= 5; ++failAt) {
    SCOPED_TRACE(failAt);
    TearDown();
    fences_.clear();
    SetUp();
    g_growths = 0;
    g_failAt = failAt;
    SetLowArenaFaultHook(FailChosenGrowth);
    std::vector<std::uint8_t> model = model_;
    std::size_t ownedOffset = 200;
    bool failed = false;
    for (const Edit& e : edits) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(e.newLength),
                                      static_cast<std::uint8_t>(0xA0 + e.offset % 7));
      std::uint8_t* at = bank_.buffer + e.offset;
      std::uint8_t* before = bank_.buffer;
      std::uint32_t capacity = bank_.capacity;
      EditPartBank(bank_, &at, e.newLength, e.oldLength, bytes.data());
      if (OutOfMemoryFlag) {
        failed = true;
        // Refused: the same block, the same content, the same pointers.
        EXPECT_EQ(bank_.buffer, before);
        EXPECT_EQ(bank_.capacity, capacity);
        EXPECT_EQ(at, before + e.offset);
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
        break;
      }
      // The table renewed its pointer where the block now is.
      EXPECT_EQ(owned_, bank_.buffer + ownedOffset);
      model.erase(model.begin() + e.offset, model.begin() + e.offset + e.oldLength);
      model.insert(model.begin() + e.offset, bytes.begin(), bytes.end());
      if (ownedOffset >= e.offset + static_cast<std::size_t>(e.oldLength))
        ownedOffset += static_cast<std::size_t>(e.newLength - e.oldLength);
      // The holder keeps its offset right after a move of the data.
      g_ownedOffset = static_cast<std::uint32_t>(ownedOffset);
      owned_ = bank_.buffer + ownedOffset;
      Fence();
    }
    EXPECT_TRUE(failed);
    // Nothing points at freed memory and the bank holds what the edits that
    // were done made of it.
    EXPECT_TRUE(LowArenaContains(bank_.buffer, bank_.capacity));
    EXPECT_TRUE(LowArenaContains(owned_, 1));
    ASSERT_EQ(bank_.used, model.size());
    EXPECT_EQ(std::memcmp(bank_.buffer, model.data(), model.size()), 0);
    EXPECT_TRUE(LowArenaCheck());
    SetLowArenaFaultHook(nullptr);
    // The bank still grows once memory is there again.
    std::uint8_t* at = bank_.buffer;
    EditPartBank(bank_, &at, 8000, 0, nullptr);
    EXPECT_EQ(OutOfMemoryFlag, 0);
    EXPECT_TRUE(LowArenaContains(owned_, 1));
  }
}

TEST_F(BankGrowthTest, FreeingTheBankForgetsItsPointers) {
  FreePartBank(bank_);
  EXPECT_EQ(owned_, nullptr);
  EXPECT_EQ(bank_.capacity, 0u);
  EXPECT_EQ(bank_.used, 0u);
}

TEST_F(BankGrowthTest, EditsOutsideTheUsedBytesAreRefused) {
  std::uint8_t* at = bank_.buffer + 270;
  EXPECT_EQ(EditPartBank(bank_, &at, 4, 20, nullptr), 0);
  EXPECT_EQ(bank_.used, 280u);
  std::uint8_t* none = nullptr;
  EXPECT_EQ(EditPartBank(bank_, &none, 4, 0, nullptr), 0);
  EXPECT_EQ(bank_.used, 280u);
}

}  // namespace
