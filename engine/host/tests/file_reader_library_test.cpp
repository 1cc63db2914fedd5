#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/host/tests/library_test_support.h"
#include "engine/base/system_messages.h"
#include "platform/testing/crash_table.h"
#include "platform/world_files.h"

namespace fs = std::filesystem;

namespace {

class FileReader : public library_test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    setenv("ORVANE_PROGRAM_FOLDER", ORVANE_PROGRAM_DIR, 1);
    SystemMessageTable[148] = "ORVREAD.DLL";
    FileReaderLibraryIndex = -1;
  }
  void TearDown() override {
    SystemMessageTable[148] = nullptr;
    LibraryFixture::TearDown();
  }
  template <typename F>
  static F Service(int slot) {
    return reinterpret_cast<F>(ViewerServiceRecord.slot[slot]);
  }
};

TEST_F(FileReader, LoadedOnDemandAndCopiesAFile) {
  ASSERT_EQ(EnsureFileReaderLibrary(), 0);
  ASSERT_GE(FileReaderLibraryIndex, 0);
  EXPECT_EQ(LibrarySlots[FileReaderLibraryIndex].kind_and_flags, LIBRARY_FLAG_RESIDENT);
  for (int slot = ServiceSlot::FileReaderService0; slot <= ServiceSlot::FileReaderLoadPalette; ++slot)
    EXPECT_NE(ViewerServiceRecord.slot[slot], nullptr) << slot;

  fs::path dir = fs::temp_directory_path() / ("orvane-reader-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string source = (dir / "picture.pcx").string();
  std::string copy = (dir / "___ZWD__.ZWD").string();
  std::string content(150000, 'q');
  content[149999] = 'z';
  std::ofstream(source, std::ios::binary) << content;

  EXPECT_EQ(Service<std::int32_t (*)(const char*, std::int32_t)>(ServiceSlot::FileReaderFetch)(copy.c_str(), 3), -1)
      << "nothing is open yet";
  ASSERT_EQ(Service<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderOpen)(source.c_str()), 0);
  EXPECT_EQ(Service<std::int32_t (*)()>(ServiceSlot::FileReaderService0)(), 150000);
  ASSERT_EQ(Service<std::int32_t (*)(const char*, std::int32_t)>(ServiceSlot::FileReaderFetch)(copy.c_str(), 3), 0);
  EXPECT_EQ(Service<std::int32_t (*)()>(ServiceSlot::FileReaderClose)(), 0);
  std::ifstream in(copy, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), content);
  EXPECT_EQ(Service<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderOpen)((dir / "none").c_str()), -1);
  EXPECT_EQ(Service<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderLoadPalette)(source.c_str()), -1);
  fs::remove_all(dir);
}

TEST_F(FileReader, LoadedLibraryIsAskedToFillItsSlotsAgain) {
  ASSERT_EQ(EnsureFileReaderLibrary(), 0);
  std::int16_t index = FileReaderLibraryIndex;
  ASSERT_EQ(EnsureFileReaderLibrary(), 0);
  ViewerServiceRecord.slot[ServiceSlot::FileReaderOpen] = nullptr;
  ASSERT_EQ(EnsureFileReaderLibrary(), 0);
  EXPECT_EQ(FileReaderLibraryIndex, index) << "no second copy is loaded";
  EXPECT_NE(ViewerServiceRecord.slot[ServiceSlot::FileReaderOpen], nullptr);

  UnloadAllLibraries();
  EXPECT_EQ(FileReaderLibraryIndex, -1) << "an unloaded reader is not asked again";
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::FileReaderOpen], nullptr);
}

TEST_F(FileReader, NameFromTheMessagePartMayNotNameAFolder) {
  for (const char* name : {"../bin/ORVREAD.DLL", "C:\\ORVREAD.DLL", "sub\\ORVREAD.DLL", "/tmp/ORVREAD.DLL"}) {
    SystemMessageTable[148] = name;
    EXPECT_EQ(EnsureFileReaderLibrary(), -1) << name;
    EXPECT_EQ(LibrarySlots[0].module, nullptr) << name;
  }
  SystemMessageTable[148] = "TESTATT.DLL";
  setenv("ORVANE_PROGRAM_FOLDER", ORVANE_TEST_LIBRARY_DIR, 1);
  EXPECT_EQ(EnsureFileReaderLibrary(), -1) << "a library that fills no reader slots is let go";
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
  EXPECT_EQ(FileReaderLibraryIndex, -1);
}

