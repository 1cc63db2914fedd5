/*
 * Checks how the install window paints its log, progress bar and splash picture, and then runs the
 * whole installer without a display. Painting goes to a RecordingCanvas, whose stored calls are
 * compared with exact coordinates. PaintInstallWindow also sets the log's capacity from the text
 * height, so tests of that capacity paint once before adding lines. The Installation tests call
 * RunInstaller on a setara.dat in the source folder, while the hook Drive supplies the window's
 * action for each turn from two global variables.
 */
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "installer/install_window.h"
#include "platform/picture_window.h"

namespace {

// Records what painting draws; every line of text is `height` pixels high.
struct RecordingCanvas : PictureCanvas {
  // Serves both rectangles and texts; a filled rectangle leaves its text empty.
  struct Op {
    int left, top, right, bottom;
    std::uint32_t rgb;
    std::string text;
  };
  explicit RecordingCanvas(int height) : height(height) {}
  void FillRect(int l, int t, int r, int b, std::uint32_t rgb) override { fills.push_back({l, t, r, b, rgb, ""}); }
  void DrawText(int l, int t, int r, int b, const char* text, std::uint32_t rgb, bool) override {
    texts.push_back({l, t, r, b, rgb, text});
  }
  int TextHeight(const char*) override { return height; }
  // Every character 10 pixels wide: the log's 580 pixels take 58.
  int TextWidth(const char* text) override { return 10 * static_cast<int>(std::string(text).size()); }
  // Only the area is kept, which is enough to tell that a picture of the full size was drawn.
  void DrawPixels(const std::uint32_t*, int width, int h) override { pictures.push_back(width * h); }
  int height;
  // Calls are stored in drawing order, so tests may address them by index: fills[0] is the
  // background, texts.back() the last text drawn.
  std::vector<Op> fills, texts;
  std::vector<int> pictures;
};

using InstallWindowTest = InstallFixture;

TEST_F(InstallWindowTest, TheLogKeepsTheLinesThatFit) {
  RecordingCanvas canvas(8);  // lines of 10 pixels: 23 fit
  // This first paint measures the text and sets logCapacity, which the lines added afterwards are
  // held to: of 25 lines the two oldest drop out.
  PaintInstallWindow(canvas);
  EXPECT_EQ(MainInstallWindow().logCapacity, 23);
  for (int i = 0; i < 25; ++i) AddLogLine(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(Log().size(), 23u);
  EXPECT_EQ(Log().front(), "line 2");
  EXPECT_EQ(Log().back(), "line 24");

  std::vector<std::uint8_t> dib = SplashBitmapResource();
  int width = 0, height = 0;
  // The first paint ran without a picture. Loading it into the window's own fields makes the
  // second one draw it, hence a single entry in pictures.
  ASSERT_TRUE(LoadSplashBitmap(dib.data(), dib.size(), &MainInstallWindow().splashBitmap, &width,
                               &height, &MainInstallWindow().splashPalette));
  RecordingCanvas again(8);
  PaintInstallWindow(again);
  ASSERT_EQ(again.texts.size(), 23u);
  EXPECT_EQ(again.texts[0].top, 140);
  EXPECT_EQ(again.texts[0].text, "line 2");
  // Row 22 starts at 140 + 22 * 10 = 360.
  EXPECT_EQ(again.texts[22].top, 360);
  EXPECT_EQ(again.texts[22].bottom, 369);  // never below the log
  EXPECT_EQ(again.texts[22].rgb, 0xFFFFFFu);
  EXPECT_EQ(again.fills[0].rgb, 0u);
  EXPECT_EQ(again.pictures, std::vector<int>{640 * 480});
}

// A line wider than the log goes on in the rows below, broken between words
// (a word wider than the log where the width ends): nothing is cut off, and
// the newest rows are the ones that show.
TEST_F(InstallWindowTest, ALongLineWrapsIntoTheRowsBelow) {
  const std::string kept =
      "Kept your own settings file YIS.CFG (you changed it since it was installed), the one shipped now is "
      "YIS.CFG.new, in /home/someone/.local/share/orvane/program";
  // 14 + 70 + 5 = 89 characters without a blank, more than the 58 that fit. "deleting" therefore
  // keeps a row of its own, and the path is cut after 58 characters with 31 left over.
  const std::string path = "/home/someone/" + std::string(70, 'p') + "/file";
  const struct {
    std::string line;
    std::vector<std::string> rows;
  } cases[] = {
      {"Updating A.DLL to C:\\PROD\\A.DLL", {"Updating A.DLL to C:\\PROD\\A.DLL"}},
      {"", {""}},
      {kept,
       {"Kept your own settings file YIS.CFG (you changed it since", "it was installed), the one shipped now is YIS.CFG.new, in",
        "/home/someone/.local/share/orvane/program"}},
      {"deleting " + path, {"deleting", path.substr(0, 58), path.substr(58)}},
  };
  for (const auto& c : cases) {
    RecordingCanvas canvas(14);
    EXPECT_EQ(WrapLogLine(canvas, c.line, 580), c.rows) << c.line;
  }

  RecordingCanvas canvas(14);  // lines of 16 pixels: 14 fit
  PaintInstallWindow(canvas);
  for (int i = 0; i < 12; ++i) AddLogLine(("line " + std::to_string(i)).c_str());
  AddLogLine(kept.c_str());
  RecordingCanvas again(14);
  PaintInstallWindow(again);
  ASSERT_EQ(again.texts.size(), 14u);
  EXPECT_EQ(again.texts[0].text, "line 1");
  EXPECT_EQ(again.texts[10].text, "line 11");
  EXPECT_EQ(again.texts[11].text, "Kept your own settings file YIS.CFG (you changed it since");
  EXPECT_EQ(again.texts[13].text, "/home/someone/.local/share/orvane/program");
  // At 10 pixels a character, no row may be wider than the rectangle it is drawn in.
  for (const auto& text : again.texts) EXPECT_LE(10 * static_cast<int>(text.text.size()), text.right - text.left);
}

// With 1 pixel text a row takes 3 pixels and more than seventy would fit into the log's height.
// The capacity has to stop at INSTALL_LOG_LINES, even when far more lines are added.
TEST_F(InstallWindowTest, TinyTextNeverOverrunsTheFiftyLines) {
  RecordingCanvas canvas(1);
  PaintInstallWindow(canvas);
  EXPECT_EQ(MainInstallWindow().logCapacity, INSTALL_LOG_LINES);
  for (int i = 0; i < 120; ++i) AddLogLine("x");
  EXPECT_EQ(Log().size(), static_cast<std::size_t>(INSTALL_LOG_LINES));
}

// The full bar is 421 pixels long and fractions are dropped: 1 of 4 gives 105, 6 of 4 gives 631.
// More files done than announced is not held at 100%, so bar and text go on to 150%.
TEST_F(InstallWindowTest, TheProgressBar) {
  struct Case {
    long done, total;
    int right;
    const char* percent;
  } cases[] = {{1, 4, 18 + 105, "25%"}, {0, 3, 18, "0%"}, {6, 4, 18 + 631, "150%"}};
  for (const Case& c : cases) {
    Installer().filesDone = c.done;
    Installer().filesTotal = c.total;
    RecordingCanvas canvas(14);
    PaintInstallWindow(canvas);
    // Background, finished part and remaining part, in this order. The remaining part begins one
    // pixel right of the finished one.
    ASSERT_EQ(canvas.fills.size(), 3u);
    EXPECT_EQ(canvas.fills[1].left, 18);
    EXPECT_EQ(canvas.fills[1].right, c.right);
    EXPECT_EQ(canvas.fills[1].top, 417);
    EXPECT_EQ(canvas.fills[1].bottom, 440);
    EXPECT_EQ(canvas.fills[2].left, c.right + 1);
    EXPECT_EQ(canvas.fills[2].rgb, 0xC0C0C0u);
    EXPECT_EQ(canvas.texts.back().text, c.percent);
  }
  // Without an announced total there is nothing to divide by, so the bar is left out and only the
  // background is filled.
  Installer().filesTotal = 0;
  RecordingCanvas none(14);
  PaintInstallWindow(none);
  EXPECT_EQ(none.fills.size(), 1u);
}

TEST_F(InstallWindowTest, TheSplashPictureAndBrokenBitmaps) {
  std::vector<std::uint8_t> dib = SplashBitmapResource();
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> palette;
  int width = 0, height = 0;
  ASSERT_TRUE(LoadSplashBitmap(dib.data(), dib.size(), &pixels, &width, &height, &palette));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(palette.size(), 768u);
  // Bottom-up rows: the last row of the file is the top of the picture.
  std::uint8_t topIndex = dib[40 + 1024 + 479 * 640 + 1];
  // The palette holds three bytes per colour with red first, giving the 768 bytes checked above;
  // they are packed as 0xRRGGBB. The index was read at 40 bytes of header plus 256 * 4 bytes of
  // colour table, then 479 rows of 640 and one more pixel, matching pixels[1].
  std::uint32_t expected = static_cast<std::uint32_t>(palette[topIndex * 3]) << 16 |
                           palette[topIndex * 3 + 1] << 8 | palette[topIndex * 3 + 2];
  EXPECT_EQ(pixels[1], expected);

  // One byte short of the last row, and then one byte short of the 40-byte header: both must be
  // turned down before anything is read past the end.
  EXPECT_FALSE(LoadSplashBitmap(dib.data(), dib.size() - 1, &pixels, &width, &height, &palette));
  EXPECT_FALSE(LoadSplashBitmap(dib.data(), 39, &pixels, &width, &height, &palette));
  // Bytes 4 to 7 hold the width, low byte first, so this claims 0x7FFFFFFF pixels. Multiplied by
  // the height that overflows 32 bits, and a size check done that way could pass by accident.
  std::vector<std::uint8_t> huge = dib;
  huge[4] = 0xFF;
  huge[5] = 0xFF;
  huge[6] = 0xFF;
  huge[7] = 0x7F;
  EXPECT_FALSE(LoadSplashBitmap(huge.data(), huge.size(), &pixels, &width, &height, &palette));
}

// The first and the third number both have the top bit set and still give different words, so that
// bit alone does not decide.
TEST_F(InstallWindowTest, PlatformWords) {
  EXPECT_STREQ(PlatformWordOf(0x80000A03), "WIN16");
  EXPECT_STREQ(PlatformWordOf(0x05650004), "WINNT");
  EXPECT_STREQ(PlatformWordOf(0xC0000004), "WIN95");
}

// The installer as a whole, its window run without a display.
PictureWindowAction g_action = PictureWindowAction::Tick;
// -1 matches no turn, so the window just ticks until a test picks a turn.
int g_actionTurn = -1;
// The hook is a plain function that receives only the turn number, which is why the action to
// perform sits in globals.
PictureWindowAction Drive(int turn) {
  return turn == g_actionTurn ? g_action : PictureWindowAction::Tick;
}

class Installation : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    SetPictureWindowHook(Drive);
    // Globals outlast a test, so a turn chosen by the previous one must be cleared. g_action may
    // keep its value, as it is not looked at while no turn matches.
    g_actionTurn = -1;
  }
  void TearDown() override {
    // The hook is taken out so that it does not stay in force for tests of other fixtures.
    SetPictureWindowHook(nullptr);
    InstallFixture::TearDown();
  }
};

