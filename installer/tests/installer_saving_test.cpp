// The installer's writers never lose the user's files: INI files edited and
// files installed survive a crash at any call with their old or their new
// content, a link at the temporary name is not followed, an INI file that
// cannot be read whole is left alone, and an installed file keeps its
// permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "install_fixture.h"
#include "installer/file_version.h"
#include "installer/ini_editor.h"
#include "platform/file_faults.h"
#include "platform/testing/crash_table.h"

namespace {

using crash_table::Folder;
using crash_table::Snapshot;

class InstallerSaving : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    ClearFileFaults();
  }
  void TearDown() override {
    ClearFileFaults();
    InstallFixture::TearDown();
  }
  std::uint32_t Install(const char* name) {
    char temporary[260] = {};
    return InstallVersionedFile(name, name, "C:\\SRC", "C:\\PROD", "", temporary, sizeof temporary);
  }
};

TEST_F(InstallerSaving, CrashAtEveryCallOfAnIniEditLeavesOldOrNew) {
  const Folder start = {{"TEST.INI", "[a]\nb=1\n[c]\nd=2\n"}, {"OTHER.INI", "[x]\n"}};
  crash_table::OldOrNewAtEveryCall(root_ + "/WINDOWS", start, "TEST.INI", "ini.tmp",
                                   [] { EditIniFile("TEST.INI", "a", "b", "3", true, false); });
}

TEST_F(InstallerSaving, CrashAtEveryCallOfAnInstallLeavesOldOrNew) {
  WriteFile(Linux("C:\\SRC\\UP.DLL"), VersionedBytes(4, 2, "newer-source"));
  const Folder start = {{"UP.DLL", VersionedBytes(4, 0, "installed")}, {"README.TXT", "read me"}};
  crash_table::OldOrNewAtEveryCall(Linux("C:\\PROD"), start, "UP.DLL", "SET*", [&] { Install("UP.DLL"); });
}

TEST_F(InstallerSaving, ALinkAtTheTemporaryNameIsNotFollowed) {
  WriteFile(root_ + "/PRECIOUS.TXT", "keep me");
  WriteFile(root_ + "/WINDOWS/TEST.INI", "[a]\nb=1\n");
  std::filesystem::create_symlink(root_ + "/PRECIOUS.TXT", root_ + "/WINDOWS/ini.tmp");
  EditIniFile("TEST.INI", "a", "b", "2", true, false);
  EXPECT_EQ(ReadFile(root_ + "/PRECIOUS.TXT"), "keep me");
  EXPECT_EQ(ReadFile(root_ + "/WINDOWS/TEST.INI"), "[a]\nb=2\n");
  EXPECT_TRUE(std::filesystem::is_symlink(root_ + "/WINDOWS/ini.tmp"));
}

TEST_F(InstallerSaving, AnIniFileThatCannotBeReadWholeIsLeftAlone) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  WriteFile(root_ + "/WINDOWS/TEST.INI", many);
  for (const char* call : {"open", "read"}) {
    ClearFileFaults();
    FailFileCalls(call, "TEST.INI", EIO);
    EditIniFile("TEST.INI", "preferences", "path", "C:\\PROD", true, false);
    ClearFileFaults();
    EXPECT_EQ(ReadFile(root_ + "/WINDOWS/TEST.INI"), many) << call;
  }
}

TEST_F(InstallerSaving, AFullDiskOrAFailedFlushLeavesTheInstalledFile) {
  WriteFile(Linux("C:\\SRC\\UP.DLL"), VersionedBytes(4, 2, "newer-source"));
  const Folder start = {{"UP.DLL", VersionedBytes(4, 0, "installed")}};
  struct Case {
    const char* call;
    int error;
    std::uint32_t result;
  } cases[] = {{"write", ENOSPC, VIF_OUTOFSPACE}, {"sync", EIO, VIF_TEMPFILE | VIF_CANNOTRENAME}};
  for (const Case& c : cases) {
    crash_table::Fill(Linux("C:\\PROD"), start);
    ClearFileFaults();
    FailFileCalls(c.call, "SET", c.error);
    EXPECT_EQ(Install("UP.DLL"), c.result) << c.call;
    ClearFileFaults();
    EXPECT_EQ(crash_table::Differences(Snapshot(Linux("C:\\PROD")), start), "") << c.call;
  }
}

TEST_F(InstallerSaving, AnInstalledFileKeepsItsPermissionBits) {
  WriteFile(Linux("C:\\SRC\\TOOL"), VersionedBytes(4, 2, "new tool"));
  WriteFile(Linux("C:\\PROD\\TOOL"), VersionedBytes(4, 0, "old tool"));
  chmod(Linux("C:\\PROD\\TOOL").c_str(), 0750);
  ASSERT_EQ(Install("TOOL"), 0u);
  struct stat st;
  ASSERT_EQ(stat(Linux("C:\\PROD\\TOOL").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile(Linux("C:\\PROD\\TOOL")), VersionedBytes(4, 2, "new tool"));
}

}  // namespace
