// Saving parts and whole files never loses the user's work: a crash at any
// file call leaves the old or the new content with both backups, the next
// save finishes what the crash left; an unreadable target is an error, not an
// absent file; a file of the user's under the temporary name is never touched
// and a link there never followed; the report names the real reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "include/part_header.h"
#include "platform/file_faults.h"
#include "platform/path_map.h"
#include "platform/testing/crash_table.h"
#include "world/file_names.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/test_files.h"

namespace {

using crash_table::Folder;
using crash_table::Snapshot;
using testfiles::Bytes;

Bytes Part(const char* tag, std::size_t body, std::uint8_t seed) {
  Bytes b(PART_HEADER_SIZE + body, 0);
  std::memcpy(b.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(b.data() + PART_HEADER_TAG, tag, std::strlen(tag));
  b[254] = 4;
  for (std::size_t i = 0; i < body; ++i) b[PART_HEADER_SIZE + i] = std::uint8_t(i * 7 + seed);
  return b;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class PartSaving : public testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    VersionQuestionMode = 2;
    QuietPartErrors = 0;
    PartSearchEnabled = 0;
    ConfigurationBankFolder = nullptr;
    ResetExitText();
    ClearFileFaults();
    dir_ = folder_.path().string();
    SetDriveRoot('W', dir_.c_str());
  }
  void TearDown() override {
    ClearFileFaults();
    SetDriveRoot('W', nullptr);
  }

  // The file's Linux path, and its path as the system names it.
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  static std::string W(const std::string& name) { return "W:\\" + name; }

  // Saves a fresh copy of `part` (the save updates the caller's header).
  std::int32_t Save(const std::string& path, const Bytes& part, const char* tag, std::uint8_t report) {
    Bytes copy = part;
    return SavePart(path.c_str(), copy.data(), std::int32_t(copy.size()), tag, report);
  }

  // The bytes of a container holding `members` (name and part), as the part
  // store writes it.
  std::string Container(const std::vector<std::pair<std::string, Bytes>>& members) {
    testfiles::TempFolder scratch;
    const std::string zwd = scratch / "C.ZWD";
    for (const auto& [name, part] : members) {
      EXPECT_GT(Save(zwd + "\\" + name, part, "WRLD", 0), 0);
    }
    return Text(testfiles::ReadBytes(zwd));
  }

  testfiles::TempFolder folder_;
  std::string dir_;
};

TEST_F(PartSaving, CrashAtEveryCallOfALooseSaveKeepsTheGenerations) {
  const Bytes next = Part("WRLD", 300, 9);
  Folder start = {{"CASTLE.WLD", Text(Part("WRLD", 100, 2))},
                  {"CASTLE.WL1", Text(Part("WRLD", 100, 1))},
                  {"CASTLE.WL2", Text(Part("WRLD", 100, 0))},
                  {"CASTLE.ZWD", "another world"}};
  for (bool stranger : {false, true}) {
    // A file of the user's that happens to carry the temporary name.
    if (stranger) start["___ZWD__.ZWD"] = "the user's own";
    int calls = crash_table::GenerationsAtEveryCall(dir_, start, "CASTLE.WLD", "CASTLE.WL1", "CASTLE.WL2",
                                                    "___ZWD__.ZWD", [&] {
                                                      ResetAlerts(DIALOGUE_RESULT_OK);
                                                      Save(W("CASTLE.WLD"), next, "WRLD", 1);
                                                    });
    EXPECT_GT(calls, 10);
  }
}

// A part whose own name is the temporary container's: its save never takes
// the part for what a crashed save left.
TEST_F(PartSaving, CrashAtEveryCallOfAPartNamedLikeTheTemporaryFile) {
  const Bytes next = Part("WRLD", 300, 9);
  const Folder start = {{"___ZWD__.ZWD", Text(Part("WRLD", 100, 2))},
                        {"___ZWD__.ZW1", Text(Part("WRLD", 100, 1))},
                        {"___ZWD__.ZW2", Text(Part("WRLD", 100, 0))}};
  crash_table::GenerationsAtEveryCall(dir_, start, "___ZWD__.ZWD", "___ZWD__.ZW1", "___ZWD__.ZW2",
                                      "___ZWD__.ZWD", [&] {
                                        ResetAlerts(DIALOGUE_RESULT_OK);
                                        Save(W("___ZWD__.ZWD"), next, "WRLD", 1);
                                      });
}

TEST_F(PartSaving, CrashAtEveryCallOfAMemberSaveKeepsTheGenerations) {
  const Bytes a = Part("WRLD", 200, 1), b = Part("WRLD", 70000, 2), next = Part("WRLD", 500, 3);
  const Folder start = {{"CASTLE.ZWD", Container({{"A.WLD", a}, {"B.WLD", b}})},
                        {"CASTLE.ZW1", Container({{"A.WLD", a}})},
                        {"CASTLE.ZW2", Container({{"B.WLD", b}})},
                        {"___ZWD__.ZWD", "the user's own"}};
  crash_table::GenerationsAtEveryCall(dir_, start, "CASTLE.ZWD", "CASTLE.ZW1", "CASTLE.ZW2", "___ZWD__.ZWD", [&] {
    Save(W("CASTLE.ZWD\\A.WLD"), next, "WRLD", 1);
  });
  // The member replaced, the other one kept whole.
  Bytes back(80000);
  EXPECT_EQ(LoadPart(W("CASTLE.ZWD\\B.WLD").c_str(), back.data(), 80000, "WRLD", 0),
            std::int32_t(b.size()));
}

TEST_F(PartSaving, CrashAtEveryCallOfAWholeFileWrite) {
  const std::string next(150000, 'n');  // three pieces
  const Folder start = {{"DATA.BIN", std::string(1000, 'o')}, {"OTHER.BIN", "x"}};
  crash_table::OldOrNewAtEveryCall(dir_, start, "DATA.BIN", "DATA.BIN.new", [&] {
    WriteWholeFile(W("DATA.BIN").c_str(), next.data(), std::int32_t(next.size()));
  });
}

// A target that is there but cannot be read: the save fails with the part
// store's message and nothing changes. Taken for absent, a member save would
// have written a container holding that member alone over the old one.
TEST_F(PartSaving, AnUnreadableTargetIsAnErrorAndIsLeftAlone) {
  const Bytes a = Part("WRLD", 200, 1), b = Part("SHAP", 300, 2);
  const Folder start = {{"CASTLE.ZWD", Container({{"A.WLD", a}, {"B.SHP", b}})},
                        {"CASTLE.WLD", Text(a)}};
  struct Case {
    std::string path;
    const char* file;
    int error;
    std::string text;
  } cases[] = {
      {W("CASTLE.ZWD\\C.WLD"), "CASTLE.ZWD", EIO, "ERROR: ZWD file W:\\CASTLE.ZWD could not be read or written: Input/output error."},
      {W("CASTLE.ZWD\\C.WLD"), "CASTLE.ZWD", EACCES, "ERROR: ZWD file W:\\CASTLE.ZWD - permission denied."},
      {W("CASTLE.WLD"), "CASTLE.WLD", EIO, "ERROR: World file W:\\CASTLE.WLD could not be read or written: Input/output error."},
  };
  for (const Case& c : cases) {
    for (std::uint8_t report : {0, 1}) {
      crash_table::Fill(dir_, start);
      ResetAlerts(DIALOGUE_RESULT_OK);
      ResetExitText();
      ClearFileFaults();
      FailFileCalls("open", c.file, c.error);
      EXPECT_EQ(Save(c.path, Part("WRLD", 50, 5), "WRLD", report), -1) << c.path;
      ClearFileFaults();
      if (report == 0) {
        ASSERT_NE(ExitMessagePointer, nullptr);
        EXPECT_EQ(std::string(ExitMessagePointer), c.text);
      } else {
        EXPECT_EQ(RecordedAlerts().size(), 1u) << "only the failure, no overwrite question";
      }
      EXPECT_EQ(crash_table::Differences(Snapshot(dir_), start), "") << c.path;
    }
  }
}

// The temporary container's name is a name a user may give a part or a
// world: such a file is saved like any other, and a save beside it never
// touches it.
TEST_F(PartSaving, FilesNamedLikeTheTemporaryContainerAreTheUsersOwn) {
  const Bytes a = Part("WRLD", 200, 1), b = Part("WRLD", 300, 2);
  const std::string zwd = W("___ZWD__.ZWD");
  ASSERT_GT(Save(zwd + "\\A.WLD", a, "WRLD", 0), 0);
  ASSERT_GT(Save(zwd + "\\B.WLD", b, "WRLD", 0), 0);
  Bytes back(1000);
  EXPECT_EQ(LoadPart((zwd + "\\A.WLD").c_str(), back.data(), 1000, "WRLD", 0), std::int32_t(a.size()))
      << "the first member survived the second save";
  const std::string kept = Snapshot(dir_)["___ZWD__.ZWD"];
  ASSERT_GT(Save(W("OTHER.ZWD\\A.WLD"), a, "WRLD", 0), 0);
  ASSERT_GT(Save(W("LOOSE.WLD"), a, "WRLD", 1), 0);
  EXPECT_EQ(Snapshot(dir_)["___ZWD__.ZWD"], kept);

  // A loose part of that name keeps its backups like any other.
  crash_table::Fill(dir_, {});
  for (std::size_t body : {10, 20, 30}) ASSERT_GT(Save(W("___ZWD__.ZWD"), Part("WRLD", body, 1), "WRLD", 1), 0);
  Folder after = Snapshot(dir_);
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(after["___ZWD__.ZWD"].size(), PART_HEADER_SIZE + 30);
  EXPECT_EQ(after["___ZWD__.ZW1"].size(), PART_HEADER_SIZE + 20);
  EXPECT_EQ(after["___ZWD__.ZW2"].size(), PART_HEADER_SIZE + 10);
}

TEST_F(PartSaving, ALinkAtTheTemporaryNameIsNotFollowed) {
  const Folder start = {{"PRECIOUS.TXT", "keep me"}};
  crash_table::Fill(dir_, start);
  std::filesystem::create_symlink(At("PRECIOUS.TXT"), At("___ZWD__.ZWD"));
  std::filesystem::create_symlink(At("PRECIOUS.TXT"), At("DATA.BIN.new"));
  const Bytes a = Part("WRLD", 200, 1);
  EXPECT_GT(Save(W("C.ZWD\\A.WLD"), a, "WRLD", 0), 0);
  EXPECT_GT(Save(W("A.WLD"), a, "WRLD", 1), 0);
  EXPECT_EQ(WriteWholeFile(W("DATA.BIN").c_str(), "data", 4), 4);
  Folder after = Snapshot(dir_);
  EXPECT_EQ(after["PRECIOUS.TXT"], "keep me");
  EXPECT_EQ(after["___ZWD__.ZWD"], "-> " + At("PRECIOUS.TXT"));
  EXPECT_EQ(after["DATA.BIN.new"], "-> " + At("PRECIOUS.TXT"));
  EXPECT_EQ(after["DATA.BIN"], "data");
  EXPECT_EQ(after.size(), 6u);
}

// A full disk is reported as a full disk, and the old file stays whole.
TEST_F(PartSaving, AFullDiskIsReportedAsSuch) {
  const Bytes a = Part("WRLD", 200, 1);
  const Folder start = {{"CASTLE.ZWD", Container({{"A.WLD", a}})}, {"CASTLE.WLD", Text(a)},
                        {"DATA.BIN", "old data"}};
  for (const std::string& path : {W("CASTLE.ZWD\\B.WLD"), W("CASTLE.WLD")}) {
    crash_table::Fill(dir_, start);
    ResetExitText();
    ClearFileFaults();
    FailFileCalls("write", nullptr, ENOSPC);
    EXPECT_EQ(Save(path, Part("WRLD", 100000, 2), "WRLD", 0), -1);
    ClearFileFaults();
    ASSERT_NE(ExitMessagePointer, nullptr);
    EXPECT_EQ(std::string(ExitMessagePointer),
              path.find(".ZWD") != std::string::npos ? "ERROR: ZWD file W:\\CASTLE.ZWD - disk full."
                                                     : "ERROR: World file W:\\CASTLE.WLD - disk full.");
    EXPECT_EQ(crash_table::Differences(Snapshot(dir_), start), "") << path;
  }
  ClearFileFaults();
  FailFileCalls("write", nullptr, ENOSPC);
  EXPECT_EQ(WriteWholeFile(W("DATA.BIN").c_str(), "new", 3), -1);
  EXPECT_EQ(errno, ENOSPC);
  ClearFileFaults();
  EXPECT_EQ(crash_table::Differences(Snapshot(dir_), start), "");
}

}  // namespace
