// Worlds whose object scripts use the built-ins, run by the viewer program.
// One script writes its object's text into its data folder, reads the file
// it came with beside it, and reaches nothing else: not beside its folder,
// not the program folder, not the file it came with. In another world,
// scripts that wait for the first frame recolour one box with the colour its
// text names and turn another box's animation to its second cel, whose
// colours the picture then shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/world_files.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

namespace {

// The box's script: its text into OUT.TXT, then the same into a file beside
// the world's folder and into the program folder; the file it came with
// removed and renamed, then read and copied.
Bytes BoxScript() {
  const std::string program = ORVANE_PROGRAM_DIR "/ZZWORLD.TXT";
  const std::string source =
      "char b[32];"
      "fopen (\"OUT.TXT\", \"w\"); fputs (text (me), 0); fclose (0);"
      "fopen (\"..\\\\ESCAPED.TXT\", \"w\"); fputs (text (me), 0); fclose (0);"
      "fopen (\"" + program + "\", \"w\"); fputs (text (me), 0); fclose (0);"
      "remove (\"SIBLING.BIN\"); rename (\"SIBLING.BIN\", \"MOVED.TXT\");"
      "fopen (\"SIBLING.BIN\", \"r\"); fread (b, 1, 31, 0); fclose (0);"
      "fopen (\"COPY.TXT\", \"w\"); fputs (b, 0); fclose (0);";
  return Compiled(source.c_str());
}

// A cube ahead of the viewpoint, x being its left-right place.
TestObject Box(std::uint16_t number, std::int32_t x) { return Cube(number, 6000, x, 1500, 1988000); }

// An object's text record.
Bytes TextRecord(const std::string& text) {
  Bytes body(text.begin(), text.end());
  body.push_back(0);
  return Record(SLOT_TEXT, body);
}

Bytes WorldPart() {
  TestObject box = Box(1, 2002500);
  box.records = {TextRecord("written by the box"), ScriptRecord(SLOT_SCRIPT, BoxScript())};
  return WorldPartWith({box});
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using ScriptWorld = ViewerWorldTest;

TEST_F(ScriptWorld, TheViewerRunsTheScriptsFileBuiltinsInItsDataFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  // The world lies in the test's folder; the escaping name points beside it.
  const std::string beside = (folder.path().parent_path() / "ESCAPED.TXT").string();
  std::remove(beside.c_str());
  testfiles::WriteText(folder / "SIBLING.BIN", "came with the world");
  WorldFileParts parts;
  parts.world = WorldPart();
  ASSERT_TRUE(WriteWorldContainer(folder / "SCRIPTED.ZWD", parts));
  // The user let the world read the file it came with.
  KeepReadYes(folder / "SCRIPTED.ZWD");
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' SCRIPTED.ZWD",
      std::chrono::milliseconds(1500));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  const std::string data = WorldDataFolder((folder / "SCRIPTED.ZWD").c_str());
  EXPECT_EQ(ReadText(data + "/OUT.TXT"), "written by the box") << run.out;
  EXPECT_EQ(ReadText(data + "/COPY.TXT"), "came with the world") << run.out;
  EXPECT_EQ(ReadText(folder / "SIBLING.BIN"), "came with the world");
  EXPECT_FALSE(testfiles::Exists(folder / "OUT.TXT"));
  EXPECT_FALSE(testfiles::Exists(folder / "MOVED.TXT"));
  EXPECT_FALSE(testfiles::Exists(beside)) << run.out;
  EXPECT_FALSE(testfiles::Exists(ORVANE_PROGRAM_DIR "/ZZWORLD.TXT")) << run.out;
  std::remove(beside.c_str());
  std::remove(ORVANE_PROGRAM_DIR "/ZZWORLD.TXT");
}

// A script that names one of the world editor's words runs up to it and
// stops there with its error, which the viewer shows in its error window.
TEST_F(ScriptWorld, AnEditorWordStopsItsScriptAndTheErrorWindowOpens) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  TestObject box = Box(1, 2002500);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("fopen (\"BEFORE.TXT\", \"w\"); fclose (0); _redraw;"
                                                    "fopen (\"AFTER.TXT\", \"w\"); fclose (0);"))};
  WorldFileParts parts;
  parts.world = WorldPartWith({box});
  ASSERT_TRUE(WriteWorldContainer(folder / "EDITOR.ZWD", parts));
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' EDITOR.ZWD",
      std::chrono::milliseconds(20000), nullptr, [](const viewer_run::ViewerRun& r) {
        return std::find(r.otherWindows.begin(), r.otherWindows.end(), "QTX Errors") != r.otherWindows.end();
      });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(std::find(run.otherWindows.begin(), run.otherWindows.end(), "QTX Errors"), run.otherWindows.end())
      << run.out;
  const std::string data = WorldDataFolder((folder / "EDITOR.ZWD").c_str());
  EXPECT_TRUE(testfiles::Exists(data + "/BEFORE.TXT")) << run.out;
  EXPECT_FALSE(testfiles::Exists(data + "/AFTER.TXT")) << run.out;
}

