// Damaged worlds given to the viewer on its command line: the viewer does
// not start on them, and what it says names the file the user gave and why
// the part is refused, never a file the user did not name or a fault of the
// configuration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"

namespace {

// A world part whose records are damaged by `damage` (given the part with
// its object records from offset 256).
Bytes DamagedWorld(const std::function<void(Bytes&)>& damage) {
  Bytes part = WorldPartWith({DefaultFloor(), Cube(2, 6000, 2002500, 1500, 1988000)});
  damage(part);
  return part;
}

struct DamagedCase {
  const char* what;
  std::function<void(WorldFileParts&)> damage;
  const char* reason;  // how the message ends
};

const std::vector<DamagedCase>& Cases() {
  static const std::vector<DamagedCase> cases = {
      // The records stop in the middle of the floor's object record.
      {"a world part cut short",
       [](WorldFileParts& p) {
         p.world = DamagedWorld([](Bytes& w) { w.resize(PART_HEADER_SIZE + 40); });
       },
       " invalid."},
      // The box's sibling link points back at the floor before it.
      {"a world part whose links loop",
       [](WorldFileParts& p) {
         p.world = DamagedWorld([](Bytes& w) {
           const std::size_t floor = PART_HEADER_SIZE + ReadU32LE(w.data() + PART_HEADER_SIZE + OBJECT_CHILD);
           const std::size_t box = floor + ReadU32LE(w.data() + floor + OBJECT_SIBLING);
           WriteU32LE(w.data() + box + OBJECT_SIBLING, static_cast<std::uint32_t>(floor - box));
         });
       },
       " invalid."},
      // A record claims more bytes than the part holds.
      {"a world part whose record overruns it",
       [](WorldFileParts& p) {
         p.world = DamagedWorld([](Bytes& w) { WriteU16LE(w.data() + PART_HEADER_SIZE + 2, 0xFFF0); });
       },
       " invalid."},
      // Nothing but the header.
      {"a world part without records",
       [](WorldFileParts& p) { p.world = DamagedWorld([](Bytes& w) { w.resize(PART_HEADER_SIZE); }); },
       " invalid."},
      // The world member holds a shape part.
      {"a world member of another kind",
       [](WorldFileParts& p) { p.world = DamagedWorld([](Bytes& w) { std::memcpy(w.data() + 244, "SHAP", 4); }); },
       " invalid."},
  };
  return cases;
}

using DamagedWorldTest = ViewerWorldTest;

TEST_F(DamagedWorldTest, TheViewerSaysWhichFileTheUserGaveIsDamagedAndWhy) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  for (const DamagedCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    WorldFileParts parts;
    c.damage(parts);
    ASSERT_TRUE(WriteWorldContainer(folder / "ROOM.ZWD", parts));
    const viewer_run::ViewerRun run = viewer_run::RunViewer(
        "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
            "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' ROOM.ZWD",
        std::chrono::milliseconds(1000));
    // The start ends with the message, which names the world the user gave
    // (and the part of it at fault) and the reason.
    EXPECT_EQ(run.status, 1) << run.out;
    const std::string said = run.lastLine();
    EXPECT_NE(said.find("ROOM.ZWD/ROOM.WLD"), std::string::npos) << said;
    EXPECT_TRUE(said.starts_with("ERROR: World file ")) << said;
    EXPECT_TRUE(said.ends_with(c.reason)) << said;
    EXPECT_EQ(said.find("NOTNAMED"), std::string::npos) << said;
  }
}

}  // namespace
