// The main frame: the viewer's main window with the view and, on the
// desktop, the status bar with five panes of world data. In plug-in mode it
// lives inside the plug-in's window and answers its messages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/main_window.h"
#include "platform/window_message.h"
#include "shell/move_bar.h"

class CWinZWDView;

// Messages of the plug-in window to the frame.
constexpr std::uint32_t PLUGIN_MSG_REPAINT = 0x400;
constexpr std::uint32_t PLUGIN_MSG_FIT = 0x401;
constexpr std::uint32_t PLUGIN_MSG_QUIT = 0x402;
// The frame's own messages of the class library.
constexpr std::uint32_t WM_SETMESSAGESTRING = 0x362;
constexpr std::uint32_t WM_COMMANDHELP = 0x365;

constexpr int VIEWPOINT_COUNT = 100;
constexpr int STATUS_PANE_COUNT = 6;

class CWinZWDMainFrame {
 public:
  CWinZWDMainFrame() = default;
  ~CWinZWDMainFrame();
  CWinZWDMainFrame(const CWinZWDMainFrame&) = delete;
  CWinZWDMainFrame& operator=(const CWinZWDMainFrame&) = delete;

  // Makes the frame with its view (whose creation starts the engine) and the
  // status bar. False when the windows or the view cannot be made.
  bool Create(const char* title);
  WindowHandle window() const { return windows_.frame; }
  WindowHandle statusBar() const { return windows_.statusBar; }
  CWinZWDView* view() const { return view_; }

  std::intptr_t WindowProc(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam);
  std::intptr_t StatusBarProc(std::uint32_t message, std::uintptr_t wparam);
  void OnClose();
  void DestroyWindow();
  // Lays the view out again in the frame's client area.
  void RecalcLayout();

  // Routes a command of the popup menu to the view, the frame or the
  // application.
  void OnCommand(int command);

  int viewpointAvailable[VIEWPOINT_COUNT] = {};
  // The world's viewpoints as its motion paths were last built (negative:
  // none), so that their availability follows the keys bound later.
  std::int16_t viewpointObjects[VIEWPOINT_COUNT] = {};
  bool viewpointObjectsKnown = false;
  CZWDMoveBar moveBar;

 private:
  FrameWindows windows_;
  CWinZWDView* view_ = nullptr;
  bool destroyed_ = false;
};

extern CWinZWDMainFrame* MainFrame;
extern WindowHandle FrameWindowHandle;
extern std::uint32_t LastPaintTick;
extern std::uint32_t LastPaintFrames;
// The viewpoint number the engine and scripts last chose.
extern int CurrentViewpointButton;

// Repaints the status bar now when the engine runs and the bar exists.
void UpdateStatusBar();
// The 5000 ms timer request's callback: it runs on the timer thread, so it
// only marks the bar; the main loop repaints it (TakeStatusBarRepaint).
void RepaintStatusBar();
bool TakeStatusBarRepaint();

// Called by the world database with 100 entries, negative: no viewpoint.
void SetViewpointAvailabilityTable(const std::int16_t* table);
void ApplyViewpointAvailability(const std::int16_t* table, int* available);
// The availability again, with the function keys bound now: the world's
// motion paths are built before its first viewpoint selects its key table.
void RefreshViewpointAvailability();
void SetViewpointButtons(int n);

// The status panes' texts.
std::string AngularStepPaneText(std::int32_t angularStep);
// Empty unless a rate can be had since the last paint.
std::string FrameRatePaneText(std::uint32_t lastTick, std::uint32_t lastFrames, std::uint32_t frames,
                              std::uint32_t now);

// The frame-rate pane at a status paint: measured since the last
// measurement once at least STATUS_RATE_SHORTEST_SPAN_MS have passed (the
// previous text until then); updates LastPaintTick and LastPaintFrames.
constexpr std::uint32_t STATUS_RATE_SHORTEST_SPAN_MS = 1000;
std::string StatusFrameRate(std::uint32_t frames, std::uint32_t now);

// The "position" preference: "max", "min" or four numbers.
bool ParsePositionPreference(const char* text, WindowRect* out);
std::string PositionPreferenceText(bool maximised, bool minimised, const WindowRect& rect);
// A saved place moved fully onto `screen`: shrunk to the screen where it is
// larger, then shifted inside it. A place saved on another screen size, or
// in a window that was not the desktop's, never opens the frame out of reach.
WindowRect PlaceOnScreen(const WindowRect& rect, const WindowRect& screen);
