// The viewer's application: start-up from the command line, the main loop
// that steps the world as fast as the machine allows, and the end.
#pragma once

#include <cstdint>

class CWinZWDMainFrame;

class CWinZWDApp {
 public:
  CWinZWDApp();
  ~CWinZWDApp();
  CWinZWDApp(const CWinZWDApp&) = delete;
  CWinZWDApp& operator=(const CWinZWDApp&) = delete;

  // Start-up with the text after the program name: false when the viewer
  // cannot run (no display, or no frame because the engine did not start).
  bool InitInstance(const char* commandLine);
  // The main loop; answers the process's exit code.
  int Run();
  // The end of the ordinary message loop (the engine never started).
  int ExitInstance();

 private:
  CWinZWDMainFrame* frame_ = nullptr;
};

extern CWinZWDApp* TheApp;

// Empties the message queue, dispatching every message: 1 when it is empty,
// 0 when a quit message waits (it is left in the queue).
int PumpPendingMessages();

// The message the viewer posts to the plug-in window once its world runs.
constexpr std::uint32_t PLUGIN_MSG_HELLO = 0x402;
