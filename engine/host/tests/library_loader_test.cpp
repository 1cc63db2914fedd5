/*
 * Runs the library loader against real test libraries and checks what each load, refusal and
 * unload leaves behind. The tests share process-wide state, chiefly LibrarySlots,
 * ViewerServiceRecord and DriverClasses, and compare the record with record_before_loading_ or
 * with a copy taken just before a load. A library shows that its code ran by what it leaves: the
 * keyword testkw, a driver table, an application or words in the trace. Expected slot numbers
 * count from 0, so they hold only when a test starts with empty slots.
 */
#include "engine/host/library_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/driver_classes.h"
#include "engine/base/exit_text.h"
#include "engine/host/tests/library_test_support.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "platform/temp_file.h"

namespace fs = std::filesystem;
using library_test::FindFakeKeyword;
using library_test::Fakes;

namespace {

class LibraryLoader : public library_test::LibraryFixture {};

// Full path of a built test library, the source for copies; most loads pass a bare name instead
// and leave the search to the loader.
std::string Lib(const char* name) { return std::string(ORVANE_TEST_LIBRARY_DIR) + "/" + name; }

// A private folder for copies of the test libraries.
class TempFolder {
 public:
  // mkdtemp fills in the X's in place, so the pattern has to be a writable array and not a string
  // literal.
  TempFolder() {
    char pattern[] = "/tmp/orvane-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // A library loaded from the folder may still hold its slot here, since a test body's locals die
  // before the fixture does. On POSIX systems a mapped file stays usable after its name is
  // removed.
  ~TempFolder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  // Copies under different names are separate files, so each is mapped with data of its own.
  // Loading one file several times would share a single g_me among the slots, and the trace could
  // not tell them apart.
  std::string Copy(const char* library, const char* as) const {
    std::string to = path_ + "/" + as;
    fs::copy_file(Lib(library), to, fs::copy_options::overwrite_existing);
    return to;
  }

 private:
  std::string path_;
};

TEST_F(LibraryLoader, AttachedLibraryRegistersKeywordDriverTableAndApplication) {
  std::uint16_t index = LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE);
  ASSERT_EQ(index, 0);
  EXPECT_STREQ(LibrarySlots[0].name, "TESTATT.DLL");
  EXPECT_EQ(LibrarySlots[0].kind_and_flags, LIBRARY_KIND_FILE);
  EXPECT_EQ(ViewerServiceRecord.slot[ServiceSlot::LibraryIndexPointer], &LoadingSlotIndex);

  // The keyword, the driver table and the application are all registered by the library's own code
  // during the load, so finding them shows that its initialisation ran.
  const library_test::FakeKeyword* keyword = FindFakeKeyword("testkw");
  ASSERT_NE(keyword, nullptr);
  ASSERT_EQ(DriverClasses.count[DRIVER_CLASS_DISPLAY], 1);
  // Calls the function exported by the loaded module, so the class must hold the library's own
  // table and not a copy of it.
  EXPECT_EQ(DriverClasses.table[DRIVER_CLASS_DISPLAY][0], (Export<void* (*)()>(index, "DriverTableAddress")()));

  const ApplicationRecord* app = FindApplication("TESTAPP");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app, &LibrarySlots[0].application);
  // The record keeps its pointers as 32-bit addresses, which PointerFrom32 turns back into usable
  // ones.
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(app->description)), "A test application");
  auto handler = reinterpret_cast<ApplicationHandler>(PointerFrom32(app->handler));
  EXPECT_EQ(handler(2, 5), 2005);
  EXPECT_EQ(CallFindApplication("TESTAPP"), app);

  EXPECT_EQ(UnloadLibraryModule(0), 0);
  EXPECT_EQ(FindFakeKeyword("testkw"), nullptr) << "the library takes its keyword back";
  EXPECT_EQ(FindApplication("TESTAPP"), nullptr);
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
  // Unloading leaves the pointer to LoadingSlotIndex in the record, so the expected copy gets it
  // too; every other slot must be as it was before the load.
  ServiceRecord expected = record_before_loading_;
  expected.slot[ServiceSlot::LibraryIndexPointer] = &LoadingSlotIndex;
  EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, expected));
}

