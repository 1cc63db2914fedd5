/*
 * Tests the sounds bank by building WAVE, sample and sound part files in memory, taking them
 * through import and merge, and reading the resulting bank back byte by byte. An import yields a
 * pick list that ends at an entry with name 0; MergeSounds then puts the held sounds into
 * SoundBank and rewrites the list's numbers to those of the bank. Bank, alerts and message table
 * are global, so the fixture resets them around each test and puts a watch in place of the sound
 * drivers. Replacing, clearing and subsets work on the bank directly.
 */
#include "world/sound_bank.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "include/sound_part.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/sound_file.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/sound_bank_watch.h"
#include "world/tests/test_files.h"
#include "world/world_load_services.h"

namespace {

using testfiles::Bytes;

// A canonical WAVE file: "fmt " of 16 bytes, then `extra` chunks, then
// "data" claiming `claimed` bytes (the real data's size unless given).
Bytes Wave(std::uint16_t channels, std::uint16_t bits, const Bytes& data, std::int64_t claimed = -1,
           const Bytes& extra = {}) {
  Bytes w(44, 0);
  std::memcpy(w.data(), "RIFF", 4);
  std::memcpy(w.data() + 8, "WAVEfmt ", 8);
  WriteU32LE(w.data() + 16, 16);
  WriteU16LE(w.data() + 20, 1);
  WriteU16LE(w.data() + 22, channels);
  WriteU32LE(w.data() + 24, 11025);
  // The size of one frame over all channels: 2 channels of 16 bits give 4 bytes. The first-channel
  // test depends on it, since a reader steps from frame to frame by this field.
  const std::uint16_t align = static_cast<std::uint16_t>(channels * (bits / 8));
  WriteU16LE(w.data() + 32, align);
  WriteU16LE(w.data() + 34, bits);
  // Cuts the header back to the end of "fmt ", so that the extra chunks come between it and the
  // "data" header, which is added again behind them.
  w.resize(36);
  w.insert(w.end(), extra.begin(), extra.end());
  const std::size_t at = w.size();
  w.resize(at + 8);
  std::memcpy(w.data() + at, "data", 4);
  // `claimed` is 64 bits wide so that 0xFFFFFFFF can be asked for as a lie while -1 still means
  // the real size.
  WriteU32LE(w.data() + at + 4, static_cast<std::uint32_t>(claimed >= 0 ? claimed : std::int64_t(data.size())));
  w.insert(w.end(), data.begin(), data.end());
  WriteU32LE(w.data() + 4, static_cast<std::uint32_t>(w.size() - 8));
  return w;
}

// A sound part of the given entries {samples}, with names {number, name}.
Bytes SoundPart(const std::vector<Bytes>& sounds, const std::vector<std::pair<int, std::string>>& names = {}) {
  // The layout is header, packed entries, 0xFFFF, then the name list if there are names. Without
  // names the header's name list offset stays 0.
  Bytes p(PART_HEADER_SIZE, 0);
  std::memcpy(p.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(p.data() + PART_HEADER_TAG, "SOUN", 4);
  p[254] = 4;
  for (const Bytes& samples : sounds) {
    Bytes e(12, 0);
    // The length counts the entry's own 12 bytes too: 5 samples give 17. BankSound steps over
    // entries by this length.
    WriteU32LE(e.data() + 2, static_cast<std::uint32_t>(12 + samples.size()));
    e[6] = 64;
    WriteU32LE(e.data() + 8, 3);
    e.insert(e.end(), samples.begin(), samples.end());
    p.insert(p.end(), e.begin(), e.end());
  }
  p.push_back(0xFF);
  p.push_back(0xFF);
  if (!names.empty()) {
    WriteU32LE(p.data() + PART_HEADER_NAME_LIST, static_cast<std::uint32_t>(p.size()));
    p.push_back(0xFF);
    p.push_back(0xFF);
    for (const auto& [number, name] : names) {
      // A run is a 38-byte record (kind 6, length 38, number, 32 bytes of name) and its closing
      // 0xFFFF. A name may have at most 31 characters, so that a zero byte still ends it.
      Bytes run(40, 0);
      WriteU16LE(run.data(), 6);
      WriteU16LE(run.data() + 2, 38);
      WriteU16LE(run.data() + 4, static_cast<std::uint16_t>(number));
      std::memcpy(run.data() + 6, name.c_str(), name.size());
      WriteU16LE(run.data() + 38, 0xFFFF);
      p.insert(p.end(), run.begin(), run.end());
    }
    p.push_back(0xFF);
    p.push_back(0xFF);
  }
  return p;
}

// The entry's number (the entries are packed).
std::int32_t Index(const PickListEntry& e) { return e.index; }

// Stops at the entry whose name is 0; a null list gives no names, so a refused import compares as
// empty.
std::vector<std::string> Names(const PickListEntry* list) {
  std::vector<std::string> names;
  for (; list != nullptr && list->name != 0; ++list) {
    names.push_back(static_cast<const char*>(PointerFrom32(list->name)));
  }
  return names;
}

// The samples of sound n of the sound bank.
Bytes BankSound(int n) {
  // The entries have no directory, so sound n is found by adding up the lengths of the n entries
  // before it. The caller must know that sound n exists: the walk does not look for the closing
  // 0xFFFF.
  std::uint32_t at = PART_HEADER_SIZE;
  for (int i = 0; i < n; ++i) at += SoundEntryLength(SoundBank.buffer + at);
  const std::uint32_t length = SoundEntryLength(SoundBank.buffer + at);
  return Bytes(SoundBank.buffer + at + 12, SoundBank.buffer + at + length);
}

// Every buffer the watch was handed, in order, with a null for each let-go. It is a global because
// the test bodies read it after the watch's callback has filled it.
std::vector<const std::uint8_t*> g_handed;

class SoundBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    // The pattern for sounds without a name. The number shown counts from one: entry 2 is listed
    // as "Sound 3".
    SystemMessageTable[MESSAGE_SOUND_NUMBER_NAME] = "Sound %d";
    ResetAlerts(DIALOGUE_RESULT_OK);
    PartModifiedFlags = 0;
    g_handed.clear();
    // The program's own services, put back after the test.
    savedEngine_ = WorldEngine;
    savedPickList_ = PickList;
    // The first callback is empty because a let-go already shows up as a null in g_handed.
    sounds_.emplace(nullptr, [](const std::uint8_t* bank) { g_handed.push_back(bank); });
  }
  void TearDown() override {
    // Ends the watch first, so the program's own bank pointer table is back in place before the
    // import and the bank are freed.
    sounds_.reset();
    FreeSoundImport();
    FreePartBank(SoundBank);
    WorldEngine = savedEngine_;
    PickList = savedPickList_;
  }
  WorldEngineHooks savedEngine_{};
  // Optional, so that the watch begins and ends inside SetUp and TearDown and not with the fixture
  // object itself.
  std::optional<SoundBankWatch> sounds_;
  PickListCalls savedPickList_{};
  std::string Path(const std::string& name) { return folder / name; }
  // Imports a file, frees the list and merges the whole file.
  PickListEntry* Import(const std::string& name, const Bytes& bytes) {
    testfiles::WriteBytes(Path(name), bytes);
    // The list comes back as ImportSound made it, null on refusal. The tests pass it to
    // MergeSounds and release it with FreeMemory.
    return ImportSound(Path(name).c_str(), 0);
  }
  testfiles::TempFolder folder;
};

