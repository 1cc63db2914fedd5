// The 3-D view item: a record of the world drawn inside a dialogue, seen by
// a camera that orbits the record's centre. Dragging turns the camera;
// dragging with Shift held moves it nearer or farther. The engine's camera is
// borrowed only for the drawing and put back before the item returns.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_frames.h"
#include "dialogue/item_kinds.h"
#include "display_list.h"
#include "engine/base/viewer_mode.h"
#include "engine/camera.h"
#include "engine/engine_settings.h"
#include "engine/base/trig_tables.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "little_endian.h"
#include "object_records.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "render/display_lists.h"
#include "dialogue/dialogue_focus.h"
#include "dialogue/item_messages.h"

namespace {

// Draws a world record inside a dialogue item and lets the pointer orbit or zoom the camera around
// it. ViewItemHandler receives the item's messages: opening allocates the LastPointer buffer that
// ViewEvent needs, and drawing goes to DrawView. The two sides meet in the item's elevation,
// azimuth and distance attributes: a drag writes them and asks for a redraw, and DrawView turns
// them into a camera position. DrawView works through the engine's global camera, so what it
// changes there has to be put back.
constexpr std::uint16_t VIEW_MASK = 282;
constexpr std::uint16_t NORMAL_ZOOM = 0x2000;
constexpr std::uint16_t WIN_FIT = 2;
constexpr std::uint16_t SHIFT_BITS = DIALOGUE_SHIFT_RIGHT | DIALOGUE_SHIFT_LEFT;
constexpr double LEAST_ZOOM_FACTOR = 0.5;

// Where the pointer was at the last press, entry or drag step. Drags are measured from here one
// step at a time, not from the press.
struct LastPointer {
  std::int16_t x, y;
};

// Angles are 16-bit with 65536 to the turn, so 0x4000 is a quarter turn; the cast wraps the sum,
// as 0xC000 + 0x4000 gives 0.
double Cos(std::uint16_t a) { return Sine(static_cast<std::uint16_t>(a + 0x4000)); }

// The world record of attribute 11 and its subject, or null: only a record
// of the world part is drawn, and only when it names a subject.
std::uint8_t* WorldRecord(const ItemMessage* m, std::uint8_t** subject) {
  const auto address = static_cast<std::uint32_t>(GetItemAttrInt(m->itemRecord, ATTR_VALUE));
  if (address == 0) return nullptr;
  auto* record = static_cast<std::uint8_t*>(PointerFrom32(address));
  if (!ObjectRecordInWorld(record) || ReadU16LE(record) != 0) return nullptr;
  const std::int32_t offset = ReadI32LE(record + OBJECT_CHILD);
  if (offset == 0) return nullptr;
  *subject = LinkedObject(record, offset);
  return *subject != nullptr ? record : nullptr;
}

void DrawView(const ItemMessage* m) {
  FrameRequest r = ItemFrameRequest(m);
  r.fillColour = 1;
  DrawItemFrame(&r);
  std::uint8_t* subject = nullptr;
  std::uint8_t* world = WorldRecord(m, &subject);
  if (world == nullptr) return;
  const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
  // A side of 1 would make the half size below (1 >> 1) - 1 = -1, which is 65535 once stored
  // unsigned.
  if (w < 2 || h < 2) return;
  const auto elevation = static_cast<std::uint16_t>(GetItemAttrInt(m->itemRecord, ATTR_ELEVATION));
  const auto azimuth = static_cast<std::uint16_t>(GetItemAttrInt(m->itemRecord, ATTR_AZIMUTH));
  double distance = GetItemAttrFloat(m->itemRecord, ATTR_DISTANCE);
  // A NaN would pass through the clamp in place, and converting it to an integer is undefined.
  if (!std::isfinite(distance)) distance = 0;
  const double cx = ReadI32LE(subject + OBJECT_SIZE) / 2.0;
  const double cy = ReadI32LE(subject + OBJECT_SIZE + 4) / 2.0;
  const double cz = ReadI32LE(subject + OBJECT_SIZE + 8) / 2.0;

  // The camera rides the subject while it is drawn, so that its position is
  // taken in the subject's own frame.
  std::uint8_t* entry = StationWorldViewpoint();
  // The station's ridden object is shared state: its number is kept here and written back on the
  // last line.
  const std::uint16_t riddenBefore = entry != nullptr ? ReadU16LE(entry + WVP_OBJECT) : 0;
  if (entry != nullptr) WriteU16LE(entry + WVP_OBJECT, ReadU16LE(subject + OBJECT_NUMBER));

  AddDrawCommand(-1, nullptr, 0, 1, FRAME_LIST);
  const ViewpointRecord savedCamera = CameraRecord;
  const std::int16_t savedOrtho = OrthoDepth;
  const std::uint32_t savedFlags = ViewFlags;
  OrthoDepth = 0;
  CameraRecord.xwinsize = static_cast<std::uint16_t>((w >> 1) - 1);
  CameraRecord.ywinsize = static_cast<std::uint16_t>((h >> 1) - 1);
  CameraRecord.xwincent = static_cast<std::uint16_t>(r.x0 + (w >> 1));
  CameraRecord.ywincent = static_cast<std::uint16_t>(r.y0 + (h >> 1));
  CameraRecord.winflags = WIN_FIT;
  FitViewpointToDisplay(&CameraRecord);
  const double se = Sine(elevation), ce = Cos(elevation), sa = Sine(azimuth), ca = Cos(azimuth);
  // Clamping comes before the cast because converting a double outside the 32-bit range is
  // undefined.
  auto place = [](double v) { return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
  // The camera is set on a sphere around the centre. Sines are scaled by 2^14, so a product of two
  // is brought back by 2^-28 and a single one by 2^-14. With both angles 0 the position is (cx,
  // cy, cz - distance).
  CameraRecord.xvoff = place(ce * sa * distance * std::ldexp(1.0, -28) + cx);
  CameraRecord.yvoff = place(se * distance * std::ldexp(1.0, -14) + cy);
  CameraRecord.zvoff = place(cz - ca * ce * distance * std::ldexp(1.0, -28));
  CameraRecord.xvroff = elevation;
  CameraRecord.yvroff = azimuth;
  CameraRecord.zvroff = 0;
  CameraRecord.zoom = static_cast<std::int16_t>(NORMAL_ZOOM);
  ViewFlags &= ~VIEW_FLAG_CENTRE_CROSS;
  RenderView(world);
  ViewFlags = savedFlags;
  // The list is sorted and drawn before the camera and OrthoDepth are restored, so the item's own
  // view is still in place here.
  DrawDisplayList(SortDisplayList());
  CameraRecord = savedCamera;
  OrthoDepth = savedOrtho;
  if (entry != nullptr) WriteU16LE(entry + WVP_OBJECT, riddenBefore);
}

void Remember(const DialogueEvent* e, LastPointer* last) {
  last->x = e->x;
  last->y = e->y;
}

std::int32_t ViewEvent(ItemMessage* m) {
  const DialogueEvent* e = m->parameter.event;
  const std::uint32_t flags = ItemFlagsOf(m);
  if ((flags & ITEM_FLAG_DISABLED) != 0) return 0;
  auto* last = static_cast<LastPointer*>(GetItemBuffer());
  if (last == nullptr) return 1;
  // Entering only notes where the pointer came in: a capture without a
  // button held would keep every later event on this item.
  if (LeftPress(e) || e->code == DIALOGUE_EVENT_ENTER) {
    Remember(e, last);
    if (LeftPress(e)) PointerCaptured = true;
    return 0;
  }
  if (e->code == DIALOGUE_EVENT_MOVE && (e->buttons & 1) != 0) {
    // Steps are fractions of the item's size. The divisor is y0 - y1, so with y1 = y0 + 200 a move
    // 20 down gives -0.1. An item without height gives an infinity or NaN, which the isfinite
    // tests below discard.
    const double dy = static_cast<double>(e->y - last->y) / (m->y0 - m->y1);
    const double dx = static_cast<double>(e->x - last->x) / (m->x1 - m->x0);
    if ((e->shiftFlags & SHIFT_BITS) != 0) {
      if (std::isfinite(dy)) {
        // Dragging down brings the camera nearer: dy = -0.1 gives 0.7, while -0.25 would give 0.25
        // and is raised to 0.5. The floor keeps one step from making the distance zero or
        // negative. A distance of 0 stays 0, as it is only multiplied.
        const double factor = std::max(dy * 3 + 1, LEAST_ZOOM_FACTOR);
        SetItemAttrFloat(m->itemRecord, ATTR_DISTANCE,
                         static_cast<float>(GetItemAttrFloat(m->itemRecord, ATTR_DISTANCE) * factor));
      }
    } else {
      // A drag across the whole item is one full turn. The 64-bit step lets negative and large
      // angles wrap: 65000 + 0.1 * 65536 truncates to 71553 and becomes 6017.
      auto turn = [](double angle, double by) {
        const double turned = std::isfinite(by) ? angle + by * 65536 : angle;
        return static_cast<float>(static_cast<std::uint16_t>(static_cast<std::int64_t>(std::trunc(turned))));
      };
      SetItemAttrFloat(m->itemRecord, ATTR_ELEVATION, turn(GetItemAttrInt(m->itemRecord, ATTR_ELEVATION), dy));
      SetItemAttrFloat(m->itemRecord, ATTR_AZIMUTH, turn(GetItemAttrInt(m->itemRecord, ATTR_AZIMUTH), dx));
    }
    // The new position is stored only after both differences are taken; otherwise the next step
    // would count this one again.
    Remember(e, last);
    RedrawItem();
    return ITEM_VALUE_CHANGED;
  }
  if (LeftRelease(e)) {
    ActionOnRelease(flags);
    PointerCaptured = false;
  }
  return 0;
}

}  // namespace

std::int32_t ViewItemHandler(ItemMessage* m) {
  switch (m->code) {
    case ITEM_MSG_DRAW:
      if ((ItemFlagsOf(m) & ITEM_FLAG_HIDDEN) == 0) DrawView(m);
      return 0;
    case ITEM_MSG_OPEN: {
      // ViewEvent gets this buffer back through GetItemBuffer, so the item reports failure when
      // there is none.
      auto* last = static_cast<LastPointer*>(AllocateItemBuffer(sizeof(LastPointer)));
      if (last == nullptr) return 1;
      *last = LastPointer{0, 0};
      AddItemHitRect(m, POINTER_KEEP, VIEW_MASK);
      return 0;
    }
    case ITEM_MSG_EVENT:
      return ViewEvent(m);
    case ITEM_MSG_FOCUS:
      PointerCaptured = false;
      return 0;
    default:
      return 0;
  }
}
