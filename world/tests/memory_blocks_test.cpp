/*
 * Checks the allocation, byte replacement and whole-file functions through their results and two
 * hooks. A fault hook makes the arena refuse a request and has to come off before later
 * allocations. The replacement tests edit a small bank of text, so a shifted or lost byte shows in
 * the string. The file tests map drive T to a test folder, while an observer records the size of
 * each piece read or written.
 */
#include "world/memory_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/low_arena.h"
#include "platform/path_map.h"
#include "platform/tests/test_folder.h"

namespace {

// A size goes up to the next multiple of 256 strictly above it, so 255 gives 256 but 256 gives
// 512. From 0x7FFFFF00 on, the result would no longer fit a signed 32-bit number, and -1 comes
// back, as for negative sizes.
TEST(AllocationTest, SizesAreRoundedAndRefused) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {0, 256}, {1, 256}, {255, 256}, {256, 512}, {300, 512}, {0x7FFFFEFF, 0x7FFFFF00},
      {0x7FFFFF00, -1}, {-1, -1}, {-256, -1}};
  for (auto [n, rounded] : sizes) {
    SCOPED_TRACE(n);
    EXPECT_EQ(RoundedAllocationSize(n), rounded);
  }
  void* block = AllocateMemory(0);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(LowArenaBlockSize(block), 256u);
  EXPECT_EQ(AllocateMemory(-1), nullptr);
  EXPECT_EQ(FreeMemory(block), 0);
  EXPECT_EQ(FreeMemory(nullptr), 0);
}

TEST(AllocationTest, ReallocateKeepsContentAndRefusedSizesKeepTheBlock) {
  auto* p = static_cast<std::uint8_t*>(AllocateMemory(100));
  std::iota(p, p + 100, 0);
  auto* q = static_cast<std::uint8_t*>(ReallocateMemory(p, 100000));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i);
  // A refused size returns the same block, but the failed allocation below returns null while q
  // still has to be freed. A caller must not overwrite its only pointer with the result.
  EXPECT_EQ(ReallocateMemory(q, -1), q);
  SetLowArenaFaultHook([](std::size_t) { return true; });
  EXPECT_EQ(ReallocateMemory(q, 10000000), nullptr);
  SetLowArenaFaultHook(nullptr);
  EXPECT_EQ(q[99], 99);  // the old block stays valid
  FreeMemory(q);
  void* fresh = ReallocateMemory(nullptr, 10);
  EXPECT_NE(fresh, nullptr);
  FreeMemory(fresh);
}

// A bank of 64 bytes: "0123456789" used, then free space to the limit.
struct Bank {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64, '.');
  Bank() { std::memcpy(bytes.data(), "0123456789", 10); }
  std::uint8_t* At(int i) { return bytes.data() + i; }
  std::uint8_t* Limit() { return bytes.data() + bytes.size(); }
  std::string Used(int n) { return std::string(bytes.begin(), bytes.begin() + n); }
};

TEST(ReplaceBytesTest, GrowShrinkAndReplaceInPlace) {
  {
    Bank b;
    const std::uint8_t src[] = {'a', 'b', 'c'};
    // The last argument counts from the edit point to the data end, old bytes included: 8 from
    // offset 2 of ten.
    EXPECT_EQ(ReplaceBytes(b.At(2), 3, 1, b.Limit(), src, 8), 0);
    EXPECT_EQ(b.Used(12), "01abc3456789");
  }
  {
    Bank b;
    EXPECT_EQ(ReplaceBytes(b.At(2), 0, 3, b.Limit(), nullptr, 8), 0);  // removal
    EXPECT_EQ(b.Used(7), "0156789");
  }
  {
    Bank b;
    const std::uint8_t src[] = {'x', 'y'};
    EXPECT_EQ(ReplaceBytes(b.At(4), 2, 2, b.Limit(), src, 6), 0);
    EXPECT_EQ(b.Used(10), "0123xy6789");
  }
  {
    // The source lies in the part that moves: it is followed.
    Bank b;
    // Growing by 2 moves the source from offset 7 to 9. Offset 7 would then read "567" instead of
    // "789".
    EXPECT_EQ(ReplaceBytes(b.At(1), 3, 1, b.Limit(), b.At(7), 9), 0);
    EXPECT_EQ(b.Used(12), "078923456789");
  }
}

