// PCX (version 5, 8 bits, run-length) and IFF ILBM (ByteRun1, up to 8
// planes) pictures decoded into an area of the frame, their colours matched
// to the current palette.
//
// A picture is checked whole before its first pixel is written: a header too
// short, a run past the end of its line or of the data, or a body shorter
// than its rows gives status 1 and leaves the frame as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drivers/raster/raster.h"
#include "platform/address_space.h"

namespace {

constexpr std::uint8_t kPictureFill = 1;
constexpr std::size_t kPcxHeader = 128;
constexpr std::size_t kPcxPalette = 769;
constexpr int kPlaneRowLimit = 160;
constexpr int kPlaneLimit = 8;

PictureStatus g_status{PICTURE_DECODED};

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
};

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The first position of a four-character tag, or size when there is none.
std::size_t Find(const Bytes& b, const char* tag, std::size_t from = 0) {
  for (std::size_t i = from; i + 4 <= b.size; ++i) {
    if (std::memcmp(b.data + i, tag, 4) == 0) return i;
  }
  return b.size;
}

// Writes n pixels of a row of the area, through the colour map, clipped to
// the frame.
void PutRow(int x, int y, const std::uint8_t* pixels, int n, bool mapped) {
  RasterState& r = Raster();
  if (r.frameBuffer == nullptr || y < 0 || y >= r.height) return;
  std::uint8_t* row = r.frameBuffer + static_cast<std::size_t>(y) * r.stride;
  for (int i = std::max(0, -x); i < n && x + i < r.width; ++i) {
    row[x + i] = mapped ? r.colourMap[pixels[i]] : pixels[i];
  }
}

void FillArea(int x, int y, int width, int height) {
  std::uint8_t line[256];
  std::memset(line, kPictureFill, sizeof line);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; col += 256) PutRow(x + col, y + row, line, std::min(256, width - col), false);
  }
}

// The strips of the area that the picture does not cover.
void FillOutside(const PictureRequest& q, int pictureWidth, int pictureHeight) {
  const int w = std::min<int>(pictureWidth, q.width), h = std::min<int>(pictureHeight, q.height);
  FillArea(q.x + w, q.y, q.width - w, h);
  FillArea(q.x, q.y + h, q.width, q.height - h);
}

// One ByteRun1 row of `rowBytes` bytes from `at`; `out` (when given) keeps
// the first `keep`. False when the data ends first or a run passes the row.
bool ByteRunRow(const Bytes& b, std::size_t* at, int rowBytes, std::uint8_t* out, int keep) {
  int filled = 0;
  while (filled < rowBytes) {
    if (*at >= b.size) return false;
    const auto n = static_cast<std::int8_t>(b.data[(*at)++]);
    if (n == -128) continue;
    const int count = n >= 0 ? n + 1 : 1 - n;
    if (filled + count > rowBytes) return false;
    if (n >= 0) {
      if (b.size - *at < static_cast<std::size_t>(count)) return false;
      for (int i = 0; i < count; ++i, ++filled) {
        if (out != nullptr && filled < keep) out[filled] = b.data[*at + i];
      }
      *at += count;
    } else {
      if (*at >= b.size) return false;
      const std::uint8_t v = b.data[(*at)++];
      for (int i = 0; i < count; ++i, ++filled) {
        if (out != nullptr && filled < keep) out[filled] = v;
      }
    }
  }
  return true;
}

// One PCX row: bytesPerLine pixels, the first `keep` of them kept.
bool PcxRow(const Bytes& b, std::size_t* at, int bytesPerLine, std::uint8_t* out, int keep) {
  int filled = 0;
  while (filled < bytesPerLine) {
    if (*at >= b.size) return false;
    std::uint8_t v = b.data[(*at)++];
    int count = 1;
    if ((v & 0xC0) == 0xC0) {
      count = v & 0x3F;
      if (*at >= b.size) return false;
      v = b.data[(*at)++];
    }
    if (filled + count > bytesPerLine) return false;
    for (int i = 0; i < count; ++i, ++filled) {
      if (out != nullptr && filled < keep) out[filled] = v;
    }
  }
  return true;
}

