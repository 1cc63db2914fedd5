#include "shell/main_frame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "dialogue/dialogue_entry.h"
#include "engine/base/alert_box.h"
#include "engine/control_commands.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/input_poll.h"
#include "platform/local_time.h"
#include "platform/text_case.h"
#include "platform/message_queue.h"
#include "platform/tick.h"
#include "shell/preferences.h"
#include "shell/setup_sheet.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/status_window.h"
#include "shell/view.h"
#include "shell/view_commands.h"
#include "shell/view_engine.h"
#include "world/part_banks.h"
#include "world/world_load.h"
#include "shell/about_window.h"
#include "shell/function_bar.h"
#include "platform/dialog_message_box.h"

CWinZWDMainFrame* MainFrame = nullptr;
WindowHandle FrameWindowHandle = 0;
std::uint32_t LastPaintTick = 0;
std::uint32_t LastPaintFrames = 0;
int CurrentViewpointButton = 0;

namespace {

std::atomic<bool> g_status_repaint{false};

// Pane identifiers and the sample texts their widths come from.
struct PaneSpec {
  int id;
  const char* sample;
};
constexpr PaneSpec kPanes[STATUS_PANE_COUNT - 1] = {
    {0x9003, "00.0"}, {0x9004, "000000"}, {0x9005, "000.0"}, {0x9000, "0000x000"}, {0x9002, "00:00 PM"}};

// The frame's message timer, on which a timer driver without a timer thread
// of its own runs the viewer's timer requests.
constexpr std::uintptr_t kTimerDriverTick = 1;
constexpr std::uint32_t kTimerDriverPeriodMs = 100;

// The scan codes of F1 to F10, where the world's plain key bindings lie.
constexpr int kFunctionKeyScanCode = 0x3B;

std::intptr_t FrameProcedure(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  return static_cast<CWinZWDMainFrame*>(owner)->WindowProc(message, wparam, lparam);
}

std::intptr_t StatusProcedure(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t) {
  return static_cast<CWinZWDMainFrame*>(owner)->StatusBarProc(message, wparam);
}

void DrawStatusPane(PaintContext* context, WindowHandle bar, int pane, const char* text) {
  WindowRect r{};
  if (!GetStatusPaneRect(bar, pane, &r)) return;
  PaintFillFace(context, WindowRect{r.left + 2, r.top + 3, r.right - 1, r.bottom - 2});
  r = WindowRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  PaintCentredText(context, r, r.left + (r.right - r.left) / 2, r.top, text);
}

void DrawStatusPanes(PaintContext* context, WindowHandle bar) {
  if (EngineStarted == 0) return;
  const std::string angular = AngularStepPaneText(RotationStep);
  DrawStatusPane(context, bar, 1, angular.c_str());
  char text[64];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(MovementStep));
  DrawStatusPane(context, bar, 2, text);
  const std::string rate = StatusFrameRate(FramesSincePaint, TickCount());
  DrawStatusPane(context, bar, 3, rate.c_str());
  int width = 0;
  int height = 0;
  // The display's frame in the view's own size is a few pixels larger than
  // the view (rounded up to whole groups of 4); the user is shown the view.
  const bool viewSize =
      CurrentDisplayMode == 3 && TheView != nullptr && GetClientSize(TheView->window(), &width, &height);
  const DisplayModeRecord* display = DisplayRecords[CurrentDriverIndex[DRIVER_CLASS_DISPLAY]];
  if (!viewSize && display != nullptr) {
    width = display->width;
    height = display->height;
  }
  std::snprintf(text, sizeof text, "%dx%d", width, height);
  DrawStatusPane(context, bar, 4, text);
  const LocalTime t = CurrentLocalTime();
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::snprintf(text, sizeof text, "%02d:%02d %s", hour12, t.minute, t.hour < 12 ? "AM" : "PM");
  DrawStatusPane(context, bar, 5, text);
}

}  // namespace

