// Shape-point transformation.
#include "render/shape_points.h"

#include <algorithm>
#include <cstdlib>

#include "little_endian.h"
#include "render/camera.h"
#include "render/clipping.h"

namespace {

// The frame count of the point record being transformed.
std::uint16_t g_frames = 1;

// Scale-shift limit: eye-relative sums at most this large stay inside 16 bits
// after every later step.
constexpr std::int64_t SHIFT_LIMIT = 18688;

// Keeps the low 16 bits and wraps instead of saturating, so 40000 becomes -25536; values have to
// be scaled down beforehand to survive it.
std::int16_t Low16(std::int32_t v) { return static_cast<std::int16_t>(v); }

// Reduces modulo 2^32 by way of unsigned types, so an oversized sum wraps just as 32-bit addition
// would.
std::int32_t Wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Brings the fixed depth to the scale EyeStep gives the co-ordinates; the cap at 15 keeps the
// shift count within a 16-bit value.
std::int16_t OrthoDepthShifted() {
  return static_cast<std::int16_t>(OrthoDepth >> std::min<std::uint16_t>(ScaleShift, 15));
}

// Turns a point (x, y, w, z layout) about a pivot.
void TurnAboutPivot(std::int16_t p[4], const std::int16_t pivot[3], const std::int16_t matrix[MATRIX_ELEMENTS],
                    std::uint16_t code) {
  // z sits in slot 3 of the vector layout, so slot 2 takes no part in the pivot moves.
  p[0] = Low16(p[0] - pivot[0]);
  p[1] = Low16(p[1] - pivot[1]);
  p[3] = Low16(p[3] - pivot[2]);
  RotateVector(p, matrix, code);
  p[0] = Low16(p[0] + pivot[0]);
  p[1] = Low16(p[1] + pivot[1]);
  p[3] = Low16(p[3] + pivot[2]);
}

// Runs from the last opened bend outwards. Pivots are taken from ObjectSpacePoints, which holds
// unbent co-ordinates, so an inner bend has to turn the point before the bends around it do.
void ApplyBends(std::int32_t v[3]) {
  std::int16_t p[4] = {Low16(v[0]), Low16(v[1]), 0, Low16(v[2])};
  for (int level = BendDepth - 1; level >= 0; --level) {
    TurnAboutPivot(p, BendStack[level].pivot, BendStack[level].matrix, BendStack[level].code);
  }
  v[0] = p[0];
  v[1] = p[1];
  v[2] = p[3];
}

// Eye-relative, shifted down by the scale shift.
void EyeStep(const std::int32_t v[3], ViewPoint* out) {
  const std::int32_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
  std::int32_t r[3];
  for (int i = 0; i < 3; ++i) {
    // The sum is formed unsigned so that overflow wraps, then made signed again before the shift
    // so that a negative offset keeps its sign. An offset of 40000 with ScaleShift 2 comes out as
    // 10000, which fits 16 bits.
    const std::uint32_t sum = static_cast<std::uint32_t>(v[i]) +
                              static_cast<std::uint32_t>(AccumulatedPosition[i]) -
                              static_cast<std::uint32_t>(eye[i]);
    r[i] = static_cast<std::int32_t>(sum) >> std::min<std::uint16_t>(ScaleShift, 31);
  }
  out->x = Low16(r[0]);
  out->y = Low16(r[1]);
  out->z = Low16(r[2]);
}

// Applies the open rotations from the innermost outwards and the view matrix last, because each
// pivot belongs to the frame its own rotation works in.
void RotationStep(ViewPoint* out) {
  std::int16_t p[4] = {out->x, out->y, 0, out->z};
  for (int level = std::min<int>(RotationDepth, ROTATION_STACK_LIMIT) - 1; level >= 0; --level) {
    TurnAboutPivot(p, RotationStack[level].pivot, RotationStack[level].matrix, RotationStack[level].code);
  }
  RotateVector(p, ViewMatrix, ROTATION_GENERAL);
  out->x = p[0];
  out->y = p[1];
  out->z = p[3];
  // With a fixed depth, z keeps only its sign, so points behind the eye stay behind it, and x and
  // y are scaled by OrthoShift instead of by distance.
  if (OrthoDepth != 0) {
    const std::int16_t depth = OrthoDepthShifted();
    out->z = out->z < 0 ? Low16(-depth) : depth;
    const int s = std::min<int>(OrthoShift, 15);
    out->x = static_cast<std::int16_t>(out->x >> s);
    out->y = static_cast<std::int16_t>(out->y >> s);
  }
}

void FinishPoint(ViewPoint* out) {
  // The zoom is a fraction with 14 bits after the point: 16384 leaves w equal to z, 32768 doubles
  // it. z must be final before this runs.
  out->w = Low16((std::int32_t{out->z} * CameraRecord.zoom) >> 14);
  out->shift = ScaleShift;
}

// An interpolation end: PointBuffer entry, or SecondPointBuffer with bit 15.
const ViewPoint& NamedPoint(std::uint16_t index) {
  static const ViewPoint kNone{};
  const std::uint16_t i = index & 0x7FFF;
  // An index past the buffer yields a zero point instead of reading outside it.
  if (i >= POINT_BUFFER_SIZE) return kNone;
  return (index & 0x8000) != 0 ? SecondPointBuffer[i] : PointBuffer[i];
}

// Object-space positions are kept only for PointBuffer entries, so an index with bit 15 set, like
// one out of range, gives the object's origin.
const std::int32_t* NamedObjectPoint(std::uint16_t index) {
  static const std::int32_t kNone[3] = {0, 0, 0};
  if ((index & 0x8000) != 0 || index >= POINT_BUFFER_SIZE) return kNone;
  return ObjectSpacePoints[index];
}

// Returns a + (b - a) * weight / 2^shift, where weight 0 counts as 1. From 100 to 200 with shift
// 2, weight 3 gives 175 and weight 0 gives 125.
std::int32_t Interpolate(std::int32_t a, std::int32_t b, int shift, int weight) {
  const std::int64_t d = std::int64_t{b} - a;
  const int s = std::min(shift, 62);
  const std::int64_t step = weight == 0 ? (d >> s) : ((d * weight) >> s);
  return Wrap32(a + step);
}

// The view point of an object-space point at the accumulated position (no
// bends): the eye and rotation steps and the divisor.
void TransformObjectOrigin(ViewPoint* out) {
  // The point itself is zero, so the result depends on AccumulatedPosition alone;
  // GetBoxCornersOfSize moves that to reach the other corners.
  const std::int32_t zero[3] = {0, 0, 0};
  EyeStep(zero, out);
  RotationStep(out);
  FinishPoint(out);
}

}  // namespace

