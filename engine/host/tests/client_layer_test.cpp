// The client layer as a library sees it, through a library built with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/host/viewer_runtime_table.h"
#include "engine/host/tests/library_test_support.h"
#include "platform/low_arena.h"

namespace {

class ClientLayer : public library_test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    index_ = LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE);
    ASSERT_EQ(index_, 0);
  }
  std::uint16_t index_ = 0;
};

std::string g_rename_args;
int RecordRename(const char* first, const char* second) {
  g_rename_args = std::string(first) + "," + second;
  return 0;
}

TEST_F(ClientLayer, RenameReachesTheViewerWithTheNamesExchanged) {
  void* real = ViewerRuntimeLibraryTable.slot[RT_rename];
  ViewerRuntimeLibraryTable.slot[RT_rename] = reinterpret_cast<void*>(&RecordRename);
  Export<int (*)(const char*, const char*)>(index_, "ProbeRename")("a", "b");
  ViewerRuntimeLibraryTable.slot[RT_rename] = real;
  EXPECT_EQ(g_rename_args, "b,a");
}

TEST_F(ClientLayer, FormattedOutputGoesThroughTheViewersStreams) {
  EXPECT_EQ(Export<int (*)()>(index_, "ProbePrintf")(), -1);
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ((Export<int (*)(std::FILE*, int)>(index_, "ProbeFprintf")(stream, 5)), 1);
  std::rewind(stream);
  char text[8] = {};
  ASSERT_NE(std::fgets(text, sizeof text, stream), nullptr);
  EXPECT_STREQ(text, "5");
  std::fclose(stream);
  int value = 9;
  EXPECT_EQ((Export<int (*)(const char*, int*)>(index_, "ProbeSscanf")("3", &value)), -1);
  EXPECT_EQ(value, 9);
}

TEST_F(ClientLayer, LibraryMemoryIsTheViewersHeap) {
  void* block = Export<void* (*)(std::size_t)>(index_, "ProbeMalloc")(40);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(LowArenaContains(block, 40));
  RuntimeFree(block);
  void* mine = RuntimeMalloc(24);
  std::size_t live = GetLowArenaStats().liveBlocks;
  Export<void (*)(void*)>(index_, "ProbeFree")(mine);
  EXPECT_EQ(GetLowArenaStats().liveBlocks, live - 1);
}

TEST_F(ClientLayer, StatusHostWordsAndRetiredServices) {
  EXPECT_STREQ(Export<const char* (*)()>(index_, "ProbeStatusName")(), "Not named");
  EXPECT_STREQ(LibrarySlots[0].status->name, "Not named");
  EXPECT_EQ(LibrarySlots[0].status->status, 0);
  EXPECT_EQ(Export<std::int16_t (*)()>(index_, "ProbeHostWords")(), 0);
  EXPECT_EQ(Export<std::int16_t (*)()>(index_, "ProbeRetired")(), -2);
}

TEST_F(ClientLayer, RegisterApplicationUsesTheLibrarysOwnSlot) {
  ASSERT_EQ(LoadLibraryModule("E", 1, LIBRARY_KIND_NO_FILE), 1);
  UnloadLibraryModule(0);
  // The attach library now loads into slot 0 while slot 1 is taken, and
  // registers under slot 0, the index slot 409 points at.
  ASSERT_EQ(LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE), 0);
  EXPECT_EQ(FindApplication("TESTAPP"), &LibrarySlots[0].application);
  UnloadLibraryModule(1);
  ASSERT_EQ(LoadLibraryModule("F", 1, LIBRARY_KIND_NO_FILE), 1);
  UnloadLibraryModule(0);
  ASSERT_EQ(LoadLibraryModule("G", 1, LIBRARY_KIND_NO_FILE), 0);
  ASSERT_EQ(LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE), 2);
  EXPECT_EQ(FindApplication("TESTAPP"), &LibrarySlots[2].application);
}

}  // namespace

namespace {

std::int32_t g_sqrt_calls = 0;
std::int32_t CountingSqrt(std::int32_t n) {
  ++g_sqrt_calls;
  return -n;
}

TEST_F(ClientLayer, ServiceStubsCallWhateverTheLiveSlotHoldsNow) {
  auto probe = Export<std::int32_t (*)(std::int32_t)>(index_, "ProbeIntegerSqrt");
  EXPECT_EQ(probe(49), 7) << "the viewer's own service";
  void* real = ViewerServiceRecord.slot[ServiceSlot::SvcIntegerSqrt];
  ViewerServiceRecord.slot[ServiceSlot::SvcIntegerSqrt] = reinterpret_cast<void*>(&CountingSqrt);
  EXPECT_EQ(probe(49), -49) << "a replaced slot reaches the replacement";
  EXPECT_EQ(g_sqrt_calls, 1);
  ViewerServiceRecord.slot[ServiceSlot::SvcIntegerSqrt] = real;

  // The part store's services are the viewer's own, not placeholders.
  EXPECT_EQ(Export<const std::uint8_t* (*)()>(index_, "ProbeFindItemRecord")(), nullptr);

  // A slot the viewer has not filled answers with its placeholder.
  void* filled = ViewerServiceRecord.slot[ServiceSlot::SvcRenderView];
  ViewerServiceRecord.slot[ServiceSlot::SvcRenderView] = MissingServicePlaceholder(ServiceSlot::SvcRenderView);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Export<std::int16_t (*)()>(index_, "ProbeRenderView")(), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(LastMissingService(), ServiceSlot::SvcRenderView);
  ViewerServiceRecord.slot[ServiceSlot::SvcRenderView] = filled;
}

}  // namespace
