#include "platform/world_read_answers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/tests/test_folder.h"
#include "platform/world_files.h"

namespace {

// A user data folder of the test's own and a folder of worlds; each case
// starts a new run (this run's answers forgotten, the kept ones kept).
class WorldReadAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(MakeTestFolder("world-read-answers")).string();
    const char* before = std::getenv("ORVANE_DATA_DIR");
    saved_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", (root_ + "/users").c_str(), 1);
    ForgetWorldReadAnswers();
  }
  void TearDown() override {
    ForgetWorldReadAnswers();
    setenv("ORVANE_DATA_DIR", saved_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::string Answers() const { return ReadTextFile(ViewerDataFolder() + "/" + WORLD_READ_ANSWERS_FILE); }

  std::string root_, saved_;
};

// A yes holds for the world in later runs; a different file saved under the
// same name later is another world, not answered; a no holds for the run
// only and is never written down.
TEST_F(WorldReadAnswers, AYesBelongsToTheWorldItWasGivenTo) {
  const std::string game = root_ + "/Downloads/GAME.ZWD";
  WriteTextFile(game, "the world the user trusts");
  EXPECT_EQ(WorldReadAnswer(game), -1);
  SetWorldReadAnswer(game, true);
  ForgetWorldReadAnswers();
  EXPECT_EQ(WorldReadAnswer(game), 1) << "kept for the next run";
  EXPECT_NE(Answers().find(WorldFileDigest(game) + " " + game), std::string::npos) << Answers();

  WriteTextFile(game, "a hostile world under the same name");
  ForgetWorldReadAnswers();
  EXPECT_EQ(WorldReadAnswer(game), -1) << "another world at the path is asked again";

  SetWorldReadAnswer(game, false);
  EXPECT_EQ(WorldReadAnswer(game), 0);
  ForgetWorldReadAnswers();
  EXPECT_EQ(WorldReadAnswer(game), -1) << "a no is this run's only";
  EXPECT_EQ(Answers().find("no "), std::string::npos) << Answers();
}

// When the viewer saves the world the user said yes to, the yes follows the
// saved file, in place or under a new name; a world without a yes passes
// none on, and one whose yes was for another file at its path neither.
TEST_F(WorldReadAnswers, TheViewersOwnSaveKeepsTheYes) {
  const std::string game = root_ + "/Downloads/GAME.ZWD";
  const std::string copy = root_ + "/Downloads/COPY.ZWD";
  const std::string other = root_ + "/Downloads/OTHER.ZWD";
  WriteTextFile(game, "version 1");
  WriteTextFile(other, "never answered");
  SetWorldReadAnswer(game, true);

  WriteTextFile(game, "version 2, saved by the viewer");
  RenewWorldReadYes(game.c_str(), game.c_str());
  WriteTextFile(copy, "version 2, saved by the viewer");
  RenewWorldReadYes(game.c_str(), copy.c_str());
  ForgetWorldReadAnswers();
  EXPECT_EQ(WorldReadAnswer(game), 1) << "saved in place";
  EXPECT_EQ(WorldReadAnswer(copy), 1) << "saved under a new name";

  // In a new run, a world whose yes is kept is saved under a new name
  // without having asked: the kept yes still matches the file it left.
  ForgetWorldReadAnswers();
  const std::string moved = root_ + "/Downloads/MOVED.ZWD";
  WriteTextFile(moved, "version 3");
  RenewWorldReadYes(copy.c_str(), moved.c_str());
  WriteTextFile(other + ".saved", "x");
  RenewWorldReadYes(other.c_str(), (other + ".saved").c_str());
  ForgetWorldReadAnswers();
  EXPECT_EQ(WorldReadAnswer(moved), 1);
  EXPECT_EQ(WorldReadAnswer(other + ".saved"), -1) << "no yes to pass on";
}

// The digest is of the file's bytes and of a regular file only.
TEST_F(WorldReadAnswers, TheDigestIsOfARegularFilesBytes) {
  const std::string a = root_ + "/A.ZWD";
  const std::string b = root_ + "/B.ZWD";
  WriteTextFile(a, "abc");
  WriteTextFile(b, "abc");
  EXPECT_EQ(WorldFileDigest(a), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(WorldFileDigest(a), WorldFileDigest(b));
  std::filesystem::create_symlink(a, root_ + "/LINK.ZWD");
  EXPECT_EQ(WorldFileDigest(root_ + "/LINK.ZWD"), "");
  EXPECT_EQ(WorldFileDigest(root_), "");
  EXPECT_EQ(WorldFileDigest(root_ + "/MISSING.ZWD"), "");
}

}  // namespace
