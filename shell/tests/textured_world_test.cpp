// A world with a textured box and a sound, written through the world
// container writer and run by the viewer program: the viewer loads its
// sprites and sounds, and the sound driver opens the configured output with
// the world's sounds and closes it at the end. The viewer's picture, of this
// world and of the built-in one, is read from the screen at several window
// sizes. Worlds that dress their faces in other ways (the shape's texture
// table, image maps, scripts, the configuration's detail level, repeats,
// odd sprite sizes, approximate spans, steep and clipped faces, texture
// numbers past the sprites) are run too, and the picture shows their
// texture, or the faces' own colours, as each asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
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

// The body of a texture table: every face of the cube (facets 1 to 6)
// shows texture `texture` (sprite 1 unless an image map says otherwise) once
// across, at level `level`.
Bytes TextureTable(std::int16_t texture = 1, std::int16_t level = 0, std::uint16_t scale = 256,
                   std::uint16_t offset = 0) {
  Bytes body(2 + 6 * 26, 0);
  WriteU16LE(body.data(), 6);
  for (int f = 0; f < 6; ++f) {
    std::uint8_t* e = body.data() + 2 + 26 * f;
    WriteU16LE(e, static_cast<std::uint16_t>(f + 1));
    WriteU16LE(e + 2, static_cast<std::uint16_t>(texture));
    WriteU16LE(e + 4, scale);
    WriteU16LE(e + 6, scale);
    WriteU16LE(e + 8, offset);
    WriteU16LE(e + 10, offset);
    WriteU16LE(e + 12, static_cast<std::uint16_t>(level));
    // The viewer starts a world from the entry's initial values, kept after
    // the six words they restore.
    std::memcpy(e + 14, e + 2, 12);
  }
  return body;
}

Bytes TextureRecord() { return Record(SLOT_TEXTURE, TextureTable()); }

Bytes WorldPart() {
  // The default world's floor, and the box ahead of the viewpoint, a little
  // to its left and below it so that its top and right faces show too.
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = {TextureRecord()};
  return WorldPartWith({DefaultFloor(), box});
}

// One sprite of width x height texels: 4 x 4 cells, each its own colour.
Bytes SpritePart(int width = kTexture, int height = kTexture) {
  Bytes part = CopyPart(DefaultWorldPart());
  part.resize(256);
  std::memcpy(part.data() + 244, "SPRT", 4);
  WriteU32LE(part.data() + 240, 0);
  Bytes directory(2 + 2 * 8, 0);
  WriteU16LE(directory.data(), 2);
  WriteU16LE(directory.data() + 2 + 8, static_cast<std::uint16_t>(width));
  WriteU16LE(directory.data() + 2 + 8 + 2, static_cast<std::uint16_t>(height));
  WriteU32LE(directory.data() + 2 + 8 + 4, static_cast<std::uint32_t>(256 + directory.size()));
  part.insert(part.end(), directory.begin(), directory.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) part.push_back(kCellColours[(y * 4 / height) * 4 + x * 4 / width]);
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

// How many of the texture's cell colours the picture shows, each as the
// built-in palette gives it.
int TextureCellsShown(const viewer_run::WindowPicture& picture) {
  const Bytes palette = CopyPart(DefaultPalettePart());
  // The palette part's first record holds its 256 colours.
  if (palette.size() < 260 + 768 || ReadU16LE(palette.data() + 256) != 0) return -1;
  // Only the view counts: the movement bar (46 pixels) and the status bar
  // (22) under it draw in colours of their own, some of them the palette's.
  constexpr int kBarsBelowTheView = 46 + 22;
  const int viewRows = picture.height > kBarsBelowTheView ? picture.height - kBarsBelowTheView : 0;
  const auto viewEnd = picture.pixels.begin() + static_cast<std::ptrdiff_t>(viewRows) * picture.width;
  int shown = 0;
  for (const std::uint8_t index : kCellColours) {
    const std::uint8_t* rgb = palette.data() + 260 + 3 * index;
    const std::uint32_t colour = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    if (std::find(picture.pixels.begin(), viewEnd, colour) != viewEnd) ++shown;
  }
  return shown;
}

// Checks that the view of the running main window shows a world across the
// whole window at each size; with `textured`, that the box shows its
// texture's cells too (its front face alone shows more than half of them).
void CheckPictureAtEachSize(unsigned long window, bool textured,
                            std::span<const WindowSize> sizes = kPictureSizes) {
  using namespace std::chrono_literals;
  for (const WindowSize& size : sizes) {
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
      if (shown && textured && TextureCellsShown(picture) <= 8) {
        why = std::to_string(TextureCellsShown(picture)) + " of the texture's 16 cell colours in the view";
        shown = false;
      }
    }
    EXPECT_TRUE(shown) << why << " (window " << picture.width << "x" << picture.height << ")";
    if (size.width != 0) {
      EXPECT_EQ(picture.width, size.width);
      EXPECT_EQ(picture.height, size.height);
    }
  }
}

