// PCX and IFF ILBM pictures made here byte by byte, good and broken.
#include <gtest/gtest.h>

#include <memory>

#include "drivers/raster/raster.h"
#include "drivers/tests/raster_frame.h"
#include "platform/testing/byte_append.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A PCX picture of width x height pixels, every row given by `pixel(x, y)`,
// coded in runs; `palette` appends the 769-byte palette tail.
template <typename Pixel>
Bytes Pcx(int width, int height, Pixel pixel, const Bytes* palette = nullptr) {
  Bytes b(128, 0);
  // These are the PCX signature, version 5, run-length coding and 8 bits a pixel. The fields at 8
  // and 10 hold the last column and row, hence the - 1, while the one at 66 is the byte length of
  // a line.
  b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8;
  WriteU16LE(&b[8], static_cast<std::uint16_t>(width - 1));
  WriteU16LE(&b[10], static_cast<std::uint16_t>(height - 1));
  WriteU16LE(&b[66], static_cast<std::uint16_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      std::uint8_t v = pixel(x, y);
      // A run stops at the row's end and at 63, the most its six count bits can hold. A hundred
      // pixels of 5 become 63 + 37, coded FF 05 E5 05.
      int run = 1;
      while (x + run < width && run < 63 && pixel(x + run, y) == v) ++run;
      // A value with both top bits set would be read as a count, so even a single one needs a run
      // byte: 0xC5 is written C1 C5.
      if (run > 1 || (v & 0xC0) == 0xC0) {
        b.push_back(static_cast<std::uint8_t>(0xC0 | run));
      }
      b.push_back(v);
      x += run;
    }
  }
  if (palette != nullptr) {
    b.push_back(0x0C);
    b.insert(b.end(), palette->begin(), palette->end());
  }
  return b;
}

void Chunk(Bytes& b, const char* tag, const Bytes& data) {
  b.insert(b.end(), tag, tag + 4);
  // IFF lengths are big-endian and leave out the 8 bytes of tag and length, unlike the record
  // lengths of display lists.
  for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  b.insert(b.end(), data.begin(), data.end());
}

// An ILBM of `width` x `height` with `planes` planes, each plane row all ones
// when its bit of `index` is set; rows are literal ByteRun1 runs.
Bytes Ilbm(int width, int height, int planes, int index, int compression = 1, bool body = true, bool form = true) {
  Bytes header(20, 0);
  header[0] = static_cast<std::uint8_t>(width >> 8), header[1] = static_cast<std::uint8_t>(width);
  header[2] = static_cast<std::uint8_t>(height >> 8), header[3] = static_cast<std::uint8_t>(height);
  header[8] = static_cast<std::uint8_t>(planes);
  header[10] = static_cast<std::uint8_t>(compression);
  // Plane rows are padded to whole 16-bit words: 17 pixels take 32 bits, or 4 bytes.
  const int rowBytes = ((width + 15) & ~15) / 8;
  Bytes data;
  for (int y = 0; y < height; ++y) {
    for (int p = 0; p < planes; ++p) {
      // In ByteRun1 a control byte n from 0 to 127 is followed by n + 1 literal bytes, so a plane
      // row must not exceed 128 bytes here.
      data.push_back(static_cast<std::uint8_t>(rowBytes - 1));
      for (int i = 0; i < rowBytes; ++i) data.push_back((index >> p) & 1 ? 0xFF : 0x00);
    }
  }
  Bytes inner;
  AppendBytes(inner, "ILBM", 4);
  Chunk(inner, "BMHD", header);
  if (body) Chunk(inner, "BODY", data);
  Bytes file;
  // The outer length covers the ILBM type word as well as the chunks. Passing `form` as false
  // changes only the outer tag, leaving the contents well formed.
  Chunk(file, form ? "FORM" : "LIST", inner);
  return file;
}

class RasterPictures : public ::testing::Test {
 protected:
  PictureStatus* Decode(const Bytes& bytes, int x, int y, int w, int h, std::uint16_t flags = 0) {
    // The copy stays in the fixture until the next Decode(). The new block is allocated before the
    // old one is released, so decoding the same bytes twice uses two different addresses.
    data_ = std::make_unique<LowBytes>(bytes);
    PictureRequest request{data_->address(), static_cast<std::int32_t>(bytes.size()), flags,
                           static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                           static_cast<std::uint16_t>(h), 0, 0};
    return RasterDrawPicture(&request);
  }

