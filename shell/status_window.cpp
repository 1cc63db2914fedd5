/*
 * Keeps at most one status popup, held in g_status, and puts text into it while work goes on.
 * ShowStatusWindow creates the window and its timer; the text setters do nothing while g_status is
 * null. CloseStatusWindow deletes a shown window, whether called from outside or from the window's
 * own timer message. Path shortening and border drawing take their measuring and line functions as
 * callbacks with a context pointer, so a dialogue control can use the same path code.
 */
#include "shell/status_window.h"

#include "platform/dialog.h"
#include "platform/message_queue.h"
#include "platform/status_popup.h"
#include "shell/main_frame.h"
#include "shell/shell_strings.h"

namespace {

// Template 130 is 210 x 46 dialog units; at the usual 6 x 13 pixel base
// units of the dialog font that is 315 x 75 pixels.
constexpr int kWidth = 315;
constexpr int kHeight = 75;

class CStatusWindow {
 public:
  bool Create() {
    window_ = CreateStatusPopup(MainFrame != nullptr ? MainFrame->window() : 0, kWidth, kHeight,
                                "Status Information", "LoadingStatus ");
    if (window_ == 0) return false;
    // The static Procedure casts this pointer back to the object, so the object must stay at this
    // address while messages can arrive.
    RegisterMessageWindow(window_, Procedure, this);
    timerId_ = SetWindowTimer(window_, STATUS_WINDOW_TIMER_ID, STATUS_WINDOW_TIMEOUT_MS);
    return true;
  }
  ~CStatusWindow() {
    if (timerId_ != 0) KillWindowTimer(window_, timerId_);
    DestroyStatusPopup(window_);
  }
  WindowHandle window() const { return window_; }

 private:
  static std::intptr_t Procedure(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t);

  WindowHandle window_ = 0;
  std::uintptr_t timerId_ = 0;
};

CStatusWindow* g_status = nullptr;

std::intptr_t CStatusWindow::Procedure(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t) {
  auto* self = static_cast<CStatusWindow*>(owner);
  if (message == WM_TIMER) {
    KillWindowTimer(self->window_, self->timerId_);
    self->timerId_ = 0;
    // This deletes self, so nothing after it may touch the object. The id was zeroed first to keep
    // the destructor from killing the timer a second time.
    CloseStatusWindow();
  } else if (message == WM_PAINT && wparam != 0) {
    auto* context = reinterpret_cast<PaintContext*>(wparam);
    int right = 0;
    int bottom = 0;
    PaintAreaSize(context, &right, &bottom);
    DrawRaisedFrame(context, right, bottom);
  }
  return 0;
}

int MeasureInPopup(const std::string& text, void* context) {
  return MeasureStatusPopupText(*static_cast<WindowHandle*>(context), text.c_str());
}

}  // namespace

bool ShowStatusWindow() {
  // A call while the window is open does not restart the timer: the timeout counts from the call
  // that created it.
  if (g_status == nullptr) {
    auto* window = new CStatusWindow;
    if (window->Create()) {
      g_status = window;
    } else {
      delete window;
    }
  }
  return g_status != nullptr;
}

bool CloseStatusWindow() {
  delete g_status;
  g_status = nullptr;
  return true;
}

bool StatusWindowShown() { return g_status != nullptr; }

std::string StatusWindowText() { return g_status != nullptr ? StatusPopupText(g_status->window()) : ""; }

void SetStatusMessage(int id) {
  if (g_status != nullptr) SetStatusPopupText(g_status->window(), LoadShellString(id));
}

void ShowStatusText(const char* text) {
  if (g_status != nullptr && text != nullptr) SetStatusPopupText(g_status->window(), text);
}

void ShowLoadingFile(const char* path) {
  if (g_status == nullptr || path == nullptr) return;
  WindowHandle window = g_status->window();
  // The prefix is measured along with the path; MeasureInPopup casts the context back to a pointer
  // to this local handle.
  const std::string text = FitPathToWidth(std::string(LoadShellString(IDS_LOADING)) + path,
                                          StatusPopupTextWidth(window), MeasureInPopup, &window);
  SetStatusPopupText(window, text.c_str());
}

std::string FitPathToWidth(const std::string& text, int width, TextMeasure measure, void* context) {
  // Split as a path: drive, directory (without its last separator), and the
  // name with its extension. Separators are "\\" or "/", as the path has them.
  std::string drive;
  std::size_t start = 0;
  // "C:\A\B\F.ZWD" splits into "C:", "\A\B" and "F.ZWD". "Loading: C:\A\B\F.ZWD" has no colon at
  // index 1, so there the prefix and drive stay in the directory.
  if (text.size() >= 2 && text[1] == ':') {
    drive = text.substr(0, 2);
    start = 2;
  }
  const std::size_t lastSlash = text.find_last_of("\\/");
  std::string directory;
  std::string name = text.substr(start);
  std::string separator = "\\";
  if (lastSlash != std::string::npos && lastSlash >= start) {
    directory = text.substr(start, lastSlash - start);
    name = text.substr(lastSlash + 1);
    separator = text.substr(lastSlash, 1);
  }
  std::string result = text;
  for (int attempt = 0; attempt < 10 && measure(result, context) > width; ++attempt) {
    const std::size_t cut = directory.find_last_of("\\/");
    // Stops when the directory has no separator left or only a leading one. The result may then
    // still be too wide, since the name itself is never cut.
    if (cut == std::string::npos || cut == 0) break;
    result = drive + directory + separator + "..." + separator + name;
    directory.resize(cut);
  }
  return result;
}

void FitPathToControl(Dialog& dialog, int id, std::string& text) {
  text = FitPathToWidth(
      text, DialogItemWidth(dialog, id),
      [](const std::string& candidate, void* context) {
        return DialogTextWidth(*static_cast<Dialog*>(context), candidate.c_str());
      },
      &dialog);
  SetDialogItemText(dialog, id, text.c_str());
}

// White left and top edges with grey bottom and right ones make the frame look raised; the second
// ring lies one pixel inside the first. The outer grey lines start at x = 1 and end at y = 1,
// leaving column 0 and row 0 white.
void RaisedFrameLines(int r, int b, FrameLine line, void* context) {
  constexpr unsigned kWhite = 0xFFFFFF;
  constexpr unsigned kGrey = 0x808080;
  line(context, 0, b, 0, 0, kWhite);
  line(context, 0, 0, r - 1, 0, kWhite);
  line(context, 1, b - 1, 1, 1, kWhite);
  line(context, 1, 1, r - 2, 1, kWhite);
  line(context, 1, b, r - 1, b, kGrey);
  line(context, r - 1, b, r - 1, 1, kGrey);
  line(context, 2, b - 1, r - 2, b - 1, kGrey);
  line(context, r - 2, b - 1, r - 2, 2, kGrey);
}

void DrawRaisedFrame(PaintContext* context, int r, int b) {
  RaisedFrameLines(
      r, b,
      [](void* c, int x0, int y0, int x1, int y1, unsigned colour) {
        PaintLine(static_cast<PaintContext*>(c), x0, y0, x1, y1, colour);
      },
      context);
}
