// The viewer runs wherever its program folder is: started from another
// folder, from a copy of the program folder, and with a saved place that lies
// off the screen, it opens on the screen and shows its world.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_frame.h"
#include "shell/tests/viewer_run.h"
#include "world/tests/test_files.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the window shows a world within 20 s (the first frames take their
// time on a loaded machine).
bool ShowsItsWorld(unsigned long window, std::string* why) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::this_thread::sleep_for(2s);
    if (viewer_run::PictureShowsAWorld(viewer_run::ReadWindowPicture(window), why)) return true;
  }
  return false;
}

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = folder / "win";
    elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(elsewhere);
  }

  // Starts `program` from a folder that holds nothing of the viewer's, with a
  // settings folder whose Orvane.INI holds `preferences` (no program folder
  // unless they name one), and reports whether its window showed a world.
  viewer_run::ViewerRun RunFromElsewhere(const std::string& program, bool* shown, std::string* why,
                                         const std::string& preferences = "") {
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\n" + preferences + "position=0,0,640,480\n");
    return viewer_run::RunViewer("cd '" + elsewhere + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" +
                                     program + "'",
                                 500ms, [&](unsigned long window) { *shown = ShowsItsWorld(window, why); });
  }

  // The program file alone in a folder of its own, as a copy of it would be
  // (a symbolic link would lead back to the build's folder); its path.
  std::string LoneProgram() {
    const std::string lone = folder / "bin";
    std::filesystem::create_directories(lone);
    std::error_code linked;
    std::filesystem::create_hard_link(ORVANE_PROGRAM_DIR "/Orvane.EXE", lone + "/orvane", linked);
    if (linked) std::filesystem::copy_file(ORVANE_PROGRAM_DIR "/Orvane.EXE", lone + "/orvane");
    return lone + "/orvane";
  }

  testfiles::TempFolder folder;
  std::string windows;
  std::string elsewhere;
};