TEST_F(Installation, ARunCopiesTheScriptAndInstalls) {
  WriteFile(Linux("C:\\SRC\\setara.dat"),
            "title \"Lumenor\"\npath C:\\PROD\noption Viewer MAIN\ndialog\n[MAIN]\nfiles 1\n"
            "copy VIEW.DLL %A\nprofile Orvane.INI preferences path %A\n");
  WriteFile(Linux("C:\\SRC\\VIEW.DLL"), VersionedBytes(4, 0, "viewer"));
  WriteFile(root_ + "/WINDOWS/Orvane.INI", "[other]\n");
  // The script is found beside the program, as setara.dat in the same folder. No answers are
  // queued, so both dialogs are confirmed as they come up.
  EXPECT_EQ(RunInstaller("C:\\SRC\\SETARA.EXE", "/NORESTART"), 0);
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\VIEW.DLL")), VersionedBytes(4, 0, "viewer"));
  // The settings file had no such section: it is added at the end and the existing one is kept.
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/Orvane.INI"), "[other]\n[preferences]\npath=C:\\PROD\n");
  EXPECT_STREQ(Installer().windowsDir, "C:\\WINDOWS");
  EXPECT_STREQ(Installer().title, "Lumenor");
  // The working copy of the script in the Windows folder is deleted once the run is over.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/setara.tmp"));
  // Options and directory dialogs, and nothing after the end.
  ASSERT_EQ(ShownDialogs().size(), 2u);
  EXPECT_EQ(ShownDialogs()[0].templateId, 137);
  EXPECT_EQ(ShownDialogs()[1].templateId, 133);
  EXPECT_EQ(ShownDialogs()[1].caption, "Lumenor");
}

