// The texture mapper: draws one polygon of the rasteriser with an 8-bit
// texture image instead of a colour.
//
// The renderer sends a textured polygon as two entries: first one flagged
// POLYGON_TEXTURE_DESCRIPTOR whose data (from byte 6) is the descriptor
// below, then the polygon itself. Texel value 0 is transparent everywhere.
//
// Descriptor (byte offsets from the entry's byte 6):
//    0 u16 texture width w     2 u16 texture height h
//    4 u32 texels, h rows of w bytes (an image of a sprite bank)
//    8 i16 u repeat, 1/256     10 i16 v repeat, 1/256
//   12 u16 u offset (low byte, 1/256 of w)   14 u16 v offset (low byte)
//   16 i16 block shift: one sample per 2^shift pixels square (0 to 3, else 3)
//   18 3 x i16 P0    24 3 x i16 P1    30 3 x i16 P2: the texture's frame
//   36 u16 Fx        38 u16 Fy: the projection's factors (exact mode)
//   42 3 x i16 per point of the polygon: x, y, z (z the depth)
// The frame vectors are A = P2 - P1 and B = P1 - P0; a point P0 + s A + t B
// takes texture column s x w and row t x h.
//
// Two modes: approximate (list option bit 26), spans filled row by row with
// texture co-ordinates stepped as quadratics; exact, spans filled along lines
// of constant depth, where the co-ordinates are linear.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t TEXTURE_DESCRIPTOR_HEAD = 42;
// The vertex records of the walk fill the rasteriser's 10240-byte span table
// twice over: 14 bytes each, so at most 365 points.
constexpr int TEXTURE_MAX_POINTS = 365;
// The line tables serve frames up to this size in either direction.
constexpr int TEXTURE_MAX_FRAME = 4096;

// Draws the polygon `polygon` (n >= 3 points of the current point size,
// `polygonLength` bytes) with the descriptor entry `descriptor`
// (`descriptorLength` bytes, the entry head included). Nothing is drawn when
// the descriptor is short, its texels are not a known image of w x h bytes,
// or the polygon has more than TEXTURE_MAX_POINTS points.
void DrawTexturedPolygon(const std::uint8_t* descriptor, std::size_t descriptorLength,
                         const std::uint8_t* polygon, std::size_t polygonLength, int n);

// The operations, for tests.
enum class TexturePlane { XY, XZ, YZ };
struct TextureFrame {
  std::int32_t p0[3];
  std::int32_t a[3];
  std::int32_t b[3];
};
// The co-ordinate plane whose projection of A x B is largest (yz before xz
// before xy on equal magnitudes) and its signed determinant D (32767 for 0).
TexturePlane ChooseTexturePlane(const TextureFrame& frame, std::int64_t* determinant);

struct TextureMapping {
  TextureFrame frame;
  TexturePlane plane;
  std::int64_t determinant;
  std::int32_t width, height;
  std::int32_t uRepeat, vRepeat;
  std::uint16_t uOffset, vOffset;
  bool wrap;
};
// The 16.16 texel co-ordinates (u column, v row) of the plane point x, y, z.
void MapTexturePoint(const TextureMapping& m, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t* u, std::int32_t* v);

// First and second differences f and g that step a value from a to b in n
// steps with the ratio of its end slopes zb / za (depths in 16.16).
void QuadraticSteps(std::int32_t a, std::int32_t b, std::int32_t za, std::int32_t zb, std::int32_t n,
                    std::int32_t* f, std::int32_t* g);
