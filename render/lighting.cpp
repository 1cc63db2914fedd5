// Lighting: light collection, the relight pass and facet shading.
#include "render/lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/engine_settings.h"
#include "engine/object_geometry.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/clipping.h"
#include "render/render_state.h"
#include "render/shape_points.h"
#include "world/palette_bank.h"
#include "world/shape_store.h"

// Collects light sources from an object tree and turns a facet's base colour into a shaded one.
// RelightWorld sets up a neutral view, lets CollectLights fill LightSources through TakeLight,
// then has ShadeTree walk the same tree, transform each shape's points and bake ShadeFacet's
// result into the objects' colour records. The order matters: ShadeFacet reads the light list, the
// point buffers, ActiveEdgeCount and the camera record, so these must be ready before a facet is
// shaded. LastShade and the stored normal carry over from one facet to the next.
LightSource LightSources[LIGHT_SOURCE_LIMIT];
std::int16_t LightCount = 0;
const std::uint8_t* ExtraLight = nullptr;
float LastShade = -1.0f;

namespace {

constexpr int TREE_DEPTH_LIMIT = 512;
bool g_firstRoundDone = false;
// Normal and length of the last facet with three or more points. They outlive the call because a
// line or point facet with flag 0x40 is shaded by them.
float g_normal[3] = {0, 0, 0};
float g_normalLength = 0;
// Recursion depth shared by both tree walks. Each exit path must undo its own increment, or later
// branches would reach the limit too early.
int g_depth = 0;

// Scales are fractions of 16384, so 8192 means one half. Zero counts as 1.0, which also keeps the
// divisions by a scale from dividing by zero.
std::int32_t Scale(std::uint16_t s) { return s == 0 ? 16384 : s; }

std::uint8_t* Ptr(std::uint32_t a) { return static_cast<std::uint8_t*>(PointerFrom32(a)); }

// Rotates v (three i32 that fit 16 bits) by m.
void Rotate(std::int32_t v[3], const std::int16_t m[MATRIX_ELEMENTS], std::uint16_t code) {
  // RotateVector takes z in the fourth element; the third is a filler that is not read back.
  std::int16_t p[4] = {static_cast<std::int16_t>(v[0]), static_cast<std::int16_t>(v[1]), 0,
                       static_cast<std::int16_t>(v[2])};
  RotateVector(p, m, code);
  v[0] = p[0];
  v[1] = p[1];
  v[2] = p[3];
}

// Fills the next free slot from a light record and counts it last, so a record refused on the way
// leaves LightCount unchanged. Callers must have checked that the record holds at least 66 bytes,
// since fields up to offset 65 are read without a test.
void TakeLight(const std::uint8_t* light, std::uint16_t object) {
  const std::uint16_t flags = ReadU16LE(light + 12);
  if (LightCount >= LIGHT_SOURCE_LIMIT || (flags & LIGHT_ON) == 0 || ReadI32LE(light + 4) <= 0) return;
  LightSource& e = LightSources[LightCount];
  if ((flags & LIGHT_KEEP_OWN_SLOT) != 0 && e.object == object && e.brightness > 0) return;
  std::int32_t world[3] = {ReadI32LE(light + 14), ReadI32LE(light + 18), ReadI32LE(light + 22)};
  GetObjectWorldPosition(world, object, 0, nullptr);
  const std::uint16_t lx = ReadU16LE(light + 38);
  const std::uint16_t ly = ReadU16LE(light + 40);
  const std::uint16_t lz = ReadU16LE(light + 42);
  const bool directional = (flags & LIGHT_DIRECTIONAL) != 0;
  const std::int32_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
  std::int64_t v[3];
  if (directional && (flags & LIGHT_FROM_ORIENTATION) != 0) {
    // Transforming a point ahead and the origin and subtracting them cancels the object's position
    // and leaves its turned direction. The light's own angles are then applied to that difference.
    std::int32_t ahead[3] = {0, 0, -10000};
    std::int32_t origin[3] = {0, 0, 0};
    GetObjectWorldPosition(ahead, object, 0, nullptr);
    GetObjectWorldPosition(origin, object, 0, nullptr);
    std::int32_t d[3];
    for (int i = 0; i < 3; ++i) d[i] = static_cast<std::int16_t>(ahead[i] - origin[i]);
    std::int16_t m[MATRIX_ELEMENTS];
    Rotate(d, m, RotationMatrixB(lx, ly, lz, m));
    for (int i = 0; i < 3; ++i) v[i] = d[i];
  } else if (directional) {
    for (int i = 0; i < 3; ++i) v[i] = world[i];
  } else {
    for (int i = 0; i < 3; ++i) v[i] = std::int64_t{world[i]} - eye[i];
  }
  // The rotation works on 16-bit values, so the vector is halved until its absolute sum is at most
  // 18688, and the result is scaled up again by the same shift. For example (40000, 0, 0) becomes
  // 10000 with shift 2 and returns as 40000; up to two low bits are lost on the way.
  int shift = 0;
  while (std::llabs(v[0]) + std::llabs(v[1]) + std::llabs(v[2]) > 18688) {
    for (auto& c : v) c >>= 1;
    ++shift;
  }
  std::int32_t r[3] = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                       static_cast<std::int32_t>(v[2])};
  Rotate(r, ViewMatrix, ROTATION_GENERAL);
  // Dividing by the view scales takes the zoom back out, so that distances and angles are measured
  // in unstretched space. ShadeFacet does the same to facet points.
  const std::int64_t out[3] = {std::int64_t{r[0]} * 16384 / Scale(CameraRecord.xscale),
                               std::int64_t{r[1]} * 16384 / Scale(CameraRecord.yscale), r[2]};
  for (int i = 0; i < 3; ++i) {
    const std::int64_t shifted = out[i] * (std::int64_t{1} << shift);
    // A point light gets the eye position back, which matches the facet centres in ShadeFacet. A
    // directional light stays a bare vector, because adding a position would bend its direction.
    e.pos[i] = static_cast<std::int32_t>(directional ? shifted : shifted + eye[i]);
  }
  // Beam axis: the light's -z through its own angles, its object's and
  // ancestors' rotations, and the view.
  std::int32_t axis[3] = {0, 0, -16384};
  std::int16_t m[MATRIX_ELEMENTS];
  std::uint16_t code = RotationMatrixB(lx, ly, lz, m);
  TransformPoint(axis, m, code);
  const std::uint8_t* o = ObjectRecordByNumber(object);
  // Climbs from the light's object to the root, applying each turning rotation in that order,
  // innermost first. A parent is followed only if it is a record in the world, and the guard ends
  // a looped chain.
  for (int guard = 0; o != nullptr && guard < 4096; ++guard) {
    if (const std::uint8_t* rot = TurningRotation(ReadU16LE(o + OBJECT_NUMBER))) {
      code = RotationMatrixB(ReadU16LE(rot + 4), ReadU16LE(rot + 6), ReadU16LE(rot + 8), m);
      TransformPoint(axis, m, code);
    }
    const std::uint8_t* up = Ptr(ReadU32LE(o + OBJECT_PARENT));
    o = ObjectRecordInWorld(up) ? up : nullptr;
  }
  TransformPoint(axis, ViewMatrix, ROTATION_GENERAL);
  e.axis[0] = static_cast<float>(axis[0]) * 16384.0f / Scale(CameraRecord.xscale) / 16384.0f;
  e.axis[1] = static_cast<float>(axis[1]) * 16384.0f / Scale(CameraRecord.yscale) / 16384.0f;
  e.axis[2] = static_cast<float>(axis[2]) / 16384.0f;
  // The record stores hundredths: 150 gives an exponent of 1.5. The edge factor starts at 1, so a
  // stored 0 leaves the beam edge as it is and 100 doubles its steepness.
  e.beamExponent = std::max(0.0f, ReadU16LE(light + 50) * 0.01f);
  e.edgeFactor = ReadU16LE(light + 64) * 0.01f + 1.0f;
  e.brightness = std::max(0.0f, static_cast<float>(ReadI32LE(light + 4)));
  e.fallOff = std::max(0.0f, ReadU16LE(light + 54) * 0.01f);
  e.flags = flags;
  e.reserved[0] = e.reserved[1] = e.reserved[2] = 255;
  e.object = object;
  ++LightCount;
}

