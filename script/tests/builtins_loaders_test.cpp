/*
 * Checks the script keywords that load message, picture and resource parts from disk while a world
 * runs. The fixture points the global world path and configuration bank at a temporary folder,
 * grants the world permission to read there, and replaces the dialog and file-copy services. A
 * test then writes files, applies a keyword and looks at the number left on the stack and at the
 * tables or blocks the load should have changed. Failures are reported to the script as a negative
 * number, with the status still running. The globals outlive a test, so the teardown puts them
 * back.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/tests/startup_test_support.h"
#include "engine/viewpoints.h"
#include "engine/world_file_access.h"
#include "platform/dialog.h"
#include "platform/world_read_answers.h"
#include "script/tests/builtins_test_support.h"
#include "world/file_names.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_commands.h"
#include "world/tests/test_files.h"
#include "world/world_load.h"

namespace {

using testfiles::Bytes;

// LOADPIC takes a name, a block number and a further integer, while LOADMSG and LOADRSC take just
// the name.
constexpr std::uint16_t LOADMSG = 0x201, LOADPIC = 0x203, LOADRSC = 0x204;
constexpr std::uint16_t MESSAGE = 0x9C;

int g_alerts = 0;
// Answers dialogs in place of a user and counts those that use the alert template. SetUp resets
// the count, so a test can require that a failed load raised none.
int CountAlert(int templateId, Dialog&) {
  if (templateId == ALERT_TEMPLATE_ID) ++g_alerts;
  return 0;
}

using startup_test::PartImage;
using startup_test::Text;

class PartLoadKeywords : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The world lies in the test's folder, beside the parts it names.
    std::snprintf(savedWorld_, sizeof savedWorld_, "%s", CurrentWorldPath);
    // The path has to be set before the read answer below, which is recorded for the file that
    // CurrentWorldPath names at that moment.
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", Path("W.ZWD").c_str());
    // Its configuration too: a bare part name is looked for there.
    SetPartBankPlace(ConfigurationBank, (folder_.path().string() + "\\").c_str(), "W.CFG");
    // The old pointer itself is kept, because ConfigurationBankFolder is about to point at the
    // folder text inside ConfigurationBank.
    savedFolder_ = ConfigurationBankFolder;
    ConfigurationBankFolder = ConfigurationBank.folder;
    previous_ = SetDialogAutoAnswer(CountAlert);
    // The user let the world read the parts beside it.
    SetWorldReadAnswer(RealWorldFile(CurrentWorldPath), true);
    g_alerts = 0;
    PartLoadingFlag = 0;
    std::memset(MessageTable, 0, sizeof MessageTable);
    // A loose picture file comes through the file-reader library, which
    // the program loads from its folder; here a plain copy stands in.
    savedCalls_ = PartCommandCalls;
    // Follows the service's convention of 0 for success and -1 for failure. The error_code
    // overload reports a missing source without throwing, and overwriting lets a second load reuse
    // the same destination.
    PartCommandCalls.fetchFile = [](const char* path, const char* destination) -> std::int16_t {
      std::error_code error;
      std::filesystem::copy_file(path, destination, std::filesystem::copy_options::overwrite_existing, error);
      return error ? -1 : 0;
    };
  }
  void TearDown() override {
    ForgetWorldReadAnswers();
    PartCommandCalls = savedCalls_;
    SetDialogAutoAnswer(previous_);
    FreePartBank(MessageBank);
    // The table holds addresses of loaded texts. It is cleared along with the bank, or the next
    // test would start with addresses of freed text.
    std::memset(MessageTable, 0, sizeof MessageTable);
    ResetBinaryBlocks();
    LastPictureDrawn = -1;
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", savedWorld_);
    SetPartBankPlace(ConfigurationBank, "", "");
    ConfigurationBankFolder = savedFolder_;
    BuiltinTest::TearDown();
  }
  // A script text holding `s`.
  Entry Name(const std::string& s) { return R(SCRIPT_TYPE_TEXT, Place(Text(s))); }
  std::string Path(const std::string& name) { return folder_ / name; }

  DialogAutoAnswer previous_ = nullptr;
  PartCommandServices savedCalls_{};
  testfiles::TempFolder folder_;
  // CurrentWorldPath is an array overwritten in place, so its old text has to be copied and not
  // just pointed to.
  char savedWorld_[WORLD_PATH_SIZE];
  const char* savedFolder_ = nullptr;
};

TEST_F(PartLoadKeywords, AMessagePartLoadedByAScriptIsReadByTheMessageKeyword) {
  testfiles::WriteBytes(Path("TALK.MSG"), PartImage("MESS", {{0, Text("Hello")}, {5, Text("Five")}}));
  ASSERT_EQ(Apply(LOADMSG, {Name(Path("TALK.MSG"))}), SCRIPT_RUNNING);
  // The result 0 means success, and the text can be fetched at once by its number, 5, with the
  // message keyword.
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(0)}));
  EXPECT_EQ(PartLoadingFlag, 0);

  ASSERT_EQ(Apply(MESSAGE, {I(5)}), SCRIPT_RUNNING);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(Entries()[0].value)), "Five");
}

TEST_F(PartLoadKeywords, ABrokenOrMissingPartFailsQuietlyAndKeepsWhatWasLoaded) {
  testfiles::WriteBytes(Path("GOOD.MSG"), PartImage("MESS", {{0, Text("Kept")}}));
  ASSERT_EQ(Apply(LOADMSG, {Name(Path("GOOD.MSG"))}), SCRIPT_RUNNING);
  const std::uint32_t kept = MessageTable[0];
  ASSERT_NE(kept, 0u);

  Bytes truncated = PartImage("MESS", {{0, Text("Lost")}});
  // Cutting five bytes off the end leaves the start of the part intact, so the damage shows only
  // when the sizes or the data are checked.
  truncated.erase(truncated.end() - 5, truncated.end());
  testfiles::WriteBytes(Path("SHORT.MSG"), truncated);
  // This image is well formed but of kind SOND, so it must be refused for its kind alone.
  testfiles::WriteBytes(Path("OTHER.MSG"), PartImage("SOND", {{0, Text("Sound")}}));
  struct Case {
    const char* what;
    Entry name;
  };
  const Case cases[] = {
      {"a truncated part", Name(Path("SHORT.MSG"))},
      {"a part of another kind", Name(Path("OTHER.MSG"))},
      {"a file that is not there", Name(Path("NONE.MSG"))},
      {"a name that is not a text", I(12)},
  };
  for (const Case& c : cases) {
    // Even an integer in place of the name keeps the script running. The negative result is how a
    // script learns of the failure.
    ASSERT_EQ(Apply(LOADMSG, {c.name}), SCRIPT_RUNNING) << c.what;
    ASSERT_EQ(Entries().size(), 1u) << c.what;
    EXPECT_LT(static_cast<std::int32_t>(Entries()[0].value), 0) << c.what;
    // Message 0 still reads as the text from GOOD.MSG, so a failed load must not discard the old
    // part before the new one has proved good.
    EXPECT_STREQ(static_cast<const char*>(PointerFrom32(MessageTable[0])), "Kept") << c.what;
  }
  // The script handles its own failures: no alert stops the world.
  EXPECT_EQ(g_alerts, 0);
  EXPECT_EQ(PartLoadingFlag, 0);
}

TEST_F(PartLoadKeywords, APictureGoesToTheBlockAskedForOrTheFirstFreeOne) {
  testfiles::WriteBytes(Path("PIC.BIN"), Bytes{1, 2, 3, 4, 5});
  ASSERT_EQ(Apply(LOADPIC, {Name(Path("PIC.BIN")), I(3), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(3)}));
  // Scripts number the blocks from 1 and BinaryBlockData from 0, so block 3 is index 2.
  ASSERT_NE(BinaryBlockData(2), nullptr);
  EXPECT_EQ(BinaryBlockUsed(2), 5u);

  // Block 1 is free: n of 0 takes it.
  ASSERT_EQ(Apply(LOADPIC, {Name(Path("PIC.BIN")), I(0), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(1)}));

  // The picture on show is replaced: it is drawn again from the new bytes.
  LastPictureDrawn = 2;
  ASSERT_EQ(Apply(LOADPIC, {Name(Path("PIC.BIN")), I(3), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(LastPictureDrawn, -1);
}

TEST_F(PartLoadKeywords, APictureBeyondTheBlocksOrWithNoFreeBlockIsRefused) {
  testfiles::WriteBytes(Path("PIC.BIN"), Bytes{1, 2, 3});
  // 33 lies past the last block and gives -1, whereas 0 would ask for a free one.
  ASSERT_EQ(Apply(LOADPIC, {Name(Path("PIC.BIN")), I(33), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(-1)}));
  // Filling blocks 1 to BINARY_BLOCK_COUNT by number leaves none free, so the request with 0 that
  // follows has nowhere to go.
  for (int n = 1; n <= BINARY_BLOCK_COUNT; ++n) {
    ASSERT_EQ(Apply(LOADPIC, {Name(Path("PIC.BIN")), I(n), I(0)}), SCRIPT_RUNNING);
    ASSERT_EQ(Entries(), (std::vector<Entry>{I(n)}));
  }
  ASSERT_EQ(Apply(LOADPIC, {Name(Path("PIC.BIN")), I(0), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(-1)}));
}

// The load keywords read only what the world may read: nothing outside its
// folders, no device or pipe (refused at once, never waited on), and a name
// the world wrote into its data folder is found there first.
TEST_F(PartLoadKeywords, LoadsReachOnlyTheWorldsOwnRegularFiles) {
  // A second temporary folder, for which no read answer was given.
  testfiles::TempFolder outside;
  testfiles::WriteBytes(outside / "SECRET.BIN", Bytes{'s', 'e', 'c', 'r', 'e', 't'});
  testfiles::WriteBytes(outside / "TALK.MSG", PartImage("MESS", {{0, Text("Stolen")}}));
  // Opening a pipe for reading normally waits until a writer appears, and there is none. A load
  // that opened it would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0600), 0);
  struct Case {
    std::uint16_t keyword;
    std::string name;
  };
  // The names cover a full path outside the world, a device, a pipe within the world's own folder,
  // and a climb out of that folder with "..".
  const Case cases[] = {
      {LOADPIC, outside / "SECRET.BIN"}, {LOADPIC, "\\dev\\zero"}, {LOADPIC, "PIPE"},
      {LOADPIC, "..\\" + std::filesystem::path(outside.path()).filename().string() + "\\SECRET.BIN"},
      {LOADMSG, outside / "TALK.MSG"},    {LOADMSG, "PIPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> arguments{Name(c.name)};
    if (c.keyword == LOADPIC) arguments = {Name(c.name), I(1), I(0)};
    ASSERT_EQ(Apply(c.keyword, arguments), SCRIPT_RUNNING);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_LT(static_cast<std::int32_t>(Entries()[0].value), 0);
  }
  // Block 1 and message 0 are where these loads would have landed, and both are still empty.
  EXPECT_EQ(BinaryBlockData(0), nullptr);
  EXPECT_EQ(MessageTable[0], 0u);

  // What the world wrote comes before the file it was shipped with.
  testfiles::WriteBytes(Path("OWN.BIN"), Bytes{1, 2, 3});
  const std::string data = RunningWorldDataFolder();
  std::filesystem::create_directories(data);
  // The two files of the same name differ in length, so the size used tells which was read: 4
  // bytes from the data folder, 3 from beside the world.
  testfiles::WriteBytes(data + "/OWN.BIN", Bytes{9, 9, 9, 9});
  ASSERT_EQ(Apply(LOADPIC, {Name("OWN.BIN"), I(1), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(Entries(), (std::vector<Entry>{I(1)}));
  EXPECT_EQ(BinaryBlockUsed(0), 4u);
  // With the data folder gone, the same name falls back to the file beside the world.
  std::filesystem::remove_all(data);
  ASSERT_EQ(Apply(LOADPIC, {Name("OWN.BIN"), I(1), I(0)}), SCRIPT_RUNNING);
  EXPECT_EQ(BinaryBlockUsed(0), 3u);
}

TEST_F(PartLoadKeywords, AResourcePartThatIsNotOneLeavesTheDialoguesAlone) {
  testfiles::WriteBytes(Path("BAD.RSC"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'r', 't'});
  const std::uint8_t* before = ResourceBank.buffer;
  ASSERT_EQ(Apply(LOADRSC, {Name(Path("BAD.RSC"))}), SCRIPT_RUNNING);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_LT(static_cast<std::int32_t>(Entries()[0].value), 0);
  // The buffer address is unchanged, so the bank in use was neither freed nor replaced by the
  // refused file.
  EXPECT_EQ(ResourceBank.buffer, before);
  EXPECT_EQ(g_alerts, 0);
}

}  // namespace