TEST_F(SoundBankTest, WaveFilesBecomeSignedSamplesOfTheirFirstChannel) {
  // 16-bit stereo: left 0x1234, right 0x5678, then left 0x0102, right 0x0304.
  PickListEntry* list = Import("STEREO.WAV", Wave(2, 16, {0x34, 0x12, 0x78, 0x56, 0x02, 0x01, 0x04, 0x03}));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Stereo"});
  ASSERT_EQ(MergeSounds(list), 0);
  EXPECT_EQ(Index(list[0]), 0);
  EXPECT_EQ(SoundEntryFormat(SoundBank.buffer + PART_HEADER_SIZE), 1);
  // The frames are {34 12 78 56} and {02 01 04 03}; the first two bytes of each are the left
  // channel, kept in their byte order.
  EXPECT_EQ(BankSound(0), (Bytes{0x34, 0x12, 0x02, 0x01}));
  FreeMemory(list);

  list = Import("mono.wav", Wave(1, 8, {0x80, 0x00, 0xFF}));
  ASSERT_EQ(MergeSounds(list), 0);
  // 8-bit WAVE samples are unsigned around 0x80 and the bank's are signed, so the top bit flips:
  // 0x80 becomes 0x00, 0x00 becomes 0x80 and 0xFF becomes 0x7F.
  EXPECT_EQ(BankSound(1), (Bytes{0x00, 0x80, 0x7F}));
  FreeMemory(list);

  list = Import("DEEP.WAV", Wave(1, 24, Bytes(9, 0x11)));
  ASSERT_EQ(MergeSounds(list), 0);
  EXPECT_EQ(BankSound(2), Bytes(9, 0));  // silence of the data's size
  FreeMemory(list);
  EXPECT_TRUE(SoundPartIsWhole(SoundBank.buffer, SoundBank.used));
  EXPECT_EQ(PartModifiedFlags & PART_MASK_SOUNDS, PART_MASK_SOUNDS);
}