TEST_F(LibraryLoader, UnloadReturnsTheLibrarysExitStatus) {
  std::uint16_t index = LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE);
  ASSERT_LT(index, LIBRARY_SLOT_COUNT);
  // Sets the status inside the loaded module, so the 7 below has to come back through the
  // library's own exit.
  Export<void (*)(std::int16_t)>(index, "SetExitStatus")(7);
  EXPECT_EQ(UnloadLibraryModule(static_cast<std::int16_t>(index)), 7);
  EXPECT_EQ(UnloadLibraryModule(static_cast<std::int16_t>(index)), -1) << "now a free slot";
}

TEST_F(LibraryLoader, LibraryWithoutEntryPointIsFreedWithEntryPointError) {
  EXPECT_EQ(LoadLibraryModule("TESTNOEP.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  EXPECT_STREQ(LastLibraryLoaderMessage().caption, "DLL Entry Point Error");
  EXPECT_STREQ(LastLibraryLoaderMessage().text, "APIEntryPoint");
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
  // Compared without the LibraryIndexPointer exception the other tests make: a library with no
  // entry point must not leave even that pointer set.
  EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, record_before_loading_));
}

// The library replaces two hooks, clears SvcReserved430 and returns -1 without undoing any of it.
// It takes back only its keyword, so the loader has to restore the slots.
TEST_F(LibraryLoader, RefusingLibraryIsFreedAndLeavesTheRecordWordForWord) {
  EXPECT_EQ(LoadLibraryModule("TESTREF.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_REFUSED);
  EXPECT_STREQ(LastLibraryLoaderMessage().caption, "DLL Entry Point Call Error");
  EXPECT_STREQ(LastLibraryLoaderMessage().text, "APIEntryPoint");
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
  EXPECT_EQ(FindFakeKeyword("refuse"), nullptr);
  // The slot-409 pointer is the loader's own change; everything else is as
  // the library found it.
  ServiceRecord expected = record_before_loading_;
  expected.slot[ServiceSlot::LibraryIndexPointer] = &LoadingSlotIndex;
  EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, expected));
}