// A world whose configuration names no view of its own is seen through the
// preferences' views, as the built-in world is, and its box wears its texture.
TEST_F(TexturedWorldTest, TheWorldFillsTheView) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  ASSERT_TRUE(WriteTexturedBoxWorld(folder / "TEXBOX.ZWD"));
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' TEXBOX.ZWD",
      std::chrono::milliseconds(1000), [](unsigned long window) { CheckPictureAtEachSize(window, true); });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// A world deep in folders spelt in mixed case, named by a path of over 200
// characters, loads from its container with its sprites and sounds and fills
// the view with its textured box.
TEST_F(TexturedWorldTest, AWorldAtALongPathFillsTheView) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::path deep = folder.path();
  while (deep.string().size() < 200) deep /= "Worlds Of The Long Road";
  std::filesystem::create_directories(deep);
  const std::string world = (deep / "TexBox.zwd").string();
  ASSERT_GT(world.size(), 200u);
  ASSERT_TRUE(WriteTexturedBoxWorld(world));
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' '" + world + "'",
      std::chrono::milliseconds(1000),
      [](unsigned long window) { CheckPictureAtEachSize(window, true, std::span(kPictureSizes, 1)); });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("World: " + world), std::string::npos) << run.out;
  EXPECT_NE(run.out.find((deep / "TexBox.zwd").string() + "/TEXBOX.SPR"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

TEST_F(TexturedWorldTest, TheBuiltInWorldFillsTheView) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane'",
      std::chrono::milliseconds(1000), [](unsigned long window) { CheckPictureAtEachSize(window, false); });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}


// ---- Worlds that dress their facets in other ways ----

// The body of a texture-image map: texture numbers 0 to count - 1, each
// naming the sprite at its place.
Bytes ImageMap(std::initializer_list<std::int16_t> sprites) {
  Bytes body(2 + 2 * sprites.size(), 0);
  WriteU16LE(body.data(), static_cast<std::uint16_t>(sprites.size()));
  std::size_t at = 2;
  for (const std::int16_t s : sprites) {
    WriteU16LE(body.data() + at, static_cast<std::uint16_t>(s));
    at += 2;
  }
  return body;
}

