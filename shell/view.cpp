/*
 * Runs the 3D view window: it turns window messages into engine steps, pointer state and
 * display-mode changes. Messages reach WindowProc through the procedure registered in Create, and
 * its handlers update the shared pointer record before StepView picks under the pointer and runs a
 * frame. Size changes and requested redraws go through FitViewToDisplayMode, which settles the
 * mode and sets ViewSizeReady, without which StepView does nothing. EngineStarted gates drawing,
 * sizing and stepping, while StepInProgress and MoveInProgress keep nested messages from starting
 * a second step or fit.
 */
#include "shell/view.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "driver_records.h"
#include "engine/base/viewer_mode.h"
#include "engine/camera.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/base/exit_text.h"
#include "engine/frame_cycle.h"
#include "engine/host/viewer_service_record.h"
#include "engine/input_poll.h"
#include "engine/base/random.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "include/display_list.h"
#include "platform/address_space.h"
#include "platform/dialog_message_box.h"
#include "platform/local_time.h"
#include "platform/message_queue.h"
#include "shell/main_frame.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/status_window.h"

CWinZWDView* TheView = nullptr;
// Cleared by OnSize and set at the end of a completed fit. While it is 0 no step runs, so a
// minimized view stays still until it gets a usable size again.
int ViewSizeReady = 0;
// Makes the next paint refit the view instead of only presenting the last frame. A fit that goes
// ahead clears it, but one turned away for too small a size leaves it set, so a later paint tries
// again.
int RedrawRequested = 0;
int StepInProgress = 0;
int MoveInProgress = 0;
// The mode the last completed fit settled on. ChooseDisplayModeFit refuses to step down into it
// and takes mode 3 instead.
std::int16_t PreviousDisplayMode = 0;
PointerShape CurrentCursor = PointerShape::Arrow;
ClientPoint LastViewPointer = {0, 0};

namespace {

constexpr std::uint32_t kSpaceKey = 0x20;


// Shows the frame already drawn without advancing the world, which makes it usable while paused or
// inside a running step.
void PresentLastFrame() {
  CallDriverSlot(DRIVER_CLASS_DISPLAY, CurrentDriverIndex[DRIVER_CLASS_DISPLAY], DISPLAY_SLOT_PRESENT, 0);
}


std::uint8_t* PointerRecordBytes() { return reinterpret_cast<std::uint8_t*>(CurrentMouseRecord); }

// The owner is the view that Create passed at registration, so the view has to stay alive until
// its destructor unregisters the window.
std::intptr_t ViewProcedure(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  return static_cast<CWinZWDView*>(owner)->WindowProc(message, wparam, lparam);
}

// Button handlers in the order the pointer's buttons are compared.
constexpr std::uint16_t kButtonBits[3] = {MOUSE_BUTTON_LEFT, MOUSE_BUTTON_RIGHT, MOUSE_BUTTON_THIRD};
// Parallel to kButtonBits: the same index means the same button in both tables and in the button
// argument of OnButtonDown and OnButtonUp.
constexpr std::uintptr_t kMessageBits[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};

}  // namespace

// The world's initial pointer flags, less the capture, become the pointer
// state.
void TakeInitialPointerFlags() {
  // Without initial flags from the engine the present state is kept, but the capture bits are
  // dropped in either case.
  PointerStateFlags = (ShellEngine.initialPointerFlags != nullptr ? *ShellEngine.initialPointerFlags
                                                                  : PointerStateFlags) &
                      ~POINTER_CAPTURE_BITS;
}

// Unpacks the record by byte offset: x at 0, y at 2, buttons at 4, each two bytes, then one
// steering byte at 6. With no current record all fields come back zero.
PointerRecordFields ReadPointerRecord() {
  PointerRecordFields f{};
  const std::uint8_t* p = PointerRecordBytes();
  if (p == nullptr) return f;
  std::memcpy(&f.x, p, 2);
  std::memcpy(&f.y, p + 2, 2);
  std::memcpy(&f.buttons, p + 4, 2);
  f.steering = p[6];
  return f;
}

