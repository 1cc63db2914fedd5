/*
 * Drives the load, new, open and save commands of parts against real files in a temporary folder,
 * then checks the banks, tables, flags and alerts they leave behind. The helpers build part,
 * container and picture images byte by byte; a test writes one out, loads it by path and reads the
 * result from the global banks. The fixture answers the file chooser from a queue and records
 * which bank pointers the sound drivers are handed. Because banks, flags and services are global,
 * teardown frees and restores them, or one test's parts would show up in the next.
 */
#include "world/part_commands.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/file_chooser.h"
#include "platform/testing/byte_append.h"
#include "platform/temp_file.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/resource_bank.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/sound_bank_watch.h"
#include "world/tests/old_resource_builder.h"
#include "world/tests/test_files.h"
#include "world/world_load_services.h"

namespace {

using testfiles::Bytes;

// A part image of `tag` holding the records {kind, body}.
Bytes Part(const char* tag, const std::vector<std::pair<std::uint16_t, Bytes>>& records) {
  Bytes p(PART_HEADER_SIZE, 0);
  std::memcpy(p.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(p.data() + PART_HEADER_TAG, tag, 4);
  // Major version 4 in byte 254; the minor in byte 255 stays 0, so the part reads as version 4.00
  // and raises no question about a newer one.
  p[254] = 4;
  for (const auto& [kind, body] : records) {
    const std::size_t at = p.size();
    p.resize(at + 4 + body.size());
    WriteU16LE(p.data() + at, kind);
    // The length word counts its own four-byte head: a body of 6 bytes is stored as 10.
    WriteU16LE(p.data() + at + 2, static_cast<std::uint16_t>(4 + body.size()));
    std::memcpy(p.data() + at + 4, body.data(), body.size());
  }
  // The word 0xFFFF in place of a record kind ends the list.
  p.push_back(0xFF);
  p.push_back(0xFF);
  return p;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end() + 1); }

// Copies just the used bytes, so a test can compare the bank before and after a load that must
// fail. A bank without a buffer gives an empty list.
Bytes BankBytes(const PartBank& bank) {
  return bank.buffer == nullptr ? Bytes{} : Bytes(bank.buffer, bank.buffer + bank.used);
}

// What the commands asked of the file selector, and what it answers.
std::vector<std::string> g_titles;
// Paths handed out front first, one for each request; a test must queue them in the order the
// command asks.
std::vector<std::string> g_answers;
// Notes the title before looking for an answer, so a refused request is recorded too. An empty
// queue acts as a cancelled dialogue.
bool Answer(const FileChooserRequest& request, char* out, std::size_t size) {
  g_titles.push_back(request.title != nullptr ? request.title : "");
  if (g_answers.empty()) return false;
  std::snprintf(out, size, "%s", g_answers.front().c_str());
  g_answers.erase(g_answers.begin());
  return true;
}

// Bank pointers in the order the drivers got them, null included, since null is how a bank is
// taken away from them.
std::vector<const std::uint8_t*> g_handed;
int g_stops = 0;

// Gives each test its own temporary folder and known globals. The services are saved before a test
// may replace them, as the loose block test does with fetchFile.
class PartCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    ResetExitText();
    QuietPartErrors = 0;
    // Mode 2 passes newer versions without asking, so the alert counts come from the commands
    // themselves.
    VersionQuestionMode = 2;
    PartModifiedFlags = 0;
    g_titles.clear();
    g_answers.clear();
    g_handed.clear();
    g_stops = 0;
    // The program's own services, put back after the test.
    savedEngine_ = WorldEngine;
    savedStore_ = PartStore;
    savedCalls_ = PartCommandCalls;
    SetFileChooserHook(Answer);
    sounds_.emplace([] { ++g_stops; }, [](const std::uint8_t* bank) { g_handed.push_back(bank); });
  }
  void TearDown() override {
    // Undone in the reverse order of the setup: the watch was created after the services were
    // saved, so it ends before they are put back.
    sounds_.reset();
    SetFileChooserHook(nullptr);
    WorldEngine = savedEngine_;
    PartStore = savedStore_;
    PartCommandCalls = savedCalls_;
    for (PartBank* bank : {&MessageBank, &SoundBank, &ResourceBank, &WorldBank, &ShapeBank}) FreePartBank(*bank);
    ResetBinaryBlocks();
    PartModifiedFlags = 0;
  }
  WorldEngineHooks savedEngine_{};
  // Optional, so that the watch can start in SetUp and end in TearDown instead of living as long
  // as the fixture object.
  std::optional<SoundBankWatch> sounds_;
  WorldPartStore savedStore_{};
  PartCommandServices savedCalls_{};
  std::string Path(const std::string& name) { return folder / name; }

  testfiles::TempFolder folder;
};