TEST(ReplaceBytesTest, GrowingNeedsEightSpareBytes) {
  // Data end after the edit: at + tail + g. Limit - that must be at least 8.
  Bank b;
  const std::uint8_t src[64] = {};
  const int at = 0, tail = 10;
  const int fits = 64 - 8 - tail;   // growth that leaves exactly 8 spare bytes
  // fits is 46, so 47 new bytes over 1 old one end the data at 56 and leave 8. One more byte ends
  // it at 57, which is refused.
  EXPECT_EQ(ReplaceBytes(b.At(at), fits + 1 + 0, 1, b.Limit(), src, tail), 0);
  Bank c;
  EXPECT_EQ(ReplaceBytes(c.At(at), fits + 2, 1, c.Limit(), src, tail), -1);  // 7 spare
  EXPECT_EQ(c.Used(10), "0123456789");  // nothing changed
}

class WholeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("wholefile");
    SetDriveRoot('T', folder_.c_str());
    reads_.clear();
    writes_.clear();
    SetFileTransferObserver([](bool write, std::int32_t bytes) {
      (write ? writes_ : reads_).push_back(bytes);
    });
  }
  void TearDown() override {
    SetFileTransferObserver(nullptr);
    SetDriveRoot('T', nullptr);
  }
  std::string folder_;
  // Static because the observer lambda captures nothing; the lists outlive a test, so SetUp clears
  // them.
  static std::vector<std::int32_t> reads_, writes_;
};
std::vector<std::int32_t> WholeFileTest::reads_, WholeFileTest::writes_;

TEST_F(WholeFileTest, TransfersGoInPiecesOf65000) {
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> pieces;
  };
  const Case cases[] = {
      {0, {}},
      {100, {100}},
      {65000, {65000}},
      {65001, {65000, 1}},
      {130000, {65000, 65000}},
      {130001, {65000, 65000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(c.n));
    // The pattern repeats every 256 bytes and 65000 is no multiple of that, so a second piece that
    // repeated the first one's data would not match.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    writes_.clear();
    reads_.clear();
    EXPECT_EQ(WriteWholeFile("T:\\PIECES.BIN", data.data(), c.n), c.n);
    EXPECT_EQ(writes_, c.pieces);
    EXPECT_EQ(GetFileSize("t:\\pieces.bin"), c.n);
    // The spare byte keeps the buffer non-empty when n is 0; it is dropped before the comparison.
    std::vector<std::uint8_t> back(data.size() + 1, 0xEE);
    EXPECT_EQ(ReadWholeFile("T:\\PIECES.BIN", back.data(), c.n), c.n);
    EXPECT_EQ(reads_, c.pieces);
    back.pop_back();
    EXPECT_EQ(back, data);
  }
}

TEST_F(WholeFileTest, ShortFilesAndFailures) {
  std::vector<std::uint8_t> data(100, 'a');
  ASSERT_EQ(WriteWholeFile("T:\\SHORT.BIN", data.data(), 100), 100);
  std::vector<std::uint8_t> back(256, 0);
  EXPECT_EQ(ReadWholeFile("T:\\SHORT.BIN", back.data(), 256), 100);
  // A file shorter than the request: every piece is still asked for.
  reads_.clear();
  std::vector<std::uint8_t> big(140000);
  EXPECT_EQ(ReadWholeFile("T:\\SHORT.BIN", big.data(), 140000), 100);
  // 140000 is asked for as 65000, 65000 and 10000, though the first piece already reaches the
  // file's end.
  EXPECT_EQ(reads_.size(), 3u);

  EXPECT_EQ(ReadWholeFile("T:\\MISSING.BIN", back.data(), 10), -1);
  EXPECT_EQ(GetFileSize("T:\\MISSING.BIN"), -1);
  EXPECT_EQ(WriteWholeFile("T:\\NO\\SUCH\\FOLDER.BIN", data.data(), 100), -1);
  EXPECT_EQ(WriteWholeFile("T:\\X.BIN", nullptr, 10), -1);
  EXPECT_EQ(ReadWholeFile("T:\\SHORT.BIN", back.data(), -1), -1);
  EXPECT_EQ(GetFileSize("T:\\"), -1);  // a folder is not a file
}

}  // namespace