// Has to keep the same offsets as ReadPointerRecord. Callers read, change and write back the whole
// set, so fields they do not touch keep their values; with no current record the write is dropped.
void WritePointerRecord(const PointerRecordFields& f) {
  std::uint8_t* p = PointerRecordBytes();
  if (p == nullptr) return;
  std::memcpy(p, &f.x, 2);
  std::memcpy(p + 2, &f.y, 2);
  std::memcpy(p + 4, &f.buttons, 2);
  p[6] = f.steering;
}

CWinZWDView::CWinZWDView() {
  EngineStarted = 0;
  TheView = this;
}

CWinZWDView::~CWinZWDView() {
  // The closing hook runs only for a started engine, and before the window is unregistered and
  // TheView cleared.
  if (EngineStarted != 0) CallApplicationHook(ServiceSlot::HookViewClosing);
  if (window_ != 0) UnregisterMessageWindow(window_);
  // A view created later has already taken over TheView, and destroying the older one must not
  // clear it.
  if (TheView == this) TheView = nullptr;
}

bool CWinZWDView::Create(WindowHandle window, WindowHandle frame) {
  if (window == 0) return false;
  window_ = window;
  frame_ = frame;
  RegisterMessageWindow(window, ViewProcedure, this);
  return true;
}

// Advances the world by one frame with the pointer at x, y. The call is dropped, not queued, when
// the engine is not started, the size is not ready, the shell is busy or a step is already
// running. Every return after StepInProgress is set has to clear it again, or no later step would
// run.
void StepView(int x, int y) {
  if (EngineStarted == 0 || ViewSizeReady == 0 || ShellBusy != 0 || StepInProgress != 0) return;
  StepInProgress = 1;
  if (WorldPaused != 0) {
    PresentLastFrame();
    StepInProgress = 0;
    return;
  }
  PointerRecordFields record = ReadPointerRecord();
  record.x = static_cast<std::int16_t>(x);
  // An interlaced view has half the rows, so a window y of 301 is recorded as 150.
  record.y = static_cast<std::int16_t>((ViewFlags & VIEW_FLAG_INTERLACED) != 0 ? y / 2 : y);
  record.steering = (PointerStateFlags & POINTER_CAPTURED) != 0 ? 1 : 0;
  WritePointerRecord(record);

  // A plug-in viewer whose page has gone has nothing left to show.
  if (PluginMode != 0 && !ForeignWindowExists(HostWindowHandle)) std::exit(1);

  if (ShellEngine.pollMoveBarDrag != nullptr) ShellEngine.pollMoveBarDrag();

  // Refreshed before picking, because the outside flag is one of those that suppress the pick
  // below.
  if (PointerIsOverWindow(ViewWindowHandle)) {
    PointerStateFlags &= ~POINTER_OUTSIDE_VIEW;
  } else {
    PointerStateFlags |= POINTER_OUTSIDE_VIEW;
  }

  std::uint16_t picked = 0;
  const std::uint32_t noPick =
      POINTER_CAPTURED | POINTER_CAPTURED_BY_TOGGLE | POINTER_OUTSIDE_VIEW | POINTER_IN_MOVEMENT_BAR;
  if ((PointerStateFlags & noPick) == 0 && ShellEngine.pickObjectAt != nullptr) {
    picked = ShellEngine.pickObjectAt(record.x, record.y);
  }
  // With several users the current viewpoint's world viewpoint is replaced by the local station's
  // before the frame is run.
  if (UserCount > 1) {
    ViewpointRecord* current = ViewpointAt(CurrentViewpoint);
    if (current != nullptr) current->worldvp = StationViewpointOf(LocalStation, current->worldvp);
  }

  RunFrame(ViewpointChainHead);

  // Gets 0 when picking was suppressed or unavailable, so the hover state is updated on every
  // unpaused step.
  if (ShellEngine.updateHyperlinkHover != nullptr) ShellEngine.updateHyperlinkHover(picked);
  StepInProgress = 0;
}

void StepViewAtRecord() {
  const PointerRecordFields record = ReadPointerRecord();
  StepView(record.x, record.y);
}

// Does not fit the view itself: the flag and the invalidation leave that to the next OnDraw.
void RelayoutView() {
  if (MainFrame != nullptr) MainFrame->RecalcLayout();
  UpdateStatusBar();
  if (TheView != nullptr) InvalidateWindow(TheView->window());
  RedrawRequested = 1;
}