TEST_F(PartCommandsTest, AMessagePartFillsTheMessageTable) {
  Bytes unterminated{'a', 'b', 'c'};
  testfiles::WriteBytes(Path("W.MSG"), Part("MESS", {{3, Text("Three")}, {250, Text("Far")}, {7, unterminated}}));
  ASSERT_EQ(LoadMessagePart(Path("W.MSG").c_str()), 0);
  // The table holds 32-bit values that PointerFrom32 turns back into addresses; 0 marks a number
  // without a text.
  ASSERT_NE(MessageTable[3], 0u);
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(MessageTable[3])), "Three");
  EXPECT_EQ(MessageTable[7], 0u);  // a text without its end is left out
  EXPECT_STREQ(MessageBank.fileName, "W.MSG");
  EXPECT_TRUE(RecordedAlerts().empty());

  // Emptied after the question: the table goes with the bank.
  PartModifiedFlags = PART_MASK_MESSAGES;
  ResetAlerts(DIALOGUE_RESULT_THIRD);  // Discard
  EXPECT_EQ(NewMessagePart(), 0);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(MessageTable[3], 0u);
  EXPECT_EQ(MessageBank.buffer, nullptr);
  EXPECT_STREQ(MessageBank.fileName, "NOTNAMED.MSG");
  // Without a bank: -1 and no question.
  EXPECT_EQ(NewMessagePart(), -1);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
}

struct BadFile {
  const char* what;
  Bytes bytes;
};

TEST_F(PartCommandsTest, ABrokenFileLeavesTheBankAsItWas) {
  testfiles::WriteBytes(Path("GOOD.MSG"), Part("MESS", {{1, Text("One")}}));
  ASSERT_EQ(LoadMessagePart(Path("GOOD.MSG").c_str()), 0);
  const Bytes before = BankBytes(MessageBank);
  Bytes truncated = Part("MESS", {{1, Text("A longer text")}});
  // The text with its zero takes 14 bytes, so the record claims 18. Cutting 6 bytes removes the
  // end word and the last 4 bytes of the text, while the claim stays.
  truncated.erase(truncated.end() - 6, truncated.end());
  Bytes lying = Part("MESS", {{1, Text("Text")}});
  // Offset 258 is the length word of the first record, 2 bytes behind the 256-byte header. Only 11
  // bytes follow the header: a 9-byte record and the end word.
  WriteU16LE(lying.data() + 258, 200);  // a record running past the part
  const BadFile files[] = {
      {"truncated", truncated},
      {"a record longer than the part", lying},
      {"another kind", Part("SOUN", {})},
      {"no part at all", Bytes(40, 'x')},
  };
  for (const BadFile& f : files) {
    ResetAlerts(DIALOGUE_RESULT_OK);
    testfiles::WriteBytes(Path("BAD.MSG"), f.bytes);
    EXPECT_EQ(LoadMessagePart(Path("BAD.MSG").c_str()), -1) << f.what;
    // The new file has to be checked before the old bank is given up; bytes, name and table entry
    // must still belong to GOOD.MSG.
    EXPECT_EQ(BankBytes(MessageBank), before) << f.what;
    EXPECT_STREQ(MessageBank.fileName, "GOOD.MSG") << f.what;
    EXPECT_STREQ(static_cast<const char*>(PointerFrom32(MessageTable[1])), "One") << f.what;
    EXPECT_FALSE(RecordedAlerts().empty()) << f.what;  // the part error
  }
  // Only the two files written here may remain, so a failed load leaves no working file in the
  // folder.
  EXPECT_EQ(testfiles::FolderNames(folder.path()), (std::vector<std::string>{"BAD.MSG", "GOOD.MSG"}));
}

