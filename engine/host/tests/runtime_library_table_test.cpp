/*
 * Checks the table of C runtime entry points that libraries receive, mostly by calling its slots
 * as a library would instead of naming the functions. A cast helper turns an untyped slot back
 * into a typed function, and the tests then pin the places where the table departs from the C
 * library: rename's argument order, a scanf family and gets that read nothing, a tmpnam that
 * creates its file, and memory drawn from the low arena. The file tests work in a directory named
 * after the process id and remove it at the end.
 */
#include "engine/host/viewer_runtime_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "platform/file_faults.h"
#include "platform/low_arena.h"

namespace {

// The slot holds a bare pointer, so nothing checks that Function matches the stored function; a
// wrong signature compiles and then misbehaves in the call.
template <typename Function>
Function At(int slot) {
  return reinterpret_cast<Function>(ViewerRuntimeLibraryTable.slot[slot]);
}

TEST(RuntimeLibraryTable, EverySlotIsFilled) {
  for (int n = 0; n < RUNTIME_LIBRARY_SLOTS; ++n) EXPECT_NE(ViewerRuntimeLibraryTable.slot[n], nullptr) << n;
  ASSERT_NE(ViewerRuntimeLibraryTable.slot[RT_RuntimeLibraryWord1], nullptr);
  ASSERT_NE(ViewerRuntimeLibraryTable.slot[RT_RuntimeLibraryWord2], nullptr);
  // These two slots hold addresses of data, not of functions, so they are read through a pointer.
  // The assertions above end the test before a null one is followed.
  EXPECT_EQ(*static_cast<std::int16_t*>(ViewerRuntimeLibraryTable.slot[RT_RuntimeLibraryWord1]), 0);
  EXPECT_EQ(*static_cast<std::int16_t*>(ViewerRuntimeLibraryTable.slot[RT_RuntimeLibraryWord2]), 0);
}

TEST(RuntimeLibraryTable, RenameTakesTheNewNameFirst) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orvane-rename-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string old_name = (dir / "old").string();
  std::string new_name = (dir / "new").string();
  std::ofstream(old_name) << "x";
  auto rename = At<int (*)(const char*, const char*)>(RT_rename);
  // The destination comes first, the reverse of std::rename: "old" exists and "new" does not, so a
  // call that kept the C order would fail here.
  EXPECT_EQ(rename(new_name.c_str(), old_name.c_str()), 0);
  EXPECT_FALSE(fs::exists(old_name));
  EXPECT_TRUE(fs::exists(new_name));
  fs::remove_all(dir);
}

// A library's file calls go through the viewer's file calls' seam, where a
// test can fail them as it fails the viewer's own; undisturbed they do what
// the C library does.
TEST(RuntimeLibraryTable, ALibrarysFileCallsGoThroughTheSeam) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("orvane-library-files-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "file").string(), moved = (dir / "moved").string();
  std::ofstream(file) << "x";
  auto open = At<std::FILE* (*)(const char*, const char*)>(RT_fopen);
  auto reopen = At<std::FILE* (*)(const char*, const char*, std::FILE*)>(RT_freopen);
  auto temporary = At<std::FILE* (*)()>(RT_tmpfile);
  auto remove = At<int (*)(const char*)>(RT_remove);
  auto rename = At<int (*)(const char*, const char*)>(RT_rename);
  // Each case pairs a kind of fault with a call that must report failure under it. The temporary
  // stream falls under "open" as well, since it has no kind of its own.
  const struct {
    const char* kind;
    std::function<bool()> refused;
  } cases[] = {
      {"open", [&] { return open(file.c_str(), "r") == nullptr; }},
      {"open", [&] { return temporary() == nullptr; }},
      {"rename", [&] { return rename(moved.c_str(), file.c_str()) != 0; }},
      {"remove", [&] { return remove(file.c_str()) != 0; }},
  };
  for (const auto& c : cases) {
    // Faults are cleared on both sides of the call, so one case cannot make the next one fail or
    // disturb the plain calls after the loop.
    ClearFileFaults();
    FailFileCalls(c.kind, nullptr, EACCES);
    EXPECT_TRUE(c.refused()) << c.kind;
    ClearFileFaults();
  }
  // The refused rename and remove must have left the file alone; the steps below also need it.
  EXPECT_TRUE(fs::exists(file));
  std::FILE* stream = open(file.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  // Reopening takes over the old stream, so the result replaces it and a single fclose is enough.
  stream = reopen(file.c_str(), "r", stream);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fgetc(stream), 'x');
  std::fclose(stream);
  std::FILE* scratch = temporary();
  ASSERT_NE(scratch, nullptr);
  std::fclose(scratch);
  EXPECT_EQ(rename(moved.c_str(), file.c_str()), 0);
  EXPECT_EQ(remove(moved.c_str()), 0);
  // remove must also take an empty directory, as the C library's does on POSIX.
  fs::create_directory(dir / "empty");
  EXPECT_EQ(remove((dir / "empty").string().c_str()), 0);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// The slot expects a va_list, not loose arguments, so this wrapper gathers them first.
int CallSscanf(const char* text, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  int result = At<int (*)(const char*, const char*, std::va_list)>(RT_sscanf)(text, format, args);
  va_end(args);
  return result;
}

TEST(RuntimeLibraryTable, ScanFamilyReadsNothing) {
  int value = 77;
  EXPECT_EQ(CallSscanf("12", "%d", &value), -1);
  // The untouched 77 shows that the call stored nothing, besides returning -1.
  EXPECT_EQ(value, 77);
}

TEST(RuntimeLibraryTable, ReturnDoubleJoinsTheTwoHalves) {
  auto join = At<ReturnDoubleFunction>(RT_ReturnDouble);
  EXPECT_EQ(join(0, 0x3FF00000u), 1.0);
  // The high word 0xC0090000 has the sign bit set, exponent 0x400 for a factor of 2, and fraction
  // 0x90000 / 0x100000 = 0.5625, giving -(1.5625 * 2) = -3.125.
  EXPECT_EQ(join(0, 0xC0090000u), -3.125);
  double third = 1.0 / 3.0;
  std::uint64_t bits;
  std::memcpy(&bits, &third, sizeof bits);
  // One third has bits set in both halves, so a lost low word shows up here although the two
  // values above would pass.
  EXPECT_EQ(join(static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)), third);
}