std::string AngularStepPaneText(std::int32_t angularStep) {
  // Tenths of a degree of a step in 65536ths of a turn, shown in whole
  // degrees, a part rounding up.
  const long tenths = static_cast<long>(angularStep) * 900 / 16384;
  const long degrees = tenths / 10 + (tenths % 10 != 0 ? 1 : 0);
  return std::to_string(degrees);
}

std::string StatusFrameRate(std::uint32_t frames, std::uint32_t now) {
  // The bar is repainted on every size change as well as by its 5-second
  // timer; a rate taken over a few milliseconds is noise, so the rate shown
  // is kept until enough time has passed to measure a new one.
  static std::string shown;
  if (LastPaintTick != 0 && now - LastPaintTick < STATUS_RATE_SHORTEST_SPAN_MS) return shown;
  shown = FrameRatePaneText(LastPaintTick, LastPaintFrames, frames, now);
  LastPaintTick = now;
  LastPaintFrames = frames;
  return shown;
}

std::string FrameRatePaneText(std::uint32_t lastTick, std::uint32_t lastFrames, std::uint32_t frames,
                              std::uint32_t now) {
  if (lastTick == 0 || frames <= lastFrames || now == lastTick) return "";
  const std::uint64_t r = static_cast<std::uint64_t>(frames - lastFrames) * 10000 / (now - lastTick);
  char text[32];
  std::snprintf(text, sizeof text, "%lu.%lu", static_cast<unsigned long>(r / 10),
                static_cast<unsigned long>(r % 10));
  return text;
}

bool ParsePositionPreference(const char* text, WindowRect* out) {
  long values[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    while (*p == ' ') ++p;
    char* end = nullptr;
    values[i] = std::strtol(p, &end, 10);
    if (end == p || values[i] < -32768 || values[i] > 32767) return false;
    p = end;
    while (*p == ' ') ++p;
    if (i < 3) {
      if (*p != ',') return false;
      ++p;
    }
  }
  *out = WindowRect{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                    static_cast<int>(values[3])};
  return true;
}

std::string PositionPreferenceText(bool maximised, bool minimised, const WindowRect& r) {
  if (maximised) return "max";
  if (minimised) return "min";
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return text;
}

WindowRect PlaceOnScreen(const WindowRect& rect, const WindowRect& screen) {
  // Sizes and positions as wide numbers: a saved place may be anything.
  auto fit = [](long low, long high, long lowLimit, long highLimit, int* outLow, int* outHigh) {
    long size = high - low;
    if (size > highLimit - lowLimit) size = highLimit - lowLimit;
    if (size < 1) size = 1;
    if (low < lowLimit) low = lowLimit;
    if (low + size > highLimit) low = highLimit - size;
    *outLow = static_cast<int>(low);
    *outHigh = static_cast<int>(low + size);
  };
  WindowRect out{};
  fit(rect.left, rect.right, screen.left, screen.right, &out.left, &out.right);
  fit(rect.top, rect.bottom, screen.top, screen.bottom, &out.top, &out.bottom);
  return out;
}

void ApplyViewpointAvailability(const std::int16_t* table, int* available) {
  for (int n = 0; n < VIEWPOINT_COUNT; ++n) available[n] = table[n] >= 0 ? 1 : 0;
  if (UserCount > 1) return;
  // Alone in a world, viewpoints 0 to 9 are chosen with F1 to F10 only where
  // the world binds those keys.
  for (int n = 0; n < 10; ++n) {
    if (available[n] != 0 && KeyTable[KEY_ROW_PLAIN * 256 + kFunctionKeyScanCode + n] == 0) available[n] = 0;
  }
}

void SetViewpointAvailabilityTable(const std::int16_t* table) {
  if (MainFrame == nullptr || table == nullptr) return;
  std::copy(table, table + VIEWPOINT_COUNT, MainFrame->viewpointObjects);
  MainFrame->viewpointObjectsKnown = true;
  ApplyViewpointAvailability(table, MainFrame->viewpointAvailable);
}

void RefreshViewpointAvailability() {
  if (MainFrame != nullptr && MainFrame->viewpointObjectsKnown) {
    ApplyViewpointAvailability(MainFrame->viewpointObjects, MainFrame->viewpointAvailable);
  }
}

