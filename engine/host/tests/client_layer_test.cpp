// The client layer as a library sees it, through a library built with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/host/viewer_runtime_table.h"
#include "engine/host/tests/library_test_support.h"
#include "platform/low_arena.h"
#include "shell/service_slots.h"

namespace {

// Loads the attach library for each test. The assertion on slot 0 is part of the set-up, since
// tests below name LibrarySlots[0] or unload module 0 directly.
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
  // The real rename is kept and put back before the result is checked, so a mismatch does not
  // leave the recorder in the table. The probe gets "a" and "b", and "b,a" shows that they arrive
  // exchanged.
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
  // A stream last written to has to be repositioned before it is read; the rewind also returns to
  // the character just written.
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
  // Allocated by the library and freed by the viewer; the lines after do the reverse, so both
  // directions of a shared heap are covered.
  RuntimeFree(block);
  void* mine = RuntimeMalloc(24);
  // Counted after the allocation, so the block about to be freed is included and the count must
  // fall by exactly one.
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
  // E takes slot 1 and the unload frees slot 0, so the library's number here is not simply the
  // highest one in use.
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
  // F now holds slot 1 and G slot 0, so the library lands in slot 2. Finding the application there
  // shows that the slot number is taken at load time and not fixed in the library.
  ASSERT_EQ(LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE), 2);
  EXPECT_EQ(FindApplication("TESTAPP"), &LibrarySlots[2].application);
}

}  // namespace

namespace {

std::int32_t g_sqrt_calls = 0;
// Answers the negated input, which no square root could be: 49 gives -49 from this one and 7 from
// the viewer's.
std::int32_t CountingSqrt(std::int32_t n) {
  ++g_sqrt_calls;
  return -n;
}

TEST_F(ClientLayer, ServiceStubsCallWhateverTheLiveSlotHoldsNow) {
  auto probe = Export<std::int32_t (*)(std::int32_t)>(index_, "ProbeIntegerSqrt");
  EXPECT_EQ(probe(49), 7) << "the viewer's own service";
  void* real = ViewerServiceRecord.slot[ServiceSlot::SvcIntegerSqrt];
  // The probe's pointer was fetched before the swap and still reaches the new function, so the
  // stub reads the record at the time of the call.
  ViewerServiceRecord.slot[ServiceSlot::SvcIntegerSqrt] = reinterpret_cast<void*>(&CountingSqrt);
  EXPECT_EQ(probe(49), -49) << "a replaced slot reaches the replacement";
  EXPECT_EQ(g_sqrt_calls, 1);
  ViewerServiceRecord.slot[ServiceSlot::SvcIntegerSqrt] = real;

  // The part store's services are the viewer's own, not placeholders.
  EXPECT_EQ(Export<const std::uint8_t* (*)()>(index_, "ProbeFindItemRecord")(), nullptr);

  // A slot the viewer has not filled answers with its placeholder.
  void* filled = ViewerServiceRecord.slot[ServiceSlot::SvcRenderView];
  ViewerServiceRecord.slot[ServiceSlot::SvcRenderView] = MissingServicePlaceholder(ServiceSlot::SvcRenderView);
  // The placeholder writes to standard error; the capture keeps that message out of the test
  // output, and its text is not checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Export<std::int16_t (*)()>(index_, "ProbeRenderView")(), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(LastMissingService(), ServiceSlot::SvcRenderView);
  ViewerServiceRecord.slot[ServiceSlot::SvcRenderView] = filled;
}

}  // namespace

