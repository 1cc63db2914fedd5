// The build's data tool replaces its output files without ever leaving one
// cut short: a build stopped at any file call leaves the old file or the new
// one, and the next build finishes the job.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/testing/crash_table.h"
#include "platform/tests/test_folder.h"
#include "sysdata/sysdata_part.h"

namespace {

TEST(SysdataWriting, CrashAtEveryCallLeavesTheOldOrTheNewFile) {
  const std::string folder = MakeTestFolder("sysdata-writing");
  const std::vector<std::uint8_t> bytes(70000, 0x5A);
  const crash_table::Folder start = {{"YIS.MSG", "the messages of the last build"}, {"YIS.CFG", "cfg"}};
  crash_table::OldOrNewAtEveryCall(folder, start, "YIS.MSG", "YIS.MSG.new", [&] {
    std::string error;
    WriteBytesToFile(folder + "/YIS.MSG", bytes, &error);
  });
  ClearFileFaults();
}

TEST(SysdataWriting, AFailureNamesTheFileAndItsReason) {
  const std::string folder = MakeTestFolder("sysdata-failing");
  crash_table::Fill(folder, {{"YIS.MSG", "old"}});
  ClearFileFaults();
  FailFileCalls("write", nullptr, ENOSPC);
  std::string error;
  EXPECT_FALSE(WriteBytesToFile(folder + "/YIS.MSG", std::vector<std::uint8_t>(10, 1), &error));
  ClearFileFaults();
  EXPECT_EQ(error, "cannot write " + folder + "/YIS.MSG: No space left on device");
  EXPECT_EQ(crash_table::Snapshot(folder), (crash_table::Folder{{"YIS.MSG", "old"}}));
}

}  // namespace
