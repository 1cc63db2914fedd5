// A world whose script changes its own object tree while it runs, run by the
// viewer program: the script deletes one box, duplicates another, moves the
// copy above its source and then deletes its own object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "script/byte_code.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "world/tests/test_files.h"
#include "world/tests/world_builder.h"

namespace {

constexpr std::int32_t kBoxX = 2002500;
constexpr std::int32_t kBoxY = 1500;

// delete #3; dup #2 (the copy is #4); movable #4, 1; ypos #4 = box y + 7000;
// delete #5 (the script's own object, which ends it).
Bytes ActorScript() {
  Bytes code;
  ObjectLiteral(code, 3);
  Extended(code, 0x2B3);
  code.push_back(OP_DROP);
  ObjectLiteral(code, 2);
  Extended(code, 0x2B1);
  code.push_back(OP_DROP);
  LiftObject(code, 4, kBoxY + 7000);
  DeleteAndEnd(code, 5);
  return code;
}

Bytes WorldPart(bool withScript) {
  const TestObject floor = DefaultFloor();
  TestObject left = Cube(2, 6000, kBoxX, kBoxY, 1988000);
  TestObject right = left;
  right.number = 3;
  right.position[0] = kBoxX + 8000;
  std::vector<TestObject> children = {floor, left, right};
  if (withScript) {
    TestObject actor;
    actor.number = 5;
    actor.records = {ScriptRecord(SLOT_SCRIPT, ActorScript())};
    children.push_back(actor);
  }
  // The default world's NameList (its layers) with the boxes' names added.
  const Bytes defaults = CopyPart(DefaultWorldPart());
  Bytes names(defaults.begin() + ReadU32LE(defaults.data() + 240), defaults.end() - 2);
  const Bytes own = NameListBytes({{2, "Box"}, {3, "Other box"}, {5, "Actor"}});
  names.insert(names.end(), own.begin() + 2, own.end());
  return WorldPartWith(children, names);
}

bool WriteWorld(const std::string& path, bool withScript) {
  WorldFileParts parts;
  parts.world = WorldPart(withScript);
  return WriteWorldContainer(path, parts);
}

using ObjectOperationsWorld = ViewerWorldTest;

TEST_F(ObjectOperationsWorld, TheViewerRunsAWorldThatEditsItsOwnTree) {
  ASSERT_TRUE(WriteWorld(folder / "EDITS.ZWD", true));
  ASSERT_TRUE(WriteWorld(folder / "STILL.ZWD", false));
  // Kept for a person to run and look at.
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS")) {
    std::filesystem::copy_file(folder / "EDITS.ZWD", std::string(keep) + "/EDITS.ZWD",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(folder / "STILL.ZWD", std::string(keep) + "/STILL.ZWD",
                               std::filesystem::copy_options::overwrite_existing);
  }
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' EDITS.ZWD",
      std::chrono::milliseconds(1500));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
