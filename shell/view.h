// The view: the window the world is drawn in. Once the world has started,
// StepView runs one world frame at a time.
#pragma once

#include <cstdint>

#include "library_status.h"
#include "platform/main_window.h"
#include "platform/window_message.h"

class CWinZWDView {
 public:
  CWinZWDView();
  ~CWinZWDView();
  CWinZWDView(const CWinZWDView&) = delete;
  CWinZWDView& operator=(const CWinZWDView&) = delete;

  // Takes the view window inside the frame: false when there is none.
  bool Create(WindowHandle window, WindowHandle frame);
  WindowHandle window() const { return window_; }

  std::intptr_t WindowProc(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);

  void OnDraw();
  void OnSize(int type, int width, int height);
  void OnUpdate();
  void OnMouseMove(std::uintptr_t flags, int x, int y);
  void OnButtonDown(int button, int x, int y);  // 0 left, 1 right, 2 third
  void OnButtonUp(int button, int x, int y);
  void OnKeyDown(std::uint32_t key);
  void OnSetFocus();
  void OnKillFocus();
  void OnDragLeave();

  int viewpointsDialogOpen = 0;
  const ApplicationRecord* webLink = nullptr;

 private:
  WindowHandle window_ = 0;
  WindowHandle frame_ = 0;
};

extern CWinZWDView* TheView;
extern int ViewSizeReady;
extern int RedrawRequested;
extern int StepInProgress;
extern int MoveInProgress;
extern std::int16_t PreviousDisplayMode;
extern PointerShape CurrentCursor;
// Where the view last saw the pointer, in its client area.
struct ClientPoint {
  int x, y;
};
extern ClientPoint LastViewPointer;

// Copies the world's initial pointer flags, less the capture bits, into the
// pointer state.
void TakeInitialPointerFlags();

// One world frame with the pointer at (x, y) of the view's client area.
//
// Nine places call it, not the main loop alone (CWinZWDApp::Run, twice: with
// the mouse driver's record or with the pointer the view last saw). Each
// needs its frame before the next message is handled:
// - the pointer's move, press and release (OnMouseMove, OnButtonDown,
//   OnButtonUp, and the third button's press through StepViewAtRecord): the
//   handler writes the buttons into the pointer record and the world sees
//   that state in a frame of its own, so a click quicker than a loop pass is
//   not lost between two frames;
// - a refit of the view (FitViewToDisplayMode, and the paint that follows
//   RelayoutView, both through StepViewAtRecord): the display shows a frame
//   drawn for its new mode and size at once, not the one drawn for the old;
// - a viewpoint button (SelectViewpointAndStep): the viewpoint event it
//   posts is run before the status bar is updated to show the new viewpoint.
// StepInProgress turns a call from inside a frame (a dialogue's or message
// box's own message loop) into nothing, so these calls never nest.
void StepView(int x, int y);

// StepView at the position the pointer record holds.
void StepViewAtRecord();

// Refits the view after a change of the display settings.
void RelayoutView();

// Fits the view window to the display mode; at its end the display driver's
// output context is read into DisplayOutputContext.
void FitViewToDisplayMode(CWinZWDView* view, int width, int height);
// Reads the display driver's output context and leaves its target as it was.
void ReadDisplayOutputContext();

// The search for the display mode a view of w x h (its outer size) can
// show: the mode chosen and, when the view is to shrink to the mode's size,
// the rectangle to move it to (relative to its parent).
struct DisplayModeFit {
  int mode;
  bool move;
  int x, y, width, height;
};
DisplayModeFit ChooseDisplayModeFit(int mode, int previousMode, int left, int top, int w, int h,
                                    int bx, int by);

// The pointer record the mouse driver fills and the view overwrites: x and y
// (the y halved in an interlaced display), the buttons and the steering byte.
struct PointerRecordFields {
  std::int16_t x;
  std::int16_t y;
  std::uint16_t buttons;
  std::uint8_t steering;
};
PointerRecordFields ReadPointerRecord();
void WritePointerRecord(const PointerRecordFields& fields);