// The built-in shapes with `records` added to the cube's run (shape 0), as
// a world's own shape file would carry them.
Bytes ShapesWithCubeRecords(const std::vector<Bytes>& records) {
  Bytes part = CopyPart(DefaultShapesPart());
  // Run 0 (the default shape), then run 1: the cube; its end word is where
  // the records go.
  std::size_t at = PART_HEADER_SIZE;
  for (int run = 0; run < 2; ++run) {
    while (ReadU16LE(part.data() + at) != 0xFFFF) at += ReadU16LE(part.data() + at + 2);
    if (run == 0) at += 2;
  }
  Bytes added;
  for (const Bytes& r : records) added.insert(added.end(), r.begin(), r.end());
  part.insert(part.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  for (const std::size_t field : {std::size_t{236}, std::size_t{240}}) {
    const std::uint32_t offset = ReadU32LE(part.data() + field);
    if (offset >= at) WriteU32LE(part.data() + field, static_cast<std::uint32_t>(offset + added.size()));
  }
  return part;
}

// The built-in configuration with the general settings' detail level set.
Bytes ConfigurationWithDetail(std::uint8_t level) {
  Bytes part = CopyPart(DefaultConfigurationPart());
  // The general settings are the part's first record; the level is body byte 22.
  part[PART_HEADER_SIZE + 4 + 22] = level;
  return part;
}

// A script record of the source's byte code.
Bytes ScriptOf(const char* source) { return ScriptRecord(SLOT_SCRIPT, Compiled(source)); }

// The box ahead of the viewpoint with `records`.
TestObject BoxWith(std::vector<Bytes> records) {
  TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
  box.records = std::move(records);
  return box;
}

struct DressedWorld {
  const char* name;  // the world file's name, and what the case shows
  void (*build)(WorldFileParts& parts);
  bool textured;  // whether the picture must show the texture's cells
  bool large = false;  // whether to look again with the window at 1280 x 1024
};

void PrintTo(const DressedWorld& world, std::ostream* out) { *out << world.name; }

const DressedWorld kDressedWorlds[] = {
    // The texture table and image map of the box's shape, not of the box.
    {"SHAPETEX.ZWD",
     [](WorldFileParts& parts) {
       parts.shapes = ShapesWithCubeRecords({Record(9, TextureTable(2)), Record(10, ImageMap({0, 0, 1}))});
       parts.world = WorldPartWith({DefaultFloor(), Cube(2, 6000, 2002500, 1500, 1988000)});
     },
     true},
    // The box's own image map turns texture 3 into sprite 1.
    {"OBJMAP.ZWD",
     [](WorldFileParts& parts) {
       parts.world = WorldPartWith({DefaultFloor(), BoxWith({Record(SLOT_TEXTURE, TextureTable(3)),
                                                            Record(SLOT_TEXTURE_MAP, ImageMap({0, 0, 0, 1}))})});
     },
     true},
    // No image until the box's script sets its six texture entries.
    {"SCRIPTEX.ZWD",
     [](WorldFileParts& parts) {
       const char* script =
           "if (first) { timgref (me, 1) = 1; timgref (me, 2) = 1; timgref (me, 3) = 1;"
           " timgref (me, 4) = 1; timgref (me, 5) = 1; timgref (me, 6) = 1; }";
       parts.world =
           WorldPartWith({DefaultFloor(), BoxWith({Record(SLOT_TEXTURE, TextureTable(0)), ScriptOf(script)})});
     },
     true},
    // The world's configuration asks for the coarsest texture detail that
    // still draws them ...
    {"DETAIL3.ZWD",
     [](WorldFileParts& parts) {
       parts.configuration = ConfigurationWithDetail(3);
       parts.world = WorldPartWith({DefaultFloor(), BoxWith({TextureRecord()})});
     },
     true},
    // ... or none at all, and the faces keep their colours.
    {"DETAIL4.ZWD",
     [](WorldFileParts& parts) {
       parts.configuration = ConfigurationWithDetail(4);
       parts.world = WorldPartWith({DefaultFloor(), BoxWith({TextureRecord()})});
     },
     false},
    // A script coarsens the detail: the entries at level 1 then fall away.
    {"TDETAIL.ZWD",
     [](WorldFileParts& parts) {
       parts.world = WorldPartWith(
           {DefaultFloor(), BoxWith({Record(SLOT_TEXTURE, TextureTable(1, 1)), ScriptOf("if (first) tdetail = 3;")})});
     },
     false},
    // Twice across each face, shifted by a quarter.
    {"REPEAT.ZWD",
     [](WorldFileParts& parts) {
       parts.world =
           WorldPartWith({DefaultFloor(), BoxWith({Record(SLOT_TEXTURE, TextureTable(1, 0, 512, 64))})});
     },
     true},
    // A sprite that is neither square nor a power of two.
    {"ODDSIZE.ZWD",
     [](WorldFileParts& parts) {
       parts.sprites = SpritePart(52, 9);
       parts.world = WorldPartWith({DefaultFloor(), BoxWith({TextureRecord()})});
     },
     true},
    // The world's view flags ask for the approximate spans.
    {"APPROX.ZWD",
     [](WorldFileParts& parts) {
       parts.configuration = CopyPart(DefaultConfigurationPart());
       std::uint8_t* flags = parts.configuration.data() + PART_HEADER_SIZE + 4 + 23;
       WriteU32LE(flags, ReadU32LE(flags) | (1u << 26));
       TestObject wall = Cube(2, 6000, 2006000, 1500, 1975000);
       wall.size[0] = 500;
       wall.size[2] = 40000;
       wall.records = {TextureRecord()};
       TestObject box = Cube(3, 6000, 2000500, 1500, 1988000);
       box.records = {TextureRecord()};
       parts.world = WorldPartWith({DefaultFloor(), box, wall});
     },
     true},
    // A wall across the whole view, its texture repeated many times over.
    {"WALL.ZWD",
     [](WorldFileParts& parts) {
       TestObject wall = Cube(2, 6000, 2000000, 1500, 1990000);
       wall.size[0] = wall.size[1] = 400000;
       wall.size[2] = 500;
       wall.records = {Record(SLOT_TEXTURE, TextureTable(1, 0, 100 * 256))};
       parts.world = WorldPartWith({DefaultFloor(), wall});
     },
     true, true},
    // Texture numbers past the world's sprites, directly or through the
    // image map, leave the faces in their colours.
    {"PASTEND.ZWD",
     [](WorldFileParts& parts) {
       TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
       box.records = {Record(SLOT_TEXTURE, TextureTable(7))};
       TestObject mapped = Cube(3, 6000, 1997000, 1500, 1988000);
       mapped.records = {Record(SLOT_TEXTURE, TextureTable(2)), Record(SLOT_TEXTURE_MAP, ImageMap({0, 0, 300}))};
       parts.world = WorldPartWith({DefaultFloor(), box, mapped});
     },
     false},
    // A long wall beside the view, its face seen at a steep angle.
    {"STEEP.ZWD",
     [](WorldFileParts& parts) {
       TestObject wall = Cube(2, 6000, 2006000, 1500, 1975000);
       wall.size[0] = 500;
       wall.size[2] = 40000;
       wall.records = {TextureRecord()};
       parts.world = WorldPartWith({DefaultFloor(), wall});
     },
     true, true},
    // A box so near that its faces reach past the view's edges.
    {"NEAR.ZWD",
     [](WorldFileParts& parts) {
       TestObject box = Cube(2, 6000, 2003000, 1500, 1994000);
       box.records = {TextureRecord()};
       parts.world = WorldPartWith({DefaultFloor(), box});
     },
     true, true},
};

class DressedWorldTest : public ViewerWorldTest, public ::testing::WithParamInterface<DressedWorld> {};

TEST_P(DressedWorldTest, TheViewShowsTheTextureWhereTheWorldAsksForIt) {
  const DressedWorld& world = GetParam();
  WorldFileParts parts;
  parts.sprites = SpritePart();
  world.build(parts);
  ASSERT_TRUE(WriteWorldContainer(folder / world.name, parts));
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS")) {
    std::filesystem::copy_file(folder / world.name, std::string(keep) + "/" + world.name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  // The cell colours shown at each size looked at, -1 where the view never
  // showed a world.
  std::vector<int> cells;
  std::string why;
  auto lookAtThisSize = [&](unsigned long window) {
    using namespace std::chrono_literals;
    cells.push_back(-1);
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::this_thread::sleep_for(2s);
      const viewer_run::WindowPicture picture = viewer_run::ReadWindowPicture(window);
      if (!viewer_run::PictureShowsAWorld(picture, &why)) continue;
      cells.back() = TextureCellsShown(picture);
      // A world without textures is looked at long enough for a late
      // texture to show.
      if (world.textured ? cells.back() > 8 : attempt >= 2) return;
    }
  };
  auto look = [&](unsigned long window) {
    lookAtThisSize(window);
    if (world.large && viewer_run::ResizeWindow(window, 1280, 1024)) lookAtThisSize(window);
  };
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' " + world.name,
      std::chrono::milliseconds(1000), look);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  ASSERT_EQ(cells.size(), world.large ? 2u : 1u);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "the first window size" : "1280 x 1024");
    ASSERT_GE(cells[i], 0) << why;
    if (world.textured) {
      EXPECT_GT(cells[i], 8) << cells[i] << " of the texture's 16 cell colours in the view";
    } else {
      EXPECT_EQ(cells[i], 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Worlds, DressedWorldTest, ::testing::ValuesIn(kDressedWorlds),
                         [](const ::testing::TestParamInfo<DressedWorld>& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
