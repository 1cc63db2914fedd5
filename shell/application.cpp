#include "shell/application.h"

#include <cstdio>
#include <cstring>

#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_environment.h"
#include "engine/engine_settings.h"
#include "platform/dialog_message_box.h"
#include "platform/exit_list.h"
#include "platform/key_state_feed.h"
#include "platform/message_queue.h"
#include "platform/text_case.h"
#include "platform/tick.h"
#include "shell/command_line.h"
#include "shell/dde_filter.h"
#include "shell/document.h"
#include "shell/main_frame.h"
#include "shell/preferences.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/status_window.h"
#include "shell/view.h"
#include "world/motion_paths.h"
#include "world/world_load.h"
#include "world/world_load_services.h"

CWinZWDApp* TheApp = nullptr;

namespace {

// With nothing to step (the world paused), the loop waits this long for a
// message instead of spinning.
constexpr std::uint32_t kIdleWaitMs = 10;

}  // namespace

CWinZWDApp::CWinZWDApp() { TheApp = this; }

CWinZWDApp::~CWinZWDApp() {
  delete frame_;
  delete TheDocument;
  TheDocument = nullptr;
  if (TheApp == this) TheApp = nullptr;
}

bool CWinZWDApp::OpenWindows(const ViewerCommandLine& command) {
  TheApp = this;
  CurrentWorldName = "UNKNOWN";
  PluginMode = command.pluginMode ? 1 : 0;
  HostWindowHandle = command.hostWindow;
  // Before any library can be loaded: where libraries may come from.
  ApplyLibraryTrustPreferences(PluginMode != 0);
  pathTooLong_ = command.pathTooLong;
  ShellBusy = 1;

  if (!OpenWindowDisplay()) {
    std::fprintf(stderr, "Orvane: no display to show the viewer on\n");
    return false;
  }
  // Both Shift keys held stop a running script, which holds the interface
  // thread: their state comes straight from the X server.
  if (StartKeyStateFeed()) AddExitFunction(StopKeyStateFeed);
  TheDocument = new CWinZWDDoc;
  frame_ = new CWinZWDMainFrame;
  if (!frame_->Create(FrameCaption("").c_str())) {
    EndFailedStart();
    return false;
  }
  return true;
}

void CWinZWDApp::EndFailedStart() {
  CloseStatusWindow();
  SetWaitCursor(0);
}

void CWinZWDApp::ShowWindows() {
  frame_->FinishCreate();
  CurrentCursor = PointerShape::Arrow;

  const char* position = ReadPreference("position", "none");
  FrameShow show = FrameShow::Normal;
  if (EqualIgnoringCase(position, "max")) show = FrameShow::Maximised;
  if (EqualIgnoringCase(position, "min")) show = FrameShow::Minimised;
  ShowFrameWindow(frame_->window(), show);
  // The frame is laid out before the view's first update measures it.
  QueuedMessage ignored{};
  PeekQueuedMessage(&ignored, 0, WM_QUIT, WM_QUIT, PEEK_KEEP);
  if (frame_->view() != nullptr) frame_->view()->OnUpdate();

  // The engine has checked the world the command line named, and opened it
  // under the name it found (with ".ZWD" added when the user left it out):
  // that is the document's.
  if (pathTooLong_) {
    ShowMessageBox("File Not Found", LoadShellString(IDS_APP_TITLE), MESSAGE_BOX_ICON_EXCLAMATION);
  } else if (WorldNamed != 0) {
    TheDocument->SetPathName(CurrentWorldPath);
    SetDocumentTitle(CurrentWorldPath);
  }
  CloseStatusWindow();
  SetWaitCursor(0);
  // The plug-in waits for this before it lets go of the world file.
  if (PluginMode != 0) {
    PostSealedWindowMessage(HostWindowHandle, PLUGIN_MSG_HELLO, static_cast<std::uint32_t>(frame_->window()), 0,
                            ProcessLink());
  }
}

int PumpPendingMessages() {
  QueuedMessage message{};
  while (PeekQueuedMessage(&message, 0, 0, 0, PEEK_KEEP)) {
    if (message.message == WM_QUIT) return 0;
    if (!PeekQueuedMessage(&message, 0, 0, 0, PEEK_REMOVE)) continue;
    // DDE messages first go to the viewer's DDE filter.
    if (FilterDdeMessage(message.message, message.wparam, message.lparam) == 0) DispatchQueuedMessage(message);
  }
  return 1;
}

// Waits out the rest of the shortest frame period after a frame that began at
// `frameStart`, handling window messages as they come: frames follow one
// another no faster than the configuration asks, and an idle world leaves the
// processor free. False when the application is to quit.
static bool WaitForNextFrame(std::uint32_t frameStart) {
  for (;;) {
    const std::uint32_t elapsed = TickCount() - frameStart;
    if (elapsed >= ShortestFramePeriod || EngineStarted == 0) return true;
    WaitQueuedMessage(ShortestFramePeriod - elapsed);
    if (PumpPendingMessages() == 0) return false;
  }
}

int CWinZWDApp::Run() {
  if (EngineStarted == 0) {
    QueuedMessage message{};
    while (GetQueuedMessage(&message)) {
      if (FilterDdeMessage(message.message, message.wparam, message.lparam) == 0) DispatchQueuedMessage(message);
    }
    ExitInstance();
    return static_cast<int>(message.wparam);
  }
  while (EngineStarted != 0) {
    if (CurrentDriver(DRIVER_CLASS_SOUND) != nullptr) {
      CallDriverSlot(DRIVER_CLASS_SOUND, CurrentDriverIndex[DRIVER_CLASS_SOUND], SOUND_SLOT_MIX, 0);
    }
    if (PumpPendingMessages() == 0) return 0;
    if (TakeStatusBarRepaint()) UpdateStatusBar();
    if (WorldPaused == 0) {
      const std::uint32_t frameStart = TickCount();
      // Without a mouse driver's record the world still runs, with the
      // pointer where the view last saw it.
      const PointerRecordFields record = ReadPointerRecord();
      if (CurrentMouseRecord != nullptr) {
        StepView(record.x, record.y);
      } else {
        StepView(LastViewPointer.x, LastViewPointer.y);
      }
      ++FramesSincePaint;
      if (!WaitForNextFrame(frameStart)) return 0;
    } else {
      WaitQueuedMessage(kIdleWaitMs);
    }
  }
  return 0;
}

int CWinZWDApp::ExitInstance() {
  WritePreference("running", "off");
  return 0;
}
