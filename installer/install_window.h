// Setara's main window: the splash picture with the installation log and the
// progress bar drawn over it, an Exit button, and the 100 ms timer that runs
// the install script one line per tick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "installer/install_state.h"
#include "platform/picture_window.h"

constexpr int INSTALL_LOG_LINES = 50;
constexpr int INSTALL_WINDOW_WIDTH = 640;
constexpr int INSTALL_WINDOW_HEIGHT = 480;

// The window's state (one per process).
struct InstallWindow {
  int logCount = 0;
  int logCapacity = 20;
  int lineHeight = 16;
  std::string logLines[INSTALL_LOG_LINES];
  // The script copy as read back whole, and where its next line starts;
  // scriptOpen is false once the copy has been closed.
  std::string script;
  std::size_t scriptAt = 0;
  bool scriptOpen = false;
  bool done = false;  // the script has ended
  bool finished = false;   // it ran to its end: the window shows the final screen
  bool restartAllowed = true;
  bool stepRunning = false;  // a timer step is under way
  bool ended = false;        // the window's run has ended
  int result = 0;            // its result: 1 OK, 2 cancel
  // Folders start-up made for the script's copy (the settings folder and
  // those above it that were missing), deepest first: each goes again at
  // the end when nothing was put in it.
  std::vector<std::string> madeAtStart;
  std::vector<std::uint8_t> splashPalette;  // 768 bytes of red, green, blue
  std::vector<std::uint32_t> splashBitmap;  // 640 x 480 pixels 0xRRGGBB
};

InstallWindow& MainInstallWindow();

// Adds a line to the log (the oldest goes when the log is full), writes it
// to standard output as well, and redraws.
void AddLogLine(const char* text);

// Redraws the window now.
void RepaintInstallWindow();

// Ends the window's run with DIALOG_ID_OK or DIALOG_ID_CANCEL.
void EndInstallWindow(int result);

// What painting draws on (platform/picture_window.h).
using InstallCanvas = PictureCanvas;

// Recomputes the line height and capacity from `canvas`, then draws the log
// and the progress bar.
void PaintInstallWindow(InstallCanvas& canvas);
void PaintInstallLog(InstallCanvas& canvas);
// The rows that `text` takes in a log `width` pixels wide: broken between
// words, a word wider than the log broken where the width ends.
std::vector<std::string> WrapLogLine(InstallCanvas& canvas, const std::string& text, int width);

// The splash picture: a device-independent bitmap (header, colour table,
// bits) made into 0xRRGGBB pixels of `width` x `height` and, for 8 bits or
// fewer, a palette. False for a bitmap whose header, table or bits do not fit
// its bytes.
bool LoadSplashBitmap(const std::uint8_t* dib, std::size_t size, std::vector<std::uint32_t>* pixels,
                      int* width, int* height, std::vector<std::uint8_t>* palette);

// The installer's own splash picture (a 640 x 480, 256-colour bitmap).
std::vector<std::uint8_t> SplashBitmapResource();

// Start-up: the interpreter's state, the script copy and the timer. Fatal
// failures end the process with exit code -1. `programPath` is the installer's
// own program file (Windows-style).
void StartInstallWindow(const char* programPath, bool restartAllowed);

// One timer tick: one script step unless one is already running.
void InstallWindowTimer();
// A right click: one script step.
void InstallWindowRightClick();
// The Exit button: cancels a running installation; on the final screen it
// closes the window.
void InstallWindowButton();
// The system's close: the script copy is closed and deleted, and the window
// ends, cancelled unless it shows the final screen.
void InstallWindowClose();

// True unless the command line is "/norestart" (any letter case).
bool RestartAllowedFor(const char* commandLine);

// The main window's calls, as the installer's assembly joins them
// (installer/installer_assembly.h); RunInstaller runs the window with them.
extern PictureWindowCalls InstallWindowCalls;

// What the user is told when an installation ends before its end: that it
// was cancelled, why when no display could ask its questions, and what it
// had changed by then (or that it changed nothing).
std::string CancelledText(const InstallState& state);

// The whole installer: runs the main window and returns the process's exit
// code: 0 when the script ran to its end, 1 after a cancel. A cancel
// removes the folders the run made that are still empty and says
// CancelledText in the log and, on a display, in a box.
int RunInstaller(const char* programPath, const char* commandLine);
