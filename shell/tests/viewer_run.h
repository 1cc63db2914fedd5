// Runs the built viewer as a person would on the test X server, and answers
// it as a person would: every message box it shows is confirmed with Enter,
// and its main window, once it shows, is closed from the window system.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/display_lock.h"
#include "platform/testing/x_keys.h"

// Last: Xlib defines names (None, Status) that other headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace viewer_run {

inline std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// Makes `folder`, where a test put the system's data files it wants the
// viewer to run on, a program folder of its own: the build's libraries are
// linked in beside them (the viewer never takes data from one folder and
// libraries from another). Gives the environment word that starts the
// build's viewer as the program of that folder.
inline std::string AsProgramFolder(const std::string& folder) {
  for (const char* library : {"YIS.DEV", "HOPWIRE.DLL", "ORVNET.DLL", "ORVNP.DLL", "ORVREAD.DLL"}) {
    const std::string link = folder + "/" + library;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(std::string(ORVANE_PROGRAM_DIR) + "/" + library, link);
  }
  return "ORVANE_PROGRAM_FOLDER='" + folder + "' ";
}

inline bool CanDrive() {
  return TestDisplayAvailable() && !ShellOutput("command -v xdotool").empty();
}

// What a window manager sends when the user closes a window.
inline void SendDeleteWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
}

