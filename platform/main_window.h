// The viewer's main window: a frame holding the view (where the display
// driver draws, by its X11 window id) and, on the desktop, a status bar under
// it. In plug-in mode the frame is a borderless child of the plug-in's
// window.
//
// The windows' events arrive as messages in the message queue
// (platform/message_queue.h): the frame gets WM_CLOSE, WM_SIZE (of its view
// area) and the window messages other processes send it; the view gets
// WM_SIZE, WM_PAINT, the pointer messages and the keys (as virtual keys, with
// the scan code in bits 16 to 23 of the second parameter). Painting of the
// frame's surround and of the status bar is sent at once, with a paint
// context the procedure draws into through the functions below.
#pragma once

#include <cstdint>

#include "platform/window_message.h"

// Opens the display and hooks the platform's events into the message queue;
// false when there is no display.
bool OpenWindowDisplay();

struct FrameWindows {
  WindowHandle frame = 0;
  WindowHandle view = 0;
  WindowHandle statusBar = 0;  // 0 in plug-in mode
  // The movement bar along the bottom (above the status bar): it paints
  // through WM_PAINT sent with a paint context and hears the pointer as the
  // view does; a right press is sent, not posted, so a popup menu opened
  // from it belongs to the press.
  WindowHandle moveBar = 0;
};

// The movement bar's height in pixels.
constexpr int MOVE_BAR_HEIGHT = 46;

// Creates the frame (not yet shown) with its view and, unless `host` is
// given, its status bar; every window gets the message procedure of
// platform/message_queue.h that is registered for it later. With a host the
// frame is a child of that foreign window at 0, 0 with its size. False when
// no window can be made (no display, a host that does not exist).
bool CreateFrameWindows(const char* title, WindowHandle host, FrameWindows* out);

// Shows the frame and its children; maximised or minimised on request.
enum class FrameShow { Normal, Maximised, Minimised };
void ShowFrameWindow(WindowHandle frame, FrameShow how);
// Brings the frame above the program's other windows and gives its view the
// keyboard (a frame inside a host window only takes the keyboard).
void RaiseFrameWindow(WindowHandle frame);

// Destroys the frame and everything in it; in plug-in mode it is detached
// from the host first.
void DestroyFrameWindow(WindowHandle frame);

void SetFrameTitle(WindowHandle frame, const char* title);

struct WindowRect {
  int left, top, right, bottom;
};

// The frame's outer rectangle in screen coordinates.
bool GetFrameRect(WindowHandle frame, WindowRect* out);
// Moves and sizes the frame (screen coordinates).
void MoveFrameWindow(WindowHandle frame, int x, int y, int width, int height);
// The work area (screen coordinates, without panels) of the monitor that
// holds the point x, y, or of the monitor nearest to it. False without a
// display.
bool GetScreenWorkArea(int x, int y, WindowRect* out);
bool IsFrameMaximised(WindowHandle frame);
bool IsFrameMinimised(WindowHandle frame);

// The size of a window's client area; false for an unknown window.
bool GetClientSize(WindowHandle window, int* width, int* height);

// The view inside the frame: its rectangle in the frame's view area, and
// placing it there (the area is the frame's client area above the status
// bar). FillViewArea gives the view the whole area again.
bool GetViewRect(WindowHandle view, WindowRect* out);
void MoveViewWindow(WindowHandle view, int x, int y, int width, int height);
void FillViewArea(WindowHandle view);

// The width and height of a thin window border in pixels.
int WindowBorderWidth();
int WindowBorderHeight();

// Asks for a repaint (the window's WM_PAINT follows through the queue or, for
// the frame and status bar, as a sent message).
void InvalidateWindow(WindowHandle window);
// Repaints a window now, before returning.
void UpdateWindowNow(WindowHandle window);

// Pointer capture for the view: pointer events keep coming to it while a
// button is held outside.
void CapturePointer(WindowHandle window);
void ReleasePointer();
// True when the window under the screen pointer is `window` itself.
bool PointerIsOverWindow(WindowHandle window);

enum class PointerShape { Arrow, Hand };
void SetWindowPointerShape(WindowHandle window, PointerShape shape);

// Whether a foreign window (the plug-in's) still exists.
bool ForeignWindowExists(WindowHandle window);
// A foreign window's rectangle in screen coordinates.
bool GetForeignWindowRect(WindowHandle window, WindowRect* out);
// Moves the frame inside its host (client coordinates of the host).
void MoveChildFrame(WindowHandle frame, int x, int y, int width, int height);

// Painting inside a sent WM_PAINT: the first parameter is the PaintContext.
struct PaintContext;
// Fills the whole window black.
void PaintFillBlack(PaintContext* context);
// The status bar's pane rectangles, laid out from the right edge in order of
// the widths given (pane 0 takes what is left), as the classic status bar
// does; Width of a text in the status bar's font.
constexpr int STATUS_PANE_LIMIT = 8;
void SetStatusPaneWidths(WindowHandle statusBar, const int* widths, int count);
int MeasureStatusText(WindowHandle statusBar, const char* text);
bool GetStatusPaneRect(WindowHandle statusBar, int pane, WindowRect* out);
// Fills a rectangle with the button-face grey and draws text centred on x,
// top-aligned at y, clipped to `clip`.
void PaintFillFace(PaintContext* context, const WindowRect& rect);
void PaintCentredText(PaintContext* context, const WindowRect& clip, int centreX, int y,
                      const char* text);
// Copies pixels (0xRRGGBB, `width` per row) to x, y of the painted window.
void PaintPixels(PaintContext* context, const std::uint32_t* pixels, int width, int height, int x, int y);

// The pointer right now, asked of the window system rather than taken from
// events: its position in `window`'s client area and its buttons
// (INPUT_BUTTON_ bits of platform/input_state.h, physical buttons). False
// when the window is unknown.
bool QueryPointer(WindowHandle window, int* x, int* y, std::uint32_t* buttons);
// True when the user has swapped the pointer's buttons (the primary button
// is the right one).
bool PointerButtonsSwapped();

// A popup menu at the pointer, run until the user chooses or dismisses it:
// the command of the chosen entry, 0 for none. Entries with command 0 are
// separators.
struct PopupMenuEntry {
  int command;
  const char* text;  // '&' marks the access key
  bool checked;
};
int TrackPopupMenu(const PopupMenuEntry* entries, int count);

// Pane 0's text: the message pane.
void SetStatusMessageText(WindowHandle statusBar, const char* text);