// Palette indices of the colour world: the lightest colours of four ramps
// of the built-in palette, none of which the backdrop is drawn in.
constexpr std::uint8_t kColourBefore = 48;    // the recoloured box as stored
constexpr std::uint8_t kColourAfter = 96;     // the colour its text names
constexpr std::uint8_t kFirstCel = 136;       // the animated box's first cel
constexpr std::uint8_t kSecondCel = 192;      // and its second

// A cube's facets take their colours from the list: every entry the same.
Bytes SameColours(std::uint8_t colour) { return Bytes(16, colour); }

Bytes ColourWorldPart() {
  TestObject recoloured = Box(1, 2006000);
  recoloured.records = {Record(SLOT_COLOURS, SameColours(kColourBefore)), TextRecord(std::to_string(kColourAfter)),
                        ScriptRecord(SLOT_SCRIPT, Compiled("if (first) setcols (atol (text (me)), 1, 16, me);"))};

  TestObject animated = Box(2, 1998000);
  // Two sets of sixteen colours, one for each cel.
  Bytes sets(4);
  WriteU16LE(sets.data(), 16);
  WriteU16LE(sets.data() + 2, 2);
  for (std::uint8_t c : {kFirstCel, kSecondCel}) {
    const Bytes set = SameColours(c);
    sets.insert(sets.end(), set.begin(), set.end());
  }
  // One animation over cels 1 and 2, at cel 1 and standing still.
  Bytes animation(2 + 14, 0);
  WriteU16LE(animation.data(), 1);
  animation[2] = 1;
  animation[3] = 2;
  WriteU16LE(animation.data() + 4, 0x0100);
  animated.records = {Record(SLOT_ANIMATED_COLOURS, sets), Record(SLOT_ANIMATION, animation),
                      ScriptRecord(SLOT_SCRIPT, Compiled("if (first) ccel (me, 1) = 2;"))};
  return WorldPartWith({recoloured, animated});
}

std::uint32_t PaletteColour(std::uint8_t index) {
  const std::uint8_t* rgb = DefaultPaletteTable(0) + 3 * index;
  return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

TEST_F(ScriptWorld, TheFirstFramesScriptsRecolourAndAnimateWhatThePictureShows) {
  WorldFileParts parts;
  parts.world = ColourWorldPart();
  ASSERT_TRUE(WriteWorldContainer(folder / "COLOURS.ZWD", parts));
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS")) {
    std::filesystem::copy_file(folder / "COLOURS.ZWD", std::string(keep) + "/COLOURS.ZWD",
                               std::filesystem::copy_options::overwrite_existing);
  }
  const std::uint8_t indices[] = {kColourBefore, kColourAfter, kFirstCel, kSecondCel};
  for (std::uint8_t a : indices) {
    for (std::uint8_t b : indices) {
      if (a != b) {
        ASSERT_NE(PaletteColour(a), PaletteColour(b)) << +a << " and " << +b;
      }
    }
  }
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  // Pixels of each of the four colours in the view, once the picture shows
  // the world (read again for at most 20 s on a loaded machine).
  std::size_t counts[4] = {};
  auto look = [&](unsigned long window) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const viewer_run::WindowPicture picture = viewer_run::ReadWindowPicture(window);
      for (int i = 0; i < 4; ++i) {
        counts[i] = static_cast<std::size_t>(
            std::count(picture.pixels.begin(), picture.pixels.end(), PaletteColour(indices[i])));
      }
      if (counts[1] > 0 && counts[3] > 0) return;
    }
  };
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' COLOURS.ZWD",
      std::chrono::milliseconds(1000), look);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  // The stored colours are gone from the picture: the scripts' are there.
  EXPECT_EQ(counts[0], 0u) << run.out;
  EXPECT_GT(counts[1], 1000u) << run.out;
  EXPECT_EQ(counts[2], 0u) << run.out;
  EXPECT_GT(counts[3], 1000u) << run.out;
}

}  // namespace
