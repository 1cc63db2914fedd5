// An 8-bit frame shown in a window: the display driver's back buffer.
//
// The driver draws palette indices into the surface's pixels; presenting
// converts them through the surface's 256-colour palette into a 32-bit image
// and draws that into an X11 window (the view's drawing area, by its window
// id), 1:1 or scaled. The pixels lie below 4 GiB, so their address fits the
// 32-bit fields of the display's records.
#pragma once

#include <cstdint>

#include "platform/window_message.h"

struct FrameSurface;

// A surface of width x height pixels, cleared to index 0, or null when either
// size is not positive or memory is short.
FrameSurface* CreateFrameSurface(int width, int height);
void DestroyFrameSurface(FrameSurface* surface);

// The pixels: height rows of width bytes, top row first.
std::uint8_t* FrameSurfacePixels(FrameSurface* surface);
int FrameSurfaceWidth(const FrameSurface* surface);
int FrameSurfaceHeight(const FrameSurface* surface);

// The colours of the 256 indices, 768 bytes of red, green, blue.
void SetFrameSurfacePalette(FrameSurface* surface, const std::uint8_t* rgb);

// The client size of a window; false when there is no display or no such
// window.
bool GetWindowClientSize(WindowHandle window, int* width, int* height);

struct FrameRect {
  int x, y, width, height;
};

// Draws the whole surface into `target` of the window, scaled when the sizes
// differ. A non-empty `overlay` text is drawn over the frame at the top left,
// black and then white one pixel down and right, so it reads on any picture.
// False when there is no display or no such window. Inside the toolkit the
// frame is sent, not waited for: a window that has just gone is heard of by
// the toolkit's event loop, not here.
bool PresentFrameSurface(FrameSurface* surface, WindowHandle window, const FrameRect& target,
                         const char* overlay);
