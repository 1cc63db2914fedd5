// The built viewer under the test X server: it opens its main window, runs
// its world, and a close from the window system ends it cleanly, leaving its
// position in the preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/tests/viewer_run.h"

namespace {

using namespace std::chrono_literals;

TEST(ViewerWindowTest, OpensItsWindowAndEndsCleanlyWhenClosed) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const char* base = std::getenv("ORVANE_TEST_TMP");
  const std::filesystem::path windows =
      std::filesystem::path(base != nullptr ? base : "/tmp") / ("viewer-window-" + std::to_string(getpid()));
  std::filesystem::remove_all(windows);
  std::filesystem::create_directories(windows);
  // Away from the corner where other tests read their windows back.
  std::ofstream(windows / "Orvane.INI") << "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=900,700,1100,900\n";

  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "ORVANE_WINDOWS_DIR='" + windows.string() + "' exec '" ORVANE_PROGRAM_DIR "/orvane'", 500ms);
  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;

  std::ifstream in(windows / "Orvane.INI");
  const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The frame opened where the preference put it, and the close wrote that
  // place back; only the ordinary loop's end writes "running".
  EXPECT_NE(ini.find("position=900,700,1100,900"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("running"), std::string::npos) << ini;
  std::filesystem::remove_all(windows);
}

}  // namespace
