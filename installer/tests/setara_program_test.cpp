// SETARA.EXE as a person runs it: started from the program folder the build
// made, answered with keys (the options as offered, a folder of the test's
// own typed in), it installs the viewer there; the installed viewer then
// starts from another folder and shows its world.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/viewer_run.h"
#include "world/tests/test_files.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The visible windows of process `pid`: id, name and size.
struct ShownWindow {
  std::string id, name;
  int width = 0, height = 0;
};

std::vector<ShownWindow> WindowsOf(pid_t pid) {
  std::vector<ShownWindow> shown;
  const std::string ids =
      viewer_run::ShellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
  std::size_t at = 0;
  while (at < ids.size()) {
    std::size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    ShownWindow w;
    w.id = ids.substr(at, end - at);
    at = end + 1;
    if (w.id.empty()) continue;
    w.name = viewer_run::ShellOutput("xdotool getwindowname " + w.id + " 2>/dev/null");
    while (!w.name.empty() && w.name.back() == '\n') w.name.pop_back();
    const std::string geometry = viewer_run::ShellOutput("xdotool getwindowgeometry --shell " + w.id + " 2>/dev/null");
    const std::size_t wAt = geometry.find("WIDTH=");
    const std::size_t hAt = geometry.find("HEIGHT=");
    if (wAt != std::string::npos) w.width = std::atoi(geometry.c_str() + wAt + 6);
    if (hAt != std::string::npos) w.height = std::atoi(geometry.c_str() + hAt + 7);
    shown.push_back(w);
  }
  return shown;
}

// Focuses a window and presses keys in it, as one step under the display's
// lock.
void Keys(const std::string& id, const std::string& keys) {
  viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " + id + " " +
                          keys + " 2>/dev/null");
}

constexpr char kInstallerTitle[] = "Quillon 3-D Viewer Install";

TEST(SetaraProgramTest, InstallsAViewerThatStartsFromAnotherFolderAndShowsItsWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const std::string windows = folder / "win";
  const std::string elsewhere = folder / "elsewhere";
  const std::string target = folder / "installed viewer";
  std::filesystem::create_directories(windows);
  std::filesystem::create_directories(elsewhere);

  // The installer runs from the program folder, where the build put it with
  // its script; the settings folder is the test's own and holds no
  // Orvane.INI yet: this is a first installation.
  pid_t pid = 0;
  const std::string output = folder / "setara.out";
  ASSERT_TRUE(viewer_run::StartShell("cd '" + elsewhere + "' && ORVANE_WINDOWS_DIR='" + windows +
                                         "' exec '" ORVANE_PROGRAM_DIR "/SETARA.EXE' /norestart",
                                     output, &pid));
  bool optionsAnswered = false;
  bool folderAnswered = false;
  std::vector<std::string> boxes;
  int status = -1;
  const auto giveUpAt = std::chrono::steady_clock::now() + 180s;
  while (std::chrono::steady_clock::now() < giveUpAt) {
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid) {
      status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      break;
    }
    for (const ShownWindow& w : WindowsOf(pid)) {
      if (w.name == std::string(kInstallerTitle) + " Options") {
        // The options as offered: OK.
        if (!optionsAnswered) Keys(w.id, "key Return");
        optionsAnswered = true;
      } else if (w.name == kInstallerTitle && w.width == 642 && w.height == 482) {
        // The main window with its log: it runs by itself.
      } else if (w.name == kInstallerTitle && optionsAnswered && !folderAnswered) {
        // The folder: from OK to the field, the offered folder replaced.
        Keys(w.id, "key Tab key ctrl+a type --delay 10 '" + target + "'");
        Keys(w.id, "key Return");
        folderAnswered = true;
      } else if (!w.name.empty() && w.name != kInstallerTitle) {
        boxes.push_back(w.name);
        Keys(w.id, "key Return");
      }
    }
    std::this_thread::sleep_for(200ms);
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  const std::string said = ReadText(output);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(optionsAnswered);
  EXPECT_TRUE(folderAnswered);
  for (const std::string& box : boxes) ADD_FAILURE() << "the installer showed \"" << box << "\"\n" << said;

  // Programs and libraries may be run; the data files are data.
  for (const char* file : {"Orvane.EXE", "YIS.DEV", "HOPWIRE.DLL", "NPORVN32.DLL", "SETARA.EXE", "ORVNET.DLL",
                           "ORVNP.DLL", "ORVREAD.DLL"}) {
    const auto perms = std::filesystem::status(target + "/" + file).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << file;
  }
  for (const char* file : {"YIS.CFG", "YIS.MSG", "YIS.RSC", "YIS.SPR", "YIS.FNT", "setara.dat"}) {
    ASSERT_TRUE(std::filesystem::is_regular_file(target + "/" + file)) << file;
    const auto perms = std::filesystem::status(target + "/" + file).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << file;
  }
  // The viewer and the plug-in find the installation through Orvane.INI.
  const std::string ini = ReadText(windows + "/Orvane.INI");
  EXPECT_NE(ini.find("[preferences]\npath=" + target + "\n"), std::string::npos) << ini;

  // The installed viewer, started from another folder, shows its world.
  testfiles::WriteText(windows + "/Orvane.INI", ini + "position=0,0,640,480\n");
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + elsewhere + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" + target + "/Orvane.EXE'", 500ms,
      [&](unsigned long window) {
        for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
          std::this_thread::sleep_for(2s);
          shown = viewer_run::PictureShowsAWorld(viewer_run::ReadWindowPicture(window), &why);
        }
      });
  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_TRUE(shown) << why << "\n" << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("installed viewer/YIS.CFG"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
