// A small caption-less window with a framed text line, centred over another
// window: the viewer's loading-status window. Its messages (WM_TIMER, and
// WM_PAINT sent with a paint context, platform/main_window.h) reach the
// procedure registered for its handle in the message queue.
#pragma once

#include "platform/main_window.h"
#include "platform/window_message.h"

// Shows the window, `width` x `height` pixels, with a group frame titled
// `groupTitle` around one text line; centred over `over` (or the screen for
// 0). 0 when it cannot be made.
WindowHandle CreateStatusPopup(WindowHandle over, int width, int height, const char* groupTitle,
                               const char* text);
void DestroyStatusPopup(WindowHandle popup);

void SetStatusPopupText(WindowHandle popup, const char* text);

// A status popup stays above every managed window, so while a modal dialogue
// or message box runs the popups step aside, and come back when the last one
// ends: an error box is never hidden under the status text.
class StatusPopupsAside {
 public:
  StatusPopupsAside();
  ~StatusPopupsAside();
  StatusPopupsAside(const StatusPopupsAside&) = delete;
  StatusPopupsAside& operator=(const StatusPopupsAside&) = delete;
};
// True while a popup is set aside (for tests).
bool StatusPopupsSetAside();
const char* StatusPopupText(WindowHandle popup);
// The text line's width and the width of a text in its font, in pixels.
int StatusPopupTextWidth(WindowHandle popup);
int MeasureStatusPopupText(WindowHandle popup, const char* text);

// A line in the paint context, colour as 0xRRGGBB.
void PaintLine(PaintContext* context, int x0, int y0, int x1, int y1, unsigned colour);
// The paint context's window size.
void PaintAreaSize(PaintContext* context, int* width, int* height);