TEST_F(Installation, ExitCancelsAndSaysSo) {
  WriteFile(Linux("C:\\SRC\\setara.dat"), "display one\ndisplay two\ndisplay three\n");
  // Turn 0 ticks and logs "one"; the button at turn 1 cancels before "two" is reached. As display
  // changes no file, the message may say that nothing was changed.
  g_actionTurn = 1;
  g_action = PictureWindowAction::Button;
  EXPECT_EQ(RunInstaller("C:\\SRC\\SETARA.EXE", ""), 1);
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_CANCEL);
  const std::string said = "The installation was cancelled; nothing was changed.";
  EXPECT_EQ(Log(), (std::vector<std::string>{"one", said}));
  ASSERT_EQ(ShownDialogs().size(), 1u);
  EXPECT_EQ(ShownDialogs()[0].text, said);
}

// A cancel after the script changed something says what, and removes the
// folders the run made that are still empty.
TEST_F(Installation, ACancelSaysWhatWasChangedAndLeavesNoEmptyFolder) {
  // Without this folder the run has to create C:\PROD\VIEWER itself.
  std::filesystem::remove_all(Linux("C:\\PROD"));
  // The copy from "..\" is refused and ends the run, so no button is needed to cancel it. By then
  // one file is installed; the folders made by mkdir are not part of the count.
  WriteFile(Linux("C:\\SRC\\setara.dat"),
            "path C:\\PROD\\VIEWER\noption Viewer MAIN\ndialog\n[MAIN]\nmkdir %A%\\EMPTY\\DEEPER\n"
            "copy VIEW.DLL %A\ncopy ..\\OUT.DLL %A\ndisplay never\n");
  WriteFile(Linux("C:\\SRC\\VIEW.DLL"), "viewer");
  EXPECT_EQ(RunInstaller("C:\\SRC\\SETARA.EXE", "/norestart"), 1);
  EXPECT_EQ(Log().back(),
            "The installation was cancelled before its end. By then it had installed, removed or renamed 1 file in "
            "C:\\PROD\\VIEWER, which stay so: the program there may not work until an installation runs to its end.");
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\VIEWER\\VIEW.DLL")), "viewer");
  // DEEPER has to go before EMPTY, which is empty only afterwards. VIEWER stays because VIEW.DLL
  // is in it.
  EXPECT_FALSE(std::filesystem::exists(Linux("C:\\PROD\\VIEWER\\EMPTY")));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/setara.tmp"));
}

