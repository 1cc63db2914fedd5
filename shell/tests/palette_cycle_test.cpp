// Worlds that cycle part of their palette, run by the viewer program: the
// cycled colours show on screen, and the world's sounds keep playing while
// the palette changes every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drivers/sound/sound_driver.h"
#include "drivers/testing/sound_part_image.h"
#include "shell/tests/driven_viewer.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

namespace {

using namespace std::chrono_literals;
using viewer_run::DrivenViewer;

// A ramp of the built-in palette that nothing of the default world is drawn
// in: the box takes its first entry, flat (it has no shades).
constexpr std::uint8_t kFirst = 136;
constexpr std::uint8_t kLast = 143;

std::uint32_t PaletteColour(std::uint8_t index) {
  const std::uint8_t* rgb = DefaultPaletteTable(0) + 3 * index;
  return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

// The world whose box's script runs `script`.
bool WriteBoxWorld(const std::string& path, const char* script, const Bytes& sounds = {}) {
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {Record(SLOT_COLOURS, Bytes(16, kFirst)), ScriptRecord(SLOT_SCRIPT, Compiled(script))};
  WorldFileParts parts;
  parts.world = WorldPartWith({DefaultFloor(), box});
  parts.sounds = sounds;
  return WriteWorldContainer(path, parts);
}

class PaletteCycleTest : public ViewerWorldTest {
 protected:
  void SetUp() override {
    ViewerWorldTest::SetUp();
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  }
  std::string Line(const std::string& world, const std::string& sound = "null") const {
    return "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' ORVANE_SOUND_DEVICE=\"" +
           sound + "\" exec '" ORVANE_PROGRAM_DIR "/orvane' " + world;
  }
};

// The ramp turns one place at every frame: the box, drawn in the ramp's
// first entry, takes on the ramp's colours one after another.
TEST_F(PaletteCycleTest, ARotatedRangeOfThePaletteShowsOnScreen) {
  ASSERT_TRUE(WriteBoxWorld(folder / "CYCLE.ZWD", "rotpals (1, 136, 143);"));
  DrivenViewer viewer(Line("CYCLE.ZWD"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  // The ramp's colours the box shows, read until three have shown (at most
  // 30 s on a loaded machine).
  std::vector<std::uint32_t> seen;
  for (int look = 0; look < 120 && seen.size() < 3; ++look) {
    const viewer_run::WindowPicture picture = viewer_run::ReadWindowPicture(viewer.frame);
    for (int i = kFirst; i <= kLast; ++i) {
      const std::uint32_t colour = PaletteColour(static_cast<std::uint8_t>(i));
      if (std::count(picture.pixels.begin(), picture.pixels.end(), colour) > 1000 &&
          std::find(seen.begin(), seen.end(), colour) == seen.end())
        seen.push_back(colour);
    }
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_GE(seen.size(), 3u) << "the box stays in " << seen.size() << " colour(s)";
  EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
}

// Three seconds of sound, played at the first frame while the ramp turns at
// every frame: all of it reaches the sound device.
TEST_F(PaletteCycleTest, SoundsPlayOnWhileThePaletteChangesEveryFrame) {
  constexpr int kSamples = 3 * static_cast<int>(SOUND_RATE);
  std::vector<std::int16_t> tone;
  for (int i = 0; i < kSamples; ++i) tone.push_back(static_cast<std::int16_t>((i % 32) < 16 ? 8000 : -8000));
  const Bytes sounds = soundtest::SoundPartImage({{SOUND_FORMAT_16_BIT, 64, soundtest::Samples16(tone)}});
  ASSERT_TRUE(WriteBoxWorld(folder / "CYCLE.ZWD", "if (first) sound (1, 64, 127, 0); rotpals (1, 136, 143);",
                            sounds));
  const std::string raw = folder / "SOUND.RAW";
  DrivenViewer viewer(Line("CYCLE.ZWD", "file:'" + raw + "',raw"), folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
  // Two channels of 16 bits for each sample played, less a buffer's worth.
  EXPECT_GE(testfiles::ReadBytes(raw).size(), static_cast<std::size_t>(kSamples) * 4 * 9 / 10) << viewer.Said();
}

}  // namespace
