#include "engine/data_bound_notice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data_folders.h"

namespace {

namespace fs = std::filesystem;

// A user data folder of the test's own, with worlds' data folders of known
// sizes in it.
class DataBoundNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orvboundXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    users_ = name;
    const char* before = std::getenv("ORVANE_DATA_DIR");
    saved_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", users_.c_str(), 1);
  }
  void TearDown() override {
    setenv("ORVANE_DATA_DIR", saved_.c_str(), 1);
    fs::remove_all(users_);
  }
  void File(const std::string& below, std::size_t bytes) {
    const fs::path path = users_ + "/worlds/" + below;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
  }
  std::string users_, saved_;
};

// The folders are listed by what they hold, the largest first, a folder's
// files below it counted and a link to elsewhere not.
TEST_F(DataBoundNotice, TheFoldersAreListedTheLargestFirst) {
  File("SMALL.ZWD-1/A.SAV", 100);
  File("LARGE.ZWD-2/A.SAV", 3000);
  File("LARGE.ZWD-2/deep/B.SAV", 2000);
  File("MIDDLE.ZWD-3/A.SAV", 4000);
  fs::create_directories(users_ + "/outside");
  std::ofstream(users_ + "/outside/BIG") << std::string(10000, 'x');
  fs::create_directory_symlink(users_ + "/outside", users_ + "/worlds/LINKED");
  const std::vector<DataFolderHolding> holdings = DataFolderHoldings();
  ASSERT_EQ(holdings.size(), 3u);
  const struct {
    const char* name;
    std::int64_t bytes;
  } expected[] = {{"LARGE.ZWD-2", 5000}, {"MIDDLE.ZWD-3", 4000}, {"SMALL.ZWD-1", 100}};
  for (std::size_t i = 0; i < holdings.size(); ++i) {
    EXPECT_EQ(holdings[i].path, users_ + "/worlds/" + expected[i].name);
    EXPECT_EQ(holdings[i].bytes, expected[i].bytes) << expected[i].name;
  }
}

// The box says which bound was met, where the folders lie, what they hold
// together, and the largest of them, no more than it shows.
TEST_F(DataBoundNotice, TheTextSaysWhichBoundAndWhere) {
  std::vector<DataFolderHolding> holdings;
  for (int i = 0; i < DATA_BOUND_FOLDERS_SHOWN + 2; ++i)
    holdings.push_back({users_ + "/worlds/W" + std::to_string(i), std::int64_t{(10 - i)} << 20});
  const std::string all = DataBoundText(true, "", holdings);
  EXPECT_NE(all.find("all worlds together"), std::string::npos) << all;
  EXPECT_NE(all.find("1024.0 MiB"), std::string::npos) << all;
  EXPECT_NE(all.find(users_ + "/worlds hold 49.0 MiB"), std::string::npos) << all;
  EXPECT_NE(all.find("10.0 MiB  W0"), std::string::npos) << all;
  EXPECT_LT(all.find("W0"), all.find("W1")) << all;
  EXPECT_EQ(all.find("W" + std::to_string(DATA_BOUND_FOLDERS_SHOWN)), std::string::npos) << all;
  const std::string own = DataBoundText(false, "GAME.ZWD-1", holdings);
  EXPECT_NE(own.find("its data folder " + users_ + "/worlds/GAME.ZWD-1"), std::string::npos) << own;
  EXPECT_NE(own.find("256.0 MiB"), std::string::npos) << own;
}

}  // namespace
