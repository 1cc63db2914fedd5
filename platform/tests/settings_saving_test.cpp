// Saving settings (profile files and the registry hives) never loses what the
// file held: not when it cannot be read, not at a crash at any call, not
// through a link at the temporary name, not the comments in a hive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_faults.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/testing/crash_table.h"
#include "platform/tests/test_folder.h"

namespace {

using crash_table::Folder;
using crash_table::Snapshot;

class SettingsSaving : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("settings");
    setenv("ORVANE_WINDOWS_DIR", folder_.c_str(), 1);
    // Cleared here and in TearDown, because a failed ASSERT can leave a test while its faults are
    // still set.
    ClearFileFaults();
  }
  void TearDown() override {
    ClearFileFaults();
    unsetenv("ORVANE_WINDOWS_DIR");
    std::filesystem::remove_all(folder_);
  }
  std::string At(const std::string& name) const { return folder_ + "/" + name; }
  void Fill(const Folder& files) { crash_table::Fill(folder_, files); }
  std::string folder_;
};

// Each value is the number of its section, so a lost or mixed-up entry shows: for n = 2 the text
// is [section0], key=0, [section1], key=1.
std::string ManySections(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "[section" + std::to_string(i) + "]\nkey=" + std::to_string(i) + "\n";
  return text;
}

// The same for a hive, with keys Software\Key0 to Software\Key(n-1). The blank line before each
// header is the layout the registry code writes itself.
std::string ManyKeys(int n) {
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < n; ++i) text += "\n[Software\\Key" + std::to_string(i) + "]\n\"v\"=\"" + std::to_string(i) + "\"\n";
  return text;
}

// A file that is there but cannot be read is not taken for an empty one.
TEST_F(SettingsSaving, AnUnreadableFileIsNeitherReadAsEmptyNorWritten) {
  // Many entries, so that a save starting from an empty file would lose something plain to see.
  // The last ones are section39 and Software\Key60, which the end of the test asks for.
  const Folder start = {{"Orvane.INI", ManySections(40)}, {"HKEY_CURRENT_USER.REG", ManyKeys(61)}};
  // A failed read shows the fault alone; a failed open also stops the new
  // file beside the target, whose name contains the target's.
  const struct {
    const char* call;
    int error;
  } cases[] = {{"read", EIO}, {"open", EIO}, {"open", EACCES}};
  for (const auto& c : cases) {
    Fill(start);
    ClearFileFaults();
    FailFileCalls(c.call, "Orvane.INI", c.error);
    FailFileCalls(c.call, "HKEY_CURRENT_USER.REG", c.error);
    // A write first needs the old contents. If these are out of reach it has to report failure,
    // since writing only the new entry would drop the others.
    EXPECT_FALSE(WriteProfileString("preferences", "path", "C:\\W", "Orvane.INI"));
    EXPECT_FALSE(CreateRegistryKey(RegistryHive::CurrentUser, "Software\\New"));
    EXPECT_FALSE(SetRegistryValue(RegistryHive::CurrentUser, "Software\\Key1", "v", REGISTRY_SZ, "x", 2));
    // The faults go first, because the snapshot has to read the same files.
    ClearFileFaults();
    // Compares the whole folder, so a new file left beside the target would fail the test too.
    EXPECT_EQ(Snapshot(folder_), start) << c.call;
  }
  // Read again, both files are whole: the next write keeps every entry.
  ASSERT_TRUE(WriteProfileString("preferences", "path", "C:\\W", "Orvane.INI"));
  // The default of -1 cannot be mistaken for a stored value, so 39 means that the last section is
  // still there.
  EXPECT_EQ(GetProfileInt("section39", "key", -1, "Orvane.INI"), 39);
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, "Software\\New"));
  EXPECT_TRUE(RegistryKeyExists(RegistryHive::CurrentUser, "Software\\Key60"));
}

// Each writer changes an entry in the middle of its file, so there are entries on both sides that
// a half-written file could lose.
TEST_F(SettingsSaving, CrashAtEveryCallLeavesOldOrNewSettings) {
  struct Writer {
    const char* file;
    std::string start;
    // The lambdas capture nothing and so fit a plain function pointer; they find the folder
    // through the environment variable.
    bool (*save)();
  } writers[] = {
      {"Orvane.INI", ManySections(3),
       [] { return WriteProfileString("section1", "key", "changed", "Orvane.INI"); }},
      {"HKEY_CURRENT_USER.REG", ManyKeys(3),
       [] { return SetRegistryValue(RegistryHive::CurrentUser, "Software\\Key1", "v", REGISTRY_SZ, "changed", 8); }},
  };
  for (const Writer& w : writers) {
    // The second file is one that no writer touches.
    const Folder start = {{w.file, w.start}, {"OTHER.INI", "[a]\nb=c\n"}};
    crash_table::OldOrNewAtEveryCall(folder_, start, w.file, std::string(w.file) + ".new", [&] { w.save(); });
  }
}