// The kind selects the source: 0 holds object co-ordinates, 1 fractions of the box size, 2 a blend
// of two points already made, 3 co-ordinates made eye-relative before any bend. Entries must be
// made in order, since later ones may read earlier points or a changed ScaledOrigin.
ViewPoint* TransformShapePoint(const std::uint8_t* entry, ViewPoint* out) {
  const std::uint16_t header = ReadU16LE(entry);
  const std::uint8_t* data = entry + 2;
  if ((header & POINT_ANIMATED) != 0 && CurrentAnimationRecord != nullptr) {
    const int track = (header >> 3) & 7;
    const std::uint8_t* rec = CurrentAnimationRecord;
    // The two-byte value of track 2 starts at offset 36, so the record must be at least 38 bytes
    // long.
    if (RecordLength(rec) >= 10 + 14 * track) {
      const std::int16_t v = ReadI16LE(rec + 8 + 14 * track);
      // The high byte is a frame number counted from 1: 0x0300 gives k = 2 and skips 12 bytes of
      // data. A high byte of 0 gives -1 and leaves the first set in use.
      const int k = (v >> 8) - 1;
      // A frame beyond the point's own data sets takes the first set.
      if (k >= 0 && k < g_frames) data += 6 * k;
    }
  }
  const std::ptrdiff_t index = out - PointBuffer;
  const bool bent = CurrentBendRecord != nullptr;
  const int kind = header & POINT_KIND_MASK;
  switch (kind) {
    case 0:
    case 1: {
      std::int32_t v[3] = {ReadI16LE(data), ReadI16LE(data + 2), ReadI16LE(data + 4)};
      if (kind == 1 && !bent) {
        std::int16_t p[4] = {Low16(v[0]), Low16(v[1]), 0, Low16(v[2])};
        // EdgeMatrix holds the box edges already turned into view space, so this one product
        // replaces the eye and rotation steps. GetBoxCornersOfSize must have set the matrix and
        // ScaledOrigin for this object first.
        RotateVector(p, EdgeMatrix, ROTATION_GENERAL);
        out->x = Low16(p[0] + ScaledOrigin[0]);
        out->y = Low16(p[1] + ScaledOrigin[1]);
        out->z = Low16(p[3] + ScaledOrigin[2]);
        if (OrthoDepth != 0) {
          const std::int16_t depth = OrthoDepthShifted();
          out->z = out->z < 0 ? Low16(-depth) : depth;
        }
        break;
      }
      // Bends work on real object co-ordinates, so the fraction is expanded here: 8192 along a
      // size of 1000 gives 500.
      if (kind == 1 && CurrentObjectRecord != nullptr) {
        for (int i = 0; i < 3; ++i) {
          const std::int64_t size = ReadI32LE(CurrentObjectRecord + OBJECT_SIZE + 4 * i);
          v[i] = Wrap32((v[i] * size) >> 14);
        }
      }
      if (bent) {
        // Stored before bending, because later bend pivots and blended points read the unbent
        // position.
        if (index >= 0 && index < POINT_BUFFER_SIZE) std::copy(v, v + 3, ObjectSpacePoints[index]);
        ApplyBends(v);
      }
      EyeStep(v, out);
      RotationStep(out);
      break;
    }
    case 2: {
      const std::uint16_t a = ReadU16LE(data);
      const std::uint16_t b = ReadU16LE(data + 2);
      const int s = data[4];
      const int m = data[5];
      const ViewPoint& pa = NamedPoint(a);
      const ViewPoint& pb = NamedPoint(b);
      // The ends are view points already, so the blend needs no eye or rotation step.
      out->x = Low16(Interpolate(pa.x, pb.x, s, m));
      out->y = Low16(Interpolate(pa.y, pb.y, s, m));
      out->z = Low16(Interpolate(pa.z, pb.z, s, m));
      // The unbent position is blended too, so that this point can in turn serve as a pivot or an
      // end.
      if (bent && index >= 0 && index < POINT_BUFFER_SIZE) {
        const std::int32_t* oa = NamedObjectPoint(a);
        const std::int32_t* ob = NamedObjectPoint(b);
        for (int i = 0; i < 3; ++i) ObjectSpacePoints[index][i] = Interpolate(oa[i], ob[i], s, m);
      }
      if (OrthoDepth != 0) {
        const std::int16_t depth = OrthoDepthShifted();
        // Ends on opposite sides of the eye blend to a depth between the two allowed values;
        // anything but +depth is put at -depth.
        if (out->z != depth) out->z = Low16(-depth);
      }
      break;
    }
    case 3: {
      const std::int32_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
      std::int32_t v[3];
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t sum = std::uint32_t{ReadU16LE(data + 2 * i)} +
                                  static_cast<std::uint32_t>(AccumulatedPosition[i]) -
                                  static_cast<std::uint32_t>(eye[i]);
        v[i] = Low16(static_cast<std::int32_t>(sum) >> std::min<std::uint16_t>(ScaleShift, 31));
      }
      if (bent) {
        if (index >= 0 && index < POINT_BUFFER_SIZE) std::copy(v, v + 3, ObjectSpacePoints[index]);
        ApplyBends(v);
      }
      out->x = Low16(v[0]);
      out->y = Low16(v[1]);
      out->z = Low16(v[2]);
      RotationStep(out);
      break;
    }
    default:
      break;
  }
  // Kinds 4 to 7 leave the slot as it was, yet it still counts as a point, so the numbering of
  // later points holds.
  if (kind <= 3) FinishPoint(out);
  // From here on, scaled points are placed from this point instead of box corner 0, until another
  // such entry or new box corners replace the origin.
  if ((header & POINT_ORIGIN) != 0) {
    ScaledOrigin[0] = out->x;
    ScaledOrigin[1] = out->y;
    ScaledOrigin[2] = out->z;
  }
  return out + 1;
}