namespace {

// What a recording slot saw: its slot number and its arguments as text (a
// text argument by its characters, a record by its first byte).
std::vector<std::string> g_stub_calls;

std::string ArgumentText(const char* text) { return std::string("\"") + text + "\""; }
std::string ArgumentText(const std::uint8_t* record) { return "@" + std::to_string(record[0]); }
template <typename T>
std::string ArgumentText(T value) {
  return std::to_string(value);
}

// Declared but not defined, so anything other than a plain function pointer type fails to compile.
template <typename Function>
struct Recorder;
// Splits the pointer type into result and arguments, so that Record<Slot> has the very signature
// given for the slot. Each slot gets its own instance and thereby knows its number.
template <typename Result, typename... Args>
struct Recorder<Result (*)(Args...)> {
  // Records the call and answers with the slot number.
  template <int Slot>
  static Result Record(Args... args) {
    // The fold below appends the arguments from left to right: slot 397 with a record starting
    // with byte 22 and the numbers 1 and 2 is kept as "397 @22 1 2".
    std::string call = std::to_string(Slot);
    ((call += " " + ArgumentText(args)), ...);
    g_stub_calls.push_back(call);
    if constexpr (!std::is_void_v<Result>) return static_cast<Result>(Slot);
  }
};

// The stubs of the part commands, the function bar, the editing of
// viewpoints, gauges, pointer zones, resources and sounds and the empty slots
// each call their own slot with the library's arguments in order and hand
// back the slot's answer.
TEST_F(ClientLayer, EditingStubsCallTheirSlotsWithTheirArguments) {
  // The whole record is copied, since many slots are replaced, and it is put back before the
  // checks, so a fatal failure there cannot leave recorders behind for the next test.
  const ServiceRecord saved = ViewerServiceRecord;
#define RECORD_AS(slot_name, Function) \
  ViewerServiceRecord.slot[ServiceSlot::slot_name] =  \
      reinterpret_cast<void*>(&Recorder<Function>::template Record<ServiceSlot::slot_name>);
// Takes the signature from the viewer's own declaration, so a recorder follows along when that
// function's parameters change. RECORD_AS alone serves the slots whose type is written out by
// hand.
#define RECORD_SLOT(slot_name, function) RECORD_AS(slot_name, decltype(&function))
  RECORD_SLOT(SvcSetFunctionBarLabels, SetFunctionBarLabels)
  RECORD_SLOT(SvcSaveWorldPart, SaveWorldPart)
  RECORD_SLOT(SvcLoadWorldPart, LoadWorldPart)
  RECORD_SLOT(SvcNewWorldPart, NewWorldPart)
  RECORD_SLOT(SvcSaveShapePart, SaveShapePart)
  RECORD_SLOT(SvcLoadShapePart, LoadShapePart)
  RECORD_SLOT(SvcNewShapePart, NewShapePart)
  RECORD_SLOT(SvcSavePalettePart, SavePalettePart)
  RECORD_SLOT(SvcOpenPalettePart, OpenPalettePart)
  RECORD_SLOT(SvcNewPalettePart, NewPalettePart)
  RECORD_SLOT(SvcSaveSpritePart, SaveSpritePart)
  RECORD_SLOT(SvcOpenSpritePart, OpenSpritePart)
  RECORD_SLOT(SvcNewSpritePart, NewSpritePart)
  RECORD_SLOT(SvcSaveResourcePart, SaveResourcePart)
  RECORD_SLOT(SvcOpenResourcePart, OpenResourcePart)
  RECORD_SLOT(SvcNewResourcePart, NewResourcePart)
  RECORD_SLOT(SvcSaveMessagePart, SaveMessagePart)
  RECORD_SLOT(SvcOpenMessagePart, OpenMessagePart)
  RECORD_SLOT(SvcNewMessagePart, NewMessagePart)
  RECORD_SLOT(SvcSaveSoundPart, SaveSoundPart)
  RECORD_SLOT(SvcOpenSoundPart, OpenSoundPart)
  RECORD_SLOT(SvcNewSoundPart, NewSoundPart)
  RECORD_SLOT(SvcSelectBinaryBlock, SelectBinaryBlock)
  RECORD_SLOT(SvcSaveConfigurationPart, SaveConfigurationPart)
  RECORD_SLOT(SvcSavePreferences, SavePreferences)
  RECORD_AS(SvcNoOp354, void (*)())
  RECORD_AS(SvcNoOp355, void (*)())
  RECORD_AS(SvcEmptyPlatformHook, void (*)())
  RECORD_SLOT(AddViewpointEntry, AddViewpointEntry)
  RECORD_SLOT(DeleteViewpointEntry, DeleteViewpointEntry)
  RECORD_SLOT(AddGaugeEntry, AddGaugeEntry)
  RECORD_SLOT(RemoveGaugeEntry, RemoveGaugeEntry)
  RECORD_SLOT(AddPointerZoneEntry, AddPointerZoneEntry)
  RECORD_SLOT(RemovePointerZoneEntry, RemovePointerZoneEntry)
  RECORD_SLOT(AddResourceEntry, AddResource)
  RECORD_SLOT(DeleteResourceEntry, DeleteResource)
  RECORD_SLOT(ReplaceSound, ReplaceSound)
  RECORD_SLOT(ClearSound, ClearSound)
  RECORD_AS(SvcDeleteReserved, void (*)())
#undef RECORD_SLOT
#undef RECORD_AS
  g_stub_calls.clear();
  std::int64_t results[64] = {};
  const int count = Export<int (*)(std::int64_t*)>(index_, "ProbeEditingStubs")(results);
  ViewerServiceRecord = saved;

  const std::vector<std::string> calls = {
      "59 \"PROP_MENU1\"", "330", "331", "332", "333", "334", "335", "336", "337", "338", "339", "340", "341",
      "342", "343", "344", "345", "346", "347", "348", "349", "350", "351 7", "352", "353", "354", "355", "360",
      "395 @11 3", "396 4", "397 @22 1 2", "398 1 2", "399 @33 5 6", "400 5 6", "403 @44", "404 \"PANEL\"",
      "405 @55 \"Tool\" 9", "406 10", "408"};
  EXPECT_EQ(g_stub_calls, calls);
  ASSERT_EQ(count, static_cast<int>(calls.size()));
  for (int i = 0; i < count; ++i) {
    // stoi stops at the first character that is no digit, so "351 7" gives 351.
    const int slot = std::stoi(calls[static_cast<std::size_t>(i)]);
    // The stubs of these slots hand back nothing, so their results are expected to be 0; the
    // others must return their slot number, as the recorder answered it.
    const bool answers = slot != 59 && slot != 354 && slot != 355 && slot != 360 && slot != 408;
    EXPECT_EQ(results[i], answers ? slot : 0) << "slot " << slot;
  }
}

}  // namespace