// A fetch that fails leaves its destination as it was: a source that cannot
// be read, a file size the system will not allow (a full disk as a fetch sees
// it); a link at the new file's name is never written through, and the
// replaced file keeps its permission bits.
TEST_F(FileReader, AFailedFetchLeavesTheDestinationWhole) {
  ASSERT_EQ(EnsureFileReaderLibrary(), 0);
  auto open = Service<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderOpen);
  auto fetch = Service<std::int32_t (*)(const char*, std::int32_t)>(ServiceSlot::FileReaderFetch);
  auto close = Service<std::int32_t (*)()>(ServiceSlot::FileReaderClose);
  const std::string dir = (fs::temp_directory_path() / ("orvane-fetch-" + std::to_string(getpid()))).string();
  const crash_table::Folder start = {{"BIG.BIN", std::string(150000, 'b')}, {"KEPT.BIN", "the user's data"},
                                     {"PRECIOUS.TXT", "keep me"}};
  crash_table::Fill(dir, start);
  chmod((dir + "/KEPT.BIN").c_str(), 0600);

  // The source is a folder: not opened, so nothing is fetched.
  EXPECT_EQ(open(dir.c_str()), -1);
  EXPECT_EQ(fetch((dir + "/KEPT.BIN").c_str(), 3), -1);
  close();
  EXPECT_EQ(crash_table::Differences(crash_table::Snapshot(dir), start), "");

  // No file may grow beyond 100000 bytes.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(open((dir + "/BIG.BIN").c_str()), 0);
  std::int32_t fetched = fetch((dir + "/KEPT.BIN").c_str(), 3);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(fetched, -1);
  EXPECT_EQ(crash_table::Differences(crash_table::Snapshot(dir), start), "");

  // A link where the new file goes: left alone, the fetch still done.
  fs::create_symlink(dir + "/PRECIOUS.TXT", dir + "/KEPT.BIN.new");
  ASSERT_EQ(fetch((dir + "/KEPT.BIN").c_str(), 3), 0);
  close();
  crash_table::Folder after = crash_table::Snapshot(dir);
  EXPECT_EQ(after["PRECIOUS.TXT"], "keep me");
  EXPECT_EQ(after["KEPT.BIN"], std::string(150000, 'b'));
  EXPECT_EQ(after["KEPT.BIN.new"], "-> " + dir + "/PRECIOUS.TXT");
  EXPECT_EQ(after.size(), 4u);
  struct stat st;
  ASSERT_EQ(stat((dir + "/KEPT.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  fs::remove_all(dir);
}

// Only ordinary files of a size a world's file can have are fetched: a
// device that never ends, a pipe that never answers and a file past the bound
// are refused at once, and nothing is left where the copy would have gone.
TEST_F(FileReader, DevicesPipesAndHugeFilesAreNeverFetched) {
  ASSERT_EQ(EnsureFileReaderLibrary(), 0);
  auto open = Service<std::int32_t (*)(const char*)>(ServiceSlot::FileReaderOpen);
  auto fetch = Service<std::int32_t (*)(const char*, std::int32_t)>(ServiceSlot::FileReaderFetch);
  auto close = Service<std::int32_t (*)()>(ServiceSlot::FileReaderClose);
  const std::string dir = (fs::temp_directory_path() / ("orvane-devices-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir + "/PIPE").c_str(), 0600), 0);
  std::ofstream(dir + "/HUGE.BIN").close();
  ASSERT_EQ(truncate((dir + "/HUGE.BIN").c_str(), WORLD_FILE_BYTES_LIMIT + 1), 0);
  std::ofstream(dir + "/EDGE.BIN").close();
  ASSERT_EQ(truncate((dir + "/EDGE.BIN").c_str(), 70000), 0);
  EXPECT_EQ(open("/dev/zero"), -1);
  EXPECT_EQ(open((dir + "/PIPE").c_str()), -1);
  EXPECT_EQ(fetch((dir + "/COPY.BIN").c_str(), 3), -1);
  ASSERT_EQ(open((dir + "/HUGE.BIN").c_str()), 0);
  EXPECT_EQ(fetch((dir + "/COPY.BIN").c_str(), 3), -1);
  close();
  EXPECT_FALSE(fs::exists(dir + "/COPY.BIN"));
  EXPECT_FALSE(fs::exists(dir + "/COPY.BIN.new"));
  ASSERT_EQ(open((dir + "/EDGE.BIN").c_str()), 0);
  EXPECT_EQ(fetch((dir + "/COPY.BIN").c_str(), 3), 0);
  close();
  EXPECT_EQ(fs::file_size(dir + "/COPY.BIN"), 70000u);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A library whose initialisation loads the file reader still gets its own
// slot reported, and sees its own index in service slot 409 afterwards.
TEST_F(FileReader, ALibraryThatLoadsTheReaderWhileItInitialisesKeepsItsSlot) {
  SetTrustedLibraryFolders(ORVANE_TEST_LIBRARY_DIR);
  const std::string path = std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTNEST.DLL";
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 0, LIBRARY_KIND_FILE), 0);
  EXPECT_EQ(FileReaderLibraryIndex, 1);
  EXPECT_EQ(LoadingSlotIndex, 0);
  SetTrustedLibraryFolders(nullptr);
}

}  // namespace