TEST_F(SoundBankTest, ASampleFileIsTakenAsItIs) {
  Bytes sample(44, 0);
  std::memcpy(sample.data(), "GOLD SAMPLE", 11);
  sample.insert(sample.end(), {1, 2, 0xFE});
  PickListEntry* list = Import("DRUM.SMP", sample);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(MergeSounds(list), 0);
  // The file's 44 bytes of header shrink to the entry's 12, so 3 samples make an entry of 15
  // bytes.
  EXPECT_EQ(SoundEntryLength(SoundBank.buffer + PART_HEADER_SIZE), 44u + 3 - 32);
  EXPECT_EQ(BankSound(0), (Bytes{1, 2, 0xFE}));
  FreeMemory(list);
}

struct BrokenWave {
  const char* what;
  Bytes bytes;
};

TEST_F(SoundBankTest, AWaveFileThatLiesAboutItsSizesIsRefused) {
  // Puts one sound into the bank first, so that the comparison with `before` has real content that
  // a bad import could damage.
  ASSERT_EQ(ReplaceSound(SoundPart({Bytes(5, 9)}).data() + PART_HEADER_SIZE, "Kept", 0), 0);
  const Bytes before(SoundBank.buffer, SoundBank.buffer + SoundBank.used);
  Bytes noAlign = Wave(1, 8, Bytes(10, 1));
  WriteU16LE(noAlign.data() + 32, 0);
  // The whole file has 144 bytes and its data claims 100; after the cut only 26 of those are left.
  Bytes cut = Wave(1, 16, Bytes(100, 1));
  cut.resize(70);
  // The chunk stands before "data" and claims 0x7FFFFFF0 bytes, so a reader that trusts it would
  // step far past the end of the file.
  Bytes runaway = Wave(1, 8, Bytes(4, 1), -1, {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0x7F});
  Bytes noData = Wave(1, 8, Bytes(20, 1));
  std::memcpy(noData.data() + 36, "junk", 4);
  const BrokenWave cases[] = {
      {"data claims more than the file", Wave(1, 8, Bytes(10, 1), 1000000)},
      {"data claims 4 GiB", Wave(2, 16, Bytes(10, 1), 0xFFFFFFFF)},
      {"frames without a size", noAlign},
      {"cut short", cut},
      {"a chunk running past the end", runaway},
      {"no data chunk", noData},
      {"no samples", Wave(1, 8, {})},
  };
  for (const BrokenWave& c : cases) {
    EXPECT_EQ(Import("BAD.WAV", c.bytes), nullptr) << c.what;
    // A refused import must leave no sounds waiting, or this merge would add them to the bank.
    EXPECT_EQ(MergeSounds(nullptr), 0) << c.what;  // nothing held to merge
    EXPECT_EQ(Bytes(SoundBank.buffer, SoundBank.buffer + SoundBank.used), before) << c.what;
  }
  // Neither a wave, a sample nor a sound part: the part error.
  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(Import("NOISE.WAV", Bytes(100, 'x')), nullptr);
  EXPECT_FALSE(RecordedAlerts().empty());
  // BAD.WAV was overwritten in each round, so two names are expected; a third would be a file left
  // behind by the import.
  EXPECT_EQ(testfiles::FolderNames(folder.path()), (std::vector<std::string>{"BAD.WAV", "NOISE.WAV"}));
}

TEST_F(SoundBankTest, ASoundPartOffersItsNamedSoundsButNotEmptiedOnes) {
  PickListEntry* list = Import("FX.SND", SoundPart({Bytes(4, 1), Bytes(4, 2), Bytes(4, 3), Bytes(4, 4)},
                                                 {{1, "__EMPTY"}, {3, "Bang"}}));
  ASSERT_NE(list, nullptr);
  // Sound 0 has no name and takes the file's, sound 1 is skipped as "__EMPTY", sound 2 gets the
  // numbered pattern and sound 3 its own name.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Fx", "Sound 3", "Bang"}));
  EXPECT_EQ(Index(list[1]), 2);
  ASSERT_EQ(MergeSounds(list), 0);
  // Sounds 0, 2 and 3 of the file close up to 0, 1 and 2 in the empty bank.
  EXPECT_EQ(Index(list[2]), 2);  // Bang became the third sound of the world
  // Its own name run came with it, renumbered.
  const NameListBounds names = LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used));
  const std::uint8_t* bang = FindItemRecord(2, 6, names);
  ASSERT_NE(bang, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(bang + 6), "Bang");
  FreeMemory(list);
}

