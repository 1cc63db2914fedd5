// Overlay boxes: outlines of size, bounds, collision and hidden-object boxes
// drawn through the ordinary point and facet pipeline.
#include <algorithm>
#include <vector>

#include "engine/base/viewer_mode.h"
#include "engine/config_records.h"
#include "engine/engine_settings.h"
#include "engine/object_geometry.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/facets.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "render/shape_points.h"

// Draws wire boxes around an object by passing a small built-in shape through the normal point and
// facet pipeline. DrawObjectBoxes picks the boxes by the view flags and expresses each relative to
// the accumulated position, DrawBox adjusts the rotation depth, and AddBoxOutline lends the box
// shape to the shared render state and puts that state back. In object editing mode this flag lets
// one call draw and makes later ones return at once.
std::uint8_t BoxesDoneThisView = 0;

namespace {


// The box shape: no points of its own, the 12 box edges and a line facet per
// edge in colour index 0, whose colour byte is set for each box.
std::vector<std::uint8_t>& BoxShape() {
  // Built on first use and then shared, so the colour byte written for one box stays until the
  // next overwrites it. Each record starts with a type word and a length word that counts both.
  static std::vector<std::uint8_t> run = [] {
    std::vector<std::uint8_t> v;
    auto word = [&](std::uint16_t w) {
      v.push_back(static_cast<std::uint8_t>(w));
      v.push_back(static_cast<std::uint8_t>(w >> 8));
    };
    word(0), word(8), word(0), word(1);
    static constexpr std::uint16_t kEdges[12][2] = {{3, 2}, {3, 1}, {1, 5}, {5, 7}, {7, 3}, {7, 6},
                                                     {5, 4}, {1, 0}, {2, 0}, {2, 6}, {0, 4}, {6, 4}};
    word(1), word(6 + 48), word(12);
    for (const auto& e : kEdges) word(e[0]), word(e[1]);
    word(2), word(6 + 12 * 8), word(12);
    for (std::uint16_t e = 0; e < 12; ++e) {
      v.push_back(2);
      v.push_back(0);
      // Each line facet names the same edge twice, the top bit choosing its second end. Edge 0 is
      // thus drawn from corner 3 to corner 2.
      word(0), word(e), word(static_cast<std::uint16_t>(e | 0x8000));
    }
    word(3), word(6);
    v.push_back(0);
    v.push_back(0);
    word(0xFFFF);
    return v;
  }();
  return run;
}

// A missing or short record gives colour 0 instead of a read beyond its body.
std::uint8_t InterfaceColour(int byte) {
  const ConfigRecord& r = DialogueAppearanceRecord;
  return r.body != nullptr && static_cast<std::size_t>(byte) < r.bodyLength ? r.body[byte] : 0;
}

// Draws `box` with the rotation depth changed by `depthChange` (-1 lowers
// it by one, -2 empties it) and the box flag set while it is changed.
void DrawBox(std::uint8_t* group, const OverlayBox& box, std::uint8_t colour, int depthChange) {
  // The whole box must be added while the depth is changed, because its corners are transformed
  // inside AddBoxOutline. Lowering stops at 0, since the unsigned depth would wrap.
  const std::uint16_t savedDepth = RotationDepth;
  if (depthChange == -1 && RotationDepth > 0) --RotationDepth;
  if (depthChange == -2) RotationDepth = 0;
  if (depthChange != 0) BoxFlag = 1;
  AddBoxOutline(group, &box, colour);
  RotationDepth = savedDepth;
  BoxFlag = 0;
}

// The origin stays zero, so the box starts at the object's own position and turns with it.
OverlayBox SizeBox(const std::uint8_t* object) {
  OverlayBox b{};
  for (int i = 0; i < 3; ++i) b.size[i] = ReadI32LE(object + OBJECT_SIZE + 4 * i);
  return b;
}

}  // namespace

