#include "shell/view.h"

#include <gtest/gtest.h>

#include "driver_records.h"
#include "engine/base/viewer_mode.h"
#include "engine/display_sprites.h"
#include "engine/frame_cycle.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "engine/viewpoint_record.h"
#include "platform/message_queue.h"
#include "shell/shell_state.h"

namespace {

TEST(DisplayModeFitTest, TheLargestModeThatFitsShrinksTheViewCentredOnFourPixels) {
  // 700 x 500 in mode 2 (801 x 601) drops to mode 1 and shrinks to 640 x 480.
  DisplayModeFit fit = ChooseDisplayModeFit(2, 3, 0, 0, 700, 500, 1, 1);
  EXPECT_EQ(fit.mode, 1);
  EXPECT_TRUE(fit.move);
  EXPECT_EQ(fit.width, 640);
  EXPECT_EQ(fit.height, 480);
  EXPECT_EQ(fit.x, 28);  // (700 - 1 - 640) / 2 = 29, down to 28
  EXPECT_EQ(fit.y, 8);   // (500 - 1 - 480) / 2 = 9, down to 8
  EXPECT_EQ(fit.x % 4, 0);

  // Already the mode's size: kept, not moved.
  fit = ChooseDisplayModeFit(1, 3, 0, 0, 640, 480, 1, 1);
  EXPECT_EQ(fit.mode, 1);
  EXPECT_FALSE(fit.move);

  // Too small even for mode 0: the view's own size.
  EXPECT_EQ(ChooseDisplayModeFit(0, 3, 0, 0, 200, 150, 1, 1).mode, 3);
  EXPECT_EQ(ChooseDisplayModeFit(2, 3, 0, 0, 300, 200, 1, 1).mode, 3);
}

TEST(DisplayModeFitTest, LoweringBackToThePreviousFitsModeTakesTheViewsSize) {
  EXPECT_EQ(ChooseDisplayModeFit(2, 1, 0, 0, 700, 500, 1, 1).mode, 3);
  EXPECT_EQ(ChooseDisplayModeFit(1, 0, 0, 0, 400, 300, 1, 1).mode, 3);
  // From a previous mode 3, mode 1 lowers on to mode 0.
  const DisplayModeFit fit = ChooseDisplayModeFit(1, 3, 0, 0, 400, 300, 1, 1);
  EXPECT_EQ(fit.mode, 0);
  EXPECT_EQ(fit.width, 320);
}

class ViewPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_record_ = CurrentMouseRecord;
    saved_flags_ = PointerStateFlags;
    record_ = MouseRecord{};
    CurrentMouseRecord = &record_;
    PointerStateFlags = 0;
    WorldPaused = 0;
    ViewSizeReady = 0;
  }
  void TearDown() override {
    CurrentMouseRecord = saved_record_;
    PointerStateFlags = saved_flags_;
    WorldPaused = 0;
    EngineStarted = 0;
    ViewSizeReady = 0;
    ShellEngine = ShellEngineLinks{};
    ViewFlags = 0;
  }

  MouseRecord record_{};
  MouseRecord* saved_record_ = nullptr;
  std::uint32_t saved_flags_ = 0;
};

TEST_F(ViewPointerTest, LeftOrRightPressResumesAPausedWorldTheThirdDoesNot) {
  CWinZWDView view;
  WorldPaused = 1;
  view.OnButtonDown(2, 5, 5);
  EXPECT_EQ(WorldPaused, 1);
  EXPECT_EQ(ReadPointerRecord().buttons, MOUSE_BUTTON_THIRD);
  view.OnButtonDown(0, 5, 5);
  EXPECT_EQ(WorldPaused, 0);
  EXPECT_EQ(ReadPointerRecord().buttons, MOUSE_BUTTON_THIRD | MOUSE_BUTTON_LEFT);
  view.OnButtonUp(2, 5, 5);
  view.OnButtonUp(0, 5, 5);
  EXPECT_EQ(ReadPointerRecord().buttons, 0);
}