void ShadeTree(std::uint8_t* run, std::uint8_t mode);

}  // namespace

// Visits siblings in a loop and children by recursion, so light slots are filled in tree order and
// lights beyond the limit are dropped. The depth limit and the guard stop damaged, circular links.
void CollectLights(const std::uint8_t* run) {
  if (++g_depth > TREE_DEPTH_LIMIT) {
    --g_depth;
    return;
  }
  auto* node = const_cast<std::uint8_t*>(run);
  int guard = 0;
  while (ObjectRecordInWorld(node) && LightCount < LIGHT_SOURCE_LIMIT && ++guard < 200000) {
    // The first round handles ExtraLight alone and does not advance the node, so the first
    // object's own light is still taken in the next round. RelightWorld clears the flag for each
    // pass.
    if (!g_firstRoundDone) {
      if (ExtraLight != nullptr && RecordLength(ExtraLight) >= 66) TakeLight(ExtraLight, 0);
      g_firstRoundDone = true;
      continue;
    }
    const std::uint16_t number = ReadU16LE(node + OBJECT_NUMBER);
    if (const std::uint8_t* light = ObjectSlot(number, SLOT_LIGHT, 66)) TakeLight(light, number);
    if (LightCount >= LIGHT_SOURCE_LIMIT) break;
    if (std::uint8_t* child = LinkedObject(node, ReadI32LE(node + OBJECT_CHILD))) CollectLights(child);
    node = LinkedObject(node, ReadI32LE(node + OBJECT_SIBLING));
  }
  --g_depth;
}

