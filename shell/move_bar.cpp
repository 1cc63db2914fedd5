/*
 * Draws the movement bar and turns pointer input on it into world events and frame commands.
 * Painting and hit testing both compute the layout afresh from the window's width, so no positions
 * are stored. A press arrives through a window message or through the poll; it starts either a
 * drag or a held button, and ReleaseMoveBar ends both. Drag movement comes from the poll alone,
 * measured from the press point, while a button acts once, on release. Create has to run before
 * the free PollMoveBarDrag can find the bar in TheMoveBar.
 */
#include "shell/move_bar.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/driver_open.h"
#include "engine/input_poll.h"
#include "include/little_endian.h"
#include "platform/input_state.h"
#include "platform/message_queue.h"
#include "shell/bitmap_resources.h"
#include "shell/main_frame.h"
#include "shell/shell_strings.h"
#include "shell/view_commands.h"
#include "world/memory_blocks.h"
#include "world_event.h"

CZWDMoveBar* TheMoveBar = nullptr;

// Each width is also the step between the state images in an area's bitmap, so the numbers have to
// match the bitmaps.
const int MoveBarAreaWidth[MOVE_BAR_AREAS] = {39, 63, 21, 31, 31, 31};

namespace {

constexpr int kPieceTop = 2;

// The settings block: the sensitivity byte of axis k, and its event codes
// (the engine's layout: the positive direction's code first, the negative
// one 20 bytes after it).
constexpr int kSensitivity = 34;
// The negative code of axis a lies at 256 + 40 * a + 20; for kAxisZ that is 256 + 80 + 20 = 356.
constexpr int kAxisCodes = 256;
constexpr int kAxisCodeSize = 40;
constexpr int kNegativeCode = 20;

// Axes of the drag areas: horizontal, vertical (-1 none).
constexpr int kAxisX = 0, kAxisY = 1, kAxisZ = 2, kRotateX = 3, kRotateY = 4;
constexpr int kAreaAxes[MOVE_BAR_DRAG_AREAS][2] = {{kAxisX, kAxisY}, {kRotateY, kAxisZ}, {-1, kRotateX}};

// The bar's pictures, read once as pixels.
struct Piece {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
struct MoveBarGraphics {
  Piece left, end, tile;
  Piece areas[MOVE_BAR_AREAS];
  Piece masks[MOVE_BAR_AREAS];
};

Piece LoadPiece(int id) {
  Piece piece;
  std::uint8_t* dib = LoadBitmapResource(id);
  if (dib == nullptr) return piece;
  piece.width = BitmapWidth(dib);
  piece.height = BitmapHeight(dib);
  piece.pixels = BitmapPixels(dib);
  FreeMemory(dib);
  // The sizes go back to 0 as well, because drawing and hit testing bound their indexes by them
  // and would otherwise read an empty vector.
  if (piece.pixels.empty()) piece = Piece{};
  return piece;
}

const MoveBarGraphics& Graphics() {
  static const MoveBarGraphics graphics = [] {
    MoveBarGraphics g;
    g.left = LoadPiece(BITMAP_MOVE_BAR_LEFT);
    g.end = LoadPiece(BITMAP_MOVE_BAR_END);
    g.tile = LoadPiece(BITMAP_MOVE_BAR_TILE);
    const int images[MOVE_BAR_AREAS] = {BITMAP_MOVE_BAR_AREA0, BITMAP_MOVE_BAR_AREA1, BITMAP_MOVE_BAR_AREA2,
                                        BITMAP_MOVE_BAR_LEVEL, BITMAP_MOVE_BAR_RESET, BITMAP_MOVE_BAR_HELP};
    const int masks[MOVE_BAR_AREAS] = {BITMAP_MOVE_BAR_MASK0, BITMAP_MOVE_BAR_MASK1, BITMAP_MOVE_BAR_MASK2,
                                       BITMAP_MOVE_BAR_LEVEL_MASK, BITMAP_MOVE_BAR_RESET_MASK,
                                       BITMAP_MOVE_BAR_HELP_MASK};
    for (int a = 0; a < MOVE_BAR_AREAS; ++a) {
      g.areas[a] = LoadPiece(images[a]);
      g.masks[a] = LoadPiece(masks[a]);
    }
    return g;
  }();
  return graphics;
}

// Copies the part of a piece at (sx, 0), `width` wide, to (x, y).
void DrawPiece(PaintContext* context, const Piece& piece, int sx, int width, int x, int y) {
  width = std::min(width, piece.width - sx);
  if (width <= 0 || piece.height <= 0) return;
  // PaintPixels is given no row stride, so the strip is first copied into rows exactly `width`
  // pixels long.
  std::vector<std::uint32_t> part(static_cast<std::size_t>(width) * piece.height);
  for (int row = 0; row < piece.height; ++row) {
    std::copy_n(piece.pixels.begin() + static_cast<std::ptrdiff_t>(row) * piece.width + sx, width,
                part.begin() + static_cast<std::ptrdiff_t>(row) * width);
  }
  PaintPixels(context, part.data(), width, piece.height, x, y);
}

// In layout 4 the loops over the areas stop after the drag areas, so the button edges that
// LayOutMoveBar still fills in are neither drawn nor hit.
int ButtonCount(const MoveBarLayout& layout) { return layout.layout == 4 ? MOVE_BAR_DRAG_AREAS : MOVE_BAR_AREAS; }

// The bar `w` pixels wide behind its areas: the end pieces its layout has
// and the tiles between them.
void DrawMoveBarBackground(PaintContext* context, const MoveBarLayout& layout, int w) {
  const MoveBarGraphics& g = Graphics();
  int s = 0;
  int e = w;
  if (layout.layout == 0) {
    DrawPiece(context, g.left, 0, g.left.width, 2, kPieceTop);
    s = 150;
  } else if (layout.layout == 1) {
    DrawPiece(context, g.end, 0, g.end.width, 2, kPieceTop);
    DrawPiece(context, g.end, 0, g.end.width, w - 30, kPieceTop);
    e = w - 32;
    s = 32;
  } else if (layout.layout == 2) {
    DrawPiece(context, g.end, 0, g.end.width, 2, kPieceTop);
    s = 32;
  }
  // Whole tiles are laid while more than 128 pixels remain, then a cut one fills the rest. At w =
  // 640 in layout 0, s runs 150, 278, 406, 534, and the last piece is 640 - 534 = 106 wide.
  while (s + 128 < e) {
    DrawPiece(context, g.tile, 0, 128, s + 2, kPieceTop);
    s += 128;
  }
  DrawPiece(context, g.tile, 0, e - s, s + 2, kPieceTop);
}

// Area `area` in its state `image` (0 at rest).
void DrawMoveBarArea(PaintContext* context, const MoveBarLayout& layout, int area, int image) {
  const int width = MoveBarAreaWidth[area];
  // The state images lie side by side: image 5 of area 1 starts at 5 * 63 = 315.
  DrawPiece(context, Graphics().areas[area], image * width, width, layout.areaX[area] + 2, kPieceTop);
}

// The sign of a number: -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

std::intptr_t BarProcedure(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  return static_cast<CZWDMoveBar*>(owner)->WindowProc(message, wparam, lparam);
}

}  // namespace

// Picks the layout by width and shares out the spare pixels as gaps. At w = 640 the spare is 248
// and each gap 124, so d = 150 + 124 = 274 and b = 278 + 248 = 526, which is d plus the 128 pixels
// of the drag group plus a second gap. The drag areas then start at 274, 313 and 381, the buttons
// at 532, 563 and 605.
MoveBarLayout LayOutMoveBar(int w) {
  MoveBarLayout l{};
  l.width = w;
  int d = 0;
  int b = 0;
  if (w > 392) {
    l.layout = 0;
    d = 150 + (w - 392) / 2;
    b = 278 + 2 * ((w - 392) / 2);
  } else if (w > 306) {
    l.layout = 1;
    d = 32 + (w - 306) / 3;
    b = 160 + 2 * ((w - 306) / 3);
  } else if (w > 274) {
    l.layout = 2;
    d = 32 + (w - 274) / 2;
    b = 160 + 2 * ((w - 274) / 2);
  } else if (w > 242) {
    l.layout = 3;
    d = (w - 242) / 2;
    b = 128 + 2 * ((w - 242) / 2);
  } else {
    l.layout = 4;
    d = std::max(w - 128, 0) / 2;
    b = 0;
  }
  l.areaX[0] = d;
  l.areaX[1] = d + 39;
  l.areaX[2] = d + 107;
  l.areaX[3] = b + 6;
  l.areaX[4] = b + 37;
  l.areaX[5] = b + 79;
  return l;
}

MoveBarDragResult MoveBarDrag(int area, int dx, int dy, const std::uint8_t* settings) {
  MoveBarDragResult result{{}, 0};
  if (area < 0 || area >= MOVE_BAR_DRAG_AREAS) return result;
  if (area == 2) dx = 0;
  // A drag mostly along one axis moves along that axis only.
  const int zx = std::abs(dy) / 8 + 2;
  // Each dead zone widens with the movement on the other axis. For dx = 40 and dy = 6, zx is 2 and
  // zy is 7, so dx becomes 38 and dy 0.
  const int zy = std::abs(dx) / 8 + 2;
  dx = std::abs(dx) <= zx ? 0 : dx - Sign(dx) * zx;
  dy = std::abs(dy) <= zy ? 0 : dy - Sign(dy) * zy;
  // Halving limits a step to 63 and drops a remainder of 1, so a straight drag first moves at 4
  // pixels: 4 - 2 = 2, halved to 1.
  dx = std::clamp(dx, -127, 127) / 2;
  dy = std::clamp(dy, -127, 127) / 2;
  int d[2] = {dx, dy};
  // Moving the pointer right moves the view left along X.
  if (area == 0) d[0] = -d[0];
  for (int i = 0; i < 2; ++i) {
    const int axis = kAreaAxes[area][i];
    if (axis < 0 || d[i] == 0 || settings == nullptr) {
      if (settings == nullptr) d[i] = 0;
      continue;
    }
    // A sensitivity of 3 keeps the amount, each step above doubles it and each step below halves
    // it: 19 becomes 19 << 2 = 76 at 5, and 9 at 2.
    const int shift = static_cast<int>(settings[kSensitivity + axis]) - 3;
    const auto magnitude = static_cast<std::uint16_t>(std::abs(d[i]));
    const auto amount = static_cast<std::uint16_t>(shift >= 0 ? magnitude << std::min(shift, 16)
                                                              : magnitude >> std::min(-shift, 16));
    const int at = kAxisCodes + kAxisCodeSize * axis + (d[i] > 0 ? 0 : kNegativeCode);
    const std::uint32_t code = ReadU32LE(settings + at);
    // An unbound direction moves nothing, as a device's axis would not.
    if (amount == 0 || code == 0) {
      // Cleared for the image too, which is chosen from what is left in d.
      d[i] = 0;
      continue;
    }
    result.events.push_back(MoveBarEvent{code, amount});
  }
  // Undoes the flip made for the events, since the image shows the pointer's direction.
  if (area == 0) d[0] = -d[0];
  // The image follows the drag's remaining direction.
  const int sx = Sign(d[0]);
  const int sy = Sign(d[1]);
  static constexpr int kImages[3][3] = {{6, 2, 7}, {4, 1, 5}, {8, 3, 9}};  // [dy + 1][dx + 1]
  // A drag right leaves d = {19, 0}, say, which is row 1, column 2: image 5. With nothing left to
  // move it is image 1, distinct from the resting 0.
  result.image = kImages[sy + 1][sx + 1];
  return result;
}

CZWDMoveBar::~CZWDMoveBar() {
  if (window_ != 0) UnregisterMessageWindow(window_);
  if (TheMoveBar == this) TheMoveBar = nullptr;
}

bool CZWDMoveBar::Create(WindowHandle bar, WindowHandle frame) {
  if (bar == 0) return false;
  window_ = bar;
  frame_ = frame;
  primaryIsRight_ = PointerButtonsSwapped() ? 1 : 0;
  Graphics();
  // The window's procedure gets `this` back as its owner, so the bar has to stay at this address
  // until the destructor unregisters it.
  RegisterMessageWindow(bar, BarProcedure, this);
  TheMoveBar = this;
  return true;
}

bool CZWDMoveBar::HitTestMoveBar(int x, int y, int* area) const {
  int w = 0;
  int h = 0;
  GetClientSize(window_, &w, &h);
  const MoveBarLayout layout = LayOutMoveBar(w);
  const MoveBarGraphics& g = Graphics();
  for (int a = 0; a < ButtonCount(layout); ++a) {
    const Piece& mask = g.masks[a];
    const int mx = x - layout.areaX[a];
    const int my = y - kPieceTop;
    if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) continue;
    // A mask pixel of 0 belongs to the area. A mask that failed to load has no size, so its area
    // cannot be hit.
    if (mask.pixels[static_cast<std::size_t>(my) * mask.width + mx] == 0) {
      *area = a;
      return true;
    }
  }
  return false;
}

