/*
 * Turns the program's stored bitmaps into checked copies and decodes those copies into plain
 * pixels. LoadBitmapResource finds a picture by id, has CompleteBitmap check its header and fill
 * in the fields left at 0, then moves the result into a block the caller owns. The readers below
 * take no size and rely on that completed header, so stored bytes go through CompleteBitmap first.
 * Both halves share the same helpers for row length and colour table, which keeps the size check
 * and the decoding in step.
 */
#include "shell/bitmap_resources.h"

#include <cstring>

#include "include/little_endian.h"
#include "shell/viewer_pictures.h"
#include "world/memory_blocks.h"

namespace {

// Larger pictures than this are not the program's own.
constexpr std::int32_t kLargestSide = 16384;

// Rounds a row's bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 units, so 16 bytes for 15 of data.
std::uint32_t RowBytes(std::uint32_t bits, std::uint32_t width) { return (bits * width + 31) / 32 * 4; }

// The colour table's length in entries: the header's count, or a full table
// for a depth of 8 bits or fewer that gives none.
std::uint32_t ColourCount(const std::uint8_t* dib) {
  const std::uint32_t used = ReadU32LE(dib + DIB_COLOURS_USED);
  const std::uint16_t bits = ReadU16LE(dib + DIB_BIT_COUNT);
  if (used == 0 && bits <= 8) return 1u << bits;
  return used;
}

// Bytes between the header and the pixels: the colour table, or the three
// colour masks of a bit-field picture without one.
std::uint32_t TableBytes(const std::uint8_t* dib) {
  const std::uint32_t colours = ColourCount(dib);
  if (colours == 0 && ReadU32LE(dib + DIB_COMPRESSION) == DIB_BITFIELDS) return 12;
  return 4 * colours;
}

}  // namespace

const BitmapResource* FindBitmapResource(int id) {
  for (const BitmapResource& resource : ViewerPictures()) {
    if (resource.id == id) return &resource;
  }
  return nullptr;
}

std::vector<std::uint8_t> CompleteBitmap(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::uint8_t> out;
  if (bytes == nullptr || size < DIB_HEADER_SIZE) return out;
  const std::uint32_t headerSize = ReadU32LE(bytes);
  const std::int32_t width = ReadI32LE(bytes + DIB_WIDTH);
  const std::int32_t height = ReadI32LE(bytes + DIB_HEIGHT);
  const std::uint16_t bits = ReadU16LE(bytes + DIB_BIT_COUNT);
  // A height of 0 or less is refused, so top-down bitmaps never reach the decoder, which assumes
  // bottom-up rows. The side limit also keeps the computed image size within 32 bits: at most
  // 65536 bytes a row times 16384 rows, which is 2^30.
  if (headerSize < DIB_HEADER_SIZE || headerSize > size || width <= 0 || height <= 0 || width > kLargestSide ||
      height > kLargestSide || bits == 0 || bits > 32) {
    return out;
  }
  const std::uint32_t colours = ColourCount(bytes);
  if (colours > 256) return out;
  std::uint32_t imageSize = ReadU32LE(bytes + DIB_IMAGE_SIZE);
  if (imageSize == 0) imageSize = RowBytes(bits, static_cast<std::uint32_t>(width)) * static_cast<std::uint32_t>(height);
  // Summed in 64 bits, since a header size and image size taken from the file could wrap a 32-bit
  // total and pass the test below.
  const std::uint64_t total = std::uint64_t{headerSize} + TableBytes(bytes) + imageSize;
  if (total > size) return out;
  // Bytes after the image are dropped, so the copy's length is exactly what its header describes.
  out.assign(bytes, bytes + total);
  WriteU32LE(out.data() + DIB_IMAGE_SIZE, imageSize);
  WriteU32LE(out.data() + DIB_COLOURS_USED, colours);
  return out;
}

std::uint8_t* LoadBitmapResource(int id) {
  const BitmapResource* resource = FindBitmapResource(id);
  if (resource == nullptr) return nullptr;
  const std::vector<std::uint8_t> copy = CompleteBitmap(resource->bytes, resource->size);
  if (copy.empty()) return nullptr;
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(copy.size())));
  if (block == nullptr) return nullptr;
  std::memcpy(block, copy.data(), copy.size());
  return block;
}

int BitmapWidth(const std::uint8_t* dib) { return dib != nullptr ? ReadI32LE(dib + DIB_WIDTH) : 0; }
int BitmapHeight(const std::uint8_t* dib) { return dib != nullptr ? ReadI32LE(dib + DIB_HEIGHT) : 0; }

std::vector<std::uint32_t> BitmapPixels(const std::uint8_t* dib) {
  std::vector<std::uint32_t> pixels;
  if (dib == nullptr) return pixels;
  const int width = BitmapWidth(dib);
  const int height = BitmapHeight(dib);
  const std::uint16_t bits = ReadU16LE(dib + DIB_BIT_COUNT);
  // Depths of 16 and 32 bits pass CompleteBitmap but are not decoded here; they give an empty
  // result, as compressed pictures do.
  if (width <= 0 || height <= 0 || ReadU32LE(dib + DIB_COMPRESSION) != 0 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
    return pixels;
  }
  // The header's first field is its own length, so the table is found behind headers longer than
  // 40 bytes too.
  const std::uint8_t* table = dib + ReadU32LE(dib);
  const std::uint32_t colours = ColourCount(dib);
  const std::uint8_t* rows = table + TableBytes(dib);
  const std::uint32_t stride = RowBytes(bits, static_cast<std::uint32_t>(width));
  pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Stored bottom-up.
    const std::uint8_t* row = rows + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t rgb = 0;
      if (bits == 24) {
        // Pixels and table entries are stored blue first, hence the reversed order.
        rgb = (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
      } else {
        const std::uint32_t perByte = 8 / bits;
        // The leftmost pixel sits in a byte's highest bits. At 4 bits, x = 3 gives perByte 2 and
        // shift 8 - 4 * 2 = 0, the low half of byte 1.
        const std::uint32_t shift = 8 - bits * (1 + static_cast<std::uint32_t>(x) % perByte);
        const std::uint32_t index = (row[static_cast<std::uint32_t>(x) / perByte] >> shift) & ((1u << bits) - 1);
        // An index beyond a short colour table leaves the pixel black instead of reading pixel
        // data as a colour.
        if (index < colours) {
          const std::uint8_t* quad = table + 4 * index;
          rgb = (std::uint32_t{quad[2]} << 16) | (std::uint32_t{quad[1]} << 8) | quad[0];
        }
      }
      pixels[static_cast<std::size_t>(y) * width + x] = rgb;
    }
  }
  return pixels;
}