TEST_F(LibraryLoader, MissingFileIsALoadErrorShownOrMadeTheExitText) {
  struct Case {
    // Entry 390 is the format for this error; null selects the built-in wording of the last case.
    const char* message390;
    const char* exit_text;
  };
  const Case cases[] = {
      {"Cannot load %s", "Cannot load NOSUCH.DLL"},
      // A message part's format that asks for more than the file name is
      // never handed to the formatter.
      {"Cannot load %s (%d)", "Cannot load %s (%d)"},
      {nullptr, "Unable to load the library NOSUCH.DLL"},
  };
  for (const Case& c : cases) {
    SystemMessageTable[390] = c.message390;
    // With 0 as the second argument the text becomes the exit text; the loads that pass 1 leave it
    // in LastLibraryLoaderMessage.
    EXPECT_EQ(LoadLibraryModule("NOSUCH.DLL", 0, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
    EXPECT_STREQ(ExitMessagePointer, c.exit_text);
  }
  // The message table and the exit text belong to the whole process, so they are reset before the
  // next part and the next test.
  SystemMessageTable[390] = nullptr;
  ResetExitText();

  SystemMessageTable[2545] = "%s: %s";
  // Entry 2555 is a list separated by backslashes. Thirty of them leave fields 0 to 29 empty, so
  // "not a library" is field 30 and x is field 31; the expected text shows that field 30 alone is
  // used. Entry 2545 joins it to the file name, from which the folder has been dropped.
  static const std::string list = std::string(30, '\\') + "not a library\\x";
  SystemMessageTable[2555] = list.c_str();
  EXPECT_EQ(LoadLibraryModule("C:\\WORLDS\\NOSUCH.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  EXPECT_STREQ(LastLibraryLoaderMessage().text, "NOSUCH.DLL: not a library");
  SystemMessageTable[2545] = nullptr;
  SystemMessageTable[2555] = nullptr;
}

TEST_F(LibraryLoader, NamesMatchTheProgramFolderWithoutRegardToCase) {
  // The file is TESTATT.DLL. The slot keeps the name as the caller wrote it, not as the folder
  // spells it.
  std::uint16_t index = LoadLibraryModule("testatt.dll", 1, LIBRARY_KIND_FILE);
  ASSERT_EQ(index, 0);
  EXPECT_STREQ(LibrarySlots[0].name, "testatt.dll");
}

TEST_F(LibraryLoader, HundredSlotsFullGivesNoSlotAndChangesNothing) {
  // Entries without a file take up a slot without opening anything, which makes them cheap filler.
  for (int i = 0; i < LIBRARY_SLOT_COUNT; ++i)
    ASSERT_EQ(LoadLibraryModule("ENTRY", 1, LIBRARY_KIND_NO_FILE), i);
  EXPECT_EQ(LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_NO_SLOT);
  EXPECT_EQ(FindFakeKeyword("testkw"), nullptr);
  // Frees one slot in the middle, so the next load must find 42 rather than go on from the last
  // slot used.
  EXPECT_EQ(UnloadLibraryModule(42), 0) << "an entry without a file calls nothing";
  EXPECT_EQ(LoadLibraryModule("TESTATT.DLL", 1, LIBRARY_KIND_FILE), 42) << "the first free slot";
}

TEST_F(LibraryLoader, EntryWithoutFileHasNoEntryPoint) {
  std::uint16_t index = LoadLibraryModule("NOT A FILE", 1, LIBRARY_KIND_NO_FILE);
  ASSERT_EQ(index, 0);
  // A null module marks a free slot, so an entry without a file needs this non-null value to count
  // as taken.
  EXPECT_EQ(LibrarySlots[0].module, LIBRARY_MODULE_NO_FILE);
  EXPECT_EQ(LibrarySlots[0].entry, nullptr);
  EXPECT_EQ(LibrarySlots[0].kind_and_flags, LIBRARY_KIND_NO_FILE);
  EXPECT_EQ(UnloadLibraryModule(0), 0);
  EXPECT_EQ(UnloadLibraryModule(0), -1);
  // 100 is one past the last slot and -1 one before the first; both get the same answer as a free
  // slot.
  EXPECT_EQ(UnloadLibraryModule(100), -1);
  EXPECT_EQ(UnloadLibraryModule(-1), -1);
}

TEST_F(LibraryLoader, PathLongerThanTheSlotNameIsNotLoaded) {
  std::string path = std::string(ORVANE_TEST_LIBRARY_DIR) + "/" + std::string(80, 'x') + "/TESTATT.DLL";
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  // A refused path must leave slot 0 free, not taken under a shortened name.
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
}

TEST_F(LibraryLoader, RegisterApplicationChecksTheIndexAndTheSlot) {
  static const char name[] = "X";
  ApplicationRecord record{};
  // The record can hold the name only as a 32-bit address, so the test stops if none can be made.
  ASSERT_TRUE(ApplicationAddress32(name, &record.name));
  EXPECT_EQ(RegisterApplication(100, &record), -1);
  EXPECT_EQ(RegisterApplication(-1, &record), -1);
  EXPECT_EQ(RegisterApplication(3, &record), -1) << "slot 3 holds no library";
  ASSERT_EQ(LoadLibraryModule("E", 1, LIBRARY_KIND_NO_FILE), 0);
  EXPECT_EQ(RegisterApplication(0, nullptr), -1);
  EXPECT_EQ(FindApplication("X"), nullptr);
  EXPECT_EQ(RegisterApplication(0, &record), 0);
  // The answer points into LibrarySlots and not at the local record, so registering copies the
  // record into the slot.
  EXPECT_EQ(FindApplication("X"), &LibrarySlots[0].application);
  EXPECT_EQ(FindApplication("x"), nullptr) << "names match exactly";
  EXPECT_EQ(FindApplication(nullptr), nullptr);
}

TEST_F(LibraryLoader, TwoApplicationsOfOneNameFindTheLowerSlot) {
  static const char name[] = "SAME";
  ApplicationRecord record{};
  ASSERT_TRUE(ApplicationAddress32(name, &record.name));
  ASSERT_EQ(LoadLibraryModule("A", 1, LIBRARY_KIND_NO_FILE), 0);
  ASSERT_EQ(LoadLibraryModule("B", 1, LIBRARY_KIND_NO_FILE), 1);
  // Slot 1 registers first, so finding slot 0 shows that the slot order decides and not the order
  // of registration.
  ASSERT_EQ(RegisterApplication(1, &record), 0);
  ASSERT_EQ(RegisterApplication(0, &record), 0);
  EXPECT_EQ(FindApplication("SAME"), &LibrarySlots[0].application);
  UnloadLibraryModule(0);
  EXPECT_EQ(FindApplication("SAME"), &LibrarySlots[1].application);
}

TEST_F(LibraryLoader, LibraryOutsideTheTrustedFoldersIsRefused) {
  TempFolder folder;
  std::string path = folder.Copy("TESTATT.DLL", "OTHER.DLL");
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  EXPECT_NE(std::string(LastLibraryLoaderMessage().text).find("OTHER.DLL lies outside the program folder"),
            std::string::npos)
      << LastLibraryLoaderMessage().text;
  EXPECT_EQ(FindFakeKeyword("testkw"), nullptr) << "none of its code ran";

  // Folders are separated by semicolons, and one that does not exist does not hide those after it.
  // The load then gets slot 0, so the refused one kept no slot.
  SetTrustedLibraryFolders(("/nonexistent;" + folder.path()).c_str());
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 1, LIBRARY_KIND_FILE), 0);
}

TEST_F(LibraryLoader, WorldLibrariesNeedThePreferenceAndNeverRunInPluginMode) {
  TempFolder folder;
  std::string path = folder.Copy("TESTATT.DLL", "WORLD.DLL");
  // Both settings are on at first, so the refusal shows that plugin mode outweighs the preference.
  // Turning plugin mode off is enough for the same path to load.
  SetWorldLibrariesAllowed(true);
  SetLibraryPluginMode(true);
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  EXPECT_NE(std::string(LastLibraryLoaderMessage().text).find("never loaded in a web page"),
            std::string::npos);
  SetLibraryPluginMode(false);
  EXPECT_EQ(LoadLibraryModule(path.c_str(), 1, LIBRARY_KIND_FILE), 0);
}

// The container reader's stand-in: copies the test library named by the
// member's file name.
std::string g_extracted_to;
// Keeps what follows the last separator; with no separator, npos + 1 wraps to 0 and the whole name
// stays. The destination is noted before copying, so a test can tell whether extraction was tried
// at all. The error_code form turns a failed copy into false instead of an exception thrown
// through the loader.
bool ExtractTestMember(const char* member, const char* destination) {
  std::string name = member;
  name = name.substr(name.find_last_of("\\/") + 1);
  g_extracted_to = destination;
  std::error_code error;
  fs::copy_file(Lib(name.c_str()), destination, fs::copy_options::overwrite_existing, error);
  return !error;
}
bool FailExtraction(const char*, const char*) { return false; }

TEST_F(LibraryLoader, ContainerLibraryIsRefusedUnlessWorldLibrariesAreAllowed) {
  SetContainerMemberExtractor(&ExtractTestMember);
  // An earlier test may have left a path here, which would make the emptiness check below fail.
  g_extracted_to.clear();
  EXPECT_EQ(LoadLibraryModule("C:\\W\\CITY.ZWD\\TESTATT.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  EXPECT_TRUE(g_extracted_to.empty()) << "nothing is even extracted";
  EXPECT_NE(std::string(LastLibraryLoaderMessage().text).find("TESTATT.DLL is stored in a world"),
            std::string::npos);
}

TEST_F(LibraryLoader, ContainerLibraryRunsFromAPrivateCopyRemovedAtUnload) {
  SetWorldLibrariesAllowed(true);
  SetContainerMemberExtractor(&ExtractTestMember);
  std::uint16_t index = LoadLibraryModule("C:\\W\\CITY.zwd\\TESTATT.DLL", 1, LIBRARY_KIND_FILE);
  ASSERT_EQ(index, 0);
  // Reads the path the loader chose, which the test can learn only from the extractor.
  fs::path copy = g_extracted_to;
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(copy.parent_path().string(), TemporaryFolder());
  EXPECT_NE(copy.filename().string(), "TESTATT.DLL") << "not a name another program could foresee";
  struct stat info {};
  ASSERT_EQ(stat(copy.parent_path().c_str(), &info), 0);
  // The mask drops the file type bits; 0700 gives access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is private";
  EXPECT_NE(FindFakeKeyword("testkw"), nullptr);
  UnloadLibraryModule(0);
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(LibraryLoader, ContainerLibraryWithoutEntryPointLeavesNoCopy) {
  SetWorldLibrariesAllowed(true);
  SetContainerMemberExtractor(&ExtractTestMember);
  EXPECT_EQ(LoadLibraryModule("W.ZWD\\TESTNOEP.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_FAILED);
  EXPECT_STREQ(LastLibraryLoaderMessage().caption, "DLL Entry Point Error");
  // Here the load fails after extraction, so the copy has to be removed without any unload.
  EXPECT_FALSE(fs::exists(g_extracted_to));
}

TEST_F(LibraryLoader, FailedExtractionGivesNoSlot) {
  SetWorldLibrariesAllowed(true);
  SetContainerMemberExtractor(&FailExtraction);
  // An extractor that fails and no extractor at all both give NO_SLOT, unlike the LOAD_FAILED of a
  // refused library. The .YCA name is handled as a container just as .ZWD is.
  EXPECT_EQ(LoadLibraryModule("W.YCA\\TESTATT.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_NO_SLOT);
  SetContainerMemberExtractor(nullptr);
  EXPECT_EQ(LoadLibraryModule("W.YCA\\TESTATT.DLL", 1, LIBRARY_KIND_FILE), LIBRARY_LOAD_NO_SLOT);
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
}

TEST_F(LibraryLoader, ConfiguredLibrariesStayUntilTheirOwnUnload) {
  static DriverTable left_over{};
  // Plants a leftover table to show that LoadConfiguredLibrary empties the entry.
  DriverClasses.table[7][0] = &left_over;
  ASSERT_EQ(LoadConfiguredLibrary("TESTATT.DLL"), 0);
  EXPECT_EQ(DriverClasses.table[7][0], nullptr);
  EXPECT_EQ(LibrarySlots[0].kind_and_flags, LIBRARY_FLAG_CONFIGURED);
  EXPECT_EQ(LoadConfiguredLibrary("NOSUCH.DLL"), -1);

  // An ordinary entry beside the configured one shows that UnloadAllLibraries frees slot 1 and
  // passes over slot 0, which only UnloadConfiguredLibraries releases.
  ASSERT_EQ(LoadLibraryModule("APP", 1, LIBRARY_KIND_NO_FILE), 1);
  UnloadAllLibraries();
  EXPECT_NE(LibrarySlots[0].module, nullptr) << "device libraries outlive a world";
  EXPECT_EQ(LibrarySlots[1].module, nullptr);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_DISPLAY], 1);
  EXPECT_EQ(UnloadConfiguredLibraries(), 0);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_DISPLAY], 0) << "no table is left pointing into a freed library";
  EXPECT_EQ(DriverClasses.table[DRIVER_CLASS_DISPLAY][0], nullptr);
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
}

TEST_F(LibraryLoader, PreferencesPassEndsAtALibraryAlreadyLoaded) {
  const ConfiguredLibrary preferences[] = {{34, "PREF1"}, {23, "TESTATT.DLL"}, {34, "PREF2"}};
  // The number selects the kind: 34 an entry without a file, 23 a library file, 35 an extension,
  // while 7 is skipped. Three preferences and two configuration entries therefore fill slots 0 to
  // 4, and only the preferences' ones are resident.
  const ConfiguredLibrary configuration[] = {{34, "CONF1"}, {7, "IGNORED"}, {35, "TESTHOOK.DLL"}};
  ASSERT_EQ(LoadConfiguredLibraries(preferences, 3, configuration, 3, 1), 0);
  EXPECT_STREQ(LibrarySlots[0].name, "PREF1");
  EXPECT_EQ(LibrarySlots[0].kind_and_flags, LIBRARY_KIND_NO_FILE | LIBRARY_FLAG_RESIDENT);
  EXPECT_EQ(LibrarySlots[1].kind_and_flags, LIBRARY_KIND_FILE | LIBRARY_FLAG_RESIDENT);
  EXPECT_STREQ(LibrarySlots[3].name, "CONF1");
  EXPECT_EQ(LibrarySlots[3].kind_and_flags, LIBRARY_KIND_NO_FILE);
  EXPECT_EQ(LibrarySlots[4].kind_and_flags, LIBRARY_KIND_EXTENSION);

  // After a world load only the preferences' libraries are loaded again, and
  // the first one found loaded ends that pass.
  UnloadLibraryModule(4);
  UnloadLibraryModule(3);
  UnloadLibraryModule(2);
  // PREF1 still holds slot 0, so the pass ends at its first entry with result 0, and PREF2 does
  // not return to slot 2.
  ASSERT_EQ(LoadConfiguredLibraries(preferences, 3, nullptr, 0, 1), 0);
  EXPECT_EQ(LibrarySlots[2].module, nullptr);

  // A file that cannot be loaded ends the list with -1, so the entry after it is not reached. The
  // loop counts a free slot as an empty name, whatever text it still holds.
  const ConfiguredLibrary broken[] = {{23, "NOSUCH.DLL"}, {34, "NEVER"}};
  EXPECT_EQ(LoadConfiguredLibraries(nullptr, 0, broken, 2, 1), -1);
  for (const LibrarySlot& slot : LibrarySlots) EXPECT_STRNE(slot.module ? slot.name : "", "NEVER");
}

// A world's library is taken by its bare name, found in the program folder
// or a folder the preferences trust: the folder of a path the world gives is
// not followed, even where the preferences allow a world's libraries.
TEST_F(LibraryLoader, AWorldsLibraryIsTakenByItsBareNameOnly) {
  // Only the first folder is put on the list; the second holds a library that exists but must not
  // be reached through its path.
  TempFolder trusted;
  TempFolder elsewhere;
  trusted.Copy("TESTHOOK.DLL", "OWNHOOK.DLL");
  const std::string outside = elsewhere.Copy("TESTHOOK.DLL", "EVIL.DLL");
  SetTrustedLibraryFolders(trusted.path().c_str());
  SetWorldLibrariesAllowed(true);
  const ConfiguredLibrary byPath[] = {{23, outside.c_str()}};
  EXPECT_EQ(LoadConfiguredLibraries(nullptr, 0, byPath, 1, 0), -1);
  for (const LibrarySlot& slot : LibrarySlots) EXPECT_EQ(slot.module, nullptr);
  // Followed literally, this path leads to the parent of both folders, where the test puts no such
  // file. It can load only if everything before the file name is ignored.
  const std::string pathIntoTrusted = elsewhere.path() + "/../OWNHOOK.DLL";
  for (const std::string& name : {std::string("OWNHOOK.DLL"), std::string("ownhook.dll"), pathIntoTrusted}) {
    const ConfiguredLibrary named[] = {{23, name.c_str()}};
    ASSERT_EQ(LoadConfiguredLibraries(nullptr, 0, named, 1, 0), 0) << name;
    EXPECT_NE(LibrarySlots[0].module, nullptr);
    UnloadLibraryModule(0);
  }
  // The preferences are the installation's: they may name a path.
  const ConfiguredLibrary preferences[] = {{23, outside.c_str()}};
  // The path that failed in the second list loads when it stands in the first.
  ASSERT_EQ(LoadConfiguredLibraries(preferences, 1, nullptr, 0, 0), 0);
  EXPECT_NE(LibrarySlots[0].module, nullptr);
}

TEST_F(LibraryLoader, UnloadingFromSlot99DownPutsBackEachSavedRecord) {
  TempFolder folder;
  SetTrustedLibraryFolders(folder.path().c_str());
  const char* names[] = {"HOOKA.DLL", "HOOKB.DLL", "HOOKC.DLL"};
  std::uint16_t slots[3];
  ServiceRecord before[3];
  for (int i = 0; i < 3; ++i) {
    // Taken before each load, so before[1] already holds the hooks of slot 0, and before[2] those
    // of slot 1 chained to them.
    before[i] = ViewerServiceRecord;
    slots[i] = LoadLibraryModule(folder.Copy("TESTHOOK.DLL", names[i]).c_str(), 1, LIBRARY_KIND_FILE);
    ASSERT_EQ(slots[i], i);
  }
  ClearTrace();
  CallApplicationHook(ServiceSlot::HookFrameEnd);
  CallApplicationHook(ServiceSlot::HookDrawGauge, 0x1234);
  EXPECT_EQ(Trace(), "L2-end L1-end L0-end L2-gauge L1-gauge L0-gauge ")
      << "the last loaded is called first and passes each call on";

  ClearTrace();
  UnloadAllLibraries();
  EXPECT_EQ(Trace(), "L2-exit L1-exit L0-exit ");
  // before[0] dates from before the first load, when the loader had not yet set
  // LibraryIndexPointer, so the pointer is added. The copies taken in the next loop already
  // contain it.
  ServiceRecord as_found = before[0];
  as_found.slot[ServiceSlot::LibraryIndexPointer] = &LoadingSlotIndex;
  EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, as_found));

  // One library at a time: each unload puts back the record its library found.
  // (The libraries may map elsewhere this time, so the records are taken anew.)
  for (int i = 0; i < 3; ++i) {
    before[i] = ViewerServiceRecord;
    // Copy writes over the files of the first round, which is possible only because
    // UnloadAllLibraries has already released them.
    ASSERT_EQ(LoadLibraryModule(folder.Copy("TESTHOOK.DLL", names[i]).c_str(), 1, LIBRARY_KIND_FILE), i);
  }
  // Goes from the last loaded to the first, since each saved record names the hooks of the slots
  // below it. In another order a record put back would not match the libraries still loaded.
  for (int i = 2; i >= 0; --i) {
    UnloadLibraryModule(static_cast<std::int16_t>(i));
    EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, before[i])) << "after unloading slot " << i;
  }
}

}  // namespace
