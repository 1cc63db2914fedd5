#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/host/tests/library_test_support.h"
#include "engine/base/system_messages.h"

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

}  // namespace