std::uint16_t TransformShapePoints(const ShapeView* run, std::uint16_t* cursor) {
  // Drops any bends left open by the previous run, which would otherwise turn this run's points.
  BendDepth = 0;
  std::uint16_t n = 0;
  const std::uint8_t* record = nullptr;
  std::uint16_t length = 0;
  if (run != nullptr && run->run != nullptr && run->runLength >= 8 &&
      ReadU16LE(run->run) == 0) {
    record = run->run;
    // The record's own length is trusted only up to the end of the run.
    length = std::min<std::uint32_t>(ReadU16LE(record + 2), run->runLength);
  }
  if (record != nullptr && length >= 8) {
    n = ReadU16LE(record + 4);
    // At least one frame, so an animated entry never counts as having no data.
    g_frames = std::max<std::uint16_t>(ReadU16LE(record + 6), 1);
    const std::uint8_t* bends = CurrentBendRecord;
    const std::uint16_t bendLength = RecordLength(bends);
    const std::uint16_t bendCount = bends != nullptr && bendLength >= 6 ? ReadU16LE(bends + 4) : 0;
    std::uint16_t used = 0;
    std::uint32_t at = 8;
    for (std::uint16_t i = 0; i < n; ++i) {
      // Stops at the first entry that does not fit, so the points made before it remain usable.
      if (*cursor >= POINT_BUFFER_SIZE || at + 2 > length) {
        n = i;
        break;
      }
      const std::uint16_t header = ReadU16LE(record + at);
      // An animated entry with 3 frames takes 2 + 18 = 20 bytes, a plain one 8.
      const std::uint32_t size = 2 + ((header & POINT_ANIMATED) != 0 ? 6u * g_frames : 6u);
      if (at + size > length) {
        n = i;
        break;
      }
      // Bend ranges count points from 8, since the box corners take numbers 0 to 7.
      const std::uint32_t index = i + 8u;
      // Finished bends are closed before new ones open, which frees their levels. Only the
      // innermost is tested, so ranges have to nest.
      if (bends != nullptr) {
        while (BendDepth > 0 && BendStack[BendDepth - 1].last < index) --BendDepth;
        // Bends are taken in record order and the scan stops at the first that starts later, so
        // they must be sorted by first point. Two bends need 42 bytes.
        while (used < bendCount && 6u + 18u * (used + 1) <= bendLength) {
          const std::uint8_t* e = bends + 6 + 18 * used;
          if (ReadU16LE(e + 12) > index) break;
          ++used;
          // Bends nested deeper than the stack are left out.
          if (BendDepth >= ROTATION_STACK_LIMIT) continue;
          BendLevel& level = BendStack[BendDepth++];
          const std::uint16_t pivot = ReadU16LE(e + 16);
          // The pivot must be a corner or a point made earlier, or its slot still holds an older
          // position.
          const std::int32_t* p = NamedObjectPoint(pivot);
          for (int c = 0; c < 3; ++c) level.pivot[c] = Low16(p[c]);
          level.code = RotationMatrixB(ReadU16LE(e), ReadU16LE(e + 2), ReadU16LE(e + 4), level.matrix);
          level.last = ReadU16LE(e + 14);
        }
      }
      TransformShapePoint(record + at, &PointBuffer[*cursor]);
      ++*cursor;
      at += size;
    }
  }
  PointLimit = *cursor;
  // Codes are computed from entry 0, so box corners at the start of the buffer count in the result
  // too.
  return ComputeClipOutcodes(PointBuffer, PointOutcodes, static_cast<std::int16_t>(*cursor));
}

