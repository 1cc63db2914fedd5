// A world that has every kind of part replaced while it runs, in the viewer
// program built with the address sanitizer: its user commands load other
// messages, a palette without shades, other sprites, resources, sounds, a
// font and a picture, and at last the whole world again; its tool library
// adds and removes viewpoints, gauges and pointer zones and empties parts;
// the user disables and enables a device. The world keeps being drawn (a
// label from its messages, lit faces, a texture, a gauge) and the pointer
// keeps moving over its zones all the while, so that nothing may point into
// a part that has gone: the viewer runs to its end without a fault.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "drivers/testing/sound_part_image.h"
#include "engine/config_records.h"
#include "engine/tests/startup_test_support.h"
#include "shell/tests/driven_viewer.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"
#include "world/palette_bank.h"

namespace {

using namespace std::chrono_literals;
using startup_test::Name;
using startup_test::PartImage;
using startup_test::Records;
using startup_test::Text;
using viewer_run::DrivenViewer;

// Named by its bare name, as a world names its libraries: it is found in the
// folder the preferences trust.
constexpr char kEditLibrary[] = "TESTEDIT.DLL";
constexpr std::uint8_t kRed = 48;

// A label record: no sprite, no offset, the text of world message `message`.
Bytes LabelRecord(std::uint16_t message) {
  Bytes body(18, 0);
  WriteU16LE(body.data() + 4, 0xFFFF);  // no sprite
  WriteU16LE(body.data() + 14, message);
  return Record(SLOT_LABEL, body);
}

// Every face of the cube shows sprite 1.
Bytes TextureRecord() {
  Bytes body(2 + 6 * 26, 0);
  WriteU16LE(body.data(), 6);
  for (int f = 0; f < 6; ++f) {
    std::uint8_t* e = body.data() + 2 + 26 * f;
    WriteU16LE(e, static_cast<std::uint16_t>(f + 1));
    WriteU16LE(e + 2, 1);
    WriteU16LE(e + 4, 256);
    WriteU16LE(e + 6, 256);
    std::memcpy(e + 14, e + 2, 12);
  }
  return Record(SLOT_TEXTURE, body);
}

// The default palette part without its shade table: a palette that lacks a
// record kind.
Bytes PaletteWithoutShades() {
  const Bytes whole = CopyPart(DefaultPalettePart());
  Bytes part(whole.begin(), whole.begin() + PART_HEADER_SIZE);
  for (std::size_t at = PART_HEADER_SIZE; at + 4 <= whole.size() && ReadU16LE(whole.data() + at) != 0xFFFF;) {
    const std::uint16_t length = ReadU16LE(whole.data() + at + 2);
    if (ReadU16LE(whole.data() + at) != PALETTE_RECORD_SHADES)
      part.insert(part.end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                  whole.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  part.push_back(0xFF);
  part.push_back(0xFF);
  WriteU32LE(part.data() + 240, 0);
  return part;
}

Bytes SoundPart(int samples) {
  std::vector<std::int16_t> tone;
  for (int i = 0; i < samples; ++i) tone.push_back(static_cast<std::int16_t>((i % 32) < 16 ? 4000 : -4000));
  return soundtest::SoundPartImage({{SOUND_FORMAT_16_BIT, 64, soundtest::Samples16(tone)}});
}

// A user command record: its number, then its byte code.
std::pair<std::uint16_t, Bytes> UserCommand(std::uint8_t number, const char* source) {
  Bytes body{number};
  const Bytes code = Compiled(source);
  body.insert(body.end(), code.begin(), code.end());
  return {CONFIG_USER_COMMAND, body};
}

// User command n runs as this command code, which the tool library posts.
std::string Command(int n) { return std::to_string(0x8000 + n); }

class PartReplacementTest : public ViewerWorldTest {
 protected:
  void SetUp() override {
    ViewerWorldTest::SetUp();
    if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
    // The tool library comes from a folder the preferences trust.
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR
                                                  "\nposition=40,40,680,520\nlibraryfolders=" ORVANE_TEST_LIBRARY_DIR "\n");
    // The world, lit, with a label and a texture on its box and a sound that
    // plays while everything changes.
    TestObject box = Cube(2, 6000, 2002500, 1500, 1988000);
    box.records = {Record(SLOT_COLOURS, Bytes(16, kRed)), Record(SLOT_SHADES, Bytes(16, kRed)), LabelRecord(1),
                   TextureRecord(),
                   ScriptRecord(SLOT_SCRIPT, Compiled("if (first) sound (1, 64, 100, 0);"))};
    testfiles::WriteBytes(folder / "W.WLD", WorldPartWith({DefaultFloor(), box}));
    testfiles::WriteBytes(folder / "W.SHP", CopyPart(DefaultShapesPart()));
    testfiles::WriteBytes(folder / "W.PAL", CopyPart(DefaultPalettePart()));
    testfiles::WriteBytes(folder / "A.MSG", PartImage("MESS", {{1, Text("the first label")}}));
    testfiles::WriteBytes(folder / "B.MSG", PartImage("MESS", {{1, Text("the second label, a longer one")}}));
    testfiles::WriteBytes(folder / "B.PAL", PaletteWithoutShades());
    testfiles::WriteBytes(folder / "A.SPR", OneColourSpritePart(16, 16, 64));
    testfiles::WriteBytes(folder / "B.SPR", OneColourSpritePart(32, 8, 96));
    testfiles::WriteBytes(folder / "A.SND", SoundPart(30000));
    testfiles::WriteBytes(folder / "B.SND", SoundPart(20000));
    const Bytes resources = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.RSC");
    testfiles::WriteBytes(folder / "A.RSC", resources);
    testfiles::WriteBytes(folder / "B.RSC", resources);
    testfiles::WriteBytes(folder / "B.FNT", testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.FNT"));
    testfiles::WriteBytes(folder / "B.BIN", Bytes(4000, 7));
    // The gauge over the view watches variable 0; the view's pointer zones
    // are record 0.
    Bytes gauge;
    for (unsigned v : {20u, 20u, 100u, 12u, 5u, 0u}) {
      gauge.push_back(static_cast<std::uint8_t>(v));
      gauge.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    gauge.insert(gauge.end(), 8, 0xFF);
    Bytes view = ViewpointBody({gauge});
    WriteU16LE(view.data() + offsetof(ViewpointRecord, zonerecord), 0);
    Bytes zones(2 + 2 * 24, 0);
    WriteU16LE(zones.data(), 2);
    for (int z = 0; z < 2; ++z) {
      std::uint8_t* e = zones.data() + 2 + 24 * z;
      WriteU16LE(e + 4, static_cast<std::uint16_t>(300 + 300 * z));
      WriteU16LE(e + 6, 400);
    }
    Bytes library(80, 0);
    std::memcpy(library.data(), kEditLibrary, sizeof kEditLibrary);
    const Records records = {
        {CONFIG_WORLD, Name("W.WLD")},
        {CONFIG_SHAPES, Name("W.SHP")},
        {CONFIG_PALETTE, Name("W.PAL")},
        {CONFIG_MESSAGES, Name("A.MSG")},
        {CONFIG_SPRITES, Name("A.SPR")},
        {CONFIG_SOUNDS, Name("A.SND")},
        {CONFIG_RESOURCES, Name("A.RSC")},
        {CONFIG_VIEWPOINT, view},
        {CONFIG_POINTER_ZONES, zones},
        {CONFIG_APPLICATION_LIBRARY, library},
        UserCommand(1, "loadmsg (\"B.MSG\");"),
        UserCommand(2, "loadpal (\"B.PAL\");"),
        UserCommand(3, "loadimg (\"B.SPR\", 0);"),
        UserCommand(4, "loadrsc (\"B.RSC\");"),
        UserCommand(5, "loadsnd (\"B.SND\");"),
        UserCommand(6, "loadfnt (\"B.FNT\");"),
        UserCommand(7, "loadpic (\"B.BIN\", 1, 0);"),
        UserCommand(8, "loadzwd (\"W.CFG\");"),
    };
    testfiles::WriteBytes(folder / "W.CFG", PartImage("CNFG", records));
    // The user let the world read the parts it loads beside it.
    KeepReadYes(folder / "W.CFG");
  }

  // The viewer on the world, its tool library taking `steps`.
  std::string Line(const std::string& steps) const {
    return "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
           "' ORVANE_SOUND_DEVICE=null ORVANE_TEST_EDITS='" + steps + "' exec '" ORVANE_PROGRAM_DIR "/orvane' W.CFG";
  }

  // Moves the pointer to and fro over the view (and its zones) for `span`.
  static void MovePointer(const DrivenViewer& viewer, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      viewer_run::ShellOutput("xdotool mousemove --window " + std::to_string(viewer.frame) + " " +
                              std::to_string(100 + (i % 5) * 90) + " " + std::to_string(80 + (i % 3) * 60) +
                              " 2>/dev/null");
      std::this_thread::sleep_for(100ms);
    }
  }

  // Runs the viewer through `steps` while the pointer moves, the user then
  // disabling and enabling the keyboard in the setup sheet; the close's
  // question about the changed settings is answered Discard.
  void RunThrough(const std::string& steps) {
    DrivenViewer viewer(Line(steps), folder / "viewer.out");
    ASSERT_NE(viewer.frame, 0u) << viewer.Said();
    MovePointer(viewer, 12s);
    for (const char* keys : {"alt+d Return", "alt+e Return"}) {
      ASSERT_TRUE(viewer_run::ChooseSetup(viewer.frame)) << viewer.Said();
      const unsigned long sheet = viewer_run::WaitForWindow(viewer.pid, "Lumenor Setup", 30);
      ASSERT_NE(sheet, 0u) << viewer.Said();
      viewer_run::Keys(sheet, keys);
      const unsigned long notice = viewer_run::WaitForWindow(viewer.pid, "Quillon Lumenor", 30, viewer.frame);
      ASSERT_NE(notice, 0u) << viewer.Said();
      viewer_run::Keys(notice, "Return");
      ASSERT_TRUE(viewer_run::WindowGone(sheet, 30)) << viewer.Said();
      MovePointer(viewer, 1s);
    }
    EXPECT_EQ(viewer.CloseAnswering("alt+d"), 0) << viewer.Said();
    const std::string said = viewer.Said();
    EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
    EXPECT_NE(said.find("Program terminated normally"), std::string::npos) << said;
  }
};

// Each kind in turn by its load keyword, the configuration's viewpoints,
// gauges and zones edited between, then each part emptied, then the whole
// world loaded again.
TEST_F(PartReplacementTest, EveryPartReplacedInTurnLeavesNothingPointingIntoWhatWent) {
  std::string steps;
  int frame = 10;
  auto step = [&](const std::string& action) {
    steps += std::to_string(frame) + ":" + action + " ";
    frame += 8;
  };
  for (int n = 1; n <= 7; ++n) step(Command(n));
  // Enough viewpoints that the configuration must move to hold them.
  for (int n = 0; n < 10; ++n) step("view");
  for (const char* edit : {"gauge", "zone", "dropgauge", "zone", "dropzone", "dropview", "gauge"}) step(edit);
  for (const char* empty : {"newmessages", "newpalette", "newsprites", "newresources", "newsounds", "newshapes",
                            "newworld"})
    step(empty);
  step(Command(8));
  RunThrough(steps);
}

}  // namespace
