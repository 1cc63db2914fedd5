#include "drivers/raster/texture_mapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/tests/raster_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kFrame = 96;
constexpr int kTexture = 16;
constexpr double kHalfView = 96.0;  // the projection: x' = 48 + 96 x / z

// A 16 x 16 texture whose texels say where they are: 4 x 4 cells of 4 x 4
// texels, each cell its own value 1 to 16, so a texel from the wrong place
// shows.
Bytes CellTexture() {
  Bytes t(kTexture * kTexture);
  for (int y = 0; y < kTexture; ++y) {
    for (int x = 0; x < kTexture; ++x) t[y * kTexture + x] = static_cast<std::uint8_t>(1 + (y / 4) * 4 + x / 4);
  }
  return t;
}

struct Vec {
  double x, y, z;
};

Vec Rotate(Vec p, double yaw, double pitch) {
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  Vec a{cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z};
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  return Vec{a.x, cp * a.y - sp * a.z, sp * a.y + cp * a.z};
}

// A square of side 120 facing the viewer, turned by yaw and pitch (degrees)
// about its centre 260 units ahead: its corners in view space, rounded as
// the renderer's points are.
std::vector<Vec> Square(double yawDegrees, double pitchDegrees) {
  const double yaw = yawDegrees * M_PI / 180, pitch = pitchDegrees * M_PI / 180;
  const Vec corners[4] = {{-60, 60, 0}, {60, 60, 0}, {60, -60, 0}, {-60, -60, 0}};
  std::vector<Vec> out;
  for (const Vec& c : corners) {
    Vec r = Rotate(c, yaw, pitch);
    out.push_back(Vec{std::round(r.x), std::round(r.y), std::round(r.z + 260)});
  }
  return out;
}

int ScreenX(const Vec& p) { return static_cast<int>(48 + static_cast<std::int64_t>(96 * p.x) / static_cast<std::int64_t>(p.z)); }
int ScreenY(const Vec& p) { return static_cast<int>(48 - static_cast<std::int64_t>(96 * p.y) / static_cast<std::int64_t>(p.z)); }

// The exact picture: each pixel centre's ray meets the square's plane at the
// point P0 + s A + t B, which takes texel (s x 16, t x 16). Pixels whose
// centre lies outside the square stay 0.
Bytes ExactPicture(const std::vector<Vec>& q, const Bytes& texture) {
  const Vec p0 = q[0], p1 = q[1], p2 = q[2];
  const Vec a{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};  // along s
  const Vec b{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};  // along t
  Bytes out(kFrame * kFrame, 0);
  for (int py = 0; py < kFrame; ++py) {
    for (int px = 0; px < kFrame; ++px) {
      const Vec dir{(px + 0.5 - 48) / kHalfView, -(py + 0.5 - 48) / kHalfView, 1};
      // Solve r dir = p0 + s a + t b by Cramer's rule.
      const auto det3 = [](Vec c0, Vec c1, Vec c2) {
        return c0.x * (c1.y * c2.z - c1.z * c2.y) - c1.x * (c0.y * c2.z - c0.z * c2.y) +
               c2.x * (c0.y * c1.z - c0.z * c1.y);
      };
      const Vec na{-a.x, -a.y, -a.z}, nb{-b.x, -b.y, -b.z};
      const double d = det3(dir, na, nb);
      if (std::abs(d) < 1e-9) continue;
      const double s = det3(dir, p0, nb) / d;
      const double t = det3(dir, na, p0) / d;
      if (s < 0 || s >= 1 || t < 0 || t >= 1) continue;
      out[py * kFrame + px] = texture[static_cast<int>(t * kTexture) * kTexture + static_cast<int>(s * kTexture)];
    }
  }
  return out;
}

// The descriptor entry and the polygon entry the renderer sends for the
// square, with the texture once across it.
struct Entries {
  Bytes descriptor;
  Bytes polygon;
};

