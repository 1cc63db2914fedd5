#include "shell/bitmap_resources.h"

#include <gtest/gtest.h>

#include <vector>

#include "include/little_endian.h"
#include "world/memory_blocks.h"

namespace {

// A stored bitmap as a resource compiler leaves it: colour count and image
// size 0 unless given.
std::vector<std::uint8_t> Stored(int width, int height, int bits, std::uint32_t colours, std::uint32_t imageSize,
                                 std::size_t tableEntries, std::size_t pixelBytes) {
  std::vector<std::uint8_t> b(DIB_HEADER_SIZE + 4 * tableEntries + pixelBytes, 0);
  WriteU32LE(b.data(), DIB_HEADER_SIZE);
  WriteU32LE(b.data() + DIB_WIDTH, static_cast<std::uint32_t>(width));
  WriteU32LE(b.data() + DIB_HEIGHT, static_cast<std::uint32_t>(height));
  WriteU16LE(b.data() + 12, 1);
  WriteU16LE(b.data() + DIB_BIT_COUNT, static_cast<std::uint16_t>(bits));
  WriteU32LE(b.data() + DIB_IMAGE_SIZE, imageSize);
  WriteU32LE(b.data() + DIB_COLOURS_USED, colours);
  return b;
}

TEST(BitmapResourceTest, MissingCountsAreFilledIn) {
  // 4 bits, 5 x 3: 16 colours, rows of 4 bytes.
  std::vector<std::uint8_t> b = Stored(5, 3, 4, 0, 0, 16, 12);
  std::vector<std::uint8_t> c = CompleteBitmap(b.data(), b.size());
  ASSERT_EQ(c.size(), b.size());
  EXPECT_EQ(ReadU32LE(c.data() + DIB_COLOURS_USED), 16u);
  EXPECT_EQ(ReadU32LE(c.data() + DIB_IMAGE_SIZE), 12u);
  // A colour count given is kept, and so is a shorter table.
  b = Stored(5, 3, 8, 4, 0, 4, 24);
  c = CompleteBitmap(b.data(), b.size());
  ASSERT_EQ(c.size(), b.size());
  EXPECT_EQ(ReadU32LE(c.data() + DIB_COLOURS_USED), 4u);
  EXPECT_EQ(ReadU32LE(c.data() + DIB_IMAGE_SIZE), 24u);
  // Above 8 bits a count of 0 stays 0: no table.
  b = Stored(2, 2, 24, 0, 0, 0, 16);
  c = CompleteBitmap(b.data(), b.size());
  ASSERT_EQ(c.size(), b.size());
  EXPECT_EQ(ReadU32LE(c.data() + DIB_COLOURS_USED), 0u);
}

TEST(BitmapResourceTest, MalformedBitmapsAreRefused) {
  const struct {
    const char* why;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"pixels cut short", Stored(5, 3, 4, 0, 0, 16, 11)},
      {"an image size past the end", Stored(5, 3, 4, 0, 400, 16, 12)},
      {"no width", Stored(0, 3, 4, 0, 0, 16, 12)},
      {"a negative height", Stored(5, -3, 4, 0, 0, 16, 12)},
      {"more than 256 colours", Stored(5, 3, 8, 300, 0, 300, 15)},
      {"a header alone", std::vector<std::uint8_t>(20, 0)},
  };
  for (const auto& c : cases) EXPECT_TRUE(CompleteBitmap(c.bytes.data(), c.bytes.size()).empty()) << c.why;
}

TEST(BitmapResourceTest, ThePixelsReadBackTopRowFirst) {
  // 1 bit, 2 x 2: black and white; the bottom row is stored first.
  std::vector<std::uint8_t> b = Stored(2, 2, 1, 0, 0, 2, 8);
  WriteU32LE(b.data() + DIB_HEADER_SIZE + 4, 0xFFFFFF);
  b[DIB_HEADER_SIZE + 8] = 0x40;       // bottom row: black, white
  b[DIB_HEADER_SIZE + 8 + 4] = 0x80;   // top row: white, black
  const std::vector<std::uint8_t> c = CompleteBitmap(b.data(), b.size());
  const std::vector<std::uint32_t> pixels = BitmapPixels(c.data());
  ASSERT_EQ(pixels.size(), 4u);
  EXPECT_EQ(pixels[0], 0xFFFFFFu);
  EXPECT_EQ(pixels[1], 0u);
  EXPECT_EQ(pixels[2], 0u);
  EXPECT_EQ(pixels[3], 0xFFFFFFu);
}

TEST(BitmapResourceTest, TheProgramsPicturesLoadIntoViewerMemory) {
  EXPECT_EQ(LoadBitmapResource(9999), nullptr);
  std::uint8_t* about = LoadBitmapResource(BITMAP_ABOUT);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(BitmapWidth(about), 640);
  EXPECT_EQ(BitmapHeight(about), 480);
  EXPECT_EQ(ReadU32LE(about + DIB_COLOURS_USED), 256u);
  FreeMemory(about);
  // The bar's pieces are stored without their counts; loaded, they have them.
  std::uint8_t* area = LoadBitmapResource(BITMAP_MOVE_BAR_AREA1);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(BitmapWidth(area), 63 * 10);
  EXPECT_EQ(BitmapHeight(area), 42);
  EXPECT_EQ(ReadU32LE(area + DIB_COLOURS_USED), 16u);
  EXPECT_EQ(ReadU32LE(area + DIB_IMAGE_SIZE), 316u * 42u);
  FreeMemory(area);
}

}  // namespace
