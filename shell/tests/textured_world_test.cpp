// A world with a textured box and a sound, written through the world
// container writer and run by the viewer program: the viewer loads its
// sprites and sounds, and the sound driver opens the configured output with
// the world's sounds and closes it at the end. The viewer's picture, of this
// world and of the built-in one, is read from the screen at several window
// sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "drivers/testing/sound_part_image.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/tests/test_files.h"
#include "world/tests/world_builder.h"

namespace {

constexpr int kTexture = 16;
// One texel colour per cell: the lightest colour of sixteen ramps of the
// built-in palette, none of which the cube's own faces are drawn in.
constexpr std::uint8_t kCellColours[16] = {48, 64, 80, 88, 96, 104, 120, 128,
                                           136, 144, 152, 160, 176, 192, 208, 16};

// The texture table: every face of the cube (facets 1 to 6) shows sprite 1
// once across.
Bytes TextureRecord() {
  Bytes body(2 + 6 * 26, 0);
  WriteU16LE(body.data(), 6);
  for (int f = 0; f < 6; ++f) {
    std::uint8_t* e = body.data() + 2 + 26 * f;
    WriteU16LE(e, static_cast<std::uint16_t>(f + 1));
    WriteU16LE(e + 2, 1);
    WriteU16LE(e + 4, 256);
    WriteU16LE(e + 6, 256);
  }
  return Record(SLOT_TEXTURE, body);
}

Bytes WorldPart() {
  // The default world's floor, and the box ahead of the viewpoint, a little
  // to its left and below it so that its top and right faces show too.
  TestObject floor;
  floor.number = 1;
  floor.shape = 0;
  floor.size[0] = 20000, floor.size[1] = 300, floor.size[2] = 20000;
  floor.position[0] = 2000000, floor.position[2] = 2000000;
  TestObject box;
  box.number = 2;
  box.shape = 0;
  box.size[0] = box.size[1] = box.size[2] = 6000;
  box.position[0] = 2002500, box.position[1] = 1500, box.position[2] = 1988000;
  box.records = {TextureRecord()};
  return WorldPartWith({floor, box});
}

// One 16 x 16 sprite: 4 x 4 cells of 4 x 4 texels, each cell its own colour.
Bytes SpritePart() {
  Bytes part = CopyPart(DefaultWorldPart());
  part.resize(256);
  std::memcpy(part.data() + 244, "SPRT", 4);
  WriteU32LE(part.data() + 240, 0);
  Bytes directory(2 + 2 * 8, 0);
  WriteU16LE(directory.data(), 2);
  WriteU16LE(directory.data() + 2 + 8, kTexture);
  WriteU16LE(directory.data() + 2 + 8 + 2, kTexture);
  WriteU32LE(directory.data() + 2 + 8 + 4, static_cast<std::uint32_t>(256 + directory.size()));
  part.insert(part.end(), directory.begin(), directory.end());
  for (int y = 0; y < kTexture; ++y) {
    for (int x = 0; x < kTexture; ++x) part.push_back(kCellColours[(y / 4) * 4 + x / 4]);
  }
  return part;
}

Bytes SoundPart() {
  std::vector<std::int16_t> tone;
  for (int i = 0; i < 2048; ++i) tone.push_back(static_cast<std::int16_t>((i % 32) < 16 ? 8000 : -8000));
  return soundtest::SoundPartImage({{SOUND_FORMAT_16_BIT, 64, soundtest::Samples16(tone)}});
}

// Writes the world as the container `path` through the container writer.
bool WriteTexturedBoxWorld(const std::string& path) {
  WorldFileParts parts;
  parts.world = WorldPart();
  parts.sprites = SpritePart();
  parts.sounds = SoundPart();
  return WriteWorldContainer(path, parts);
}

using TexturedWorldTest = ViewerWorldTest;

TEST_F(TexturedWorldTest, TheViewerRunsTheWorldAndOpensTheSoundOutput) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  ASSERT_TRUE(WriteTexturedBoxWorld(folder / "TEXBOX.ZWD"));
  const std::string sound = folder / "sound.raw";
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' ORVANE_SOUND_DEVICE=\"file:'" +
          sound + "',raw\" exec '" ORVANE_PROGRAM_DIR "/orvane' TEXBOX.ZWD",
      std::chrono::milliseconds(1500));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("TEXBOX.SPR"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TEXBOX.SND"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  // The sound driver opened the device the setting names.
  EXPECT_TRUE(testfiles::Exists(sound)) << run.out;
}

// The main window's sizes the picture is checked at: first the one the
// preferences give it (640 x 480 of view), then two a user drags it to. A
// zero width leaves the window as it is.
struct WindowSize {
  int width, height;
};
constexpr WindowSize kPictureSizes[] = {{0, 0}, {800, 600}, {1280, 1024}};

// Checks that the view of the running main window shows a world across the
// whole window at each size.
void CheckPicture(unsigned long window) {
  using namespace std::chrono_literals;
  for (const WindowSize& size : kPictureSizes) {
    SCOPED_TRACE("window size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    if (size.width != 0) {
      ASSERT_TRUE(viewer_run::ResizeWindow(window, size.width, size.height));
    }
    // The first frames take their time on a loaded machine: the picture is
    // read again until it shows the world, for at most 20 s.
    viewer_run::WindowPicture picture;
    std::string why;
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
      std::this_thread::sleep_for(2s);
      picture = viewer_run::ReadWindowPicture(window);
      shown = viewer_run::PictureShowsAWorld(picture, &why);
    }
    EXPECT_TRUE(shown) << why << " (window " << picture.width << "x" << picture.height << ")";
    if (size.width != 0) {
      EXPECT_EQ(picture.width, size.width);
      EXPECT_EQ(picture.height, size.height);
    }
  }
}

// A world whose configuration names no view of its own is seen through the
// preferences' views, as the built-in world is.
TEST_F(TexturedWorldTest, TheWorldFillsTheView) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  ASSERT_TRUE(WriteTexturedBoxWorld(folder / "TEXBOX.ZWD"));
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' TEXBOX.ZWD",
      std::chrono::milliseconds(1000), CheckPicture);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

TEST_F(TexturedWorldTest, TheBuiltInWorldFillsTheView) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane'",
      std::chrono::milliseconds(1000), CheckPicture);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