TEST(RuntimeLibraryTable, MemoryMovesBetweenTheTwoSidesBothWays) {
  auto table_malloc = At<void* (*)(std::size_t)>(RT_malloc);
  auto table_free = At<void (*)(void*)>(RT_free);
  auto table_realloc = At<void* (*)(void*, std::size_t)>(RT_realloc);
  void* arena_block = table_malloc(100);
  ASSERT_NE(arena_block, nullptr);
  EXPECT_TRUE(LowArenaContains(arena_block, 100)) << "library memory fits 32-bit fields";
  // Counted after the allocation, so the free must lower it by exactly one. The block came through
  // the table and is freed by the viewer's own function.
  std::size_t live = GetLowArenaStats().liveBlocks;
  RuntimeFree(arena_block);
  EXPECT_EQ(GetLowArenaStats().liveBlocks, live - 1);

  void* standard = std::malloc(64);
  std::memset(standard, 'a', 64);
  standard = table_realloc(standard, 128);
  ASSERT_NE(standard, nullptr);
  // Byte 63 is the last of the old 64 bytes, so the whole content survived the growth.
  EXPECT_EQ(static_cast<char*>(standard)[63], 'a');
  table_free(standard);  // a block of the standard allocator: no leak, no fault

  std::size_t bad = GetLowArenaStats().badFrees;
  void* block = table_malloc(64);
  // An address 16 bytes into a block is not a block's start. It has to be dropped before it
  // reaches the arena's own free, so the bad-free count stays as it was.
  table_free(static_cast<char*>(block) + 16);
  EXPECT_TRUE(LowArenaContains(block, 64)) << "a pointer into a block frees nothing";
  EXPECT_EQ(GetLowArenaStats().badFrees, bad);
  table_free(block);
}

TEST(RuntimeLibraryTable, CallocRefusesAnOverflowingSizeAndClears) {
  auto table_calloc = At<void* (*)(std::size_t, std::size_t)>(RT_calloc);
  // The count exceeds SIZE_MAX / 4, so the product cannot be represented and must be refused, not
  // wrapped.
  EXPECT_EQ(table_calloc(SIZE_MAX / 2, 4), nullptr);
  auto* block = static_cast<unsigned char*>(table_calloc(10, 10));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
  RuntimeFree(block);
}

TEST(RuntimeLibraryTable, GetsReadsNothingAndTmpnamCreatesItsFile) {
  char line[8] = "keep";
  EXPECT_EQ(At<char* (*)(char*)>(RT_gets)(line), nullptr);
  EXPECT_STREQ(line, "keep");
  char name[L_tmpnam];
  ASSERT_EQ(At<char* (*)(char*)>(RT_tmpnam)(name), name);
  EXPECT_TRUE(std::filesystem::exists(name)) << "the name is taken before it is handed out";
  // The call created a real file, so the test has to delete it.
  std::remove(name);
}

}  // namespace