void SetViewpointButtons(int n) { CurrentViewpointButton = n; }

void UpdateStatusBar() {
  if (EngineStarted == 0 || MainFrame == nullptr || MainFrame->statusBar() == 0) return;
  UpdateWindowNow(MainFrame->statusBar());
}

void RepaintStatusBar() { g_status_repaint.store(true, std::memory_order_relaxed); }

bool TakeStatusBarRepaint() { return g_status_repaint.exchange(false, std::memory_order_relaxed); }

CWinZWDMainFrame::~CWinZWDMainFrame() {
  DestroyWindow();
  if (MainFrame == this) MainFrame = nullptr;
}

bool CWinZWDMainFrame::Create(const char* title) {
  MainFrame = this;
  ShowStatusWindow();
  SetStatusMessage(IDS_STARTING);
  SetWaitCursor(1);
  if (!CreateFrameWindows(title, PluginMode != 0 ? HostWindowHandle : 0, &windows_)) return false;
  FrameWindowHandle = windows_.frame;
  RegisterMessageWindow(windows_.frame, FrameProcedure, this);
  SetWindowTimer(windows_.frame, kTimerDriverTick, kTimerDriverPeriodMs);
  if (windows_.statusBar != 0) RegisterMessageWindow(windows_.statusBar, StatusProcedure, this);
  if (!moveBar.Create(windows_.moveBar, windows_.frame)) return false;

  view_ = new CWinZWDView;
  return view_->Create(windows_.view, windows_.frame);
}