// Expects CurrentObject and the accumulated position to describe the object being drawn. The group
// pointer is a copy, so changes the pipeline makes to it do not reach the caller.
void AddBoxOutline(std::uint8_t* group, const OverlayBox* box, std::uint8_t colour) {
  if (RenderWritePosition == nullptr) return;
  static constexpr int kCleared[4] = {SLOT_COLOURS, SLOT_SHADES, SLOT_SORT, SLOT_ANIMATED_COLOURS};
  std::uint32_t saved[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (std::uint32_t* word = ObjectSlotWord(CurrentObject, kCleared[i])) {
      // The object's own colour, shade and sort records would otherwise apply to the box's facets.
      // A saved 0 later means there is nothing to put back.
      saved[i] = *word;
      *word = 0;
    }
  }
  std::vector<std::uint8_t>& run = BoxShape();
  // The colour byte lies before one padding byte and the two-byte end mark, hence four from the
  // end.
  run[run.size() - 4] = colour;
  const ShapeView savedShape = CurrentShape;
  CurrentShape = ShapeView{};
  CurrentShape.run = run.data();
  CurrentShape.runLength = static_cast<std::uint32_t>(run.size());
  // Skips the 8-byte point record and the edge record's type, length and count words, to the first
  // edge. The facet pointer below stops at the count word instead, so its byte total includes 2
  // for the count.
  CurrentShape.edges = run.data() + 8 + 6;
  CurrentShape.edgeCount = 12;
  CurrentShape.facets = run.data() + 8 + 54 + 4;
  CurrentShape.facetBytes = 2 + 12 * 8;
  // The edge list names corners 0 to 7, so the corners must land at the start of the point buffer.
  PointCursor = 0;
  // The origin is added just for the corner calculation and taken off again; wrapped arithmetic
  // makes the two steps cancel exactly even on overflow.
  for (int i = 0; i < 3; ++i) AccumulatedPosition[i] = AddWrapped(AccumulatedPosition[i], box->origin[i]);
  const std::uint16_t codes = GetBoxCornersOfSize(box->size, &PointCursor);
  for (int i = 0; i < 3; ++i) AccumulatedPosition[i] = SubWrapped(AccumulatedPosition[i], box->origin[i]);
  if ((codes >> 8) == 0) {
    PrepareShapeFacetsUnclipped(CurrentShape.facets, CurrentShape.edges, &RenderWritePosition, &group, 0);
  } else {
    PrepareShapeFacets(CurrentShape.facets, CurrentShape.edges, &RenderWritePosition, &group);
  }
  CurrentShape = savedShape;
  for (int i = 0; i < 4; ++i) {
    if (saved[i] == 0) continue;
    if (std::uint32_t* word = ObjectSlotWord(CurrentObject, kCleared[i])) *word = saved[i];
  }
}