// Finds the mode whose frame fits strictly inside the window in both directions, stepping down
// from the given mode; an exact match keeps the mode without a move. With no borders, a 700 by 500
// window at 0, 0, mode 2 and previous mode 0, 800 by 600 does not fit, so mode 1 is tried and
// gives 639 by 479 at 28, 8. When nothing fits the result is mode 3, with no move.
DisplayModeFit ChooseDisplayModeFit(int mode, int previousMode, int left, int top, int w, int h, int bx,
                                    int by) {
  for (;;) {
    int targetW = 0;
    int targetH = 0;
    switch (mode) {
      case 0: targetW = 319 + bx; targetH = 239 + by; break;
      case 1: targetW = 639 + bx; targetH = 479 + by; break;
      default: targetW = 800 + bx; targetH = 600 + by; break;
    }
    if (w > targetW && h > targetH) {
      // Centres the frame in the space left over, then cuts the position to a multiple of 4: a
      // spare width of 61 gives 30, which becomes 28.
      const int x = (left + (w - bx - targetW) / 2) / 4 * 4;
      const int y = (top + (h - by - targetH) / 2) / 4 * 4;
      return DisplayModeFit{mode, true, x, y, targetW, targetH};
    }
    if (w == targetW && h == targetH) return DisplayModeFit{mode, false, 0, 0, 0, 0};
    // Below mode 0 comes 3, which ends the search. Since the mode otherwise drops by one each
    // pass, the loop always finishes.
    int lower = mode == 0 ? 3 : mode - 1;
    if (mode != 0 && lower == previousMode) lower = 3;
    if (lower == 3) return DisplayModeFit{3, false, 0, 0, 0, 0};
    mode = lower;
  }
}

// Asks the display driver for its target with an empty one, keeps the device
// context and puts the target back at once. The answer is the driver's own
// record of the previous target, which the second call overwrites, so it is
// copied first.
void ReadDisplayOutputContext() {
  DisplayTarget query{0, 0, 0, 0, 1};
  const int display = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  const auto* answer = reinterpret_cast<const DisplayTarget*>(CallDriverSlot(
      DRIVER_CLASS_DISPLAY, display, DISPLAY_SLOT_SET_TARGET, reinterpret_cast<DriverWord>(&query)));
  if (answer == nullptr) return;
  DisplayTarget current = *answer;
  DisplayOutputContext = current.deviceContext;
  CallDriverSlot(DRIVER_CLASS_DISPLAY, display, DISPLAY_SLOT_SET_TARGET, reinterpret_cast<DriverWord>(&current));
}

void FitViewToDisplayMode(CWinZWDView* view, int width, int height) {
  // Sizes this small, including the 0 by 0 OnSize passes for a minimized window, leave the mode,
  // RedrawRequested and ViewSizeReady as they are.
  if (width <= 10 || height <= 10) {
    UpdateStatusBar();
    return;
  }
  const int bx = WindowBorderWidth();
  const int by = WindowBorderHeight();
  RedrawRequested = 0;
  const int modeBefore = CurrentDisplayMode;
  int mode = modeBefore;
  if (mode >= 3) {
    mode = 3;
  } else if (MoveInProgress == 0) {
    WindowRect r{};
    if (view != nullptr && GetViewRect(view->window(), &r)) {
      const DisplayModeFit fit =
          ChooseDisplayModeFit(mode, PreviousDisplayMode, r.left, r.top, r.right - r.left, r.bottom - r.top, bx, by);
      mode = fit.mode;
      if (fit.move) {
        // Moving the window can send WM_SIZE back to this view, and OnSize returns at once while
        // this is set.
        MoveInProgress = 1;
        MoveViewWindow(view->window(), fit.x, fit.y, fit.width, fit.height);
        MoveInProgress = 0;
      }
    }
  }
  // Mode 3 has no fixed size: the frame is laid out again and the view fills its area.
  if (mode == 3) {
    if (MainFrame != nullptr) MainFrame->RecalcLayout();
    if (view != nullptr) FillViewArea(view->window());
  }
  PreviousDisplayMode = static_cast<std::int16_t>(mode);
  // The fit's point size goes to the display with the mode itself: a display
  // that read points of another size from the display lists would draw the
  // frame's polygons out of their own bytes.
  SetViewPointSize(4);
  // Set even when unchanged: the driver refits its frame to the window.
  CurrentDisplayMode = 0xFF;
  // A mode the display refuses leaves the one it had, not the marker.
  if (SetDisplayMode(mode) != 0 && CurrentDisplayMode == 0xFF) {
    CurrentDisplayMode = static_cast<std::uint8_t>(modeBefore);
  }
  DriverEnv.displayMode = CurrentDisplayMode;
  FullRedrawFlag = 1;
  LoadCameraFrom(ViewpointAt(CurrentViewpoint));
  // Steps only if an earlier fit left ViewSizeReady set. Coming from OnSize, which clears it,
  // StepView returns at once and OnSize presents the last frame afterwards.
  if (TheView != nullptr) StepViewAtRecord();
  ViewSizeReady = 1;
  ReadDisplayOutputContext();
  UpdateStatusBar();
}