// Transforms only corner 0 and its three neighbours, then adds edge vectors for the other four.
// Eight slots that no longer fit restart at 0, overwriting earlier points.
std::uint16_t GetBoxCornersOfSize(const std::int32_t size[3], std::uint16_t* cursor) {
  if (*cursor > POINT_BUFFER_SIZE - BOX_CORNER_COUNT) *cursor = 0;
  // Inside an open rotation or a box being drawn, the earlier shift stays, so the points keep one
  // common scale.
  if (RotationDepth == 0 && BoxFlag == 0) {
    const std::int32_t eye[3] = {CameraRecord.xview, CameraRecord.yview, CameraRecord.zview};
    std::int64_t d = 0;
    for (int i = 0; i < 3; ++i) {
      const std::int64_t v = std::int64_t{size[i]} + std::llabs(std::int64_t{AccumulatedPosition[i]} - eye[i]);
      d = std::max(d, v);
    }
    ScaleShift = 0;
    // Halves the largest reach until it fits: 100000 becomes 50000, 25000, 12500, giving a shift
    // of 3.
    while (d > SHIFT_LIMIT) {
      d >>= 1;
      ++ScaleShift;
    }
  }
  ViewPoint* c = &PointBuffer[*cursor];
  TransformObjectOrigin(&c[0]);
  // Corner numbers are bit sets, 4 for x, 2 for y and 1 for z, so corner 5 is the far end in x and
  // z.
  const int axisCorner[3] = {4, 2, 1};
  for (int axis = 0; axis < 3; ++axis) {
    ViewPoint& corner = c[axisCorner[axis]];
    if (size[axis] == 0) {
      corner = c[0];
      continue;
    }
    const std::int32_t saved = AccumulatedPosition[axis];
    AccumulatedPosition[axis] = Wrap32(std::int64_t{saved} + size[axis]);
    TransformObjectOrigin(&corner);
    // The position has to be put back, since the next axis and all later points of the object
    // start from it.
    AccumulatedPosition[axis] = saved;
  }
  std::int16_t edge[3][3];  // per axis x, y, z: the vector from corner 0
  for (int axis = 0; axis < 3; ++axis) {
    const ViewPoint& corner = c[axisCorner[axis]];
    edge[axis][0] = Low16(corner.x - c[0].x);
    edge[axis][1] = Low16(corner.y - c[0].y);
    edge[axis][2] = Low16(corner.z - c[0].z);
  }
  for (int row = 0; row < 3; ++row) {
    // The edges become columns, so multiplying by (x, y, z) adds up that share of each edge.
    for (int col = 0; col < 3; ++col) EdgeMatrix[3 * row + col] = edge[col][row];
  }
  ScaledOrigin[0] = c[0].x;
  ScaledOrigin[1] = c[0].y;
  ScaledOrigin[2] = c[0].z;
  auto sum = [&](ViewPoint& out, const ViewPoint& base, const std::int16_t* a, const std::int16_t* b) {
    out.x = Low16(base.x + a[0] + (b != nullptr ? b[0] : 0));
    out.y = Low16(base.y + a[1] + (b != nullptr ? b[1] : 0));
    out.z = Low16(base.z + a[2] + (b != nullptr ? b[2] : 0));
    FinishPoint(&out);
  };
  sum(c[3], c[2], edge[2], nullptr);
  sum(c[5], c[4], edge[2], nullptr);
  sum(c[6], c[4], edge[1], nullptr);
  sum(c[7], c[4], edge[1], edge[2]);
  for (int k = 0; k < BOX_CORNER_COUNT; ++k) {
    const std::size_t at = *cursor + k;
    // Unbent corners, stored so that bends can pivot on them and blended points can use them.
    ObjectSpacePoints[at][0] = (k & 4) != 0 ? size[0] : 0;
    ObjectSpacePoints[at][1] = (k & 2) != 0 ? size[1] : 0;
    ObjectSpacePoints[at][2] = (k & 1) != 0 ? size[2] : 0;
  }
  const std::uint16_t first = *cursor;
  *cursor = static_cast<std::uint16_t>(*cursor + BOX_CORNER_COUNT);
  PointLimit = *cursor;
  // Covers just these eight corners, unlike TransformShapePoints, which starts at entry 0.
  return ComputeClipOutcodes(&PointBuffer[first], &PointOutcodes[first], BOX_CORNER_COUNT);
}

std::uint16_t GetObjectBoxCorners(const std::uint8_t* object, std::uint16_t* cursor) {
  std::int32_t size[3];
  for (int i = 0; i < 3; ++i) size[i] = ReadI32LE(object + OBJECT_SIZE + 4 * i);
  return GetBoxCornersOfSize(size, cursor);
}
