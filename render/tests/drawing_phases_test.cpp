/*
 * Installs the drawing functions in the frame-call table, calls through it, and checks what the
 * recording display received and in which order.
 */
#include "engine/frame_phases.h"
#include "render/draw_2d.h"
#include "render/drawing_phases.h"
#include "render/tests/drawing_fixture.h"
#include "render/display_lists.h"

namespace {

using DrawingPhasesTest = DrawingTest;

TEST_F(DrawingPhasesTest, FrameCallsReachTheDrawing) {
  // As the program joins them.
  FrameCalls.presentFrame = PresentFrame;
  FrameCalls.presentMode = FramePresentMode;
  FrameCalls.drawText = FrameText;
  FrameCalls.flushDrawLists = FlushDrawLists;
  PresentMode = 2;
  FrameCalls.presentFrame();
  EXPECT_EQ(FrameCalls.presentMode(), 2);
  FrameCalls.drawText(3, 4, TEXT_ALIGN_CENTRE, 1, -1, 0, 9, "hello", TEXT_WRITE_PIXELS);
  // This text is left for the flush below to draw, so it is recorded last.
  QueueText(0, 0, 1, 0, 0, -1, 0, TEXT_WRITE_PIXELS, "queued");
  FrameCalls.flushDrawLists();
  EXPECT_EQ(Display().calls, (std::vector<std::string>{"present", "text hello", "text queued"}));
  EXPECT_EQ(Display().texts[0].alignment, TEXT_ALIGN_CENTRE);
  EXPECT_EQ(Display().texts[0].colour, 9);
  // TearDown does not restore PresentMode, so later tests would inherit the 2.
  PresentMode = 0;
  ResetFramePhases();
}

}  // namespace