void CZWDMoveBar::Status(std::uintptr_t id) {
  if (frame_ != 0) SendMessageTo(frame_, WM_SETMESSAGESTRING, id, 0);
}

void CZWDMoveBar::RedrawArea() { InvalidateWindow(window_); }

bool CZWDMoveBar::PressMoveBar(int x, int y) {
  int area = 0;
  if (!HitTestMoveBar(x, y, &area)) return false;
  activeArea_ = area;
  // While set the view picks nothing and ignores the space key.
  PointerStateFlags |= POINTER_IN_MOVEMENT_BAR;
  CapturePointer(window_);
  if (area < MOVE_BAR_DRAG_AREAS) {
    dragging_ = 1;
    pressX_ = x;
    pressY_ = y;
    activeImage_ = 0;
    Status(IDS_DRAG_TO_MOVE);
  } else {
    // For a button, image 1 also records that the pointer is over it, which ReleaseMoveBar tests
    // before acting.
    activeImage_ = 1;
    pressing_ = 1;
    RedrawArea();
    static constexpr std::uintptr_t kPrompts[3] = {IDS_LEVEL_PROMPT, ID_RESET_WORLD, ID_HELP_INDEX};
    Status(kPrompts[area - MOVE_BAR_DRAG_AREAS]);
  }
  return true;
}

