#include "engine/world_file_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine_startup.h"
#include "engine/tests/startup_test_support.h"
#include "platform/world_read_answers.h"
#include "world/world_load.h"

namespace {

using namespace startup_test;

// The viewer started on a world whose folder holds a file beside it, which
// the user let it read, with a user data folder of the test's own.
class WorldFilePlacesTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    const char* before = std::getenv("ORVANE_DATA_DIR");
    savedData_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", (folder / "users").c_str(), 1);
    WriteInstallation();
    for (const std::string& world : {first, second}) {
      std::filesystem::create_directories(world);
      testfiles::WriteBytes(world + "/CASTLE.ZWD", Container({{"CASTLE.CFG", WriteWorld(world)}}));
      testfiles::WriteText(world + "/NOTES.TXT", world);
    }
    ASSERT_EQ(StartEngine((first + "/CASTLE.ZWD").c_str()), 0) << ExitMessagePointer;
    // The user let both worlds read beside them.
    for (const std::string& world : {first, second})
      SetWorldReadAnswer(std::filesystem::canonical(world + "/CASTLE.ZWD").string(), true);
  }
  void TearDown() override {
    StartupTest::TearDown();
    ForgetWorldReadAnswers();
    setenv("ORVANE_DATA_DIR", savedData_.c_str(), 1);
  }
  const std::string first = folder / "first";
  const std::string second = folder / "second";
  std::string savedData_;
};

// What the running world's places are is kept while it runs, and looked up
// again when a world is loaded: here the world's folder is replaced by a
// link to another folder, whose files are the world's once the world is
// loaded again from there.
TEST_F(WorldFilePlacesTest, AreLookedUpAgainWhenTheWorldIsLoadedAgain) {
  const std::string notes = second + "/NOTES.TXT";
  std::string out;
  EXPECT_EQ(WorldFilePath(notes.c_str(), WorldFileUse::READ, &out), EACCES);
  ASSERT_EQ(WorldFilePath("NOTES.TXT", WorldFileUse::READ, &out), 0);
  EXPECT_EQ(out, first + "/NOTES.TXT");

  std::filesystem::rename(first, folder / "gone");
  std::filesystem::create_directory_symlink(second, first);
  EXPECT_EQ(WorldFilePath(notes.c_str(), WorldFileUse::READ, &out), EACCES) << "kept while the world runs";

  ASSERT_EQ(LoadWorld((first + "/CASTLE.ZWD").c_str()), 0);
  ASSERT_EQ(WorldFilePath(notes.c_str(), WorldFileUse::READ, &out), 0);
  EXPECT_EQ(out, notes);
  ASSERT_EQ(WorldFilePath("NOTES.TXT", WorldFileUse::READ, &out), 0);
  EXPECT_EQ(testfiles::ReadBytes(out), testfiles::ReadBytes(notes));

  // The default world has no folder: nothing beside it is its own.
  ASSERT_EQ(ResetToDefaultWorld(), 0);
  EXPECT_EQ(WorldFilePath(notes.c_str(), WorldFileUse::READ, &out), EACCES);
}

}  // namespace