TEST_F(PartCommandsTest, ASaveToANameWithoutExtensionWritesTheKindsExtension) {
  testfiles::WriteBytes(Path("A.MSG"), Part("MESS", {{1, Text("One")}}));
  ASSERT_EQ(LoadMessagePart(Path("A.MSG").c_str()), 0);
  // Two flags are raised to show that the save clears its own and leaves the world's alone.
  PartModifiedFlags = PART_MASK_MESSAGES | PART_MASK_WORLD;
  g_answers = {Path("COPY")};
  ASSERT_EQ(SaveMessagePart(), 0);
  EXPECT_TRUE(testfiles::Exists(Path("COPY.MSG")));
  EXPECT_STREQ(MessageBank.fileName, "COPY.MSG");
  EXPECT_EQ(PartModifiedFlags, PART_MASK_WORLD);
  Bytes saved = testfiles::ReadBytes(Path("COPY.MSG"));
  EXPECT_EQ(saved.size(), MessageBank.used);
}

TEST_F(PartCommandsTest, AnOpenOfAModifiedPartSavesItFirstWhenAsked) {
  testfiles::WriteBytes(Path("A.MSG"), Part("MESS", {{1, Text("One")}}));
  testfiles::WriteBytes(Path("B.MSG"), Part("MESS", {{1, Text("Two")}}));
  ASSERT_EQ(LoadMessagePart(Path("A.MSG").c_str()), 0);
  PartModifiedFlags = PART_MASK_MESSAGES;
  ResetAlerts(DIALOGUE_RESULT_OK);  // Save
  // The save dialogue takes the first path and the open dialogue the second; swapped, the old
  // messages would be written over B.MSG.
  g_answers = {Path("SAVED.MSG"), Path("B.MSG")};
  ASSERT_EQ(OpenMessagePart(), 0);
  ASSERT_EQ(g_titles.size(), 2u);
  // The built-in texts have no part titles: the save dialogue says "Save".
  EXPECT_EQ(g_titles[0], "Save");
  EXPECT_EQ(g_titles[1], SystemMessage(MESSAGE_PART_OPEN_TITLE + PART_COMMAND_MESSAGES));
  EXPECT_TRUE(testfiles::Exists(Path("SAVED.MSG")));
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(MessageTable[1])), "Two");

  // Cancel: nothing chosen, nothing loaded.
  PartModifiedFlags = PART_MASK_MESSAGES;
  ResetAlerts(DIALOGUE_RESULT_CANCEL);
  g_titles.clear();
  // Cancel at the question ends the command before the file chooser is reached, hence no title at
  // all.
  EXPECT_EQ(OpenMessagePart(), -1);
  EXPECT_TRUE(g_titles.empty());
}

// An old-format part whose dialogues are named MENU0, MENU1 and so on, each with a lone root
// object, so the expected count equals the argument.
std::vector<std::uint8_t> OldPart(int dialogues) {
  std::vector<old_resources::Dialogue> table;
  for (int d = 0; d < dialogues; ++d) {
    old_resources::Dialogue dialogue{"MENU" + std::to_string(d), {old_resources::Root(100, 50, 255)}};
    table.push_back(dialogue);
  }
  return old_resources::Build(table);
}