TEST_F(SoundBankTest, MergingAnEqualSoundAddsNothing) {
  PickListEntry* list = Import("A.SND", SoundPart({Bytes(6, 1), Bytes(6, 2)}));
  ASSERT_EQ(MergeSounds(list), 0);
  FreeMemory(list);
  const std::uint32_t used = SoundBank.used;
  list = Import("B.SND", SoundPart({Bytes(6, 2)}));
  ASSERT_EQ(MergeSounds(list), 0);
  // The file's only sound equals the bank's second one, so the list is pointed at number 1 and the
  // bank does not grow.
  EXPECT_EQ(Index(list[0]), 1);
  EXPECT_EQ(SoundBank.used, used);
  FreeMemory(list);
}

TEST_F(SoundBankTest, ClearAndReplaceKeepTheBankWholeAndTheDriversTold) {
  EXPECT_EQ(ClearSound(0), 0xFFFF);
  const Bytes one = SoundPart({Bytes(5, 1)});
  ASSERT_EQ(ReplaceSound(one.data() + PART_HEADER_SIZE, "One", 0), 0);
  // Equal samples are stored twice here: unlike a merge, ReplaceSound does not look for an equal
  // sound.
  ASSERT_EQ(ReplaceSound(one.data() + PART_HEADER_SIZE, "Two", 7), 1);  // beyond the last: appended
  // ClearSound counts from one and ReplaceSound from zero: this empties "One", which was added as
  // number 0.
  ASSERT_EQ(ClearSound(1), 0);
  // A cleared sound keeps its place as an entry of 12 bytes and a single sample, so the sounds
  // after it keep their numbers.
  EXPECT_EQ(SoundEntryLength(SoundBank.buffer + PART_HEADER_SIZE), 13u);
  const NameListBounds names = LocateNameList(SoundBank.buffer, static_cast<std::int32_t>(SoundBank.used));
  EXPECT_STREQ(reinterpret_cast<const char*>(FindItemRecord(0, 6, names) + 6), "__EMPTY");
  EXPECT_STREQ(reinterpret_cast<const char*>(FindItemRecord(1, 6, names) + 6), "Two");
  // A big sound grows the bank: the drivers hold its buffer, wherever it is.
  Bytes big = SoundPart({Bytes(20000, 7)});
  ASSERT_EQ(ReplaceSound(big.data() + PART_HEADER_SIZE, "Big", 2), 2);
  ASSERT_FALSE(g_handed.empty());
  EXPECT_EQ(g_handed.back(), SoundBank.buffer);
  EXPECT_GT(SoundBank.capacity, 20000u);
  EXPECT_TRUE(SoundPartIsWhole(SoundBank.buffer, SoundBank.used));
}

TEST_F(SoundBankTest, ASubsetHoldsTheListedSoundsRenumbered) {
  PickListEntry* list = Import("A.SND", SoundPart({Bytes(3, 1), Bytes(3, 2), Bytes(3, 3)}, {{2, "Third"}}));
  ASSERT_EQ(MergeSounds(list), 0);
  FreeMemory(list);
  // The name 1 is no real address; it only has to differ from 0, which ends the list.
  PickListEntry chosen[3] = {{1, 2, 0}, {1, 0, 0}, {0, 0, 0}};
  std::uint32_t size = 0;
  std::uint8_t* part = BuildSoundSubset(chosen, &size);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(SoundPartIsWhole(part, size));
  // The list is rewritten to the numbers inside the subset: 2 becomes 0 and 0 becomes 1, in the
  // order of the list.
  EXPECT_EQ(Index(chosen[0]), 0);
  EXPECT_EQ(Index(chosen[1]), 1);
  EXPECT_EQ(part[PART_HEADER_SIZE + 12], 3);  // the third sound first
  const NameListBounds names = LocateNameList(part, static_cast<std::int32_t>(size));
  const std::uint8_t* third = FindItemRecord(0, 6, names);
  ASSERT_NE(third, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(third + 6), "Third");
  FreeMemory(part);
}

}  // namespace