TEST_F(ViewPointerTest, AButtonReleasedUnseenIsCorrectedAtTheNextMove) {
  CWinZWDView view;
  view.OnButtonDown(0, 1, 1);
  view.OnButtonDown(1, 1, 1);
  // The move reports only the right button held.
  view.OnMouseMove(MK_RBUTTON, 2, 2);
  EXPECT_EQ(ReadPointerRecord().buttons, MOUSE_BUTTON_RIGHT);
  // And a press missed the same way is taken.
  view.OnMouseMove(MK_RBUTTON | MK_MBUTTON, 2, 2);
  EXPECT_EQ(ReadPointerRecord().buttons, MOUSE_BUTTON_RIGHT | MOUSE_BUTTON_THIRD);
  view.OnKillFocus();
  EXPECT_EQ(ReadPointerRecord().buttons, 0);
}

TEST_F(ViewPointerTest, SpaceTurnsSteeringOnAndOff) {
  CWinZWDView view;
  DisplayModeRecord mode{640, 480, 256, 0, 8, 1};
  DisplayModeRecord* saved = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
  DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]] = &mode;

  // Steering not allowed: nothing.
  view.OnKeyDown(0x20);
  EXPECT_EQ(PointerStateFlags & POINTER_CAPTURED, 0u);

  PointerStateFlags = POINTER_CAPTURE_ALLOWED;
  view.OnKeyDown(0x41);  // not space
  EXPECT_EQ(PointerStateFlags & POINTER_CAPTURED, 0u);
  view.OnKeyDown(0x20);
  EXPECT_NE(PointerStateFlags & POINTER_CAPTURED, 0u);
  EXPECT_EQ(CaptureCentre[0], 320);
  EXPECT_EQ(CaptureCentre[1], 240);
  view.OnKeyDown(0x20);
  EXPECT_EQ(PointerStateFlags & POINTER_CAPTURED, 0u);

  // Centred on the pointer.
  PointerStateFlags = POINTER_TOGGLE_MODE | POINTER_CENTRE_AT_POINTER;
  record_.x = 17;
  record_.y = 23;
  view.OnKeyDown(0x20);
  EXPECT_EQ(CaptureCentre[0], 17);
  EXPECT_EQ(CaptureCentre[1], 23);

  // During a movement-bar press space does nothing.
  PointerStateFlags = POINTER_CAPTURE_ALLOWED | POINTER_IN_MOVEMENT_BAR;
  view.OnKeyDown(0x20);
  EXPECT_EQ(PointerStateFlags & POINTER_CAPTURED, 0u);
  DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]] = saved;
}

TEST_F(ViewPointerTest, AStepWritesThePointerHalvingYWhenInterlaced) {
  CWinZWDView view;
  EngineStarted = 1;
  const std::int16_t head = ViewpointChainHead;
  ViewpointChainHead = -1;
  int steps = 0;
  static int* counter = nullptr;
  counter = &steps;
  ShellEngine.updateHyperlinkHover = [](std::uint16_t) { ++*counter; };

  // Not fitted yet: no step, the record untouched.
  StepView(10, 301);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(record_.y, 0);

  ViewSizeReady = 1;
  ViewFlags = VIEW_FLAG_INTERLACED;
  PointerStateFlags = POINTER_CAPTURED;
  StepView(10, 301);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(ReadPointerRecord().x, 10);
  EXPECT_EQ(ReadPointerRecord().y, 150);
  EXPECT_EQ(ReadPointerRecord().steering, 1);

  // A paused world only shows its last frame again.
  WorldPaused = 1;
  StepView(20, 20);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(ReadPointerRecord().x, 10);

  // Re-entry from inside a frame returns at once.
  WorldPaused = 0;
  StepInProgress = 1;
  StepView(30, 30);
  EXPECT_EQ(steps, 1);
  StepInProgress = 0;
  ViewpointChainHead = head;
}