TEST_F(PartCommandsTest, AnOldResourcePartLoadsConvertedWithItsDialoguesCounted) {
  testfiles::WriteBytes(Path("OLD.RSC"), OldPart(2));
  ASSERT_EQ(LoadResourcePart(Path("OLD.RSC").c_str()), 0);
  EXPECT_EQ(ResourceCount, 2);
  EXPECT_TRUE(TagMatches(ResourceBank.buffer + PART_HEADER_TAG, "RESC"));
  EXPECT_TRUE(RecordedAlerts().empty());
  // Quiet mode must be off again after the load, or later part errors would raise no alert.
  EXPECT_EQ(QuietPartErrors, 0);

  // Broken parts: the load's own alert for each, the bank and its count as
  // they were.
  const Bytes before = BankBytes(ResourceBank);
  std::vector<std::uint8_t> unconvertible = OldPart(1);
  // Overwrites the word right behind the header, which is enough to make the conversion fail.
  WriteU16LE(unconvertible.data() + 256, 9000);
  testfiles::WriteBytes(Path("BAD.RSC"), unconvertible);
  EXPECT_EQ(LoadResourcePart(Path("BAD.RSC").c_str()), -1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].text, "Failed to convert resource file");
  // Tag and record list are well formed here, so the fault is found only when the resource itself
  // is verified, and the alert differs from the one above.
  Bytes unverifiable = Part("RESC", {{2, Bytes(20, 0)}});
  testfiles::WriteBytes(Path("BAD2.RSC"), unverifiable);
  EXPECT_EQ(LoadResourcePart(Path("BAD2.RSC").c_str()), -1);
  ASSERT_EQ(RecordedAlerts().size(), 2u);
  EXPECT_EQ(RecordedAlerts()[1].text, "Failed to verify resource file");
  EXPECT_EQ(BankBytes(ResourceBank), before);
  EXPECT_EQ(ResourceCount, 2);
  // A refused resource is an alert and not a reason to exit, so the exit text still reports a
  // normal end.
  EXPECT_STREQ(ExitMessagePointer, SystemMessage(MESSAGE_TERMINATED_NORMALLY));
}