// Computes a level from 0 to 1 out of ambient light and the collected lights, then moves b along
// its ramp by the missing part. Facets are read as a point count, flags, a colour word and edge
// references from byte 4.
std::int16_t ShadeFacet(const std::uint8_t* facet, const std::uint8_t* map, std::int16_t b) {
  float level = 0;
  const std::uint8_t flags = facet[1];
  // Flag 0x04 reuses the previous facet's level and skips the light loop, so the order of facets
  // in a shape matters. With no level stored yet, the facet is calculated normally.
  if ((flags & 0x04) != 0 && LastShade >= 0) {
    level = LastShade;
  } else {
    const int n = facet[0];
    if (n == 0) return b;
    const std::int32_t xs = Scale(CameraRecord.xscale);
    const std::int32_t ys = Scale(CameraRecord.yscale);
    std::int64_t sum[3] = {0, 0, 0};
    std::int64_t raw[3] = {0, 0, 0};
    float pts[3][3] = {};
    for (int i = 0; i < n; ++i) {
      const std::uint16_t k = ReadU16LE(facet + 4 + 2 * i);
      ViewPoint p{};
      // The low 15 bits of k pick an edge and the top bit its second end; in the entry found, the
      // top bit picks the second point buffer. For k = 0x8003 the point number is at map offset
      // 14. A reference out of range leaves the point at zero.
      if (map != nullptr && (k & 0x7FFF) < ActiveEdgeCount) {
        const std::uint16_t v = ReadU16LE(map + 4 * (k & 0x7FFF) + ((k & 0x8000) != 0 ? 2 : 0));
        if ((v & 0x7FFF) < POINT_BUFFER_SIZE) p = (v & 0x8000) != 0 ? SecondPointBuffer[v & 0x7FFF] : PointBuffer[v];
      }
      const std::int64_t X = std::int64_t{p.x} * 16384 / xs;
      const std::int64_t Y = std::int64_t{p.y} * 16384 / ys;
      if (i < 3) {
        pts[i][0] = static_cast<std::int16_t>(X);
        pts[i][1] = static_cast<std::int16_t>(Y);
        pts[i][2] = p.z;
      }
      sum[0] += X;
      sum[1] += Y;
      sum[2] += p.z;
      raw[0] += p.x;
      raw[1] += p.y;
    }
    bool hasNormal = false;
    if (n >= 3) {
      const float d1[3] = {pts[0][0] - pts[1][0], pts[0][1] - pts[1][1], pts[0][2] - pts[1][2]};
      const float d2[3] = {pts[2][0] - pts[1][0], pts[2][1] - pts[1][1], pts[2][2] - pts[1][2]};
      // Cross product of the two sides that meet at the second point. It uses the first three
      // points alone, so their winding decides which way the facet faces.
      g_normal[0] = d1[1] * d2[2] - d1[2] * d2[1];
      g_normal[1] = d1[2] * d2[0] - d1[0] * d2[2];
      g_normal[2] = d1[0] * d2[1] - d1[1] * d2[0];
      g_normalLength = std::sqrt(g_normal[0] * g_normal[0] + g_normal[1] * g_normal[1] + g_normal[2] * g_normal[2]);
      hasNormal = true;
    } else {
      sum[0] = raw[0] * 16384 / xs;
      sum[1] = raw[1] * 16384 / ys;
      hasNormal = (flags & 0x40) != 0;
    }
    // A degenerate facet has no direction to weigh lights by.
    if (g_normalLength <= 0) hasNormal = false;
    const int s = std::min<int>(ScaleShift, 31);
    // Points were shrunk by ScaleShift to fit 16 bits, so the average is enlarged again before the
    // view position is added. This puts the centre in the same space as the point lights.
    const float centre[3] = {
        static_cast<float>((sum[0] / n) * (std::int64_t{1} << s) + CameraRecord.xview),
        static_cast<float>((sum[1] / n) * (std::int64_t{1} << s) + CameraRecord.yview),
        static_cast<float>((sum[2] / n) * (std::int64_t{1} << s) + CameraRecord.zview)};
    level = AmbientLevel / 256.0f;
    for (int i = 0; i < LightCount && i < LIGHT_SOURCE_LIMIT; ++i) {
      const LightSource& e = LightSources[i];
      float v[3];
      for (int c = 0; c < 3; ++c) {
        v[c] = (e.flags & LIGHT_DIRECTIONAL) != 0 ? static_cast<float>(e.pos[c])
                                                  : static_cast<float>(e.pos[c]) - centre[c];
      }
      const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // A light at the facet's own centre has no direction.
      if (d <= 0) continue;
      float f = 1.0f;
      if (e.beamExponent >= 0.001f) {
        const float a = e.axis[0] * v[0] + e.axis[1] * v[1] + e.axis[2] * v[2];
        if (a <= 0.001f) continue;
        f = std::pow(a / d, e.beamExponent);
        // Stretches the beam falloff around its midpoint: with an edge factor of 2, 0.75 becomes 1
        // and 0.25 becomes 0. Values below zero are not clamped here but dropped by the intensity
        // test below.
        f = (f - 0.5f) * e.edgeFactor + 0.5f;
        if (f > 1.0f) f = 1.0f;
      }
      const float intensity = std::pow(e.brightness / d, e.fallOff) * f;
      if (intensity < 0.0001f) continue;
      // Without a usable normal the light counts in full, whatever its angle. Otherwise it is
      // weighted by the cosine to the normal, and a light behind the facet lowers the level unless
      // it is marked as facing only.
      if (!hasNormal) {
        level += intensity;
      } else {
        const float c = g_normal[0] * v[0] + g_normal[1] * v[1] + g_normal[2] * v[2];
        if ((e.flags & LIGHT_FACING_ONLY) != 0 && c < 0.0001f) continue;
        level += c * intensity / (g_normalLength * d);
      }
    }
    if (level <= 0.001f) level = 0;
    if (level >= 0.999f) level = 1;
    LastShade = level;
  }
  const std::int8_t t = LightShadeTable != nullptr ? LightShadeTable[static_cast<std::uint8_t>(b)] : 0;
  // Full light keeps b and darkness adds the whole table step t. With t = 10 and level 0.25 the
  // sum is 7.99, so b moves by 7; for positive steps an exact half rounds down.
  return static_cast<std::int16_t>(b + static_cast<int>((1.0f - level) * t + 0.49f));
}