// What a started program has written to its output file so far (empty when
// there is no file yet).
inline std::string ReadOutputFile(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

// Whether the child `pid` still runs; an ended child is reaped and `pid`
// becomes 0.
inline bool ChildRunning(pid_t& pid) {
  if (pid != 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = 0;
  return pid != 0;
}

// Starts `command` through the shell with its standard output and error
// going to the file `output`; the child's process number in *pid.
inline bool StartShell(const std::string& command, const std::string& output, pid_t* pid) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::string shell = "/bin/sh", dashC = "-c", line = command;
  char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
  const int spawned = posix_spawn(pid, "/bin/sh", &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  return spawned == 0;
}

struct ViewerRun {
  int status = -1;            // exit code; -1 when it did not end in time
  bool mainWindowSeen = false;
  std::vector<std::string> otherWindows;  // the names of the other windows it showed
  std::string out;            // standard output and error together
  std::string lastLine() const {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    const std::size_t at = s.rfind('\n');
    return at == std::string::npos ? s : s.substr(at + 1);
  }
};

constexpr char MAIN_WINDOW_TITLE[] = "Quillon Lumenor 4.00";

// The visible window of process `pid` whose name begins with `title` (or
// names a document before it), or 0 when it shows none now.
inline unsigned long VisibleWindowNamed(pid_t pid, const std::string& title) {
  const std::string ids = ShellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
  std::size_t at = 0;
  while (at < ids.size()) {
    std::size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    const std::string id = ids.substr(at, end - at);
    at = end + 1;
    if (id.empty()) continue;
    const std::string name = ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
    if (name.rfind(title, 0) == 0 || name.find(" - " + title) != std::string::npos) return std::stoul(id);
  }
  return 0;
}

// The main window's picture: its size and its pixels as 0xRRGGBB, row by row.
struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A window that reaches past the screen has no picture to read; the error
// that says so is not the test's end.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

inline WindowPicture ReadWindowPicture(unsigned long window) {
  WindowPicture picture;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return picture;
  const auto previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable) {
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
      picture.width = attributes.width;
      picture.height = attributes.height;
      picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
      }
      XDestroyImage(image);
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return picture;
}

// Sizes the main window to width x height at the screen's top left, as a
// user dragging its corner would, and waits until the server has applied it
// (at most 10 s). False when the window never took the size.
inline bool ResizeWindow(unsigned long window, int width, int height) {
  using namespace std::chrono_literals;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const auto previous = XSetErrorHandler(IgnoreXError);
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display, False);
  bool sized = false;
  for (int wait = 0; wait < 100 && !sized; ++wait) {
    XWindowAttributes attributes{};
    sized = XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width == width &&
            attributes.height == height;
    if (!sized) std::this_thread::sleep_for(100ms);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return sized;
}

// Whether the view (the window above its status bar) shows a world across
// its whole width: several colours, little black, and a right edge drawn as
// well as the left. A view that draws nothing, or only a corner of itself,
// fails; `why` says which.
inline bool PictureShowsAWorld(const WindowPicture& picture, std::string* why) {
  if (picture.width < 100 || picture.height < 100) {
    *why = "no picture of the window";
    return false;
  }
  const int rows = picture.height * 8 / 10;
  std::vector<std::uint32_t> colours;
  std::size_t black = 0;
  std::size_t blackAtRight = 0;
  const int rightEdge = picture.width - picture.width / 20;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = picture.at(x, y);
      if (c == 0) {
        ++black;
        if (x >= rightEdge) ++blackAtRight;
      }
      if (colours.size() < 64 && std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  }
  const std::size_t all = static_cast<std::size_t>(rows) * picture.width;
  const std::size_t rightAll = static_cast<std::size_t>(rows) * (picture.width - rightEdge);
  if (colours.size() < 4) {
    *why = std::to_string(colours.size()) + " colours in the view";
    return false;
  }
  if (black * 10 > all) {
    *why = std::to_string(black * 100 / all) + "% of the view is black";
    return false;
  }
  if (blackAtRight * 2 > rightAll) {
    *why = "the right edge of the view is not drawn";
    return false;
  }
  return true;
}

// The visible windows of process `pid`, by their ids.
inline std::vector<std::string> VisibleWindowsOf(pid_t pid) {
  const std::string ids = ShellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < ids.size()) {
    std::size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    if (end > at) out.push_back(ids.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// A message box: the person reads it and presses Enter. The focus and the
// key are one step under the display's lock, so no other test's window
// takes the focus in between; the lock is not held while the viewer merely
// runs.
inline void PressReturnIn(const std::string& window) {
  ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " + window +
              " key Return 2>/dev/null");
}

// What a test does with the running main window once `runFor` has passed,
// before the window is closed (resize it, read its picture).
using MainWindowVisit = std::function<void(unsigned long window)>;

// Runs `command` (a shell command line that ends by exec-ing the viewer) and
// drives its windows until it ends. `runFor` is how long the main window is
// left running before it is closed; with `done`, it is closed as soon as
// `done` says so.
inline ViewerRun RunViewer(const std::string& command, std::chrono::milliseconds runFor,
                           const MainWindowVisit& visit = nullptr,
                           const std::function<bool(const ViewerRun&)>& done = {}) {
  using namespace std::chrono_literals;
  ViewerRun run;
  const std::string output = "/tmp/orvane-run-" + std::to_string(getpid()) + ".out";
  // The shell execs the viewer, so the child is the viewer itself: its
  // windows carry its process number and its exit status comes back here.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string line = command;
  char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/bin/sh", &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return run;
  auto mainSeenAt = std::chrono::steady_clock::now();
  bool closeSent = false;
  // A run that never ends is stopped two minutes after it should have
  // closed (a loaded machine can take a minute to start the viewer).
  auto giveUpAt = std::chrono::steady_clock::now() + runFor + 120s;
  while (std::chrono::steady_clock::now() < giveUpAt) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    for (const std::string& id : VisibleWindowsOf(pid)) {
      const std::string name = ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
      if (name.rfind(MAIN_WINDOW_TITLE, 0) == 0 || name.find(std::string(" - ") + MAIN_WINDOW_TITLE) != std::string::npos) {
        if (!run.mainWindowSeen) mainSeenAt = std::chrono::steady_clock::now();
        run.mainWindowSeen = true;
        if (!closeSent && (std::chrono::steady_clock::now() - mainSeenAt >= runFor || (done && done(run)))) {
          if (visit) visit(std::stoul(id));
          SendDeleteWindow(std::stoul(id));
          closeSent = true;
          // The visit's own time (pictures read at several sizes) does not
          // count against the viewer's time to close.
          giveUpAt = std::max(giveUpAt, std::chrono::steady_clock::now() + 120s);
        }
      } else {
        std::string title = name;
        while (!title.empty() && title.back() == '\n') title.pop_back();
        if (std::find(run.otherWindows.begin(), run.otherWindows.end(), title) == run.otherWindows.end())
          run.otherWindows.push_back(title);
        PressReturnIn(id);
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  if (run.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  run.out = ReadOutputFile(output);
  std::remove(output.c_str());
  return run;
}

}  // namespace viewer_run