Entries SquareEntries(const std::vector<Vec>& q, std::uint32_t texels, int shift = 0, int width = kTexture,
                      int height = kTexture, int uRepeat = 256, int vRepeat = 256) {
  const int n = static_cast<int>(q.size());
  // The entry's point count covers the descriptor, in whole points.
  const std::size_t units = (TEXTURE_DESCRIPTOR_HEAD + 6 * n + 3) / 4;
  Bytes d(6 + 4 * units, 0);
  d[2] = POLYGON_TEXTURE_DESCRIPTOR;
  WriteU16LE(d.data() + 4, static_cast<std::uint16_t>(units));
  std::uint8_t* at = d.data() + 6;
  WriteU16LE(at, static_cast<std::uint16_t>(width));
  WriteU16LE(at + 2, static_cast<std::uint16_t>(height));
  WriteU32LE(at + 4, texels);
  WriteU16LE(at + 8, static_cast<std::uint16_t>(uRepeat));
  WriteU16LE(at + 10, static_cast<std::uint16_t>(vRepeat));
  WriteU16LE(at + 16, static_cast<std::uint16_t>(shift));
  for (int k = 0; k < 3; ++k) {
    WriteU16LE(at + 18 + 6 * k, static_cast<std::uint16_t>(static_cast<int>(q[k].x)));
    WriteU16LE(at + 20 + 6 * k, static_cast<std::uint16_t>(static_cast<int>(q[k].y)));
    WriteU16LE(at + 22 + 6 * k, static_cast<std::uint16_t>(static_cast<int>(q[k].z)));
  }
  WriteU16LE(at + 36, 16384);
  WriteU16LE(at + 38, 16384);
  for (int k = 0; k < n; ++k) {
    WriteU16LE(at + 42 + 6 * k, static_cast<std::uint16_t>(static_cast<int>(q[k].x)));
    WriteU16LE(at + 44 + 6 * k, static_cast<std::uint16_t>(static_cast<int>(q[k].y)));
    WriteU16LE(at + 46 + 6 * k, static_cast<std::uint16_t>(static_cast<int>(q[k].z)));
  }
  Bytes p(6 + 4 * n, 0);
  p[3] = 7;
  WriteU16LE(p.data() + 4, static_cast<std::uint16_t>(n));
  for (int k = 0; k < n; ++k) {
    WriteU16LE(p.data() + 6 + 4 * k, static_cast<std::uint16_t>(ScreenX(q[k])));
    WriteU16LE(p.data() + 8 + 4 * k, static_cast<std::uint16_t>(ScreenY(q[k])));
  }
  return {d, p};
}

void Draw(const Entries& e) {
  RasterDrawPolygon(e.descriptor.data(), e.descriptor.size());
  RasterDrawPolygon(e.polygon.data(), e.polygon.size());
}

// Reference pictures are PGM files beside the test, written once by
// ORVANE_WRITE_TEXTURE_REFERENCES=1 from ExactPicture.
std::string ReferencePath(const std::string& name) {
  return std::string(ORVANE_TEST_DATA_DIR) + "/texture_" + name + ".pgm";
}

void WritePgm(const std::string& path, const Bytes& pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << kFrame << " " << kFrame << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

Bytes ReadPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P5" || w != kFrame || h != kFrame) return {};
  Bytes out(static_cast<std::size_t>(w) * h);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return in ? out : Bytes{};
}

struct Difference {
  int covered = 0;   // pixels drawn in either picture
  int different = 0;
  double Share() const { return covered == 0 ? 1.0 : static_cast<double>(different) / covered; }
};

// A pixel counts as different when no pixel of the reference within one
// pixel of it holds its value: a cell boundary or the outline reached one
// pixel early or late is no fault, a texel from the wrong place is.
Difference Compare(const Bytes& reference, const RasterFrame& frame) {
  Difference d;
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      const std::uint8_t want = reference[y * kFrame + x];
      const std::uint8_t got = frame.At(x, y);
      if (want == 0 && got == 0) continue;
      ++d.covered;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          near = nx >= 0 && ny >= 0 && nx < kFrame && ny < kFrame && reference[ny * kFrame + nx] == got;
        }
      }
      if (!near) ++d.different;
    }
  }
  return d;
}