// A container holding `members`, written by the whole-world writer's layout.
Bytes Container(const std::vector<std::pair<std::string, Bytes>>& members) {
  Bytes c(ContainerDataStart(static_cast<int>(members.size())), 0);
  std::memcpy(c.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(c.data() + PART_HEADER_TAG, ".ZWD", 4);
  c[254] = 4;
  WriteU16LE(c.data() + CONTAINER_COUNT_OFFSET, static_cast<std::uint16_t>(members.size()));
  std::uint32_t at = static_cast<std::uint32_t>(c.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::uint8_t* e = c.data() + CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * i;
    // At most 13 characters are copied and byte 13 of the entry is already zero, so the name is
    // ended even at full length. The data offset follows at 14 and the length at 18.
    std::strncpy(reinterpret_cast<char*>(e), members[i].first.c_str(), 13);
    WriteU32LE(e + 14, at);
    WriteU32LE(e + 18, static_cast<std::uint32_t>(members[i].second.size()));
    // Offsets run on from the end of the directory: after a first member of 100 bytes the second
    // starts 100 further. The data must therefore be appended in directory order.
    at += static_cast<std::uint32_t>(members[i].second.size());
  }
  for (const auto& m : members) AppendBytes(c, m.second);
  return c;
}

// An 8-bit PCX picture with its 256-colour palette behind the marker byte.
Bytes Picture() {
  // 128 bytes of header, 16 of picture data, the marker and 768 of palette make 913 bytes.
  Bytes p(128 + 16 + 1 + 768, 0x55);
  p[0] = 10;
  p[1] = 5;
  p[2] = 1;
  p[3] = 8;
  // Counted from the end, as the palette is found: 913 - 769 = 144, just behind header and data.
  p[p.size() - 769] = 12;
  return p;
}

TEST_F(PartCommandsTest, APictureBlockLosesItsPaletteUnlessItIsKept) {
  testfiles::WriteBytes(Path("PICS.ZWD"), Container({{"SKY.PCX", Picture()}}));
  const std::string member = Path("PICS.ZWD") + "\\SKY.PCX";
  ASSERT_EQ(LoadBinaryBlock(member.c_str(), 3, 0), 0);
  // The size stays the same; the palette is disabled by clearing its marker byte, not by
  // shortening the block.
  ASSERT_EQ(BinaryBlockUsed(3), Picture().size());
  EXPECT_EQ(BinaryBlockData(3)[BinaryBlockUsed(3) - 769], 0);
  EXPECT_STREQ(BinaryBlockNames[3], "SKY.PCX");
  // A last argument of 1 keeps the palette, 0 drops it and -1 asks.
  ASSERT_EQ(LoadBinaryBlock(member.c_str(), 31, 1), 0);
  EXPECT_EQ(BinaryBlockData(31)[BinaryBlockUsed(31) - 769], 12);
  // Asked: Cancel loads nothing.
  ResetAlerts(DIALOGUE_RESULT_CANCEL);
  EXPECT_EQ(LoadBinaryBlock(member.c_str(), 5, -1), -1);
  EXPECT_EQ(BinaryBlockData(5), nullptr);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
  // Block 31 was accepted above, 32 is out of range; a null path is refused as well.
  EXPECT_EQ(LoadBinaryBlock(member.c_str(), 32, 0), -1);
  EXPECT_EQ(LoadBinaryBlock(nullptr, 0, 0), -1);
}

int g_fetches = 0;
std::string g_fetchedTo;

TEST_F(PartCommandsTest, ALooseBinaryBlockComesThroughTheFileReaderAndLeavesNoFileBehind) {
  testfiles::WriteBytes(Path("DATA.BIN"), Bytes(1000, 7));
  // Replaces the file reader with a plain copy and remembers the target, which the command chooses
  // itself. A missing or empty source counts as a failed fetch.
  PartCommandCalls.fetchFile = [](const char* from, const char* to) -> std::int16_t {
    ++g_fetches;
    g_fetchedTo = to;
    const Bytes bytes = testfiles::ReadBytes(from);
    if (bytes.empty()) return -1;
    testfiles::WriteBytes(to, bytes);
    return 0;
  };
  g_fetches = 0;
  ASSERT_EQ(LoadBinaryBlock(Path("DATA.BIN").c_str(), 0, 0), 0);
  EXPECT_EQ(g_fetches, 1);
  EXPECT_EQ(BinaryBlockUsed(0), 1000u);
  // The fetched copy is only a step on the way to the block and must be deleted once its bytes are
  // in.
  EXPECT_FALSE(testfiles::Exists(g_fetchedTo));
  // A file that is not there: the fetch fails, and still nothing stays.
  EXPECT_EQ(LoadBinaryBlock(Path("GONE.BIN").c_str(), 1, 0), -1);
  EXPECT_FALSE(testfiles::Exists(g_fetchedTo));
  EXPECT_EQ(testfiles::FolderNames(folder.path()), (std::vector<std::string>{"DATA.BIN"}));
  EXPECT_EQ(BinaryBlockUsed(0), 1000u);
}

// A sound part of one 8-bit sound of `samples` bytes.
Bytes SoundPart(std::uint32_t samples) {
  Bytes p(PART_HEADER_SIZE, 0);
  std::memcpy(p.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(p.data() + PART_HEADER_TAG, "SOUN", 4);
  p[254] = 4;
  Bytes entry(12 + samples, 1);
  WriteU16LE(entry.data(), 0);
  // The 32-bit length at offset 2 includes the 12-byte head: 50 samples give 62.
  WriteU32LE(entry.data() + 2, 12 + samples);
  p.insert(p.end(), entry.begin(), entry.end());
  p.push_back(0xFF);
  p.push_back(0xFF);
  return p;
}

TEST_F(PartCommandsTest, ASoundPartIsHandedToTheDriversOnlyWhenWhole) {
  testfiles::WriteBytes(Path("S.SND"), SoundPart(50));
  ASSERT_EQ(LoadSoundPart(Path("S.SND").c_str()), 0);
  ASSERT_EQ(g_handed.size(), 2u);  // null before the old bank goes, then the new one
  EXPECT_EQ(g_handed[0], nullptr);
  EXPECT_EQ(g_handed[1], SoundBank.buffer);
  const Bytes before = BankBytes(SoundBank);

  Bytes lying = SoundPart(50);
  WriteU32LE(lying.data() + PART_HEADER_SIZE + 2, 5000);  // longer than the part
  testfiles::WriteBytes(Path("BAD.SND"), lying);
  g_handed.clear();
  EXPECT_EQ(LoadSoundPart(Path("BAD.SND").c_str()), -1);
  // The drivers are told nothing about a refused part, so they go on with the old bank, which is
  // still in place.
  EXPECT_TRUE(g_handed.empty());
  EXPECT_EQ(BankBytes(SoundBank), before);

  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(NewSoundPart(), 0);
  EXPECT_EQ(SoundBank.buffer, nullptr);
  ASSERT_FALSE(g_handed.empty());
  // The last pointer handed over must be null, or the drivers would keep the address of a freed
  // bank.
  EXPECT_EQ(g_handed.back(), nullptr);
}

}  // namespace
