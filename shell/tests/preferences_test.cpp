#include "shell/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/host/library_loader.h"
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

namespace {

// The loader's answer for a library file of a folder (no such file exists:
// only where the loader stops matters).
std::string LoaderAnswer(const std::string& path) {
  // Report 0: the refusal becomes the exit text instead of an alert.
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 0, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  return LastLibraryLoaderMessage().text;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST_F(PreferencesTest, TheLibraryTrustPolicyComesFromThePreferencesAndThePluginMode) {
  // Two folders with a file named as a library in each (not a library: only
  // where the loader stops matters), on a path short enough to be loaded.
  const std::filesystem::path root = "/tmp/orvane-trust-" + std::to_string(getpid());
  for (const char* folder : {"trusted", "elsewhere"}) {
    std::filesystem::create_directories(root / folder);
    std::ofstream(root / folder / "A.DLL") << "x";
  }
  const std::string trusted = (root / "trusted" / "A.DLL").string();
  const std::string elsewhere = (root / "elsewhere" / "A.DLL").string();
  // Nothing set: only the program folder is trusted, world libraries refused.
  ApplyLibraryTrustPreferences(false);
  EXPECT_TRUE(Has(LoaderAnswer(trusted), "do not allow libraries that come with a world"));

  WriteIni("[preferences]\nlibraryfolders=/srv/other;" + (root / "trusted").string() + "\n");
  ApplyLibraryTrustPreferences(false);
  EXPECT_FALSE(Has(LoaderAnswer(trusted), "was not loaded:"));
  EXPECT_TRUE(Has(LoaderAnswer(elsewhere), "do not allow"));

  WriteIni("[preferences]\nworldlibraries=yes\n");
  ApplyLibraryTrustPreferences(false);
  EXPECT_FALSE(Has(LoaderAnswer(elsewhere), "was not loaded:"));
  // A web page's world never brings code, whatever the preferences say.
  ApplyLibraryTrustPreferences(true);
  EXPECT_TRUE(Has(LoaderAnswer(elsewhere), "never loaded in a web page"));

  WriteIni("");
  ApplyLibraryTrustPreferences(false);
  std::filesystem::remove_all(root);
}

}  // namespace