struct Angle {
  const char* name;
  double yaw, pitch;
};
const Angle kAngles[] = {{"facing", 0, 0}, {"yaw40", 40, 0}, {"yaw65_pitch25", 65, 25}, {"pitch55", 0, -55}};

class TextureMapperTest : public ::testing::Test {
 protected:
  TextureMapperTest() : frame_(kFrame, kFrame), texels_(CellTexture()) {
    RegisterSpriteImages({{&texels_, kTexture, kTexture}});
  }
  void Approximate(bool on) { Raster().listOptions = on ? LIST_OPTION_APPROXIMATE_TEXTURES : 0; }

  RasterFrame frame_;
  LowBytes texels_;
};

TEST_F(TextureMapperTest, TheReferencePicturesAreWhatTheExactMapperMakes) {
  const bool write = std::getenv("ORVANE_WRITE_TEXTURE_REFERENCES") != nullptr;
  for (const Angle& a : kAngles) {
    const Bytes exact = ExactPicture(Square(a.yaw, a.pitch), CellTexture());
    if (write) WritePgm(ReferencePath(a.name), exact);
    EXPECT_EQ(ReadPgm(ReferencePath(a.name)), exact) << a.name;
  }
}

// Both modes against the exact picture: most pixels agree, the rest lie on
// the square's outline (where the filler's edge rule and the pixel centres
// differ) or on a cell boundary the stepped co-ordinates reach a pixel early
// or late. Exact mode follows the perspective closely; approximate mode
// bends it along quadratics and is allowed more.
TEST_F(TextureMapperTest, ATexturedFacetMatchesTheReferenceAtEveryAngle) {
  struct Mode {
    const char* name;
    bool approximate;
    double tolerance;
  };
  const Mode modes[] = {{"exact", false, 0.01}, {"approximate", true, 0.10}};
  for (const Angle& a : kAngles) {
    const Bytes reference = ReadPgm(ReferencePath(a.name));
    ASSERT_FALSE(reference.empty()) << a.name;
    for (const Mode& m : modes) {
      frame_.Fill(0);
      Approximate(m.approximate);
      Draw(SquareEntries(Square(a.yaw, a.pitch), texels_.address()));
      const Difference d = Compare(reference, frame_);
      EXPECT_GT(d.covered, 400) << a.name << " " << m.name;
      EXPECT_LE(d.Share(), m.tolerance) << a.name << " " << m.name << ": " << d.different << " of "
                                        << d.covered;
    }
  }
}

// Blocks of N x N pixels take one sample each: the picture stays close to
// the exact one, coarser as N grows.
// In a display list the two entries stand in one polygon record, as the
// renderer writes them; the list's view flags choose the mode.
TEST_F(TextureMapperTest, ADisplayListDrawsTheTexturedPolygonAsADirectCallDoes) {
  const Entries e = SquareEntries(Square(40, 0), texels_.address());
  for (bool approximate : {false, true}) {
    frame_.Fill(0);
    Approximate(approximate);
    Draw(e);
    const std::vector<std::string> direct = frame_.Picture();
    Bytes list(DISPLAY_GROUP_SIZE, 0);
    WriteU16LE(list.data(), DRAW_GROUP);
    WriteU16LE(list.data() + 2, DISPLAY_GROUP_SIZE);
    Bytes record(6, 0);
    WriteU16LE(record.data(), DRAW_POLYGONS);
    WriteU16LE(record.data() + 4, 2);
    record.insert(record.end(), e.descriptor.begin(), e.descriptor.end());
    record.insert(record.end(), e.polygon.begin(), e.polygon.end());
    WriteU16LE(record.data() + 2, static_cast<std::uint16_t>(record.size()));
    list.insert(list.end(), record.begin(), record.end());
    list.push_back(0xFF);
    list.push_back(0xFF);
    LowBytes low(list);
    frame_.Fill(0);
    const DisplayListRequest request{low.address(), low.address(), static_cast<std::uint32_t>(list.size()), 0,
                                     approximate ? LIST_OPTION_APPROXIMATE_TEXTURES : 0u};
    RasterDrawList(&request);
    EXPECT_EQ(frame_.Picture(), direct) << (approximate ? "approximate" : "exact");
  }
}