void DrawObjectBoxes(std::uint8_t* object, std::uint8_t* group, std::uint16_t hidden) {
  if (ViewModeByte == VIEW_MODE_OBJECT_EDITING) {
    if (BoxesDoneThisView != 0) return;
    BoxesDoneThisView = 1;
  }
  const std::uint16_t number = ReadU16LE(object + OBJECT_NUMBER);
  if ((ViewFlags & VIEW_FLAG_SIZE_BOXES) != 0 &&
      (ReadU16LE(object + OBJECT_SHAPE) != 0xFFFF || DefaultShape.facets == nullptr)) {
    DrawBox(group, SizeBox(object), InterfaceColour(3), 0);
  }
  if ((ViewFlags & VIEW_FLAG_BOUNDS_BOXES) != 0) {
    // The three cases exclude each other: a turned box enclosing the object, its sorting box, or
    // its plain size box. The first already includes the object's rotation, so it is drawn one
    // level lower to avoid turning it twice.
    const bool turned = TurningRotation(number) != nullptr;
    const bool boundsTurn = (object[OBJECT_OPTION_BYTE_60] & 0x80) != 0;
    const bool sorting = ObjectSlot(number, SLOT_SORTING_BOX, 28) != nullptr;
    if (boundsTurn && turned) {
      OverlayBox b{};
      std::int64_t lo[3];
      std::int64_t hi[3];
      TurnedBoxExtents(object, lo, hi);
      for (int i = 0; i < 3; ++i) {
        // Extents become an offset from the object's position: position 100 with extents 80 to 150
        // gives origin -20 and size 70.
        b.origin[i] = static_cast<std::int32_t>(lo[i] - ReadI32LE(object + OBJECT_POSITION + 4 * i));
        b.size[i] = static_cast<std::int32_t>(hi[i] - lo[i]);
      }
      DrawBox(group, b, InterfaceColour(9), -1);
    } else if (sorting) {
      OverlayBox b{};
      ObjectSortBox(object, b.origin, b.size);
      // The top rotation level is removed only if this object turns; otherwise that level would be
      // an ancestor's and must stay.
      DrawBox(group, b, InterfaceColour(9), turned ? -1 : 0);
    } else if (boundsTurn) {
      DrawBox(group, SizeBox(object), InterfaceColour(9), 0);
    }
  }
  if ((ViewFlags & VIEW_FLAG_COLLISION_BOXES) != 0 && (object[OBJECT_OPTION_BYTE_61] & 0x40) == 0) {
    // Collision boxes show only below ancestors that are marked for it.
    const std::uint8_t* up = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(object + OBJECT_PARENT)));
    for (int guard = 0; ObjectRecordInWorld(up) && ReadU16LE(up + OBJECT_NUMBER) != 0 && guard < 4096; ++guard) {
      if ((up[OBJECT_OPTION_BYTE_61] & 0x40) == 0) return;
      up = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(up + OBJECT_PARENT)));
    }
    const std::uint8_t locks = (object[OBJECT_OPTION_BYTE_61] & 0x01) != 0 ? 7 : 0;
    const std::uint8_t* boxes = ObjectSlot(number, SLOT_COLLISION_BOXES, 6);
    // Without a collision record the object's size serves as its single box.
    const std::uint16_t count = boxes != nullptr ? ReadU16LE(boxes + 4) : 1;
    for (std::uint16_t k = 0; k < count; ++k) {
      std::int32_t origin[3] = {0, 0, 0};
      std::int32_t size[3];
      if (boxes != nullptr) {
        // Entries take 48 bytes after a 6-byte head, so the second box needs a length of 102. A
        // count larger than the record holds ends the loop here.
        if (6u + 48u * (k + 1) > RecordLength(boxes)) break;
        const std::uint8_t* e = boxes + 6 + 48 * k;
        for (int i = 0; i < 3; ++i) {
          size[i] = ReadI32LE(e + 4 * i);
          origin[i] = ReadI32LE(e + 12 + 4 * i);
        }
      } else {
        for (int i = 0; i < 3; ++i) size[i] = ReadI32LE(object + OBJECT_SIZE + 4 * i);
      }
      std::uint16_t frame = number;
      // An object without its own rotation may follow a rotating target named in its motion
      // record. The box is then measured in the target's frame, so its origin is made relative to
      // the target's position.
      if (locks == 0 && ObjectSlot(number, SLOT_ROTATION, 10) == nullptr) {
        const std::uint8_t* motion = ObjectSlot(number, SLOT_MOTION, 28);
        if (motion != nullptr) {
          const std::uint16_t t = ReadU16LE(motion + 26);
          const std::uint8_t* target = ObjectRecordByNumber(t);
          if (target != nullptr && ObjectSlot(t, SLOT_ROTATION, 10) != nullptr) {
            for (int i = 0; i < 3; ++i) origin[i] = SubWrapped(origin[i], ReadI32LE(target + OBJECT_POSITION + 4 * i));
            frame = t;
          }
        }
      }
      std::int64_t lo[3];
      std::int64_t hi[3];
      WorldBoxExtents(origin, size, frame, locks, lo, hi);
      OverlayBox b{};
      for (int i = 0; i < 3; ++i) {
        // The extents are world coordinates and already turned, so the accumulated position is
        // subtracted and the rotation stack emptied. With extents 500 to 620 and a position of
        // 450, the origin is 50 and the size 120.
        b.origin[i] = static_cast<std::int32_t>(lo[i] - AccumulatedPosition[i]);
        b.size[i] = static_cast<std::int32_t>(hi[i] - lo[i]);
      }
      DrawBox(group, b, InterfaceColour(8), -2);
    }
  }
  // An object counts as hidden through its own flag or through the caller's argument.
  if ((ViewFlags & VIEW_FLAG_SHOW_HIDDEN) != 0 &&
      ((ReadU32LE(object + OBJECT_FLAGS) & OBJECT_FLAG_INVISIBLE) != 0 || hidden != 0)) {
    DrawBox(group, SizeBox(object), InterfaceColour(28), 0);
  }
}