// In a session of several stations the step gives the current viewpoint the
// world viewpoint of this station. The station's number comes from the
// configuration's network settings: one beyond the stations' table leaves the
// viewpoint as it was.
TEST_F(ViewPointerTest, AStationNumberBeyondTheTableLeavesTheViewpointAsItWas) {
  CWinZWDView view;
  EngineStarted = 1;
  ViewSizeReady = 1;
  const std::int16_t head = ViewpointChainHead;
  const std::int16_t users = UserCount;
  const std::int16_t local = LocalStation;
  ViewpointChainHead = -1;
  ViewpointRecord* current = ViewpointAt(CurrentViewpoint);
  ASSERT_NE(current, nullptr);
  const std::uint16_t before = current->worldvp;
  UserCount = 2;
  for (int i = 0; i < STATION_LIMIT; ++i) StationViewpoints[i] = static_cast<std::uint16_t>(100 + i);
  LocalStation = STATION_LIMIT - 1;
  StepView(10, 10);
  std::uint16_t worldvp = current->worldvp;  // packed: read into a variable
  EXPECT_EQ(worldvp, 100 + STATION_LIMIT - 1);
  current->worldvp = before;
  for (std::int16_t station : {std::int16_t{STATION_LIMIT}, std::int16_t{31}, std::int16_t{-1}}) {
    LocalStation = station;
    StepView(10, 10);
    worldvp = current->worldvp;
    EXPECT_EQ(worldvp, before) << station;
  }
  UserCount = users;
  LocalStation = local;
  ViewpointChainHead = head;
}

}  // namespace

namespace {

TEST(FitViewTest, ATinyViewIsNotFittedAndARefusedModeKeepsTheModeBefore) {
  const std::uint8_t savedMode = CurrentDisplayMode;
  DisplayModeRecord* savedRecord = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
  // No display: every mode is refused.
  DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]] = nullptr;
  CurrentDisplayMode = 3;
  ViewSizeReady = 0;

  FitViewToDisplayMode(nullptr, 10, 400);
  EXPECT_EQ(ViewSizeReady, 0);  // a minimised or tiny view stops the world

  FitViewToDisplayMode(nullptr, 400, 300);
  EXPECT_EQ(ViewSizeReady, 1);
  EXPECT_EQ(CurrentDisplayMode, 3);
  EXPECT_EQ(PreviousDisplayMode, 3);

  ViewSizeReady = 0;
  CurrentDisplayMode = savedMode;
  DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]] = savedRecord;
}

// The display driver is asked for its target and has it put back at once:
// the answer is the driver's own record of the previous target, which the
// second call overwrites, so the viewer must copy it first.
DisplayTarget g_target{};
DisplayTarget g_previous{};
int g_targetCalls = 0;
DriverWord RecordingSetTarget(DriverWord word) {
  ++g_targetCalls;
  g_previous = g_target;
  g_target = *reinterpret_cast<const DisplayTarget*>(word);
  return reinterpret_cast<DriverWord>(&g_previous);
}

TEST(FitViewTest, TheDisplaysOutputContextIsReadAndItsTargetPutBack) {
  // Registered for the rest of the program, so it outlives the test.
  static DriverTable table;
  FillDefaultDriverSlots(&table);
  table.slot[DISPLAY_SLOT_SET_TARGET] = RecordingSetTarget;
  const std::int16_t index = RegisterDriverTable(&table, DRIVER_CLASS_DISPLAY);
  ASSERT_GE(index, 0);
  const std::uint16_t savedIndex = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = static_cast<std::uint16_t>(index);
  g_target = DisplayTarget{0x1234, 77, 640, 480, 0};
  g_targetCalls = 0;
  DisplayOutputContext = 0;

  ReadDisplayOutputContext();

  EXPECT_EQ(g_targetCalls, 2);
  EXPECT_EQ(DisplayOutputContext, 0x1234u);
  EXPECT_EQ(g_target.deviceContext, 0x1234u);
  EXPECT_EQ(g_target.window, 77u);
  EXPECT_EQ(g_target.width, 640);
  EXPECT_EQ(g_target.height, 480);
  EXPECT_EQ(g_target.stretch, 0u);

  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = savedIndex;
}

}  // namespace