bool CZWDMoveBar::ReleaseMoveBar() {
  if (dragging_ != 0) {
    activeImage_ = 0;
    RedrawArea();
    dragging_ = 0;
  } else if (pressing_ != 0) {
    if (activeImage_ != 0) {
      // Released over the button: its act, whether the world binds the key
      // or not.
      switch (activeArea_) {
        case 3: PostWorldEvent(CommandEvent(COMMAND_LEVEL_VIEW), 0); break;
        case 4: PostWorldEvent(CommandEvent(COMMAND_RESTART), 0); break;
        default: PostMessageTo(frame_, WM_COMMAND, ID_HELP_INDEX, 0); break;
      }
      activeImage_ = 0;
      RedrawArea();
    }
    pressing_ = 0;
  } else {
    // Both the message and the poll can report the same release; the later one finds both flags
    // clear and stops here, so a button's act is posted once.
    return false;
  }
  ReleasePointer();
  PointerStateFlags &= ~POINTER_IN_MOVEMENT_BAR;
  Status(IDS_IDLE_MESSAGE);
  return true;
}

void CZWDMoveBar::OnMouseMove(int x, int y) {
  // Drags are left to the poll. A held button drops to image 0 when the pointer leaves it, which
  // makes a release there do nothing, and returns to 1 when the pointer comes back.
  if (pressing_ == 0) return;
  int area = -1;
  const int image = HitTestMoveBar(x, y, &area) && area == activeArea_ ? 1 : 0;
  if (image != activeImage_) {
    activeImage_ = image;
    RedrawArea();
  }
}