namespace {

// Shades a node's facets, then its children, then its siblings. Position and rotation are
// accumulated on the way down and undone after the children, so each sibling starts from the
// parent's state.
void ShadeTree(std::uint8_t* run, std::uint8_t mode) {
  if (++g_depth > TREE_DEPTH_LIMIT) {
    --g_depth;
    return;
  }
  int guard = 0;
  for (std::uint8_t* node = ObjectRecordInWorld(run) ? run : nullptr; node != nullptr && ++guard < 200000;
       node = LinkedObject(node, ReadI32LE(node + OBJECT_SIBLING))) {
    const std::uint16_t number = ReadU16LE(node + OBJECT_NUMBER);
    CurrentObject = number;
    CurrentObjectRecord = node;
    CurrentBendRecord = ObjectSlot(number, SLOT_BENDS, 6);
    CurrentAnimationRecord = ObjectSlot(number, SLOT_ANIMATION, 4);
    PointCursor = 0;
    const std::uint16_t shape = ReadU16LE(node + OBJECT_SHAPE);
    const int n = shape == 0xFFFF ? 0 : shape + 1;
    ShapeView view{};
    if (n < SHAPE_RUN_LIMIT && ShapeIndex.runs[n] != 0) {
      view.run = Ptr(ShapeIndex.runs[n]);
      view.runLength = 0x10000;  // a run ends at its 0xFFFF; the records bound each read
      const std::uint8_t* bank = *ShapeBankFields.buffer;
      if (bank != nullptr && view.run >= bank && view.run < bank + *ShapeBankFields.used) {
        view.runLength = static_cast<std::uint32_t>(bank + *ShapeBankFields.used - view.run);
      }
      const std::uint8_t* edges = Ptr(ShapeIndex.edges[n]);
      const std::uint8_t* facets = Ptr(ShapeIndex.facets[n]);
      // The word before the edge count is the record's length, including its four header bytes.
      // Twelve edges need 6 + 48 = 54; a shorter record leaves the view without edges.
      if (edges != nullptr && 6u + 4u * ReadU16LE(edges) <= ReadU16LE(edges - 2)) {
        view.edgeCount = ReadU16LE(edges);
        view.edges = edges + 2;
      }
      if (facets != nullptr && ReadU16LE(facets - 2) >= 6) {
        view.facets = facets;
        view.facetBytes = ReadU16LE(facets - 2) - 4u;
      }
    }
    for (int i = 0; i < 3; ++i) {
      AccumulatedPosition[i] = AddWrapped(AccumulatedPosition[i], ReadI32LE(node + OBJECT_POSITION + 4 * i));
    }
    // ShadeFacet adds the view position to a facet's centre, so it must hold this object's
    // accumulated position before shading starts.
    CameraRecord.xview = AccumulatedPosition[0];
    CameraRecord.yview = AccumulatedPosition[1];
    CameraRecord.zview = AccumulatedPosition[2];
    bool pushed = false;
    if (const std::uint8_t* rot = TurningRotation(number); rot != nullptr && RotationDepth < ROTATION_STACK_LIMIT) {
      // Only the outermost rotation picks the shift, and nested levels reuse it so that their
      // pivots share one unit. A pivot sum of 50000 gives shift 2, and a coordinate of 40000 is
      // stored as 10000.
      if (RotationDepth == 0) {
        std::int64_t total = 0;
        for (int i = 0; i < 3; ++i) total += std::llabs(std::int64_t{ReadI32LE(rot + 18 + 4 * i)});
        ScaleShift = 0;
        while (total > 18688) {
          total >>= 1;
          ++ScaleShift;
        }
      }
      RotationLevel& level = RotationStack[RotationDepth++];
      for (int i = 0; i < 3; ++i) level.pivot[i] = static_cast<std::int16_t>(ReadI32LE(rot + 18 + 4 * i) >> ScaleShift);
      level.code = RotationMatrixB(ReadU16LE(rot + 4), ReadU16LE(rot + 6), ReadU16LE(rot + 8), level.matrix);
      pushed = true;
    }
    std::uint32_t* colourWord = ObjectSlotWord(number, SLOT_COLOURS);
    auto* colours = colourWord != nullptr ? Ptr(*colourWord) : nullptr;
    const std::uint8_t* bases = ObjectSlot(number, SLOT_SHADES, 4);
    if (colours != nullptr && (mode != 0 || bases != nullptr) && view.facets != nullptr) {
      const ShapeView saved = CurrentShape;
      CurrentShape = view;
      // The corners and shape points must be in the point buffers, and ActiveEdgeCount set, before
      // the first ShadeFacet call, which looks points up through the edge list.
      GetObjectBoxCorners(node, &PointCursor);
      TransformShapePoints(&view, &PointCursor);
      ActiveEdgeCount = view.edgeCount;
      const std::uint16_t colourLength = RecordLength(colours);
      const std::uint16_t count = ReadU16LE(view.facets);
      std::uint32_t at = 2;
      for (std::uint16_t f = 0; f < count && at + 4 <= view.facetBytes; ++f) {
        const std::uint8_t* facet = view.facets + at;
        const std::uint32_t size = 4u + 2u * facet[0];
        if (at + size > view.facetBytes) break;
        at += size;
        const std::uint16_t o = ReadU16LE(facet + 2);
        std::int32_t base = 0;
        if (bases != nullptr) {
          base = o + 3u < RecordLength(bases) ? bases[o + 3] : 0;
        } else {
          // With no base colours, the present colour may already be shaded, so this walks back up
          // its ramp while the table steps grow. If entries 20 to 23 hold 3, 2, 1, 0 and entry 19
          // holds no more than 3, colour 22 goes back to 20. Repeated passes thus do not darken it
          // further.
          base = o + 3u < colourLength ? colours[o + 3] : 0;
          while (base > 0 && LightShadeTable != nullptr && LightShadeTable[base - 1] > LightShadeTable[base]) --base;
        }
        // Colour numbers start at 1, stored at byte 4 behind the header, so number 0 would hit the
        // length word. A base of 0 or flag 0x10 leaves the stored colour untouched.
        if (base != 0 && (facet[1] & 0x10) == 0 && facet[0] > 0 && o + 4u <= colourLength && o >= 1) {
          colours[o + 3] = static_cast<std::uint8_t>(ShadeFacet(facet, view.edges, static_cast<std::int16_t>(base)));
        }
      }
      CurrentShape = saved;
    }
    if (std::uint8_t* child = LinkedObject(node, ReadI32LE(node + OBJECT_CHILD))) ShadeTree(child, mode);
    for (int i = 0; i < 3; ++i) {
      AccumulatedPosition[i] = SubWrapped(AccumulatedPosition[i], ReadI32LE(node + OBJECT_POSITION + 4 * i));
    }
    if (pushed) --RotationDepth;
  }
  --g_depth;
}

}  // namespace

