#include "shell/status_window.h"

#include <gtest/gtest.h>

namespace {

// One pixel per character.
int Characters(const std::string& text, void*) { return static_cast<int>(text.size()); }

TEST(FitPathTest, PathsGiveWayDirectoryByDirectoryKeepingTwoLevels) {
  const struct {
    const char* text;
    int width;
    const char* fitted;
  } cases[] = {
      {"C:\\A\\B\\C\\D\\x.zwd", 16, "C:\\A\\B\\C\\D\\x.zwd"},  // fits
      {"C:\\AA\\BB\\CC\\DDDDDDDD\\x.zwd", 22, "C:\\AA\\BB\\CC\\...\\x.zwd"},
      {"C:\\A\\B\\C\\D\\x.zwd", 15, "C:\\A\\B\\...\\x.zwd"},
      {"C:\\A\\B\\C\\D\\x.zwd", 1, "C:\\A\\B\\...\\x.zwd"},   // never further
      {"C:\\A\\x.zwd", 1, "C:\\A\\x.zwd"},                      // one level: never
      {"x.zwd", 1, "x.zwd"},
      // Behind "Loading: " the drive belongs to the directory part.
      {"Loading: C:\\A\\B\\C\\D\\x.zwd", 1, "Loading: C:\\A\\...\\x.zwd"},
      // Paths as Linux writes them.
      {"/home/ann/worlds/castle/keep/x.zwd", 26, "/home/ann/worlds/.../x.zwd"},
      {"Loading: /home/ann/worlds/castle/x.zwd", 1, "Loading: /home/.../x.zwd"},
      {"/x.zwd", 1, "/x.zwd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitPathToWidth(c.text, c.width, Characters, nullptr), c.fitted) << c.text << " " << c.width;
  }
}

TEST(FitPathTest, TenAttemptsAtMost) {
  std::string path = "C:";
  for (int i = 0; i < 14; ++i) path += "\\" + std::string(1, static_cast<char>('A' + i));
  path += "\\x.zwd";
  const std::string fitted = FitPathToWidth(path, 1, Characters, nullptr);
  // The tenth attempt keeps the first five of fourteen levels.
  EXPECT_EQ(fitted, "C:\\A\\B\\C\\D\\E\\...\\x.zwd");
}

TEST(StatusWindowTest, WithoutAWindowNothingIsShown) {
  CloseStatusWindow();
  SetStatusMessage(61466);
  ShowLoadingFile("C:\\W\\A.ZWD");
  EXPECT_FALSE(StatusWindowShown());
  EXPECT_EQ(StatusWindowText(), "");
}

}  // namespace