TEST_F(ProgramFolderTest, StartedFromAnotherFolderTheViewerShowsItsWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run = RunFromElsewhere(ORVANE_PROGRAM_DIR "/orvane", &shown, &why);
  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_TRUE(shown) << why << "\n" << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

TEST_F(ProgramFolderTest, ACopiedProgramFolderShowsItsWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  // The program folder as a user copies it, links and all.
  const std::string copy = folder / "copied program";
  std::filesystem::create_directories(copy);
  for (const auto& entry : std::filesystem::directory_iterator(ORVANE_PROGRAM_DIR)) {
    if (entry.path().filename() == "frame_bench") continue;
    std::filesystem::copy(entry.path(), copy / entry.path().filename(), std::filesystem::copy_options::copy_symlinks);
  }
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run = RunFromElsewhere(copy + "/Orvane.EXE", &shown, &why);
  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_TRUE(shown) << why << "\n" << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  // Its system files came from the copy itself.
  EXPECT_NE(run.out.find("copied program/YIS.CFG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("copied program/YIS.MSG"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Error Loading"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// An installation that was moved away after the installer wrote its folder
// into "path": the build's own viewer still starts, on its own files and its
// own libraries, and says which setting named which folder.
TEST_F(ProgramFolderTest, AMovedInstallationLeavesTheViewerOnItsOwnFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string installed = folder / "installed";
  std::filesystem::create_directories(installed);
  // The installation: the build's program folder, its files as links.
  for (const auto& entry : std::filesystem::directory_iterator(ORVANE_PROGRAM_DIR)) {
    const std::string to = installed + "/" + entry.path().filename().string();
    if (entry.is_symlink()) {
      std::filesystem::copy_symlink(entry.path(), to);
    } else {
      std::filesystem::create_symlink(entry.path(), to);
    }
  }
  ASSERT_TRUE(std::filesystem::exists(installed + "/YIS.CFG"));
  std::filesystem::rename(installed, folder / "moved away");
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run =
      RunFromElsewhere(ORVANE_PROGRAM_DIR "/orvane", &shown, &why, "path=" + installed + "\n");
  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_TRUE(shown) << why << "\n" << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string own = std::filesystem::canonical(ORVANE_PROGRAM_DIR).string();
  EXPECT_NE(run.out.find("The setting \"path\" in " + windows + "/Orvane.INI names " + installed +
                         ", which does not hold the system's files: " + installed + "/YIS.CFG is not there.\n"
                         "The viewer takes the system's files from its own folder " + own + ".\n"),
            std::string::npos)
      << run.out;
  // Data and libraries alike from its own folder.
  EXPECT_NE(run.out.find("preferences        " + own + "/YIS.CFG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("system messages    " + own + "/YIS.MSG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("YIS.DEV (" + own + "/YIS.DEV)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("HOPWIRE.DLL (" + own + "/HOPWIRE.DLL)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// A program started on its own, away from the system's files, runs on the
// installation "path" names: its data and its libraries.
TEST_F(ProgramFolderTest, ALoneProgramRunsOnTheInstallationPathNames) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string installed = std::filesystem::canonical(ORVANE_PROGRAM_DIR).string();
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run = RunFromElsewhere(LoneProgram(), &shown, &why, "path=" + installed + "\n");
  EXPECT_TRUE(shown) << why << "\n" << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  // Nothing was passed over: nothing to say.
  EXPECT_EQ(run.out.find("The setting"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("The preferences file"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("preferences        " + installed + "/YIS.CFG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("YIS.DEV (" + installed + "/YIS.DEV)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("HOPWIRE.DLL (" + installed + "/HOPWIRE.DLL)"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// When neither the program's own folder nor the one "path" names holds the
// system's files, start-up ends with the system's exit text, after lines
// that name the setting and each preferences file looked for and what is
// wrong with it.
TEST_F(ProgramFolderTest, WithoutTheSystemsFilesAnywhereTheLinesNameWhatWasLookedFor) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string program = LoneProgram();
  const std::string empty = folder / "empty";
  std::filesystem::create_directories(empty);
  // The program's folder as the program itself finds it.
  const std::string own = std::filesystem::canonical(program).parent_path().string();
  const std::string exitText = "ERROR: No system message data specifed (check environment variable)";
  const std::string setting = "The setting \"path\" in " + windows + "/Orvane.INI names " + empty +
                              ", which does not hold the system's files: " + empty + "/YIS.CFG is not there.";
  const struct {
    const char* what;
    std::string ini;          // the preferences of Orvane.INI
    bool preferencesBeside;   // the build's YIS.CFG alone beside the program
    std::vector<std::string> lines;  // the lines before the exit text's
    std::string exitText;
  } cases[] = {
      {"no \"path\" and no YIS.CFG", "", false, {"The preferences file " + own + "/YIS.CFG is not there."}, exitText},
      {"\"path\" names a folder without them", "path=" + empty + "\n", false,
       {setting, "The preferences file " + own + "/YIS.CFG is not there."}, exitText},
      // Start-up goes on with the preferences it found, and its own step says
      // what the line said before.
      {"a YIS.CFG whose parts are not beside it", "path=" + empty + "\n", true,
       {setting, "The preferences file " + own + "/YIS.CFG names YIS.MSG, which is not there."},
       "ERROR: Message file " + own + "/YIS.MSG not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(own + "/YIS.CFG");
    if (c.preferencesBeside) std::filesystem::copy_file(ORVANE_PROGRAM_DIR "/YIS.CFG", own + "/YIS.CFG");
    bool shown = false;
    std::string why;
    const viewer_run::ViewerRun run = RunFromElsewhere(program, &shown, &why, c.ini);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_FALSE(run.mainWindowSeen) << run.out;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    // The lines come first; the exit text is the last line.
    EXPECT_EQ(run.out.rfind(expected, 0), 0u) << run.out;
    EXPECT_EQ(run.lastLine(), c.exitText) << run.out;
  }
}

// The window's place and size on the screen, and the screen's size.
struct Placed {
  int x = 0, y = 0, width = 0, height = 0, screenWidth = 0, screenHeight = 0;
};

Placed PlaceOf(unsigned long window) {
  Placed placed;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return placed;
  XWindowAttributes attributes{};
  Window child = 0;
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &placed.x, &placed.y, &child);
    placed.width = attributes.width;
    placed.height = attributes.height;
  }
  placed.screenWidth = DisplayWidth(display, DefaultScreen(display));
  placed.screenHeight = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  return placed;
}

TEST_F(ProgramFolderTest, APlaceOffTheScreenOpensOnTheScreen) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  // What a viewer inside a web page once saved: the browser's window lay
  // far off the screen.
  testfiles::WriteText(windows + "/Orvane.INI",
                       "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=8000,8000,8640,8480\n");
  Placed placed;
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR "/orvane'", 500ms,
      [&](unsigned long window) {
        placed = PlaceOf(window);
        shown = ShowsItsWorld(window, &why);
      });
  ASSERT_TRUE(run.mainWindowSeen) << run.out;
  ASSERT_GT(placed.screenWidth, 0);
  // The whole frame is on the screen, at its saved size, and shows its world.
  EXPECT_GE(placed.x, 0);
  EXPECT_GE(placed.y, 0);
  EXPECT_LE(placed.x + placed.width, placed.screenWidth);
  EXPECT_LE(placed.y + placed.height, placed.screenHeight);
  EXPECT_EQ(placed.width, 640);
  EXPECT_EQ(placed.height, 480);
  EXPECT_TRUE(shown) << why;
  EXPECT_EQ(run.status, 0) << run.out;
  // Its close saved the place where it was.
  WindowRect saved{};
  const std::string ini = ReadText(windows + "/Orvane.INI");
  const std::size_t at = ini.find("position=");
  ASSERT_NE(at, std::string::npos) << ini;
  ASSERT_TRUE(ParsePositionPreference(ini.c_str() + at + 9, &saved)) << ini;
  EXPECT_LE(saved.right, placed.screenWidth) << ini;
  EXPECT_LE(saved.bottom, placed.screenHeight) << ini;
}

TEST(WindowPlace, ASavedPlaceIsMovedFullyOntoTheScreen) {
  const WindowRect screen{0, 0, 1280, 1024};
  const struct {
    const char* what;
    WindowRect saved, placed;
  } cases[] = {
      {"on the screen stays", {50, 50, 690, 530}, {50, 50, 690, 530}},
      {"off the bottom right", {8000, 8000, 8640, 8480}, {640, 544, 1280, 1024}},
      {"off the top left", {-700, -500, -60, -20}, {0, 0, 640, 480}},
      {"half off the right", {1000, 10, 1640, 490}, {640, 10, 1280, 490}},
      {"larger than the screen", {-10, -10, 3000, 2000}, {0, 0, 1280, 1024}},
  };
  for (const auto& c : cases) {
    const WindowRect r = PlaceOnScreen(c.saved, screen);
    EXPECT_EQ(r.left, c.placed.left) << c.what;
    EXPECT_EQ(r.top, c.placed.top) << c.what;
    EXPECT_EQ(r.right, c.placed.right) << c.what;
    EXPECT_EQ(r.bottom, c.placed.bottom) << c.what;
  }
  // A screen of its own place (a second monitor) keeps the frame on it.
  const WindowRect second{1280, 0, 2560, 1024};
  const WindowRect r = PlaceOnScreen({5000, 100, 5640, 580}, second);
  EXPECT_EQ(r.left, 1920);
  EXPECT_EQ(r.right, 2560);
}

}  // namespace