TEST_F(TextureMapperTest, BlockModeDrawsOneSamplePerBlock) {
  const Bytes reference = ReadPgm(ReferencePath("yaw40"));
  ASSERT_FALSE(reference.empty());
  for (bool approximate : {false, true}) {
    for (int shift : {1, 2}) {
      frame_.Fill(0);
      Approximate(approximate);
      Draw(SquareEntries(Square(40, 0), texels_.address(), shift));
      const Difference d = Compare(reference, frame_);
      EXPECT_LE(d.Share(), shift == 1 ? 0.10 : 0.35) << "shift " << shift << (approximate ? " approximate" : " exact");
    }
  }
}

TEST_F(TextureMapperTest, ABlockShiftOutsideZeroToThreeMeansEightByEight) {
  // A square facing the viewer: blocks run from its top row and from frame
  // column 0, and each shows one sample.
  const std::vector<Vec> square = Square(0, 0);
  const int top = ScreenY(square[0]);
  for (int shift : {3, 7, -1}) {
    for (bool approximate : {false, true}) {
      frame_.Fill(0);
      Approximate(approximate);
      Draw(SquareEntries(square, texels_.address(), shift));
      int blocksOfOneValue = 0, blocks = 0;
      for (int by = top + 8; by < top + 40; by += 8) {
        for (int bx = 32; bx < 64; bx += 8) {
          ++blocks;
          bool same = true;
          for (int y = by; y < by + 8; ++y) {
            for (int x = bx; x < bx + 8; ++x) same = same && frame_.At(x, y) == frame_.At(bx, by);
          }
          blocksOfOneValue += same ? 1 : 0;
        }
      }
      EXPECT_EQ(blocksOfOneValue, blocks) << "shift " << shift << (approximate ? " approximate" : " exact");
    }
  }
}

TEST_F(TextureMapperTest, TexelZeroLeavesThePixelAloneInEveryModeAndBlockSize) {
  LowBytes clear(Bytes(kTexture * kTexture, 0));
  RegisterSpriteImages({{&clear, kTexture, kTexture}});
  for (bool approximate : {false, true}) {
    for (int shift : {0, 1, 2, 3}) {
      frame_.Fill(99);
      Approximate(approximate);
      Draw(SquareEntries(Square(30, 10), clear.address(), shift));
      for (int y = 0; y < kFrame; ++y) {
        for (int x = 0; x < kFrame; ++x) ASSERT_EQ(frame_.At(x, y), 99) << x << "," << y;
      }
    }
  }
}

TEST_F(TextureMapperTest, TexelsThatAreNoKnownImageDrawNothing) {
  LowBytes stranger(CellTexture());
  const std::vector<std::string> empty(kFrame, std::string(kFrame, '.'));
  for (std::uint32_t texels : {0u, stranger.address()}) {
    frame_.Fill(0);
    Draw(SquareEntries(Square(0, 0), texels));
    EXPECT_EQ(frame_.Picture(), empty);
  }
  // A texture larger than its image is refused too.
  frame_.Fill(0);
  Draw(SquareEntries(Square(0, 0), texels_.address(), 0, kTexture, kTexture + 1));
  EXPECT_EQ(frame_.At(48, 48), 0);
  // The descriptor is forgotten either way: the next polygon is flat.
  const Entries e = SquareEntries(Square(0, 0), texels_.address());
  RasterDrawPolygon(e.polygon.data(), e.polygon.size());
  EXPECT_EQ(frame_.At(48, 48), 7);
}

