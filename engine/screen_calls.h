// What the engine asks of the 2-D drawing: clearing every selected display
// and putting the drawn frame on the screen. The program joins them to the
// renderer's; on their own they do nothing.
#pragma once

#include <cstdint>

// The byte handed to the display driver's present: how it puts the frame on
// the screen. The frame, the viewpoint selection and the dialogue system set
// it.
extern std::uint8_t PresentMode;

struct ScreenCalls {
  void (*clearAllDisplays)();
  // The display driver's present, with PresentMode (engine settings).
  void (*presentFrame)();
};
extern ScreenCalls Screen;