TEST_F(Installation, TheSystemsCloseDeletesTheScriptCopy) {
  WriteFile(Linux("C:\\SRC\\setara.dat"), "display one\ndisplay two\n");
  // Closing at turn 0 comes before the first script line, so the cancel message is all the log
  // holds. The script's copy must be removed on this way out too.
  g_actionTurn = 0;
  g_action = PictureWindowAction::Close;
  RunInstaller("C:\\SRC\\SETARA.EXE", "/norestart");
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_CANCEL);
  EXPECT_EQ(Log(), std::vector<std::string>{"The installation was cancelled; nothing was changed."});
  EXPECT_FALSE(std::filesystem::exists(root_ + "/WINDOWS/setara.tmp"));
}

// The click takes the place of the first tick and must not cause the line to be logged twice.
TEST_F(Installation, ARightClickRunsAStep) {
  WriteFile(Linux("C:\\SRC\\setara.dat"), "display one\n");
  g_actionTurn = 0;
  g_action = PictureWindowAction::RightClick;
  RunInstaller("C:\\SRC\\SETARA.EXE", "/norestart");
  EXPECT_EQ(Log(), std::vector<std::string>{"one"});
}

TEST_F(Installation, AMissingScriptEndsTheInstallerWithMinusOneAndNamesTheFile) {
  // The message box's text is echoed where the death test can read it.
  SetDialogAutoAnswer([](int, Dialog& dialog) {
    std::fprintf(stderr, "%s | %s\n", DialogCaption(dialog), DialogItemText(dialog, 100));
    return DIALOG_ID_OK;
  });
  // The expected text is a regular expression. Dots stand in for the backslashes and the bar,
  // which would otherwise need escaping.
  EXPECT_EXIT(RunInstaller("C:\\SRC\\SETARA.EXE", ""), testing::ExitedWithCode(255),
              "C:.SRC.setara.dat . Fatal error - cannot open the installation script C:.SRC.setara.dat: the file "
              "does not exist");
}

// An empty command line leaves the restart question on. Yes is answered, the second box follows,
// and RunInstaller still returns normally with the result OK.
TEST_F(Installation, AScriptWithRestartAsksAndNeverRestarts) {
  WriteFile(Linux("C:\\SRC\\setara.dat"), "display one\n");
  PendingAnswers().push_back([](Dialog&) { return 6; });
  RunInstaller("C:\\SRC\\SETARA.EXE", "");
  ASSERT_EQ(ShownDialogs().size(), 2u);
  EXPECT_EQ(ShownDialogs()[0].templateId, 59149);
  EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
}

}  // namespace
