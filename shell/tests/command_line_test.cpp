#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct ArgumentsCase {
  std::vector<const char*> arguments;  // after the program name
  bool plugin;
  std::uintptr_t window;
  const char* world;
};

ViewerCommandLine Parse(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv{"orvane"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return ParseViewerArguments(static_cast<int>(argv.size()), argv.data());
}

const ArgumentsCase kArguments[] = {
    {{}, false, 0, ""},
    {{""}, false, 0, ""},
    {{"C:\\W\\A.ZWD"}, false, 0, "C:\\W\\A.ZWD"},
    {{"C:\\MY WORLDS\\A.ZWD"}, false, 0, "C:\\MY WORLDS\\A.ZWD"},
    // A name with a blank typed without quotes reaches the program in two
    // arguments: it is the one name all the same.
    {{"C:\\MY", "WORLDS\\A.ZWD"}, false, 0, "C:\\MY WORLDS\\A.ZWD"},
    {{"\"quoted name.zwd\""}, false, 0, "\"quoted name.zwd\""},
    {{"/plugin:1234", "C:\\W\\A.ZWD"}, true, 1234, "C:\\W\\A.ZWD"},
    {{"/plugin:1234", "/16bit", "C:\\W\\A.ZWD"}, true, 1234, "C:\\W\\A.ZWD"},
    // Without "/plugin:" the 16-bit switch is part of the name.
    {{"/16bit", "C:\\W\\A.ZWD"}, false, 0, "/16bit C:\\W\\A.ZWD"},
    // The switches are case-sensitive.
    {{"/PLUGIN:1234", "A.ZWD"}, false, 0, "/PLUGIN:1234 A.ZWD"},
    {{"/plugin:1234", "/16BIT", "A.ZWD"}, true, 1234, "/16BIT A.ZWD"},
    // "/16bit" with no world after it is the world's name.
    {{"/plugin:1234", "/16bit"}, true, 1234, "/16bit"},
    // No world after the window: no world file.
    {{"/plugin:1234"}, true, 1234, ""},
    {{"/plugin:77", ""}, true, 77, ""},
    // What follows the window's digits is no part of its number.
    {{"/plugin:12x", "A.ZWD"}, true, 12, "A.ZWD"},
    // A window number too large for a window id names no window.
    {{"/plugin:99999999999999999999", "A.ZWD"}, true, 0, "A.ZWD"},
};

TEST(ViewerCommandLineTest, SwitchesAndWorldFile) {
  for (const ArgumentsCase& c : kArguments) {
    std::string shown;
    for (const char* a : c.arguments) shown += std::string("[") + a + "]";
    const ViewerCommandLine parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.pluginMode, c.plugin) << shown;
    EXPECT_EQ(parsed.hostWindow, c.window) << shown;
    EXPECT_EQ(parsed.worldPath, c.world) << shown;
    EXPECT_FALSE(parsed.pathTooLong) << shown;
  }
}

TEST(ViewerCommandLineTest, AWorldNameLongerThanTheLimitIsRefusedNotCut) {
  const std::string fits(WORLD_PATH_LIMIT, 'a');
  EXPECT_EQ(Parse({fits.c_str()}).worldPath, fits);
  const std::string longer = fits + "b";
  const ViewerCommandLine tooLong = Parse({"/plugin:5", longer.c_str()});
  EXPECT_TRUE(tooLong.pathTooLong);
  EXPECT_EQ(tooLong.worldPath, "");
  EXPECT_EQ(tooLong.hostWindow, 5u);
  // Also when only the blank that joins two arguments makes it too long.
  const ViewerCommandLine joined = Parse({fits.c_str(), "b"});
  EXPECT_TRUE(joined.pathTooLong);
  EXPECT_EQ(joined.worldPath, "");
}

}  // namespace
