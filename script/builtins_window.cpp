// Viewpoint window and screen drawing built-ins. A viewpoint's screen area is
// a "window" (also "console") to the scripts: they switch the current
// viewpoint, read and change its rectangle and scales through the camera
// record (the working copy of the current viewpoint), show or hide it, clear
// it or the whole screen and fill rectangles straight through the current
// display driver. What changes the screen works only while the viewer runs
// the world (view mode 16).
#include <algorithm>

#include "engine/base/command_codes.h"
#include "engine/command_dispatch.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "render/draw_2d.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/reference_types.h"
#include "script/value_stack.h"
#include "world/instantiate.h"
#include "world/world_load_services.h"

namespace {

constexpr std::int32_t FULL_SCALE = 16384;  // 1.0 in 2.14
constexpr std::uint32_t DRAWRECT_FULL_REDRAW = 0x1;

bool Running() { return ViewModeByte == VIEW_MODE_RUNNING; }

std::int32_t PopNumber() { return static_cast<std::int32_t>(PopInteger()); }

// The group head of viewpoint n along the chain (the last viewpoint marked as
// one at or before n, else the chain's first).
int GroupHead(int n) { return FindChainViewpoint(n); }

// Heads of groups along the chain: the first viewpoint and every marked one
// after it.
int CountGroupHeads() {
  // The chain's first viewpoint counts as a head whether marked or not, so the walk starts at the
  // second. An unmarked, a marked and an unmarked viewpoint give 2.
  int heads = 1;
  int at = NextChainViewpoint(ViewpointChainHead);
  // The step limit ends the walk if the links form a loop; a negative link is the normal end.
  for (int step = 0; step < VIEWPOINT_TABLE_SIZE && at >= 0; ++step) {
    const ViewpointRecord* r = ViewpointAt(at);
    if (r == nullptr) break;
    if ((r->winflags & WIN_GROUP) != 0) ++heads;
    at = r->nextwin;
  }
  return heads;
}

// Hides every viewpoint of the chain but the group that `head` leads.
void ShowOnlyGroup(int head) {
  int at = ViewpointChainHead;
  bool inGroup = false;
  for (int step = 0; step < VIEWPOINT_TABLE_SIZE && at >= 0; ++step) {
    ViewpointRecord* r = ViewpointAt(at);
    if (r == nullptr) break;
    // The head is tested before the mark, or its own WIN_GROUP would close the group at once. In
    // the chain 0, 2 (marked), 3, 5 (marked) with head 2, viewpoints 2 and 3 are shown, 0 and 5
    // hidden.
    if (at == head) inGroup = true;
    else if ((r->winflags & WIN_GROUP) != 0) inGroup = false;
    r->winflags = static_cast<std::uint16_t>(inGroup ? r->winflags & ~WIN_OFF : r->winflags | WIN_OFF);
    at = r->nextwin;
  }
}

// Fills the rectangle (ordered, inside the display) with `colour` on the
// current display: as a polygon where the driver fills polygons itself, else
// as spans.
void Fill(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, std::uint8_t colour) {
  // Colour 0 goes out as spans even where the driver fills polygons. The span call takes its rows
  // before its columns, unlike the polygon call.
  if ((CurrentDisplayFlags() & DISPLAY_MODE_DRAWS_POLYGONS) != 0 && colour != 0) {
    FillRectangle(x0, y0, x1, y1, colour);
  } else {
    FillSpanRows(y0, y1, x0, x1, colour);
  }
}

void ChangeResolution(std::uint32_t command) {
  DispatchCommand(command);
  // The layout hook is optional and runs after the command has been dispatched.
  if (WorldEngine.relayoutView != nullptr) WorldEngine.relayoutView();
}

}  // namespace

void HandleGetWindow() { PushEntry(SCRIPT_TYPE_INTEGER, CurrentViewpoint); }

