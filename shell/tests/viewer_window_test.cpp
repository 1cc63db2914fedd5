// The built viewer under the test X server: it opens its main window, and a
// close from the window system ends it cleanly, leaving its position in the
// preferences.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/display_lock.h"

// Last: Xlib defines names (None, Status) that other headers use.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

class ViewerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    if (ShellOutput("command -v xdotool").empty()) GTEST_SKIP() << "needs xdotool";
    const char* base = std::getenv("ORVANE_TEST_TMP");
    windows_ = std::filesystem::path(base != nullptr ? base : "/tmp") /
               ("viewer-window-" + std::to_string(getpid()));
    std::filesystem::remove_all(windows_);
    std::filesystem::create_directories(windows_);
    std::ofstream(windows_ / "Orvane.INI") << "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!windows_.empty()) std::filesystem::remove_all(windows_);
  }

  bool Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("ORVANE_WINDOWS_DIR=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("ORVANE_WINDOWS_DIR=" + windows_.string());
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = ORVANE_PROGRAM_DIR "/orvane";
    char* argv[] = {program.data(), nullptr};
    return posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
  }

  // The viewer's main window, found by its title; 0 after the time-out.
  Window FindMainWindow() {
    for (int i = 0; i < 200; ++i) {
      const std::string found = ShellOutput("xdotool search --onlyvisible --name 'Quillon Lumenor 4.00' 2>/dev/null");
      if (!found.empty()) return static_cast<Window>(std::stoul(found));
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  // What a window manager sends when the user closes the window.
  static void SendDeleteWindow(Window window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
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

  // The exit status, or -1 when the viewer does not end in time.
  int WaitForExit() {
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }

  std::filesystem::path windows_;
  pid_t pid_ = 0;
};

TEST_F(ViewerWindowTest, OpensItsWindowAndEndsCleanlyWhenClosed) {
  DisplayTestLock lock;
  ASSERT_TRUE(Start());
  const Window window = FindMainWindow();
  ASSERT_NE(window, 0u) << "no main window appeared";
  // Let it run a few frames before the close.
  std::this_thread::sleep_for(500ms);
  SendDeleteWindow(window);
  EXPECT_EQ(WaitForExit(), 0);
  std::ifstream in(windows_ / "Orvane.INI");
  const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The frame opened where no preference put it, and the close wrote that
  // place; only the ordinary loop's end writes "running".
  EXPECT_NE(ini.find("position=50,50,"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("running"), std::string::npos) << ini;
}

}  // namespace
