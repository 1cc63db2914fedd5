/*
 * Checks how a library name as a program writes it, in whatever letter case, is matched to a real
 * file on a case-sensitive file system. Each test gets a fresh temporary folder, which an
 * environment variable presents as the program folder. Resolve reduces a lookup to the file name
 * found, so the tables can compare plain strings.
 */
#include "platform/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class LibraryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orvane-libfiles-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("ORVANE_PROGRAM_FOLDER", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORVANE_PROGRAM_FOLDER");
    fs::remove_all(folder_);
  }
  void Touch(const std::string& name) { std::ofstream(folder_ + "/" + name) << name; }
  std::string Resolve(const char* name) {
    char file[512];
    char folder[512];
    // A failed lookup becomes a marker string, so that misses fit in the same table as hits.
    if (!ResolveLibraryFile(name, file, sizeof file, folder, sizeof folder)) return "<none>";
    EXPECT_EQ(std::string(folder), fs::path(file).parent_path().string());
    return fs::path(file).filename().string();
  }
  std::string folder_;
};

TEST_F(LibraryFiles, BareNamesAreFoundInTheProgramFolderExactSpellingFirst) {
  // Two files differ only in case, so an exact match must win over a case-blind one. The directory
  // with a library's name must not be taken for a file.
  Touch("YIS.DEV");
  Touch("hopwire.dll");
  Touch("Hopwire.DLL");
  fs::create_directory(folder_ + "/FOLDER.DLL");
  struct Case {
    const char* name;
    const char* found;
  };
  const Case cases[] = {{"YIS.DEV", "YIS.DEV"},         {"yis.dev", "YIS.DEV"},
                        {"Hopwire.DLL", "Hopwire.DLL"}, {"hopwire.dll", "hopwire.dll"},
                        {"ORVNET.DLL", "<none>"},       {"FOLDER.DLL", "<none>"},
                        {"", "<none>"},                 {"..", "<none>"}};
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.name), c.found) << c.name;
  EXPECT_FALSE(ResolveLibraryFile(nullptr, nullptr, 0, nullptr, 0));
}

TEST_F(LibraryFiles, NamesWithAFolderAreMappedComponentByComponent) {
  fs::create_directory(folder_ + "/Sub");
  std::ofstream(folder_ + "/Sub/Extra.Dll") << "x";
  EXPECT_EQ(Resolve((folder_ + "/sub/EXTRA.DLL").c_str()), "Extra.Dll");
  EXPECT_EQ(Resolve((folder_ + "/SUB/none.dll").c_str()), "<none>");
  // Eight bytes cannot hold the full path, which must give a failure and not a shortened name.
  char tiny[8];
  EXPECT_FALSE(ResolveLibraryFile((folder_ + "/Sub/Extra.Dll").c_str(), tiny, sizeof tiny, nullptr, 0))
      << "a result that does not fit is no result";
}

TEST_F(LibraryFiles, SameFolderFollowsLinks) {
  fs::create_directory(folder_ + "/real");
  fs::create_directory_symlink(folder_ + "/real", folder_ + "/link");
  EXPECT_TRUE(IsSameFolder((folder_ + "/link").c_str(), (folder_ + "/real/").c_str()));
  EXPECT_FALSE(IsSameFolder(folder_.c_str(), (folder_ + "/real").c_str()));
  // A folder that does not exist is not the same as anything, even when both paths are equal.
  EXPECT_FALSE(IsSameFolder((folder_ + "/missing").c_str(), (folder_ + "/missing").c_str()));
}

}  // namespace