// Uses the lights already in LightSources and the present view and rotation state, so those must
// be set up first. The depth is reset because the two walks share it.
void LightObjectTree(std::uint8_t* run, std::uint8_t mode) {
  g_depth = 0;
  ShadeTree(run, mode);
}

void RelightWorld(std::uint8_t* root, std::uint8_t mode) {
  RotationDepth = 0;
  AccumulatedPosition[0] = AccumulatedPosition[1] = AccumulatedPosition[2] = 0;
  ScaleShift = 0;
  TriangleCount = 0;
  std::fill(ViewMatrix, ViewMatrix + MATRIX_ELEMENTS, std::int16_t{0});
  // An identity matrix and scales of 1.0 make view space equal to world space, so the baked shades
  // do not depend on where the camera looks.
  ViewMatrix[0] = ViewMatrix[4] = ViewMatrix[8] = 16384;
  const std::uint16_t xs = CameraRecord.xscale;
  const std::uint16_t ys = CameraRecord.yscale;
  CameraRecord.xscale = CameraRecord.yscale = 16384;
  g_firstRoundDone = false;
  LightCount = 0;
  g_depth = 0;
  // The light list must be complete before shading, as an object may be lit by one that comes
  // later in the tree.
  CollectLights(root);
  LightObjectTree(root, mode);
  CameraRecord.xscale = xs;
  CameraRecord.yscale = ys;
}