TEST_F(TextureMapperTest, AShortDescriptorDrawsNothing) {
  Entries e = SquareEntries(Square(0, 0), texels_.address());
  // The point count stops short of the last point's co-ordinates.
  WriteU16LE(e.descriptor.data() + 4, static_cast<std::uint16_t>((TEXTURE_DESCRIPTOR_HEAD + 6 * 3) / 4));
  Draw(e);
  EXPECT_EQ(frame_.At(48, 48), 0);
}

TEST_F(TextureMapperTest, APointOnTheFrameEdgeMapsIntoTheLastTexel) {
  TextureMapping m{};
  m.frame = TextureFrame{{0, 0, 100}, {64, 0, 0}, {0, 64, 0}};
  m.plane = ChooseTexturePlane(m.frame, &m.determinant);
  EXPECT_EQ(m.plane, TexturePlane::XY);
  EXPECT_EQ(m.determinant, 64 * 64);
  m.width = 16;
  m.height = 8;
  m.uRepeat = m.vRepeat = 256;
  std::int32_t u = 0, v = 0;
  // P0 + B: t is 65535, so v lies in the last texel row.
  MapTexturePoint(m, 0, 64, 100, &u, &v);
  EXPECT_EQ(v, 65535 * 8);
  EXPECT_EQ(v >> 16, 7);
  EXPECT_EQ(u, 0);
  // With wrap, t = 131072 (twice along B) stays in the copy before it.
  m.wrap = true;
  MapTexturePoint(m, 0, 128, 100, &u, &v);
  EXPECT_EQ(v, 131071 * 8);
  // Half a repeat and an offset of a quarter.
  m.wrap = false;
  m.uRepeat = 128;
  m.uOffset = 64;
  MapTexturePoint(m, 64, 0, 100, &u, &v);
  EXPECT_EQ(u, (65535 * 128 >> 8) * 16 + 16 * 64 * 256);
}