void CZWDMoveBar::PollMoveBarDrag() {
  int x = 0;
  int y = 0;
  std::uint32_t buttons = 0;
  if (!QueryPointer(window_, &x, &y, &buttons)) return;
  const int down = (buttons & (primaryIsRight_ != 0 ? INPUT_BUTTON_RIGHT : INPUT_BUTTON_LEFT)) != 0 ? 1 : 0;
  // Only a change of the button counts. A press that began off the bar is used up by its failed
  // hit test, so sliding onto the bar with the button held starts nothing.
  if (down != buttonWasDown_) {
    if (down == 0) {
      ReleaseMoveBar();
    } else if (dragging_ == 0 && pressing_ == 0) {
      PressMoveBar(x, y);
    }
    buttonWasDown_ = down;
  }
  if (dragging_ == 0) return;
  const MoveBarDragResult result =
      MoveBarDrag(activeArea_, x - pressX_, y - pressY_, InputSettingsBlockValid ? InputSettingsBlock : nullptr);
  // Posted at every poll while the drag lasts, so a pointer held still away from the press point
  // keeps the movement going.
  for (const MoveBarEvent& e : result.events) PostWorldEvent(e.code, e.amount);
  if (result.image != activeImage_) {
    activeImage_ = result.image;
    RedrawArea();
  }
}

void CZWDMoveBar::Paint(PaintContext* context) {
  int w = 0;
  int h = 0;
  GetClientSize(window_, &w, &h);
  const MoveBarLayout layout = LayOutMoveBar(w);
  DrawMoveBarBackground(context, layout, w);
  for (int a = 0; a < ButtonCount(layout); ++a) {
    // The area in use shows its state; the others rest.
    const bool active = (dragging_ != 0 || pressing_ != 0) && a == activeArea_;
    DrawMoveBarArea(context, layout, a, active ? activeImage_ : 0);
  }
}

void CZWDMoveBar::OnRightButtonDown() {
  const PopupMenuEntry* entries = nullptr;
  const int count = PopupMenuEntries(&entries, (ViewFlags & VIEW_FLAG_INTERLACED) != 0);
  const int command = TrackPopupMenu(entries, count);
  if (command != 0 && frame_ != 0) PostMessageTo(frame_, WM_COMMAND, static_cast<std::uintptr_t>(command), 0);
}

std::intptr_t CZWDMoveBar::WindowProc(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  const int x = PointParameterX(lparam);
  const int y = PointParameterY(lparam);
  switch (message) {
    case WM_PAINT:
      // The paint context travels as a pointer in wparam; without one nothing is drawn.
      if (wparam != 0) Paint(reinterpret_cast<PaintContext*>(wparam));
      return 0;
    case WM_LBUTTONDOWN: PressMoveBar(x, y); return 0;
    case WM_LBUTTONUP: ReleaseMoveBar(); return 0;
    case WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
    case WM_RBUTTONDOWN: OnRightButtonDown(); return 0;
    default: return 0;
  }
}

void PollMoveBarDrag() {
  if (TheMoveBar != nullptr) TheMoveBar->PollMoveBarDrag();
}
