// A viewer program that a test drives step by step as a person would: its
// windows found by title, keys typed into them, its menu commands posted to
// its frame, and its output read as it runs.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/window_message.h"
#include "shell/setup_sheet.h"
#include "shell/tests/viewer_run.h"
#include "world/tests/test_files.h"

namespace viewer_run {

// The first visible window of the process whose name begins with `title`
// (or names a document before it), or 0 when none shows within `seconds`.
inline unsigned long WaitForWindow(pid_t pid, const std::string& title, int seconds, unsigned long except = 0) {
  for (int i = 0; i < seconds * 10; ++i) {
    for (const std::string& id : VisibleWindowsOf(pid)) {
      if (std::stoul(id) == except) continue;
      const std::string name = ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
      if (name.rfind(title, 0) == 0 || name.find(" - " + title) != std::string::npos) {
        return std::stoul(id);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

inline bool WindowGone(unsigned long window, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (ShellOutput("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Keys to a window, under the display's lock.
inline void Keys(unsigned long window, const std::string& keys) {
  ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
              std::to_string(window) + " sleep 1 key --delay 200 " + keys + " 2>/dev/null");
}

// A save dialogue answered: the path typed over the name it proposes (the
// whole path, for a file elsewhere than the folder it shows), then Return;
// an empty path takes the proposal.
inline void SaveTo(unsigned long selector, const std::string& path) {
  if (!path.empty()) {
    Keys(selector, "ctrl+a");
    ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
                std::to_string(selector) + " type --delay 40 '" + path + "' 2>/dev/null");
  }
  Keys(selector, "Return");
}

// One save dialogue of a close: its title, and what SaveTo types there.
struct SaveAnswer {
  std::string title;
  std::string path;
};

// A window's rectangle on the screen, as xdotool reports it.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

inline ScreenRect WindowRectOf(unsigned long window) {
  ScreenRect rect;
  const std::string shell =
      ShellOutput("xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null");
  const auto value = [&shell](const std::string& name) {
    const std::size_t at = shell.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + name.size() + 1);
  };
  rect.x = value("X");
  rect.y = value("Y");
  rect.width = value("WIDTH");
  rect.height = value("HEIGHT");
  return rect;
}

// Entry `n` (counting from 1, separators left out) of the movement bar's
// popup menu, chosen as a person chooses it: the keys go once the menu
// shows (one more window of the viewer's is visible), however long a busy
// machine takes to show it. False when the frame has no size.
inline bool ChooseMenuEntry(unsigned long frame, int n) {
  const ScreenRect rect = WindowRectOf(frame);
  if (rect.height <= 0) return false;
  // The bar lies along the bottom, above the status bar.
  const int barY = rect.height - 22 - 23;
  std::string downs;
  for (int i = 0; i < n; ++i) downs += "Down ";
  std::string pid = ShellOutput("xdotool getwindowpid " + std::to_string(frame) + " 2>/dev/null");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  if (pid.empty()) return false;
  const std::string shown = "$(xdotool search --onlyvisible --pid " + pid + " 2>/dev/null | wc -l)";
  const std::string script = "before=" + shown + "; xdotool mousemove --window " + std::to_string(frame) + " 60 " +
                             std::to_string(barY) + " click 3; end=$(($(date +%s) + 60)); while [ " + shown +
                             " -le $before ] && [ $(date +%s) -lt $end ]; do sleep 0.1; done; xdotool key " + downs +
                             "Return";
  ShellOutput("timeout 120 flock '" + DisplayTestLockPath() + "' sh -c '" + script + "' 2>/dev/null");
  return true;
}

// "Setup..." and "Save Settings..." of that menu.
inline bool ChooseSetup(unsigned long frame) { return ChooseMenuEntry(frame, 4); }
inline bool ChooseSaveSettings(unsigned long frame) { return ChooseMenuEntry(frame, 5); }

// The viewer started as `line` (a shell command) with its output in a file,
// driven from its windows as a person drives it.
struct DrivenViewer {
  std::string output;
  pid_t pid = 0;
  unsigned long frame = 0;

  DrivenViewer(const std::string& line, const std::string& outputFile) : output(outputFile) {
    const std::string command = line + " >'" + output + "' 2>&1";
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) pid = 0;
    if (pid != 0) frame = WaitForWindow(pid, MAIN_WINDOW_TITLE, 60);
  }
  ~DrivenViewer() {
    if (pid != 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  std::string Said() const {
    const testfiles::Bytes bytes = testfiles::ReadBytes(output);
    return std::string(bytes.begin(), bytes.end());
  }
  // Waits up to ten seconds for `text` in what the viewer said.
  bool Says(const std::string& text) const {
    for (int i = 0; i < 100; ++i) {
      if (Said().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Setup..., then the keys on the sheet; false when it did not close.
  bool UseSheet(const std::string& keys) const {
    if (!ChooseSetup(frame)) return false;
    const unsigned long sheet = WaitForWindow(pid, "Lumenor Setup", 30);
    if (sheet == 0) return false;
    Keys(sheet, keys);
    return WindowGone(sheet, 30);
  }
  // Closes the main window; the sheet changed the preferences, so the close
  // asks whether to save them, answered with `key`. Each part saved asks for
  // its file: the file selectors titled `saves` are answered in turn with the
  // file they offer, and OK to replace it. The exit status; -2 without the
  // question, -3 when a file selector did not come or go, -4 the same for the
  // question whether to replace the file.
  int CloseAnswering(const std::string& key, const std::vector<SaveAnswer>& saves = {}) {
    SendDeleteWindow(frame);
    const unsigned long question = WaitForWindow(pid, "Quillon Lumenor", 30, frame);
    if (question == 0) return -2;
    Keys(question, key);
    for (const SaveAnswer& save : saves) {
      const unsigned long selector = WaitForWindow(pid, save.title, 30, frame);
      if (selector == 0) return -3;
      SaveTo(selector, save.path);
      if (!WindowGone(selector, 30)) return -3;
      const unsigned long replace = WaitForWindow(pid, "Quillon Lumenor", 30, frame);
      if (replace == 0) return -4;
      Keys(replace, "Return");
      if (!WindowGone(replace, 30)) return -4;
    }
    return ExitStatus(30);
  }
  // Closes the main window when nothing asks a question: the exit status.
  int Close() {
    SendDeleteWindow(frame);
    return ExitStatus(60);
  }
  // The exit status once the viewer has ended within `seconds`, else -1.
  int ExitStatus(int seconds) {
    int status = -1;
    for (int i = 0; i < seconds * 10 && status == -1 && pid != 0; ++i) {
      int s = 0;
      if (waitpid(pid, &s, WNOHANG) == pid) status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      if (status == -1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (status != -1) pid = 0;
    return status;
  }
};

// In the running viewer, `key` (which the world binds to the open command)
// and the file selector's answer `path`, typed as a person types it: false
// when the selector did not come or go.
inline bool OpenWorldWithKey(const DrivenViewer& viewer, const std::string& key, const std::string& path) {
  Keys(viewer.frame, key);
  const unsigned long chooser = WaitForWindow(viewer.pid, "Open", 30, viewer.frame);
  if (chooser == 0) return false;
  Keys(chooser, "ctrl+l");
  ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
              std::to_string(chooser) + " type --delay 40 '" + path + "' 2>/dev/null");
  Keys(chooser, "Return");
  return WindowGone(chooser, 30);
}

}  // namespace viewer_run