TEST_F(TextureMapperTest, ThePlaneOfLargestProjectionWinsAndTiesGoToYzThenXz) {
  std::int64_t d = 0;
  EXPECT_EQ(ChooseTexturePlane(TextureFrame{{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, &d), TexturePlane::XZ);
  EXPECT_EQ(d, 100);
  EXPECT_EQ(ChooseTexturePlane(TextureFrame{{0, 0, 0}, {0, 10, 0}, {0, 0, -10}}, &d), TexturePlane::YZ);
  EXPECT_EQ(d, -100);
  // A (1,1,0) x B (0,1,1): xy 1, xz 1, yz 1 in magnitude.
  EXPECT_EQ(ChooseTexturePlane(TextureFrame{{0, 0, 0}, {1, 1, 0}, {0, 1, 1}}, &d), TexturePlane::YZ);
  EXPECT_EQ(ChooseTexturePlane(TextureFrame{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, &d), TexturePlane::XZ);
  // Parallel vectors: no plane, D stands in as 32767.
  ChooseTexturePlane(TextureFrame{{0, 0, 0}, {2, 2, 2}, {1, 1, 1}}, &d);
  EXPECT_EQ(d, 32767);
}

TEST_F(TextureMapperTest, QuadraticStepsReachTheEndWithTheDepthRatioOfSlopes) {
  std::int32_t f = 0, g = 0;
  // Equal depths: plain linear steps.
  QuadraticSteps(0, 1000, 100 << 16, 100 << 16, 10, &f, &g);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(f, 100);
  // Twice as deep at the end: slopes of about 1 to 2, and the value ends
  // near b after n steps.
  QuadraticSteps(0, 300000, 100 << 16, 200 << 16, 100, &f, &g);
  EXPECT_GT(g, 0);
  std::int64_t value = 0, slope = f;
  for (int i = 0; i < 100; ++i) {
    value += slope;
    slope += g;
  }
  EXPECT_NEAR(static_cast<double>(value), 300000.0, 300000 * 0.03);
  EXPECT_NEAR(static_cast<double>(slope) / f, 2.0, 0.1);
  // A depth below 1 has no ratio: linear.
  QuadraticSteps(0, 50, 0, 100 << 16, 5, &f, &g);
  EXPECT_EQ(f, 10);
  EXPECT_EQ(g, 0);
}

// Exact mode draws nothing for a one-pixel span: a polygon one pixel wide.
TEST_F(TextureMapperTest, ExactModeLeavesOnePixelSpansUndrawn) {
  std::vector<Vec> sliver = {{0, 60, 260}, {0, 60, 260}, {0, -60, 260}, {0, -60, 260}};
  Entries e = SquareEntries(sliver, texels_.address());
  // Screen points: a one-pixel-wide column at x 48.
  for (int k = 0; k < 4; ++k) WriteU16LE(e.polygon.data() + 6 + 4 * k, 48);
  Approximate(false);
  Draw(e);
  for (int y = 0; y < kFrame; ++y) EXPECT_EQ(frame_.At(48, y), 0) << y;
  Approximate(true);
  Draw(e);
  int drawn = 0;
  for (int y = 0; y < kFrame; ++y) drawn += frame_.At(48, y) != 0;
  EXPECT_GT(drawn, 10);
}

// A polygon of 5 rows with 4 x 4 blocks: the last row is flushed on its own.
TEST_F(TextureMapperTest, ARowsCollectionShorterThanABlockIsFlushedAtTheLastRow) {
  for (bool approximate : {false, true}) {
    frame_.Fill(0);
    Approximate(approximate);
    std::vector<Vec> q = {{-60, 60, 260}, {60, 60, 260}, {60, -60, 260}, {-60, -60, 260}};
    Entries e = SquareEntries(q, texels_.address(), 2);
    const int xs[4] = {40, 56, 56, 40}, ys[4] = {40, 40, 44, 44};
    for (int k = 0; k < 4; ++k) {
      WriteU16LE(e.polygon.data() + 6 + 4 * k, static_cast<std::uint16_t>(xs[k]));
      WriteU16LE(e.polygon.data() + 8 + 4 * k, static_cast<std::uint16_t>(ys[k]));
    }
    Draw(e);
    int lastRow = 0;
    for (int x = 0; x < kFrame; ++x) lastRow += frame_.At(x, 44) != 0;
    EXPECT_GT(lastRow, 8) << (approximate ? "approximate" : "exact");
  }
}

// Polygons reaching past the frame, degenerate ones and ones with hostile
// co-ordinates are drawn clipped, without a fault or an endless walk.
TEST_F(TextureMapperTest, PolygonsOutsideTheFrameAreDrawnClipped) {
  const std::vector<std::vector<std::pair<int, int>>> outlines = {
      {{-200, -50}, {300, -40}, {250, 400}, {-100, 300}},
      {{-32000, -32000}, {32000, -32000}, {32000, 32000}, {-32000, 32000}},
      {{50, 50}, {50, 50}, {50, 50}},
      {{10, 90}, {90, 10}, {95, 95}},
  };
  for (bool approximate : {false, true}) {
    for (int shift : {0, 3}) {
      for (const auto& outline : outlines) {
        std::vector<Vec> q;
        for (std::size_t k = 0; k < outline.size(); ++k) q.push_back(Vec{static_cast<double>(k * 7), 3.0 * k, 100.0 + k});
        Entries e = SquareEntries(q, texels_.address(), shift);
        for (std::size_t k = 0; k < outline.size(); ++k) {
          WriteU16LE(e.polygon.data() + 6 + 4 * k, static_cast<std::uint16_t>(outline[k].first));
          WriteU16LE(e.polygon.data() + 8 + 4 * k, static_cast<std::uint16_t>(outline[k].second));
        }
        Approximate(approximate);
        Draw(e);
      }
    }
  }
  SUCCEED();
}

}  // namespace