TEST_F(SettingsSaving, LinksAtTheTemporaryNamesAreNotFollowed) {
  Fill({{"PRECIOUS.TXT", "keep me"}, {"Orvane.INI", "[a]\nb=1\n"}, {"HKEY_CURRENT_USER.REG", "REGEDIT4\n"}});
  // The links have the names under which a save makes its new file. A save that opened them as
  // they are would put the settings into PRECIOUS.TXT.
  std::filesystem::create_symlink(At("PRECIOUS.TXT"), At("Orvane.INI.new"));
  std::filesystem::create_symlink(At("PRECIOUS.TXT"), At("HKEY_CURRENT_USER.REG.new"));
  ASSERT_TRUE(WriteProfileString("a", "b", "2", "Orvane.INI"));
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, "Software"));
  Folder after = Snapshot(folder_);
  EXPECT_EQ(after["PRECIOUS.TXT"], "keep me");
  EXPECT_EQ(after["Orvane.INI"], "[a]\nb=2\n");
  EXPECT_EQ(after["HKEY_CURRENT_USER.REG"], "REGEDIT4\n\n[Software]\n");
  // Three files and two links.
  EXPECT_EQ(after.size(), 5u) << "the links stay, nothing else appears";
}

TEST_F(SettingsSaving, CommentsAndUnreadLinesOfAHiveAreKept) {
  // Mixes what the reader understands with what it does not: comments, a value of no known form,
  // and a header without its bracket followed by a value.
  const std::string hive =
      "REGEDIT4\n; written by hand\n\n[Software\\Quillon]\n; the viewer's folder\n\"Path\"=\"C:\\\\Q\"\n"
      "\"Odd\"=something new\n[Broken\n\"E\"=\"2\"\n\n[Software\\Other]\n@=\"x\"\n";
  Fill({{"HKEY_CURRENT_USER.REG", hive}});
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "Path", REGISTRY_SZ, "D:\\Q", 5));
  // The second save starts from the file the first one wrote, so whatever is kept has to survive
  // being read and written twice.
  ASSERT_TRUE(SetRegistryValue(RegistryHive::CurrentUser, "Software\\Other", "New", REGISTRY_SZ, "y", 2));
  // The whole text is compared, so order and blank lines count as well: Path changes in its place,
  // and New goes to the end of its own key.
  EXPECT_EQ(Snapshot(folder_)["HKEY_CURRENT_USER.REG"],
            "REGEDIT4\n; written by hand\n\n[Software\\Quillon]\n; the viewer's folder\n\"Path\"=\"D:\\\\Q\"\n"
            "\"Odd\"=something new\n[Broken\n\"E\"=\"2\"\n\n[Software\\Other]\n@=\"x\"\n\"New\"=\"y\"\n");
  std::uint32_t type = 0;
  std::string data;
  EXPECT_FALSE(QueryRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "E", &type, &data))
      << "a value under a broken key header belongs to no key";
}

TEST_F(SettingsSaving, APrivateSettingsFileStaysPrivate) {
  Fill({{"Orvane.INI", "[a]\nb=1\n"}, {"HKEY_CURRENT_USER.REG", "REGEDIT4\n"}});
  // A save makes a new file beside the old one, so the old mode has to be carried over. Two
  // different modes are used, as one fixed mode could not satisfy both checks.
  chmod(At("Orvane.INI").c_str(), 0600);
  chmod(At("HKEY_CURRENT_USER.REG").c_str(), 0640);
  ASSERT_TRUE(WriteProfileString("a", "b", "2", "Orvane.INI"));
  ASSERT_TRUE(CreateRegistryKey(RegistryHive::CurrentUser, "Software"));
  struct stat st;
  ASSERT_EQ(stat(At("Orvane.INI").c_str(), &st), 0);
  // The mask leaves out the file type, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(At("HKEY_CURRENT_USER.REG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsSaving, AFullDiskLeavesTheSettingsAsTheyWere) {
  const Folder start = {{"Orvane.INI", ManySections(5)}, {"HKEY_CURRENT_USER.REG", ManyKeys(5)}};
  Fill(start);
  ClearFileFaults();
  // The disk fills up only at the write, when the old contents have been read; the old file has to
  // stay until the new one is complete.
  FailFileCalls("write", nullptr, ENOSPC);
  EXPECT_FALSE(WriteProfileString("section1", "key", "changed", "Orvane.INI"));
  EXPECT_FALSE(SetRegistryValue(RegistryHive::CurrentUser, "Software\\Key1", "v", REGISTRY_SZ, "x", 2));
  ClearFileFaults();
  // Also shows that no partly written new file stays behind.
  EXPECT_EQ(Snapshot(folder_), start);
}

}  // namespace
