#include "render/drawing_phases.h"

#include "display_list.h"
#include "engine/frame_phases.h"
#include "render/backdrop.h"
#include "render/draw_2d.h"

namespace {

void FrameText(std::int16_t x, std::int16_t y, std::uint16_t alignment, std::uint16_t font, std::int16_t limit,
               std::uint8_t background, std::uint8_t colour, const char* text, std::uint8_t flags) {
  DrawText(x, y, colour, background, font, limit, alignment, flags, text);
}

std::uint8_t FramePresentMode() { return PresentMode; }

}  // namespace

void UseDrawingFramePhases() {
  FrameCalls.startViewDisplayLists = StartViewDisplayLists;
  FrameCalls.drawText = FrameText;
  FrameCalls.presentFrame = PresentFrame;
  FrameCalls.presentMode = FramePresentMode;
  FrameCalls.drawBackdrop = DrawBackdrop;
  FrameCalls.flushDrawLists = FlushDrawLists;
  FrameCalls.keepPointerViewList = KeepPointerViewList;
  FrameCalls.restorePointerViewList = RestorePointerViewList;
}
