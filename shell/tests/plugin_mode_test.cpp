// The viewer inside another program's window, as the browser plug-in starts
// it: its frame becomes a child of that window, it answers with its frame's
// window once the world runs, and the plug-in's quit message ends it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/display_lock.h"
#include "platform/testing/x_keys.h"
#include "platform/window_message.h"
#include "shell/application.h"
#include "shell/main_frame.h"
#include "shell/tests/viewer_world_files.h"

// Last: Xlib defines names (None, Status) that other headers use.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

TEST(PluginModeTest, TheFrameLivesInTheHostWindowAndQuitsOnRequest) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "needs an X display";
  DisplayTestLock lock;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 600, 320, 240, 0, 0, 0);
  XMapWindow(display, host);
  XSync(display, False);
  const Atom messageAtom = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);

  const char* base = std::getenv("ORVANE_TEST_TMP");
  const std::filesystem::path windows =
      std::filesystem::path(base != nullptr ? base : "/tmp") / ("plugin-mode-" + std::to_string(getpid()));
  std::filesystem::remove_all(windows);
  std::filesystem::create_directories(windows);
  std::ofstream(windows / "Orvane.INI") << "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n";

  const std::string line = "ORVANE_WINDOWS_DIR='" + windows.string() + "' exec '" ORVANE_PROGRAM_DIR
                           "/orvane' /plugin:" + std::to_string(host);
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string command = line;
  char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string output = (windows / "viewer.out").string();
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);

  // The hello names the frame (a loaded machine can take a minute to start
  // the viewer).
  Window frame = 0;
  for (int i = 0; i < 900 && frame == 0; ++i) {
    while (XPending(display) > 0) {
      XEvent event{};
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == messageAtom &&
          static_cast<std::uint32_t>(event.xclient.data.l[0]) == PLUGIN_MSG_HELLO) {
        frame = static_cast<Window>(static_cast<std::uint32_t>(event.xclient.data.l[1]));
      }
    }
    if (frame == 0) std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(frame, 0u) << "no hello from the viewer";

  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  ASSERT_NE(XQueryTree(display, frame, &root, &parent, &children, &count), 0);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(parent, host);

  EXPECT_TRUE(PostWindowMessage(frame, PLUGIN_MSG_QUIT, 0, 0));
  int status = -1;
  for (int i = 0; i < 300; ++i) {
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid) {
      status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0);
  // The close's position is written only by the frame's own close.
  std::ifstream in(windows / "Orvane.INI");
  const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ini.find("running"), std::string::npos) << ini;

  XDestroyWindow(display, host);
  XCloseDisplay(display);
  std::filesystem::remove_all(windows);
}

// The browser shows a world through the plug-in and then takes the page down
// as browsers do (the window withdrawn, then the instance destroyed): the
// viewer's frame goes before the window it lives in, so neither the viewer's
// toolkit nor the X server has anything to complain of.
class PluginTeardownTest : public ViewerWorldTest {
 protected:
  static std::string ReadText(const std::string& path) {
    const Bytes bytes = testfiles::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(PluginTeardownTest, TheViewerLeavesThePageWithoutToolkitOrServerErrors) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "needs an X display";
  WorldFileParts parts;
  parts.world = CopyPart(DefaultWorldPart());
  const std::string world = folder / "PAGE.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  const std::string output = folder / "browser.out";
  const std::string line = "cd '" ORVANE_PROGRAM_DIR "' && ORVANE_WINDOWS_DIR='" + windows +
                           "' exec '" ORVANE_BROWSER_HOST "' '" ORVANE_PLUGIN_FILE "' '" + world +
                           "' x-world/x-zwd 3 >'" + output + "' 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << ReadText(output);
  const std::string said = ReadText(output);
  // The world ran (the viewer answered and the plug-in relayed), and the
  // page went in order.
  EXPECT_NE(said.find("setwindow 0\nstream 0\n"), std::string::npos) << said;
  EXPECT_NE(said.find("destroy 0\n"), std::string::npos) << said;
  for (const char* complaint : {"CRITICAL", "unexpectedly destroyed", "BadWindow", "X Window System error"}) {
    EXPECT_EQ(said.find(complaint), std::string::npos) << complaint << "\n" << said;
  }
  // The frame had the page's place (the browser's window lies far off the
  // screen here); the desktop viewer keeps its own.
  const std::string ini = ReadText(windows + "/Orvane.INI");
  EXPECT_NE(ini.find("position=40,40,680,520\n"), std::string::npos) << ini;
}

}  // namespace