std::uint16_t DrawIlbm(const Bytes& b, std::size_t header, const PictureRequest& q) {
  if (header + 8 + 11 > b.size) return PICTURE_UNKNOWN;
  const std::uint8_t* h = b.data + header + 8;
  const int planes = h[8];
  if (h[10] != 1) return PICTURE_UNKNOWN;
  const int width = (Be16(h) + 15) & ~15;
  const int height = std::min<int>(Be16(h + 2), q.height);
  const int rowBytes = width / 8;
  const std::size_t form = Find(b, "FORM");
  bool isIlbm = false;
  for (std::size_t f = form; f < b.size && !isIlbm; f = Find(b, "FORM", f + 1)) {
    isIlbm = f + 12 <= b.size && std::memcmp(b.data + f + 8, "ILBM", 4) == 0;
  }
  if (!isIlbm) return PICTURE_NO_FORM;
  const std::size_t cmap = Find(b, "CMAP");
  if (cmap + 8 <= b.size) {
    const std::size_t available = (b.size - cmap - 8) / 3;
    const std::size_t colours = std::min<std::size_t>({Be32(b.data + cmap + 4) / 3, available, 256});
    RasterMatchColours(b.data + cmap + 8, static_cast<int>(colours));
  } else {
    IdentityColourMap();
  }
  const std::size_t body = Find(b, "BODY");
  if (body + 8 > b.size) return PICTURE_NO_BODY;
  // The whole body is checked before the frame is touched.
  std::size_t at = body + 8;
  for (int row = 0; row < height; ++row) {
    for (int p = 0; p < planes; ++p) {
      if (!ByteRunRow(b, &at, rowBytes, nullptr, 0)) return PICTURE_UNKNOWN;
    }
  }
  const int keep = std::min(rowBytes, kPlaneRowLimit);
  const int shown = std::min<int>({width, q.width, keep * 8});
  std::uint8_t planeRows[kPlaneLimit][kPlaneRowLimit];
  std::uint8_t pixels[kPlaneRowLimit * 8];
  at = body + 8;
  for (int row = 0; row < height; ++row) {
    std::memset(planeRows, 0, sizeof planeRows);
    for (int p = 0; p < planes; ++p) {
      ByteRunRow(b, &at, rowBytes, p < kPlaneLimit ? planeRows[p] : nullptr, keep);
    }
    for (int x = 0; x < shown; ++x) {
      int index = 0;
      for (int p = 0; p < std::min(planes, kPlaneLimit); ++p) {
        index |= ((planeRows[p][x >> 3] >> (7 - (x & 7))) & 1) << p;
      }
      pixels[x] = static_cast<std::uint8_t>(index);
    }
    PutRow(q.x, q.y + row, pixels, shown, true);
  }
  FillOutside(q, width, height);
  return PICTURE_DECODED;
}

std::uint16_t DrawPcx(const Bytes& b, const PictureRequest& q) {
  if (b.size < kPcxHeader) return PICTURE_UNKNOWN;
  const int bytesPerLine = b.data[66] | (b.data[67] << 8);
  const int rows = (b.data[10] | (b.data[11] << 8)) - (b.data[6] | (b.data[7] << 8)) + 1;
  const int height = std::clamp<int>(rows, 0, q.height);
  std::size_t at = kPcxHeader;
  for (int row = 0; row < height; ++row) {
    if (!PcxRow(b, &at, bytesPerLine, nullptr, 0)) return PICTURE_UNKNOWN;
  }
  if ((q.flags & 4) != 0) {
    const std::uint8_t* tail = b.data + b.size - kPcxPalette;
    if (b.size >= kPcxHeader + kPcxPalette && tail[0] == 0x0C) {
      RasterMatchColours(tail + 1, 256);
    } else {
      IdentityColourMap();
    }
  }
  const int keep = std::min<int>(bytesPerLine, q.width);
  static std::uint8_t line[65536];
  at = kPcxHeader;
  for (int row = 0; row < height; ++row) {
    PcxRow(b, &at, bytesPerLine, line, keep);
    PutRow(q.x, q.y + row, line, keep, true);
  }
  FillOutside(q, bytesPerLine, height);
  return PICTURE_DECODED;
}

}  // namespace

PictureStatus* RasterDrawPicture(const PictureRequest* request) {
  g_status.status = PICTURE_UNKNOWN;
  const auto* data = request != nullptr ? static_cast<const std::uint8_t*>(PointerFrom32(request->data)) : nullptr;
  if (data == nullptr || request->size <= 0) return &g_status;
  const Bytes b{data, static_cast<std::size_t>(request->size)};
  const std::size_t header = Find(b, "BMHD");
  if (header < b.size) {
    g_status.status = DrawIlbm(b, header, *request);
  } else if (b.size >= 3 && data[0] == 0x0A && data[1] == 0x05 && data[2] == 0x01) {
    g_status.status = DrawPcx(b, *request);
  }
  return &g_status;
}

void RasterMatchColours(const std::uint8_t* rgb, int count) {
  const std::uint8_t* palette = Raster().palette;
  for (int i = 0; i < std::min(count, 256); ++i) {
    const std::uint8_t* c = rgb + 3 * i;
    int best = 16, bestDistance = 1 << 30;
    for (int e = 16; e < 256; ++e) {
      const std::uint8_t* p = palette + 3 * e;
      const int d = std::abs(c[0] - p[0]) + std::abs(c[1] - p[1]) + std::abs(c[2] - p[2]);
      if (d < bestDistance) {
        bestDistance = d;
        best = e;
        if (d == 0) break;
      }
    }
    Raster().colourMap[i] = static_cast<std::uint8_t>(best);
  }
}

void IdentityColourMap() {
  for (int i = 0; i < 256; ++i) Raster().colourMap[i] = static_cast<std::uint8_t>(i);
}
