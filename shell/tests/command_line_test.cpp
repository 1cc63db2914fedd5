#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  const char* line;
  bool plugin;
  std::uintptr_t window;
  const char* world;
};

const LineCase kLines[] = {
    {"", false, 0, ""},
    {"C:\\W\\A.ZWD", false, 0, "C:\\W\\A.ZWD"},
    {"C:\\MY WORLDS\\A.ZWD", false, 0, "C:\\MY WORLDS\\A.ZWD"},
    {"\"quoted name.zwd\"", false, 0, "\"quoted name.zwd\""},
    {"/plugin:1234 C:\\W\\A.ZWD", true, 1234, "C:\\W\\A.ZWD"},
    {"/plugin:1234 /16bit C:\\W\\A.ZWD", true, 1234, "C:\\W\\A.ZWD"},
    {"/plugin:1234   /16bit    C:\\W\\A.ZWD", true, 1234, "C:\\W\\A.ZWD"},
    // Without "/plugin:" the 16-bit switch is part of the name.
    {"/16bit C:\\W\\A.ZWD", false, 0, "/16bit C:\\W\\A.ZWD"},
    // The switches are case-sensitive.
    {"/PLUGIN:1234 A.ZWD", false, 0, "/PLUGIN:1234 A.ZWD"},
    {"/plugin:1234 /16BIT A.ZWD", true, 1234, "/16BIT A.ZWD"},
    // No blank after the window: no world file.
    {"/plugin:1234", true, 1234, ""},
    {"/plugin:77 ", true, 77, ""},
    // A window number too large for a window id names no window.
    {"/plugin:99999999999999999999 A.ZWD", true, 0, "A.ZWD"},
};

TEST(ViewerCommandLineTest, SwitchesAndWorldFile) {
  for (const LineCase& c : kLines) {
    const ViewerCommandLine parsed = ParseViewerCommandLine(c.line);
    EXPECT_EQ(parsed.pluginMode, c.plugin) << c.line;
    EXPECT_EQ(parsed.hostWindow, c.window) << c.line;
    EXPECT_EQ(parsed.worldPath, c.world) << c.line;
    EXPECT_FALSE(parsed.pathTooLong) << c.line;
  }
}

TEST(ViewerCommandLineTest, AWorldNameLongerThanTheLimitIsRefusedNotCut) {
  const std::string fits(WORLD_PATH_LIMIT, 'a');
  EXPECT_EQ(ParseViewerCommandLine(fits).worldPath, fits);
  const ViewerCommandLine tooLong = ParseViewerCommandLine("/plugin:5 " + fits + "b");
  EXPECT_TRUE(tooLong.pathTooLong);
  EXPECT_EQ(tooLong.worldPath, "");
  EXPECT_EQ(tooLong.hostWindow, 5u);
}

TEST(ViewerCommandLineTest, ArgumentsJoinWithSingleBlanks) {
  const char* argv[] = {"orvane", "/plugin:12", "C:\\MY", "WORLDS\\A.ZWD"};
  EXPECT_EQ(JoinCommandArguments(4, argv), "/plugin:12 C:\\MY WORLDS\\A.ZWD");
  EXPECT_EQ(JoinCommandArguments(1, argv), "");
}

}  // namespace
