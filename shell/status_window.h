// The loading-status window: while the viewer starts or loads a world, a
// small caption-less window over the main frame says what is happening. It
// closes when the work is done or, at the latest, 10 seconds after it opened.
#pragma once

#include <string>

#include "platform/main_window.h"

// Creates the window when there is none; true when one exists.
bool ShowStatusWindow();
// Destroys the window when there is one.
bool CloseStatusWindow();
// Shows the viewer's string `id` in the window, when there is one.
void SetStatusMessage(int id);
// Shows "Loading: " and the path, shortened to fit, when there is a window.
void ShowLoadingFile(const char* path);
// Shows a text unchanged, when there is a window (the engine's own notices).
void ShowStatusText(const char* text);
// True while the window exists.
bool StatusWindowShown();
// The text the window shows ("" without a window).
std::string StatusWindowText();

// Shortens a path, with whatever stands before it, until `measure` finds it
// no wider than `width`: directories after the first two levels give way to
// "\...\", at most ten times.
using TextMeasure = int (*)(const std::string& text, void* context);
std::string FitPathToWidth(const std::string& text, int width, TextMeasure measure, void* context);

// Shortens `text` (a path) the same way until it fits control `id` of the
// dialog, puts it into the control and leaves the shortened text in `text`.
struct Dialog;
void FitPathToControl(Dialog& dialog, int id, std::string& text);

// The 2-pixel raised border inside a window's client area of right R and
// bottom B, drawn as lines by `line` (colour 0xRRGGBB).
using FrameLine = void (*)(void* context, int x0, int y0, int x1, int y1, unsigned colour);
void RaisedFrameLines(int right, int bottom, FrameLine line, void* context);
void DrawRaisedFrame(PaintContext* context, int right, int bottom);

// The self-closing timer's identifier and period.
constexpr unsigned STATUS_WINDOW_TIMER_ID = 0x1001;
constexpr unsigned STATUS_WINDOW_TIMEOUT_MS = 10000;
