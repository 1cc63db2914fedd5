// A fixed-size window that shows a picture the program paints, with one push
// button and a periodic timer: the installer's main window.
//
// The program paints through a PictureCanvas whenever the window asks; its
// callbacks run on the user-interface thread. A run is modal: it returns when
// the program calls EndPictureWindow. Without a display, or with a test hook
// installed, the window runs headless: nothing is shown, the hook (or, with
// no hook, a plain stream of timer ticks) decides what happens each turn, and
// painting goes to an off-screen canvas.
#pragma once

#include <cstdint>

struct PictureCanvas {
  virtual ~PictureCanvas() = default;
  virtual void FillRect(int left, int top, int right, int bottom, std::uint32_t rgb) = 0;
  // One line of text, left-aligned or centred, clipped to the rectangle.
  virtual void DrawText(int left, int top, int right, int bottom, const char* text,
                        std::uint32_t rgb, bool centred) = 0;
  // The height of one line of `text`.
  virtual int TextHeight(const char* text) = 0;
  // The width of `text` drawn on one line.
  virtual int TextWidth(const char* text) = 0;
  // Copies pixels (0xRRGGBB, `width` per row) to the canvas's top left.
  virtual void DrawPixels(const std::uint32_t* pixels, int width, int height) = 0;
};

struct PictureWindowSpec {
  int width, height;      // the picture area in pixels
  const char* title;      // for the window list; the window has no caption bar
  const char* buttonText; // '&' marks the access key; null: no push button,
                          // and a left click on the picture is the button
  int buttonX, buttonY, buttonWidth, buttonHeight;
  unsigned timerMs;
};

struct PictureWindowCalls {
  void* context;
  void (*paint)(void* context, PictureCanvas& canvas);
  void (*timer)(void* context);
  void (*rightClick)(void* context);
  void (*button)(void* context);
  void (*close)(void* context);  // the system asks the window to close
};

// Runs the window until EndPictureWindow; returns the value given there.
int RunPictureWindow(const PictureWindowSpec& spec, const PictureWindowCalls& calls);

// Ends the running window's run with `result` (its window goes away).
void EndPictureWindow(int result);

// Paints the running window again now.
void RepaintPictureWindow();

// Whether the running window is on a display, where a person sees it; false
// for a headless run and when no window runs.
bool PictureWindowShown();

// What a headless run does next.
enum class PictureWindowAction { Tick, RightClick, Button, Close };

// The test hook: asked before every turn of a run (turn counts from 0). Null
// removes it. With a hook installed, runs are always headless.
using PictureWindowHook = PictureWindowAction (*)(int turn);
void SetPictureWindowHook(PictureWindowHook hook);