 private:
  std::unique_ptr<LowBytes> data_;
};

TEST_F(RasterPictures, APcxSmallerThanItsAreaLeavesStripsOfIndexOne) {
  RasterFrame frame(400, 240);
  // The colour map outlives a single picture, so it is reset here to let the picture's indices
  // reach the frame unchanged.
  IdentityColourMap();
  Bytes pcx = Pcx(320, 200, [](int x, int) { return static_cast<std::uint8_t>(x < 100 ? 5 : 0xC5); });
  EXPECT_EQ(Decode(pcx, 0, 0, 400, 240)->status, PICTURE_DECODED);
  EXPECT_EQ(frame.At(0, 0), 5);
  EXPECT_EQ(frame.At(319, 199), 0xC5);
  // The points lie in the strip to the right of column 319 and in the one below row 199, at their
  // near and far corners.
  for (auto [x, y] : {std::pair{320, 0}, {399, 199}, {0, 200}, {399, 239}}) EXPECT_EQ(frame.At(x, y), 1) << x << "," << y;
}

TEST_F(RasterPictures, APcxIsCutToItsAreaAndItsAreaToTheFrame) {
  RasterFrame frame(10, 6);
  IdentityColourMap();
  Bytes pcx = Pcx(8, 8, [](int x, int y) { return static_cast<std::uint8_t>(10 + x + y); });
  // The area covers columns 6-10 and rows 3-6, and the frame cuts it to 6-9 and 3-5. The picture
  // is not scaled: frame pixel (9, 5) is picture pixel (3, 2), so 10 + 3 + 2 = 15.
  EXPECT_EQ(Decode(pcx, 6, 3, 5, 4)->status, PICTURE_DECODED);
  EXPECT_EQ(frame.At(6, 3), 10);
  EXPECT_EQ(frame.At(9, 5), 15);
  EXPECT_EQ(frame.At(5, 3), 0);
}

TEST_F(RasterPictures, PcxColoursAreMatchedToThePaletteFromEntry16On) {
  RasterFrame frame(4, 1);
  // The test palette holds (i, 255 - i, i / 2) at entry i.
  Bytes palette(768, 0);
  auto colour = [&](int i, int r, int g, int b) {
    palette[3 * i] = static_cast<std::uint8_t>(r);
    palette[3 * i + 1] = static_cast<std::uint8_t>(g);
    palette[3 * i + 2] = static_cast<std::uint8_t>(b);
  };
  colour(0, 20, 235, 10);  // entry 20 exactly
  colour(1, 3, 252, 1);    // only entry 3: the nearest from 16 on is 16
  // Entry 198 is (198, 57, 99) and entry 199 is (199, 56, 99). Their summed differences are 2 + 3
  // and 1 + 4, both 5.
  colour(2, 200, 60, 99);  // 198 and 199 are as near as each other: the first wins
  Bytes pcx = Pcx(3, 1, [](int x, int) { return static_cast<std::uint8_t>(x); }, &palette);
  // Flag 4 has the map built from the palette at the picture's tail.
  EXPECT_EQ(Decode(pcx, 0, 0, 3, 1, 4)->status, PICTURE_DECODED);
  EXPECT_EQ(frame.At(0, 0), 20);
  EXPECT_EQ(frame.At(1, 0), 16);
  EXPECT_EQ(frame.At(2, 0), 198);
  // The same picture again without the flag keeps the map built for it.
  frame.Fill(0);
  EXPECT_EQ(Decode(pcx, 0, 0, 3, 1)->status, PICTURE_DECODED);
  EXPECT_EQ(frame.At(0, 0), 20);
}

TEST_F(RasterPictures, AnIlbmRowIsRoundedUpToSixteenPixels) {
  RasterFrame frame(40, 3);
  EXPECT_EQ(Decode(Ilbm(17, 2, 2, 2), 0, 0, 40, 3)->status, PICTURE_DECODED);
  const std::string decoded = frame.Picture()[0];
  // The 15 padding pixels of the 17-pixel row are drawn too, so index 2 fills 32 columns and the
  // unused 8 get index 1.
  EXPECT_EQ(decoded, std::string(32, '2') + std::string(8, '1'));
  EXPECT_EQ(frame.Picture()[2], std::string(40, '1'));
}