std::intptr_t CWinZWDView::WindowProc(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  const int x = PointParameterX(lparam);
  const int y = PointParameterY(lparam);
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP) LastViewPointer = ClientPoint{x, y};
  const bool acted = message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                     message == WM_MBUTTONDOWN;
  // Told before the message is handled, so the engine hears of the key or button press ahead of
  // any step it causes.
  if (acted && ShellEngine.userActedInView != nullptr) ShellEngine.userActedInView();
  switch (message) {
    case WM_PAINT: OnDraw(); return 0;
    // For WM_SIZE the two halves of lparam are the client width and height, so x and y carry a
    // size here.
    case WM_SIZE: OnSize(static_cast<int>(wparam), x, y); return 0;
    // Claims the background as erased, so the system does not paint over the frame.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: OnMouseMove(wparam, x, y); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(0, x, y); return 0;
    case WM_LBUTTONUP: OnButtonUp(0, x, y); return 0;
    case WM_RBUTTONDOWN: OnButtonDown(1, x, y); return 0;
    case WM_RBUTTONUP: OnButtonUp(1, x, y); return 0;
    case WM_MBUTTONDOWN: OnButtonDown(2, x, y); return 0;
    case WM_MBUTTONUP: OnButtonUp(2, x, y); return 0;
    case WM_SETFOCUS: OnSetFocus(); return 0;
    case WM_KILLFOCUS: OnKillFocus(); return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<std::uint32_t>(wparam)); return 0;
    case WM_KEYUP: return 0;
    case WM_SETCURSOR: SetWindowPointerShape(window_, CurrentCursor); return 1;
    default: return 0;
  }
}

void CWinZWDView::OnDraw() {
  if (EngineStarted == 0) return;
  // A paint asked for while a step runs (a message box the world opened
  // from inside it is a modal loop, and paints go on there) shows the last
  // frame: the step draws the next one itself.
  if (ShellBusy != 0 || StepInProgress != 0) {
    PresentLastFrame();
  } else if (RedrawRequested != 0) {
    int w = 0;
    int h = 0;
    GetClientSize(window_, &w, &h);
    FitViewToDisplayMode(this, w, h);
    StepViewAtRecord();
  } else if (ViewSizeReady != 0) {
    PresentLastFrame();
  }
}

void CWinZWDView::OnSize(int type, int width, int height) {
  if (EngineStarted == 0) return;
  // The fit's own move of the view is not fitted again.
  if (MoveInProgress != 0) return;
  ViewSizeReady = 0;
  if (type == static_cast<int>(SIZE_MINIMIZED)) {
    width = 0;
    height = 0;
  }
  FitViewToDisplayMode(this, width, height);
  PresentLastFrame();
}

void CWinZWDView::OnUpdate() {
  int w = 0;
  int h = 0;
  GetClientSize(window_, &w, &h);
  if (EngineStarted == 0) return;
  TakeInitialPointerFlags();
  // Starting from mode 3 makes the fit skip the search for a fixed size and fill the view area.
  CurrentDisplayMode = 3;
  FitViewToDisplayMode(this, w, h);
  GoToViewpoint(UserCount > 1 ? StationViewpointOf(LocalStation, CameraRecord.startvp) : CameraRecord.startvp);
}

