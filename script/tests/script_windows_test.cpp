// The script windows on the test display: what the frame's step shows, the
// OK button and the engine's commands that close them, and a failed run
// reported into the error window.
#include <gtest/gtest.h>

#include <string>

#include "engine/command_dispatch.h"
#include "engine/engine_settings.h"
#include "engine/frame_cycle.h"
#include "engine/tests/motion_world.h"
#include "platform/dialog.h"
#include "platform/message_queue.h"
#include "script/script_window_record.h"
#include "script/script_windows.h"

namespace {

// The windows, their record and the print ring are globals, so each test starts from closed
// windows and fresh records and closes what it opened.
class ScriptWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still follows, so the closing
    // calls must also work with no window open.
    if (!DialogDisplayAvailable()) GTEST_SKIP() << "no display";
    CloseScriptOutputWindow();
    CloseScriptErrorWindow();
    ScriptWindowRecord = ScriptWindowFields{1, 0, 0, 0, 0, 0, 0, 0xFFFF};
    PrintRing = PrintRingState{};
    // Lines are shown through these entries, so after the reset each is set to the line of its own
    // index, giving a known starting order.
    for (int i = 0; i < PRINT_RING_LINES; ++i) PrintRing.shown[i] = PrintRing.lines[i];
  }
  void TearDown() override {
    CloseScriptOutputWindow();
    CloseScriptErrorWindow();
  }
  // Dereferences the output window, so a test must first assert that the window exists.
  static std::string Line(int i) { return DialogItemText(*ScriptOutputWindow, SCRIPT_OUTPUT_FIRST_LINE + i); }

};

TEST_F(ScriptWindows, PrintedLinesShowOldestFirstAndTheRestKeepTheirText) {
  WritePrintLine("one");
  WritePrintLine("two");
  WritePrintLine("three");
  ShowPendingScriptWindows();
  ASSERT_NE(ScriptOutputWindow, nullptr);
  EXPECT_NE(DialogWindowHandle(*ScriptOutputWindow), 0u);
  EXPECT_STREQ(DialogCaption(*ScriptOutputWindow), "QTX Program Output");
  // The ring shows its ten lines oldest first: the seven never written come
  // first and keep the text their controls had.
  EXPECT_EQ(Line(0), " ");
  EXPECT_EQ(Line(6), " ");
  // Three prints among ten places put the newest in place 9 and the oldest of them in place 7.
  // Just the start is compared, leaving the rest of the line open.
  EXPECT_EQ(Line(7).substr(0, 3), "one");
  EXPECT_EQ(Line(9).substr(0, 5), "three");
  EXPECT_EQ(ScriptWindowRecord.outputPending & 0xFF, 0u);
  EXPECT_EQ(ScriptErrorWindow, nullptr);
}

TEST_F(ScriptWindows, OkClosesTheWindowAndTheNextPrintMakesItAgain) {
  WritePrintLine("first");
  ShowPendingScriptWindows();
  ASSERT_NE(ScriptOutputWindow, nullptr);
  // Set by hand so that the check below can see the OK button clear it.
  ScriptWindowRecord.outputShown = 1;
  PressDialogItem(*ScriptOutputWindow, 1);
  EXPECT_EQ(ScriptOutputWindow, nullptr);
  EXPECT_EQ(ScriptWindowRecord.outputShown, 0u);
  ShowPendingScriptWindows();
  EXPECT_EQ(ScriptOutputWindow, nullptr) << "nothing pending";
  WritePrintLine("second");
  ShowPendingScriptWindows();
  ASSERT_NE(ScriptOutputWindow, nullptr);
  // Closing the window does not empty the ring: the earlier line has moved up one place to make
  // room for the new one.
  EXPECT_EQ(Line(8).substr(0, 5), "first");
  EXPECT_EQ(Line(9).substr(0, 6), "second");
}

TEST_F(ScriptWindows, TheErrorWindowShowsTheRecordsText) {
  // Raises the pending mark without a failure behind it, which must still open the window, with
  // empty text.
  ScriptWindowRecord.errorPending = 1;
  ShowPendingScriptWindows();
  ASSERT_NE(ScriptErrorWindow, nullptr);
  EXPECT_STREQ(DialogCaption(*ScriptErrorWindow), "QTX Errors");
  EXPECT_STREQ(DialogItemText(*ScriptErrorWindow, SCRIPT_ERROR_TEXT), "") << "no text";

  // The arguments reach the message in this order: object 7, script 6 shown as the main script,
  // status -8 as its wording, and byte 12. The record changes at once, while the window's text is
  // read after the next step.
  ReportScriptFailure(7, 6, -8, 12);
  EXPECT_EQ(ScriptWindowRecord.failedObject, 7);
  ShowPendingScriptWindows();
  EXPECT_STREQ(DialogItemText(*ScriptErrorWindow, SCRIPT_ERROR_TEXT),
               "Object 7, main script: operand of the wrong type (-8) at byte 12");
  EXPECT_EQ(ScriptWindowRecord.errorPending & 0xFF, 0u);
}