TEST_F(RasterPictures, IlbmColoursComeFromItsColourMap) {
  RasterFrame frame(16, 1);
  Bytes file = Ilbm(16, 1, 1, 1);
  // Index 1 of the picture is entry 40's colour.
  Bytes cmap = {0, 0, 0, 40, 215, 20};
  // The first 12 bytes are FORM, its length and ILBM, so the colour map lands ahead of BMHD and
  // BODY.
  Bytes withMap(file.begin(), file.begin() + 12);
  Chunk(withMap, "CMAP", cmap);
  withMap.insert(withMap.end(), file.begin() + 12, file.end());
  // The FORM length has to grow with the added chunk. It is rewritten high byte first as the file
  // size less 8, here 65 - 8 = 57.
  for (int shift = 0; shift < 4; ++shift) {
    withMap[4 + shift] = static_cast<std::uint8_t>((withMap.size() - 8) >> (24 - 8 * shift));
  }
  EXPECT_EQ(Decode(withMap, 0, 0, 16, 1)->status, PICTURE_DECODED);
  EXPECT_EQ(frame.At(0, 0), 40);
}

TEST_F(RasterPictures, BrokenOrUnknownDataReportsAndLeavesTheFrame) {
  RasterFrame frame(40, 8);
  frame.Fill(9);
  Bytes good = Pcx(16, 4, [](int x, int) { return static_cast<std::uint8_t>(x); });
  // No two neighbours in `good` are equal and no value needs a run byte, so its body is 4 rows of
  // 16 single bytes and the cut leaves the last row 3 short.
  Bytes truncated(good.begin(), good.end() - 3);
  Bytes runPastLine = good;
  runPastLine.resize(128);
  runPastLine.push_back(0xC0 | 20);  // 20 pixels of a 16-pixel line
  runPastLine.push_back(3);
  Bytes tallHeader = good;
  WriteU16LE(&tallHeader[10], 60000);
  Bytes wideHeader = good;
  WriteU16LE(&wideHeader[66], 65535);
  Bytes shortIlbmBody = Ilbm(16, 4, 2, 3);
  // The BODY chunk still states its full 24 bytes although only 22 remain.
  shortIlbmBody.erase(shortIlbmBody.end() - 2, shortIlbmBody.end());
  struct Case {
    const char* name;
    Bytes data;
    std::uint16_t status;
  };
  const Case cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, PICTURE_UNKNOWN},
      {"header only", Bytes{0x0A, 0x05, 0x01}, PICTURE_UNKNOWN},
      {"truncated pcx", truncated, PICTURE_UNKNOWN},
      {"run past the line", runPastLine, PICTURE_UNKNOWN},
      {"rows past the data", tallHeader, PICTURE_UNKNOWN},
      {"line past the data", wideHeader, PICTURE_UNKNOWN},
      {"ilbm without body", Ilbm(16, 2, 1, 1, 1, false), PICTURE_NO_BODY},
      {"ilbm without form", Ilbm(16, 2, 1, 1, 1, true, false), PICTURE_NO_FORM},
      {"ilbm uncompressed", Ilbm(16, 2, 1, 1, 0), PICTURE_UNKNOWN},
      {"ilbm body cut short", shortIlbmBody, PICTURE_UNKNOWN},
      {"bmhd cut short", Bytes{'B', 'M', 'H', 'D', 0, 0, 0, 20, 0, 16}, PICTURE_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.data, 0, 0, 40, 8)->status, c.status) << c.name;
    // A failed picture must not even paint its index 1 strips. The frame is shared by the cases,
    // so a changed row ends the test instead of failing the later cases as well.
    for (const std::string& row : frame.Picture()) ASSERT_EQ(row, std::string(40, '9')) << c.name;
  }
  // A null data address is refused even though the length of 10 and the 4 x 4 area look usable.
  PictureRequest none{0, 10, 0, 0, 0, 4, 4, 0, 0};
  EXPECT_EQ(RasterDrawPicture(&none)->status, PICTURE_UNKNOWN);
  EXPECT_EQ(RasterDrawPicture(nullptr)->status, PICTURE_UNKNOWN);
}

}  // namespace
