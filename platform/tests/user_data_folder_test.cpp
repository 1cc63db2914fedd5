#include "platform/user_data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Sets or (null) unsets an environment variable for one test, and puts back
// what it was.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentSetting() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(UserDataFolder, TheSettingsChooseItInTurn) {
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  struct Case {
    const char* data;
    const char* xdg;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/srv/orv//", "/xdg", "/home/u", "/srv/orv"},
      {"rel/data", "/xdg", "/home/u", std::string(here) + "/rel/data"},
      {"", "/xdg", "/home/u", "/xdg/orvane"},
      {nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/orvane"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/orvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EnvironmentSetting data("ORVANE_DATA_DIR", c.data), xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.folder);
  }
}

// The names kept in the user data folder for a world (its data folder, its
// accounts, the user's consent) are made with the hash: it never changes,
// or what an earlier run kept would be lost.
TEST(UserDataFolder, TheNameHashStaysAsPublished) {
  struct Case {
    const char* name;
    std::uint64_t hash;
  } cases[] = {
      {"", 0xCBF29CE484222325ull},
      {"a", 0xAF63DC4C8601EC8Cull},
      {"foobar", 0x85944171F73967E8ull},
  };
  for (const Case& c : cases) EXPECT_EQ(NameHash(c.name), c.hash) << c.name;
}

}  // namespace