// Compares the buttons held according to the message with those recorded. The record is read
// afresh for each button because the handlers called in the loop rewrite it.
void CWinZWDView::OnMouseMove(std::uintptr_t flags, int x, int y) {
  // A button that changed while the view did not see it (released outside
  // after the capture was lost) is put right through its own handler.
  for (int b = 0; b < 3; ++b) {
    const bool held = (flags & kMessageBits[b]) != 0;
    const bool recorded = (ReadPointerRecord().buttons & kButtonBits[b]) != 0;
    if (held == recorded) continue;
    if (held) {
      OnButtonDown(b, x, y);
    } else {
      OnButtonUp(b, x, y);
    }
  }
  StepView(x, y);
}

// The button goes into the record before the step, since StepView rereads the record and replaces
// only position and steering. The left and right buttons also end a pause; the third leaves
// WorldPaused alone and steps at the recorded position instead of x, y.
void CWinZWDView::OnButtonDown(int button, int x, int y) {
  PointerRecordFields record = ReadPointerRecord();
  record.buttons |= kButtonBits[button];
  if (button == 2) {
    WritePointerRecord(record);
    CapturePointer(window_);
    StepViewAtRecord();
    return;
  }
  WorldPaused = 0;
  CapturePointer(window_);
  WritePointerRecord(record);
  StepView(x, y);
}

void CWinZWDView::OnButtonUp(int button, int x, int y) {
  PointerRecordFields record = ReadPointerRecord();
  record.buttons &= static_cast<std::uint16_t>(~kButtonBits[button]);
  ReleasePointer();
  WritePointerRecord(record);
  if (button != 2) StepView(x, y);
}

// The space key toggles pointer capture: a second press releases it. Nothing happens in the
// movement bar, or when neither capture nor toggle mode is allowed.
void CWinZWDView::OnKeyDown(std::uint32_t key) {
  if (key != kSpaceKey) return;
  if ((PointerStateFlags & POINTER_IN_MOVEMENT_BAR) != 0) return;
  if ((PointerStateFlags & (POINTER_CAPTURE_ALLOWED | POINTER_TOGGLE_MODE)) == 0) return;
  if ((PointerStateFlags & POINTER_CAPTURED) != 0) {
    PointerStateFlags &= ~POINTER_CAPTURED;
    ReleasePointer();
    return;
  }
  // The centre is the recorded pointer position or half the display's size, so a width of 640
  // gives 320. Without a display record it stays 0, 0.
  std::uint16_t cx = 0;
  std::uint16_t cy = 0;
  if ((PointerStateFlags & POINTER_CENTRE_AT_POINTER) != 0) {
    const PointerRecordFields record = ReadPointerRecord();
    cx = static_cast<std::uint16_t>(record.x);
    cy = static_cast<std::uint16_t>(record.y);
  } else {
    const DisplayModeRecord* display = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
    if (display != nullptr) {
      cx = static_cast<std::uint16_t>(static_cast<std::int16_t>(display->width) >> 1);
      cy = static_cast<std::uint16_t>(static_cast<std::int16_t>(display->height) >> 1);
    }
  }
  CaptureCentre[0] = cx;
  CaptureCentre[1] = cy;
  PointerStateFlags |= POINTER_CAPTURED;
  CapturePointer(window_);
}

void CWinZWDView::OnSetFocus() {
  InvalidateWindow(window_);
  UpdateWindowNow(window_);
}

namespace {
void ClearPointerButtons() {
  PointerRecordFields record = ReadPointerRecord();
  record.buttons &= static_cast<std::uint16_t>(~(MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT | MOUSE_BUTTON_THIRD));
  WritePointerRecord(record);
}
}  // namespace

// Button releases may go to another window once focus is lost, so the recorded buttons are cleared
// here instead of staying held. Position and steering are kept.
void CWinZWDView::OnKillFocus() {
  ReleasePointer();
  ClearPointerButtons();
}

void CWinZWDView::OnDragLeave() { ClearPointerButtons(); }