TEST_F(ScriptWindows, TheEnginesCommandsCloseTheWindows) {
  WritePrintLine("x");
  ReportScriptFailure(1, 8, -5, 0);
  ShowPendingScriptWindows();
  ASSERT_NE(ScriptOutputWindow, nullptr);
  ASSERT_NE(ScriptErrorWindow, nullptr);
  // Set beforehand so that its clearing by command 344 can be observed.
  ViewFlags |= 0x2;
  DispatchCommand(344);
  EXPECT_EQ(ScriptErrorWindow, nullptr);
  EXPECT_EQ(ViewFlags & 0x2, 0u) << "the flag byte before the text is 0";
  DispatchCommand(345);
  EXPECT_EQ(ScriptOutputWindow, nullptr);
  ScriptWindowRecord.engineWord = 5;
  DispatchCommand(295);
  EXPECT_EQ(ScriptWindowRecord.engineWord, 0u);
}

TEST_F(ScriptWindows, StoppingTheFailedObjectTurnsItsScriptsOff) {
  // Object 1 has to exist in a world, because the stop command sets a flag on it.
  MotionWorld world({WorldRoot({Solid(1, {0, 0, 0}, {10, 10, 10})})});
  ReportScriptFailure(1, 6, -14, 3);
  ShowPendingScriptWindows();
  DispatchCommand(346);
  EXPECT_NE(world.Flags(1) & OBJECT_FLAG_SCRIPTS_OFF, 0u);
  // 0xFFFF marks that no failed object is recorded, so the stop also forgets the failure it acted
  // on.
  EXPECT_EQ(ScriptWindowRecord.failedObject, 0xFFFF);
  EXPECT_EQ(ScriptErrorWindow, nullptr);
}

// In a shared world another station's events come with its number. Its
// stop of the failed object acts here too, for the object's scripts run at
// every station; its closing of a script window leaves this station's.
TEST_F(ScriptWindows, AnotherStationsStopActsHereWhileItsClosingsStayThere) {
  MotionWorld world({WorldRoot({Solid(1, {0, 0, 0}, {10, 10, 10})})});
  struct Case {
    std::int16_t command;
    bool stopsTheObject;
    bool closesTheErrorWindow;
    bool closesTheOutputWindow;
  };
  const Case cases[] = {
      {344, false, false, false},
      {345, false, false, false},
      {346, true, true, false},
  };
  // Sets up three users with this station as 0; the commands below arrive as station 2's.
  UserCount = 3;
  LocalStation = 0;
  for (const Case& c : cases) {
    // The 346 case sets this flag, so it is cleared to let each case begin with the object's
    // scripts on.
    world.SetFlags(1, world.Flags(1) & ~OBJECT_FLAG_SCRIPTS_OFF);
    WritePrintLine("x");
    ReportScriptFailure(1, 6, -14, 3);
    ShowPendingScriptWindows();
    ASSERT_NE(ScriptErrorWindow, nullptr);
    ASSERT_NE(ScriptOutputWindow, nullptr);
    // Marks the sender for this one dispatch. It is put back right after, so that the checks and
    // the next case's steps run as the local station.
    CurrentStation = 2;
    DispatchCommand(c.command);
    CurrentStation = LocalStation;
    EXPECT_EQ((world.Flags(1) & OBJECT_FLAG_SCRIPTS_OFF) != 0, c.stopsTheObject) << c.command;
    EXPECT_EQ(ScriptErrorWindow == nullptr, c.closesTheErrorWindow) << c.command;
    EXPECT_EQ(ScriptOutputWindow == nullptr, c.closesTheOutputWindow) << c.command;
    // The failure stays recorded as object 1 unless the command stopped the object.
    EXPECT_EQ(ScriptWindowRecord.failedObject, c.stopsTheObject ? 0xFFFF : 1) << c.command;
    // Closings from another station leave windows open here, so both are closed to make the next
    // case's assertions prove new ones.
    CloseScriptErrorWindow();
    CloseScriptOutputWindow();
  }
  // The count is global and would make later tests run as a shared world.
  UserCount = 1;
}

}  // namespace
