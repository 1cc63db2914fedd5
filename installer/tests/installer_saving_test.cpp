// The installer's writers never lose the user's files: INI files edited and
// files installed survive a crash at any call with their old or their new
// content, a link at the temporary name is not followed, an INI file that
// cannot be read whole is left alone, and an installed file keeps its
// permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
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

// The lines of a folder's list, each split at its tabs.
std::vector<std::vector<std::string>> ListEntries(const std::string& list) {
  std::vector<std::vector<std::string>> entries;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::vector<std::string> fields;
    std::size_t from = at;
    for (std::size_t tab = list.find('\t', from); tab < end; tab = list.find('\t', from)) {
      fields.push_back(list.substr(from, tab - from));
      from = tab + 1;
    }
    fields.push_back(list.substr(from, end - from));
    entries.push_back(fields);
    at = end + 1;
  }
  return entries;
}

// What a crash may leave beside the installation: a new file not yet in
// place (an installed file's, or the list's).
bool IsLeftOver(const std::string& name) {
  return (name.rfind("SET", 0) == 0 && name.find(".TMP") == 8) || name.rfind("setara.lst.new", 0) == 0;
}

// The list tells the truth about `folder`: every file there but the list and
// what a crash left is named, and each name it gives a file that is there
// carries the hash of what the file holds (the only one, or one of the two
// while a replacement was under way).
void ExpectTheListTellsTheTruth(const Folder& folder, int call) {
  ASSERT_TRUE(folder.count("setara.lst")) << "no list after a crash at call " << call;
  std::set<std::string> named;
  for (const std::vector<std::string>& entry : ListEntries(folder.at("setara.lst"))) {
    named.insert(entry[0]);
    const auto it = folder.find(entry[0]);
    if (it == folder.end()) continue;
    ASSERT_GE(entry.size(), 2u) << entry[0] << " without a hash after a crash at call " << call;
    const std::string hash = Sha256Hex(it->second);
    EXPECT_TRUE(hash == entry[1] || (entry.size() > 2 && hash == entry[2]))
        << entry[0] << ": the list vouches for other content after a crash at call " << call;
  }
  for (const auto& [name, content] : folder) {
    if (name == "setara.lst" || IsLeftOver(name)) continue;
    EXPECT_TRUE(named.count(name)) << name << " is not in the list after a crash at call " << call;
  }
}

// An upgrade removes, renames, adds and renews the files an earlier version
// installed. Stopped at any of its file calls as a crash would stop it, it
// leaves every file whole, as the earlier version or the upgrade put it
// (the renamed one under one of its names), a list that tells the truth, and
// an installation that the same upgrade, run again, takes to its end.
TEST_F(InstallerSaving, AnUpgradeCrashedAtEveryFileCallLeavesOldOrNewAndTheNextRunEndsIt) {
  const std::string folder = Linux("C:\\PROD");
  Installer().options[0] = {"All", "MAIN", true};
  Installer().optionCount = 1;
  const Folder version1Source = {{"OLD.DLL", "old library"},
                                 {"PLUGIN.DLL", "plug-in"},
                                 {"KEEP.DLL", VersionedBytes(1, 0, "kept one")},
                                 {"YIS.CFG", "settings one"}};
  crash_table::Fill(Linux("C:\\SRC"), version1Source);
  RunScript("[MAIN]\ncopy OLD.DLL %A\ncopy PLUGIN.DLL %A\ncopy KEEP.DLL %A\ncopy YIS.CFG %A YIS.CFG settings\n");
  ASSERT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
  const Folder version1 = Snapshot(folder);
  ASSERT_EQ(version1.size(), 5u);

  crash_table::Fill(Linux("C:\\SRC"), {{"NEW.DLL", "new library"},
                                       {"KEEP.DLL", VersionedBytes(2, 0, "kept two")},
                                       {"YIS.CFG", "settings two"}});
  const std::string upgrade =
      "[MAIN]\ndelete %A%\\OLD.DLL\nrename %A%\\PLUGIN.DLL %A%\\NPPLUGIN.DLL\ncopy NEW.DLL %A%\ncopy KEEP.DLL %A%\n"
      "copy YIS.CFG %A% YIS.CFG settings\ncomment Upgraded.\n";
  auto upgradeRun = [&] {
    ResetRun();
    Installer().options[0] = {"All", "MAIN", true};
    Installer().optionCount = 1;
    RunScript(upgrade);
  };
  upgradeRun();
  ASSERT_EQ(MainInstallWindow().result, DIALOG_ID_OK);
  const Folder version2 = Snapshot(folder);
  ASSERT_EQ(crash_table::Differences(crash_table::Without(version2, {"setara.lst"}),
                                     {{"NPPLUGIN.DLL", "plug-in"},
                                      {"NEW.DLL", "new library"},
                                      {"KEEP.DLL", VersionedBytes(2, 0, "kept two")},
                                      {"YIS.CFG", "settings two"}}),
            "");
  auto sortedList = [](const Folder& f) {
    std::vector<std::vector<std::string>> entries = ListEntries(f.at("setara.lst"));
    std::sort(entries.begin(), entries.end());
    return entries;
  };

  const int calls = crash_table::CrashAtEveryCall(
      [&] { crash_table::Fill(folder, version1); }, upgradeRun,
      [&](int call) {
        const Folder after = Snapshot(folder);
        for (const auto& [name, content] : after) {
          if (name == "setara.lst" || IsLeftOver(name)) continue;
          const bool old = version1.count(name) != 0 && version1.at(name) == content;
          const bool renewed = version2.count(name) != 0 && version2.at(name) == content;
          EXPECT_TRUE(old || renewed) << name << " is neither version after a crash at call " << call;
        }
        for (const char* name : {"KEEP.DLL", "YIS.CFG"}) {
          EXPECT_TRUE(after.count(name)) << name << " gone after a crash at call " << call;
        }
        EXPECT_TRUE(after.count("PLUGIN.DLL") + after.count("NPPLUGIN.DLL") == 1)
            << "the renamed file under both names or none after a crash at call " << call;
        ExpectTheListTellsTheTruth(after, call);
      },
      [&](int call) {
        EXPECT_EQ(MainInstallWindow().result, DIALOG_ID_OK) << "the run after a crash at call " << call;
        const std::vector<std::string> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Upgraded.") << "the run after a crash at call " << call;
        for (const std::string& line : log) {
          EXPECT_NE(line.rfind("Refusing", 0), 0u) << line << " in the run after a crash at call " << call;
          EXPECT_EQ(line.find("Kept your own"), std::string::npos) << line << " after a crash at call " << call;
        }
        const Folder after = Snapshot(folder);
        EXPECT_EQ(crash_table::Differences(crash_table::Without(after, {"setara.lst"}),
                                           crash_table::Without(version2, {"setara.lst"})),
                  "")
            << "the run after a crash at call " << call;
        EXPECT_EQ(sortedList(after), sortedList(version2)) << "the run after a crash at call " << call;
      });
  EXPECT_GT(calls, 20);
}

}  // namespace
