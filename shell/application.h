// The viewer's application: start-up from the command line, the main loop
// that steps the world as fast as the machine allows, and the end.
#pragma once

#include <cstdint>

#include "shell/command_line.h"

class CWinZWDMainFrame;

class CWinZWDApp {
 public:
  CWinZWDApp();
  ~CWinZWDApp();
  CWinZWDApp(const CWinZWDApp&) = delete;
  CWinZWDApp& operator=(const CWinZWDApp&) = delete;

  // The first step of the start-up, with the command line read: takes the
  // plug-in mode and window from it and makes the document and the frame's
  // windows, not yet shown, with the loading window up. False when the viewer
  // cannot run (no display, or the windows cannot be made).
  bool OpenWindows(const ViewerCommandLine& command);
  // The last step of the start-up, once the world runs and the web link is
  // connected: the frame finished and shown, the view fitted, the world the
  // engine opened named in the window title (a world name too long to keep
  // said "File Not Found"), the loading window closed and, in plug-in mode,
  // the plug-in told.
  void ShowWindows();
  // A start-up step after OpenWindows failed: the loading window closes and
  // the wait pointer ends.
  void EndFailedStart();
  // The main loop; answers the process's exit code.
  int Run();
  // The end of the ordinary message loop (the engine never started).
  int ExitInstance();

 private:
  CWinZWDMainFrame* frame_ = nullptr;
  // The command line named a world whose path is too long to keep.
  bool pathTooLong_ = false;
};

extern CWinZWDApp* TheApp;

// Empties the message queue, dispatching every message: 1 when it is empty,
// 0 when a quit message waits (it is left in the queue).
int PumpPendingMessages();

// The message the viewer posts to the plug-in window once its world runs.
constexpr std::uint32_t PLUGIN_MSG_HELLO = 0x402;
