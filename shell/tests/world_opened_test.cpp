// A world is the same however the user opened it: given on the viewer's
// command line, or chosen with Open from inside the viewer (the key the
// first world binds to the open command, then the file selector). Its sounds
// reach the sound device from its first frames, and its lit faces are drawn
// in their lit colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "drivers/testing/sound_part_image.h"
#include "engine/config_records.h"
#include "shell/tests/driven_viewer.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

namespace {

using namespace std::chrono_literals;
using viewer_run::DrivenViewer;

constexpr std::uint16_t kScanF2 = 0x3C;
constexpr std::uint32_t kOpenWorld = 0x46000140;  // command 320
constexpr std::uint8_t kRed = 48;  // the lightest colour of the built-in palette's red ramp

// The default configuration with `records` added before its end.
Bytes ConfigurationWith(const std::vector<Bytes>& records) {
  Bytes part = CopyPart(DefaultConfigurationPart());
  for (const Bytes& r : records) part.insert(part.end() - 2, r.begin(), r.end());
  return part;
}

// The world the viewer starts with before the user opens another: the
// default world, with F2 bound to the open command.
bool WriteStartWorld(const std::string& path) {
  WorldFileParts parts;
  parts.configuration = ConfigurationWith({Record(CONFIG_KEY_TABLE, KeyTableRecord({{kScanF2, kOpenWorld}}))});
  parts.world = CopyPart(DefaultWorldPart());
  return WriteWorldContainer(path, parts);
}

// A sound of 2048 samples of a square wave, played by the script of the
// box in front of the view at its first frame.
bool WriteSoundWorld(const std::string& path) {
  std::vector<std::int16_t> tone;
  for (int i = 0; i < 2048; ++i) tone.push_back(static_cast<std::int16_t>((i % 32) < 16 ? 8000 : -8000));
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("if (first) sound (1, 64, 127, 0);"))};
  WorldFileParts parts;
  parts.world = WorldPartWith({DefaultFloor(), box});
  parts.sounds = soundtest::SoundPartImage({{SOUND_FORMAT_16_BIT, 64, soundtest::Samples16(tone)}});
  return WriteWorldContainer(path, parts);
}

// A red box whose faces are shaded from the default world's light, in the
// default configuration, whose view flags do not name shading themselves.
bool WriteLitWorld(const std::string& path) {
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {Record(SLOT_COLOURS, Bytes(16, kRed)), Record(SLOT_SHADES, Bytes(16, kRed))};
  WorldFileParts parts;
  parts.world = WorldPartWith({DefaultFloor(), box});
  return WriteWorldContainer(path, parts);
}

class WorldOpenedTest : public ViewerWorldTest {
 protected:
  void SetUp() override {
    ViewerWorldTest::SetUp();
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
    ASSERT_TRUE(WriteStartWorld(folder / "START.ZWD"));
  }

  // The viewer on `world` with the sound device writing into SOUND.RAW.
  std::string Line(const std::string& world) const {
    return "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' ORVANE_SOUND_DEVICE=\"file:'" +
           std::string(folder / "SOUND.RAW") + "',raw\" exec '" ORVANE_PROGRAM_DIR "/orvane' " + world;
  }

  // In the running viewer, F2 and the file selector's answer `path`.
  static bool Open(DrivenViewer& viewer, const std::string& path) {
    return viewer_run::OpenWorldWithKey(viewer, "F2", path);
  }

  // Bytes the sound device was given while the viewer ran for three more
  // seconds and then closed.
  std::size_t SoundWritten(DrivenViewer& viewer) const {
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
    return testfiles::ReadBytes(folder / "SOUND.RAW").size();
  }
};

TEST_F(WorldOpenedTest, TheSoundOfTheWorldTheViewerStartsWithIsHeard) {
  ASSERT_TRUE(WriteSoundWorld(folder / "SOUND.ZWD"));
  DrivenViewer viewer(Line("SOUND.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  EXPECT_GE(SoundWritten(viewer), 2048u * 2) << viewer.Said();
}

TEST_F(WorldOpenedTest, TheSoundOfAWorldOpenedInTheViewerIsHeard) {
  ASSERT_TRUE(WriteSoundWorld(folder / "SOUND.ZWD"));
  DrivenViewer viewer(Line("START.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(Open(viewer, std::string(folder / "SOUND.ZWD"))) << viewer.Said();
  EXPECT_GE(SoundWritten(viewer), 2048u * 2) << viewer.Said();
}

// How many pixels of each colour the view shows (the window above its bars),
// once two readings a second apart agree.
std::map<std::uint32_t, int> ViewColours(unsigned long window) {
  constexpr int kBarsBelowTheView = 46 + 22;
  std::map<std::uint32_t, int> last;
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::this_thread::sleep_for(1s);
    const viewer_run::WindowPicture picture = viewer_run::ReadWindowPicture(window);
    std::map<std::uint32_t, int> counts;
    const int rows = std::max(0, picture.height - kBarsBelowTheView);
    for (int i = 0; i < rows * picture.width && i < static_cast<int>(picture.pixels.size()); ++i)
      ++counts[picture.pixels[static_cast<std::size_t>(i)]];
    if (!counts.empty() && counts == last) return counts;
    last = counts;
  }
  return last;
}

std::uint32_t PaletteColour(std::uint8_t index) {
  const std::uint8_t* rgb = DefaultPaletteTable(0) + 3 * index;
  return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

TEST_F(WorldOpenedTest, ALitWorldLooksTheSameGivenOnTheCommandLineOrOpened) {
  ASSERT_TRUE(WriteLitWorld(folder / "LIT.ZWD"));
  std::map<std::uint32_t, int> given;
  {
    DrivenViewer viewer(Line("LIT.ZWD"), folder / "given.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    given = ViewColours(viewer.frame);
  }
  std::map<std::uint32_t, int> opened;
  {
    DrivenViewer viewer(Line("START.ZWD"), folder / "opened.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Open(viewer, std::string(folder / "LIT.ZWD"))) << viewer.Said();
    opened = ViewColours(viewer.frame);
  }
  // The box's faces turned from the light are drawn in darker colours of
  // its ramp.
  int shaded = 0;
  for (std::uint8_t c = kRed + 1; c < kRed + 16; ++c) shaded += given.count(PaletteColour(c)) != 0 ? 1 : 0;
  EXPECT_GT(shaded, 0);
  EXPECT_EQ(opened, given);
}

}  // namespace