void HandleSetWindow() {
  const std::int32_t n = PopNumber();
  // The argument is already off the stack here, so an ignored request still leaves the stack
  // balanced.
  if (ScriptMachine.status <= 0 || n < 0 || n > ViewpointPointerCount || !Running()) return;
  ViewpointRecord* target = ViewpointAt(n);
  if (target == nullptr) return;
  // The old head must be found before CurrentViewpoint changes, as it is compared with the new one
  // below.
  const int oldHead = GroupHead(CurrentViewpoint);
  // The camera record holds the old viewpoint's latest values. They are stored back before the
  // number changes and the new record is loaded over them, or the script's changes to the old
  // window would be lost.
  StoreCameraInto(ViewpointAt(CurrentViewpoint));
  CurrentViewpoint = static_cast<std::uint16_t>(n);
  LoadCameraFrom(target);
  SetStationViewpoint(CurrentStation, CameraRecord.worldvp);
  // With a single group there is nothing to switch. With several, visibility changes only when the
  // move crosses into another group.
  if (CountGroupHeads() > 1) {
    const int newHead = GroupHead(n);
    if (newHead != oldHead) {
      ShowOnlyGroup(newHead);
      // ShowOnlyGroup changed the flags in the records after the camera copy was loaded. Without
      // this line the copy would keep the old WIN_OFF bit and the next store would write it back.
      CameraRecord.winflags = target->winflags;
    }
    // Only the chain's first viewpoint or a marked one is also selected and gets new function bar
    // labels; moving to another member of a group skips both.
    if (n == ViewpointChainHead || (target->winflags & WIN_GROUP) != 0) {
      SelectViewpoint(n);
      ViewpointCalls.setFunctionBarLabels();
    }
  }
}

void HandleNextWindow() { PushReferenceTo(REF_READ_ONLY_SHORT, &CameraRecord.nextwin); }

void HandleSetWindowSize() {
  // Arguments come off in reverse: the script gives x centre, y centre, x size, y size.
  const std::int32_t ysize = PopNumber();
  const std::int32_t xsize = PopNumber();
  const std::int32_t ycentre = PopNumber();
  const std::int32_t xcentre = PopNumber();
  if (ScriptMachine.status <= 0 || !Running()) return;
  CameraRecord.xwincent = static_cast<std::uint16_t>(xcentre);
  CameraRecord.ywincent = static_cast<std::uint16_t>(ycentre);
  CameraRecord.xwinsize = static_cast<std::uint16_t>(xsize);
  CameraRecord.ywinsize = static_cast<std::uint16_t>(ysize);
  // The fit comes after all four stores, so it works on the complete new rectangle.
  FitViewpointToDisplay(&CameraRecord);
}

// Size and centre go out read-only, so scripts change them through HandleSetWindowSize, which also
// refits the window. The scales below are writable directly.
void HandleWindowXSize() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.xwinsize); }
void HandleWindowYSize() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.ywinsize); }
void HandleWindowXCentre() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.xwincent); }
void HandleWindowYCentre() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.ywincent); }
void HandleInitialWindowXSize() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.ixwnsize); }
void HandleInitialWindowYSize() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.iywnsize); }
void HandleInitialWindowXCentre() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.ixwncent); }
void HandleInitialWindowYCentre() { PushReferenceTo(REF_READ_ONLY_USHORT, &CameraRecord.iywncent); }
void HandleXScale() { PushReferenceTo(REF_WRITABLE_SHORT, &CameraRecord.xscale); }
void HandleYScale() { PushReferenceTo(REF_WRITABLE_SHORT, &CameraRecord.yscale); }
void HandleZScale() { PushReferenceTo(REF_WRITABLE_SHORT, &CameraRecord.zoom); }

void HandleAspectScale() {
  // A window without height has no ratio; the division is avoided and both scales stay as they
  // were.
  if (CameraRecord.ywinsize == 0) return;
  // The width to height ratio in 2.14. The larger scale is always 1.0 and the other shrinks, so
  // neither exceeds FULL_SCALE.
  const std::int32_t r = CameraRecord.xwinsize * FULL_SCALE / CameraRecord.ywinsize;
  if (r <= FULL_SCALE) {
    CameraRecord.yscale = static_cast<std::uint16_t>(r);
    CameraRecord.xscale = FULL_SCALE;
  } else {
    // 1 << 28 is 1.0 times 1.0 in 2.14, so the division yields the reciprocal in 2.14. A 640 by
    // 480 window gives r = 21845 and an xscale of 12288, which is 0.75.
    CameraRecord.xscale = static_cast<std::uint16_t>((std::int64_t{1} << 28) / r);
    CameraRecord.yscale = FULL_SCALE;
  }
}

