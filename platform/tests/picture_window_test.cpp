/*
 * Runs a picture window and a dialog to check which callbacks are called and how a run gets its
 * result. Without a display, a hook hands out one action per turn in place of mouse, timer and
 * button; on a display the window's real timer has to end the run. The window callbacks share one
 * Counts through their context pointer, while the dialog procedure collects its changes in a
 * global list.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/picture_window.h"
#include "platform/testing/x_keys.h"

namespace {

struct Counts {
  int ticks = 0, paints = 0, clicks = 0, buttons = 0, closes = 0;
  // The tick that ends the run. A number higher than the ticks a test expects leaves the ending to
  // another callback.
  int endAfterTicks = 3;
};

void Paint(void* c, PictureCanvas& canvas) {
  ++static_cast<Counts*>(c)->paints;
  canvas.FillRect(-5, -5, 10000, 10000, 0x102030);  // clipped, never outside
  canvas.DrawText(0, 0, 100, 20, "text", 0xFFFFFF, true);
  EXPECT_GT(canvas.TextHeight("Tg"), 0);
}
void Tick(void* c) {
  auto* counts = static_cast<Counts*>(c);
  // The result 7 tells an end by the timer from an end by the button, which gives 2.
  if (++counts->ticks == counts->endAfterTicks) EndPictureWindow(7);
  RepaintPictureWindow();
}
void Click(void* c) { ++static_cast<Counts*>(c)->clicks; }
void Button(void* c) {
  ++static_cast<Counts*>(c)->buttons;
  EndPictureWindow(2);
}
void Close(void* c) { ++static_cast<Counts*>(c)->closes; }

const PictureWindowSpec kSpec = {64, 48, "Picture window test", "E&xit", 10, 10, 40, 20, 10};

PictureWindowAction Script(int turn) {
  static const PictureWindowAction actions[] = {PictureWindowAction::RightClick, PictureWindowAction::Close,
                                                PictureWindowAction::Tick, PictureWindowAction::Button};
  // After the four scripted actions only ticks follow, so a run that the button failed to end
  // still stops at tick 100, with the wrong result instead of a hang.
  return turn < 4 ? actions[turn] : PictureWindowAction::Tick;
}

TEST(PictureWindow, AHookDrivesAHeadlessRun) {
  Counts counts;
  counts.endAfterTicks = 100;
  SetPictureWindowHook(Script);
  int result = RunPictureWindow(kSpec, {&counts, Paint, Tick, Click, Button, Close});
  // Taken out before the checks, so that the next test gets a window driven by the display.
  SetPictureWindowHook(nullptr);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(counts.clicks, 1);
  // Close only counts and does not end the run, which is why the tick and the button after it
  // still arrive.
  EXPECT_EQ(counts.closes, 1);
  EXPECT_EQ(counts.ticks, 1);
  EXPECT_EQ(counts.paints, 1);
}

TEST(PictureWindow, TheTimerRunsOnTheDisplayUntilTheWindowEnds) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  Counts counts;
  int result = RunPictureWindow(kSpec, {&counts, Paint, Tick, Click, Button, Close});
  EXPECT_EQ(result, 7);
  EXPECT_EQ(counts.ticks, 3);
  EXPECT_EQ(counts.buttons, 0);
}

// An edit's changes reach a procedure that asked for them.
std::vector<std::string> g_changes;
void ChangeProc(Dialog& dialog, DialogEvent event, int id) {
  if (event == DialogEvent::Init) {
    SetDialogItemText(dialog, 10, "before");  // not asked for yet
    SetDialogChangeNotify(dialog, true);
    SetDialogItemText(dialog, 10, "first");
    return;
  }
  if (event == DialogEvent::Change) {
    g_changes.push_back(std::to_string(id) + ":" + DialogItemText(dialog, id));
    return;
  }
  if (id == DIALOG_ID_OK) EndDialog(dialog, DIALOG_ID_OK);
}

// Plays the user: the text set here raises a Change event, and the returned id is then handled as
// the pressed button.
int TypeAndPressOk(int, Dialog& dialog) {
  SetDialogItemText(dialog, 10, "typed");
  return DIALOG_ID_OK;
}

TEST(DialogChanges, EditChangesReachTheProcedureOnceAskedFor) {
  static const DialogControl controls[] = {{10, DialogControlKind::Edit, "", 4, 4, 80, 12},
                                           {DIALOG_ID_OK, DialogControlKind::PushButton, "OK", 4, 20, 40, 14}};
  static const DialogTemplate dialog = {900, "Changes", "MS Sans Serif", 8, 100, 40, controls, std::size(controls)};
  g_changes.clear();
  DialogAutoAnswer previous = SetDialogAutoAnswer(TypeAndPressOk);
  EXPECT_EQ(RunModalDialog(dialog, ChangeProc, nullptr, nullptr), DIALOG_ID_OK);
  SetDialogAutoAnswer(previous);
  EXPECT_EQ(g_changes, (std::vector<std::string>{"10:first", "10:typed"}));
}

}  // namespace
