#include "shell/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "shell/application.h"

namespace {

// Every test gets its own Windows directory.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("ORVANE_TEST_TMP");
    dir_ = std::filesystem::path(base != nullptr ? base : "/tmp") /
           ("shell-prefs-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("ORVANE_WINDOWS_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORVANE_WINDOWS_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::string IniText() const {
    std::ifstream in(dir_ / "Orvane.INI");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteIni(const std::string& text) const { std::ofstream(dir_ / "Orvane.INI") << text; }

  std::filesystem::path dir_;
};

TEST_F(PreferencesTest, AMissingKeyGivesTheDefault) {
  EXPECT_STREQ(ReadPreference("position", "none"), "none");
  WriteIni("[Preferences]\nPOSITION=max\n");
  // Section and key match without regard to case.
  EXPECT_STREQ(ReadPreference("position", "none"), "max");
  EXPECT_STREQ(ReadPreference("path", "x"), "x");
}

TEST_F(PreferencesTest, WrittenValuesAreReadBack) {
  ASSERT_TRUE(WritePreference("position", "10,20,300,400"));
  EXPECT_STREQ(ReadPreference("position", "none"), "10,20,300,400");
  EXPECT_NE(IniText().find("[preferences]"), std::string::npos);
}

TEST_F(PreferencesTest, LongValuesAreCutTo63Characters) {
  WriteIni("[preferences]\npath=" + std::string(100, 'p') + "\n");
  EXPECT_EQ(std::string(ReadPreference("path", "")), std::string(63, 'p'));
}

TEST_F(PreferencesTest, TheOrdinaryLoopsEndWritesRunningOff) {
  CWinZWDApp app;
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_STREQ(ReadPreference("running", ""), "off");
}

}  // namespace