// On and off change only the working copy; the viewpoint's own record gets the flag when the
// camera is stored back, as HandleSetWindow does.
void HandleWindowOn() { CameraRecord.winflags = static_cast<std::uint16_t>(CameraRecord.winflags & ~WIN_OFF); }
void HandleWindowOff() { CameraRecord.winflags = static_cast<std::uint16_t>(CameraRecord.winflags | WIN_OFF); }
// True is all bits set, -1 as a signed integer, and false is 0.
void HandleWindowShown() { PushEntry(SCRIPT_TYPE_INTEGER, (CameraRecord.winflags & WIN_OFF) != 0 ? 0 : 0xFFFFFFFFu); }

// The argument is taken off only to keep the stack balanced; nothing else changes.
void HandleSetActive() { PopInteger(); }

void HandleClearWindow() {
  // Only the low byte of the colour counts: 257 fills with colour 1.
  const auto colour = static_cast<std::uint8_t>(PopInteger());
  if (ScriptMachine.status <= 0 || !Running()) return;
  Fill(static_cast<std::int16_t>(CameraRecord.winleft), static_cast<std::int16_t>(CameraRecord.wintop),
       static_cast<std::int16_t>(CameraRecord.winright), static_cast<std::int16_t>(CameraRecord.winbottom), colour);
}

void HandleClearScreen() {
  const auto colour = static_cast<std::uint8_t>(PopInteger());
  if (ScriptMachine.status <= 0 || !Running()) return;
  // The span fill draws on the current display, so the loop makes each selected display current in
  // turn and the previous one is restored afterwards.
  const std::uint16_t previous = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  const int count = std::min<int>(SelectedDriverCounts[DRIVER_CLASS_DISPLAY], DRIVERS_PER_CLASS);
  for (int k = 0; k < count; ++k) {
    const std::uint8_t index = SelectedDriverLists[DRIVER_CLASS_DISPLAY][k];
    if (index >= DRIVERS_PER_CLASS || DisplayRecords[index] == nullptr) continue;
    CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = index;
    const DisplayModeRecord* mode = DisplayRecords[index];
    // Rows and columns are inclusive, so 480 rows run from 0 to 479; a mode without area has no
    // last row and is skipped.
    if (mode->height < 1 || mode->width < 1) continue;
    FillSpanRows(0, mode->height - 1, 0, static_cast<std::int16_t>(mode->width - 1), colour);
  }
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = previous;
  // The clear has wiped the picture the viewpoints had drawn, so a full redraw is requested.
  FullRedrawFlag = 1;
}

void HandleDrawRectangle() {
  const std::uint32_t flags = PopInteger();
  const auto colour = static_cast<std::uint8_t>(PopInteger());
  std::int32_t y1 = PopNumber();
  std::int32_t x1 = PopNumber();
  std::int32_t y0 = PopNumber();
  std::int32_t x0 = PopNumber();
  if (ScriptMachine.status <= 0 || !Running()) return;
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  if (mode == nullptr) return;
  // The corners may come in any order; the tests and the fill below rely on the smaller coordinate
  // being first.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const std::int32_t width = mode->width;
  const std::int32_t height = mode->height;
  // A rectangle wholly outside must be dropped before clamping. On a 640 wide display, columns 700
  // to 800 would otherwise both clamp to 639 and paint a line at the edge.
  if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return;
  Fill(static_cast<std::int16_t>(std::clamp(x0, 0, width - 1)), static_cast<std::int16_t>(std::clamp(y0, 0, height - 1)),
       static_cast<std::int16_t>(std::clamp(x1, 0, width - 1)), static_cast<std::int16_t>(std::clamp(y1, 0, height - 1)),
       colour);
  // Without this flag the rectangle is drawn and no full redraw is requested.
  if ((flags & DRAWRECT_FULL_REDRAW) != 0) FullRedrawFlag = 1;
}

void HandleResolutionUp() { ChangeResolution(COMMAND_PREVIOUS_DISPLAY_MODE); }
void HandleResolutionDown() { ChangeResolution(COMMAND_NEXT_DISPLAY_MODE); }

void HandleScreenHeight() {
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  // Without a current display mode the script gets 0, as it does for the width.
  PushEntry(SCRIPT_TYPE_INTEGER, mode == nullptr ? 0 : mode->height);
}

void HandleScreenWidth() {
  const DisplayModeRecord* mode = CurrentDisplayModeRecord();
  PushEntry(SCRIPT_TYPE_INTEGER, mode == nullptr ? 0 : mode->width);
}
