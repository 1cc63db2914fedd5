// The movement bar along the bottom of the main frame: three drag areas that
// move through the world as a proportional input device would, and three
// buttons (level, reset, help). It is drawn entirely from the program's
// bitmaps; a right press opens the frame's popup menu.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/main_window.h"
#include "platform/window_message.h"

constexpr int MOVE_BAR_AREAS = 6;
constexpr int MOVE_BAR_DRAG_AREAS = 3;

// Where the pieces go in a bar `width` pixels wide: the layout (0 to 4) and
// the left edges of the six areas (in layout 4 the buttons are absent).
struct MoveBarLayout {
  int layout;
  int width;
  int areaX[MOVE_BAR_AREAS];
};
MoveBarLayout LayOutMoveBar(int width);
// The areas' widths.
extern const int MoveBarAreaWidth[MOVE_BAR_AREAS];

// What one poll of a drag by (dx, dy) pixels from the press point does: the
// events it posts (code and amount) and the image the area shows after it.
struct MoveBarEvent {
  std::uint32_t code;
  std::uint16_t amount;
};
struct MoveBarDragResult {
  std::vector<MoveBarEvent> events;
  int image;
};
// `settings` is the current input-device settings block (null: no events).
MoveBarDragResult MoveBarDrag(int area, int dx, int dy, const std::uint8_t* settings);

class CZWDMoveBar {
 public:
  CZWDMoveBar() = default;
  ~CZWDMoveBar();
  CZWDMoveBar(const CZWDMoveBar&) = delete;
  CZWDMoveBar& operator=(const CZWDMoveBar&) = delete;

  // Takes the bar's window, child of `frame`, whose commands go to the frame.
  bool Create(WindowHandle bar, WindowHandle frame);
  WindowHandle window() const { return window_; }

  std::intptr_t WindowProc(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);
  bool PressMoveBar(int x, int y);
  bool ReleaseMoveBar();
  bool HitTestMoveBar(int x, int y, int* area) const;
  void PollMoveBarDrag();

  bool dragging() const { return dragging_ != 0; }
  bool pressing() const { return pressing_ != 0; }
  int activeArea() const { return activeArea_; }
  int activeImage() const { return activeImage_; }

 private:
  void Paint(PaintContext* context);
  void OnMouseMove(int x, int y);
  void OnRightButtonDown();
  void RedrawArea();
  void Status(std::uintptr_t id);

  WindowHandle window_ = 0;
  WindowHandle frame_ = 0;
  int primaryIsRight_ = 0;
  int buttonWasDown_ = 0;
  int dragging_ = 0;
  int pressing_ = 0;
  int pressX_ = 0;
  int pressY_ = 0;
  int activeArea_ = 0;
  int activeImage_ = 0;
};

// The bar the view's step polls (null when none).
extern CZWDMoveBar* TheMoveBar;
// The view's step: polls the bar's drag.
void PollMoveBarDrag();
