// What the viewer says when the world named on its command line cannot be
// shown: the name the user gave, in this platform's form of path, and the
// real cause (a folder is a folder, a file that ends early is cut short); and
// a world named without its extension opens without a false "not found" box,
// its name in the window title.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "include/little_endian.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

namespace {

using namespace std::chrono_literals;

// Where member `name` of the container `bytes` starts and how long it is.
struct MemberPlace {
  std::size_t offset = 0, size = 0;
};
MemberPlace PlaceOf(const Bytes& bytes, const std::string& name) {
  const std::size_t count = ReadU16LE(bytes.data() + 256);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + 258 + 22 * i;
    if (name == reinterpret_cast<const char*>(entry)) return {ReadU32LE(entry + 14), ReadU32LE(entry + 18)};
  }
  return {};
}

class StartUpArgumentsTest : public ViewerWorldTest {
 protected:
  void SetUp() override {
    ViewerWorldTest::SetUp();
    // getcwd's spelling of the folder, which the viewer's messages use.
    here = std::filesystem::canonical(folder.path()).string();
  }

  // A world container NAME.ZWD of the default world's parts, cut to `keep`
  // bytes when that is not 0.
  void WriteWorld(const std::string& name, std::size_t keep = 0) {
    WorldFileParts parts;
    parts.world = CopyPart(DefaultWorldPart());
    const std::string path = here + "/" + name + ".ZWD";
    ASSERT_TRUE(WriteWorldContainer(path, parts));
    if (keep == 0) return;
    Bytes bytes = testfiles::ReadBytes(path);
    ASSERT_LT(keep, bytes.size());
    bytes.resize(keep);
    testfiles::WriteBytes(path, bytes);
  }

  viewer_run::ViewerRun Start(const std::string& argument, const viewer_run::MainWindowVisit& visit = nullptr) {
    return viewer_run::RunViewer("cd '" + here + "' && ORVANE_WINDOWS_DIR='" + windows +
                                     "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' '" + argument +
                                     "'",
                                 1000ms, visit);
  }

  std::string here;
};

TEST_F(StartUpArgumentsTest, ABadWorldEndsWithItsNameAsGivenAndTheRealCause) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(here + "/castle");
  std::filesystem::create_directories(here + "/Worlds.ZWD");
  WriteWorld("ROOM");
  const Bytes whole = testfiles::ReadBytes(here + "/ROOM.ZWD");
  const MemberPlace world = PlaceOf(whole, "ROOM.WLD");
  const MemberPlace palette = PlaceOf(whole, "ROOM.PAL");
  ASSERT_GT(world.size, 512u);
  ASSERT_GT(palette.size, 512u);
  WriteWorld("HALFWAY", world.offset + world.size / 2);
  WriteWorld("NOPAL", palette.offset + 100);
  const struct {
    const char* argument;
    std::string said;  // the whole last line, which the box showed too
  } cases[] = {
      // A folder the user named, without and with a world's extension: not a
      // file "castle.ZWD" the user never named.
      {"castle", "ERROR: Configuration file " + here + "/castle is a folder, not a file."},
      {"Worlds.ZWD", "ERROR: Configuration file " + here + "/Worlds.ZWD is a folder, not a file."},
      // A world that ends in the middle of a part: cut short, not a read or
      // write that failed.
      {"HALFWAY.ZWD", "ERROR: World file " + here + "/HALFWAY.ZWD/HALFWAY.WLD is cut short."},
      {"NOPAL.ZWD", "ERROR: Palette file " + here + "/NOPAL.ZWD/NOPAL.PAL is cut short."},
      // A name that is nothing at all, with or without an extension: the
      // name given.
      {"NOWHERE", "ERROR: Configuration file " + here + "/NOWHERE not found."},
      {"nowhere.zwd", "ERROR: Configuration file " + here + "/nowhere.zwd not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const viewer_run::ViewerRun run = Start(c.argument);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_FALSE(run.mainWindowSeen) << run.out;
    EXPECT_EQ(run.lastLine(), c.said) << run.out;
    // The box that said it is captioned with the name as given.
    EXPECT_NE(std::find(run.otherWindows.begin(), run.otherWindows.end(), c.argument), run.otherWindows.end())
        << run.out;
  }
}

// Whether this process may read what its permissions forbid (root, or the
// right to override them): tried on a file of mode 000.
bool OverridesPermissions(const std::string& folder) {
  const std::string probe = folder + "/probe";
  testfiles::WriteText(probe, "x");
  chmod(probe.c_str(), 0);
  const int fd = open(probe.c_str(), O_RDONLY);
  if (fd >= 0) close(fd);
  std::filesystem::remove(probe);
  return fd >= 0;
}

TEST_F(StartUpArgumentsTest, AWorldTheUserMayNotReadIsSaidToBeSo) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WriteWorld("ROOM");
  ASSERT_EQ(chmod((here + "/ROOM.ZWD").c_str(), 0), 0);
  // The viewer must run without the right to override permissions: as root
  // it runs as the user nobody, in folders that user may use.
  std::string as;
  if (OverridesPermissions(here)) {
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "runs with the right to override permissions, and cannot run the viewer without it";
    }
    std::filesystem::create_directories(here + "/home");
    for (const std::string& open : {here, here + "/home", windows}) chmod(open.c_str(), 0777);
    chmod((windows + "/Orvane.INI").c_str(), 0666);
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME='" + here + "/home' ";
  }
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + here + "' && exec " + as + "ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null '" ORVANE_PROGRAM_DIR "/orvane' ROOM.ZWD",
      1000ms);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_FALSE(run.mainWindowSeen) << run.out;
  EXPECT_EQ(run.lastLine(), "ERROR: Configuration file " + here + "/ROOM.ZWD - permission denied.") << run.out;
}

TEST_F(StartUpArgumentsTest, AWorldNamedWithoutItsExtensionOpensWithItsNameInTheTitle) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WriteWorld("ROOM");
  std::string title;
  const viewer_run::ViewerRun run = Start("ROOM", [&title](unsigned long window) {
    title = viewer_run::ShellOutput("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null");
  });
  EXPECT_EQ(run.status, 0) << run.out;
  // No box: "File Not Found" would be captioned with the application's
  // title, a failed start with the world's name.
  for (const std::string& box : {std::string("Quillon Lumenor"), std::string("ROOM")}) {
    EXPECT_EQ(std::find(run.otherWindows.begin(), run.otherWindows.end(), box), run.otherWindows.end()) << box;
  }
  EXPECT_EQ(title, "ROOM.ZWD - Quillon Lumenor 4.00\n");
  EXPECT_NE(run.out.find("World: " + here + "/ROOM.ZWD\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