void CWinZWDMainFrame::FinishCreate() {
  if (PluginMode == 0) {
    int widths[STATUS_PANE_COUNT - 1];
    for (int p = 0; p < STATUS_PANE_COUNT - 1; ++p) {
      widths[p] = MeasureStatusText(windows_.statusBar, kPanes[p].sample) + 4;
    }
    SetStatusPaneWidths(windows_.statusBar, widths, STATUS_PANE_COUNT - 1);
    SetStatusMessageText(windows_.statusBar, LoadShellString(IDS_IDLE_MESSAGE));
    SetFunctionBarLabelsFromMenu();
    const char* position = ReadPreference("position", "50,50,200,200");
    WindowRect r{};
    if (!EqualIgnoringCase(position, "max") && ParsePositionPreference(position, &r)) {
      WindowRect screen{};
      if (r.right > r.left && r.bottom > r.top &&
          GetScreenWorkArea((r.left + r.right) / 2, (r.top + r.bottom) / 2, &screen)) {
        r = PlaceOnScreen(r, screen);
      }
      MoveFrameWindow(windows_.frame, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
  }
  // A world that runs silent says so once, where the viewer's messages show
  // (the plug-in's in its browser's status line), until the next message.
  if (const char* silent = SilentSoundNotice(); silent[0] != '\0') {
    SendMessageTo(windows_.frame, WM_SETMESSAGESTRING, 0, reinterpret_cast<std::uintptr_t>(silent));
  }
}

std::intptr_t CWinZWDMainFrame::WindowProc(std::uint32_t message, std::uintptr_t wparam, std::uintptr_t lparam) {
  switch (message) {
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT: {
      auto* context = reinterpret_cast<PaintContext*>(wparam);
      // The fixed-size display modes show the view on a black surround.
      if (context != nullptr && !IsFrameMinimised(windows_.frame) && CurrentDisplayMode != 3) {
        PaintFillBlack(context);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      // The view fills the client area again; its own size change refits it.
      RecalcLayout();
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // The plug-in forwards the space key to the frame; steering is the
      // view's.
      if (view_ != nullptr) PostMessageTo(view_->window(), message, wparam, lparam);
      return 0;
    case WM_COMMANDHELP:
      return -1;
    case WM_COMMAND:
      OnCommand(static_cast<int>(wparam & 0xFFFF));
      return 0;
    case WM_TIMER:
      if (wparam == kTimerDriverTick) TickTimerDriver();
      return 0;
    case WM_SETMESSAGESTRING: {
      const char* text = reinterpret_cast<const char*>(lparam);
      if (text == nullptr && wparam != 0) text = LoadShellString(static_cast<int>(wparam));
      if (PluginMode != 0) {
        if (text != nullptr && *text != '\0') SendStatusToPluginWindow(HostWindowHandle, text, ProcessLink());
      } else if (windows_.statusBar != 0) {
        SetStatusMessageText(windows_.statusBar, text);
      }
      return 0;
    }
    default:
      break;
  }
  if (PluginMode != 0) {
    switch (message) {
      case PLUGIN_MSG_REPAINT:
        InvalidateWindow(windows_.frame);
        return 0;
      case PLUGIN_MSG_FIT: {
        WindowRect host{};
        WindowRect frame{};
        if (GetForeignWindowRect(HostWindowHandle, &host) && GetFrameRect(windows_.frame, &frame)) {
          MoveChildFrame(windows_.frame, host.left - frame.left, host.top - frame.top, host.right - host.left,
                         host.bottom - host.top);
        }
        return 0;
      }
      case PLUGIN_MSG_QUIT:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  }
  return 0;
}

std::intptr_t CWinZWDMainFrame::StatusBarProc(std::uint32_t message, std::uintptr_t wparam) {
  if (message == WM_PAINT && wparam != 0) {
    DrawStatusPanes(reinterpret_cast<PaintContext*>(wparam), windows_.statusBar);
  }
  return 0;
}

void CWinZWDMainFrame::OnClose() {
  if (PluginMode == 0 && ShellEngine.saveDirtySettings != nullptr) {
    // Cancel keeps the viewer open with its unsaved world. While the
    // changes the user chose to save could not be saved, "ALERT_SURE" asks
    // whether to leave without them; any other answer asks again.
    int answer = ShellEngine.saveDirtySettings();
    while (answer == SAVE_DID_NOT_HAPPEN) {
      // The question names what was not saved: a world whose save did not
      // happen is the world ("ALERT_WORLD"), not the settings.
      const bool world = (PartModifiedFlags & ~SAVE_WORLD_KEEPS_MODIFIED) != 0;
      if (RunNamedDialogueAlt(world ? "ALERT_WORLD" : "ALERT_SURE") == static_cast<std::uint32_t>(DIALOGUE_RESULT_OK))
        break;
      answer = ShellEngine.saveDirtySettings();
    }
    if (answer == DIALOGUE_RESULT_CANCEL) return;
  }
  WindowRect r{};
  // A frame inside a web page has the page's place, not the desktop
  // viewer's: the next desktop start keeps the place it had.
  if (PluginMode == 0 && GetFrameRect(windows_.frame, &r)) {
    WritePreference("position", PositionPreferenceText(IsFrameMaximised(windows_.frame),
                                                       IsFrameMinimised(windows_.frame), r)
                                    .c_str());
  }
  DestroyWindow();
  PostQuitMessage(0);
}

void CWinZWDMainFrame::DestroyWindow() {
  if (destroyed_ || windows_.frame == 0) return;
  destroyed_ = true;
  delete view_;
  view_ = nullptr;
  DestroyFrameWindow(windows_.frame);
  if (FrameWindowHandle == windows_.frame) FrameWindowHandle = 0;
}

void CWinZWDMainFrame::OnCommand(int command) {
  switch (command) {
    case ID_SETUP:
      OnSetup();
      return;
    case ID_APP_ABOUT:
      OnAppAbout();
      return;
    case ID_HELP_INDEX:
      // The help file is not among the installed files.
      ShowMessageBox("No help is installed for this viewer.", LoadShellString(IDS_APP_TITLE),
                     MESSAGE_BOX_ICON_EXCLAMATION);
      return;
    default:
      RunViewCommand(command);
      return;
  }
}

void CWinZWDMainFrame::RecalcLayout() {
  if (view_ != nullptr && !destroyed_) FillViewArea(view_->window());
}
