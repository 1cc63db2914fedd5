/*
 * Checks the directory-style listing made by ListFiles for real folders, for binary world
 * containers and for text-form worlds. The fixture builds a small folder on disk, maps it to drive
 * L and fixes the system messages that supply patterns and keywords. A test then passes a
 * DOS-style pattern to List, which hands ListFiles a fresh buffer and copies the returned
 * null-ended list into strings for comparison. The system messages and the drive root are
 * process-wide, so they are put back after each test.
 */
#include "world/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/system_messages.h"
#include "include/part_header.h"
#include "platform/path_map.h"
#include "platform/tests/test_folder.h"

namespace {

// Builds a container image: a zeroed header with signature and tag, a little-endian member count,
// then one 22-byte entry per name. The count is a separate argument so that a test can claim more
// members than it stores.
std::string Container(const std::vector<std::string>& names, std::uint16_t storedCount) {
  std::string bytes(PART_HEADER_SIZE, '\0');
  std::memcpy(bytes.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(bytes.data() + PART_HEADER_TAG, ".ZWD", 4);
  bytes.push_back(static_cast<char>(storedCount & 0xFF));
  bytes.push_back(static_cast<char>(storedCount >> 8));
  for (const std::string& name : names) {
    std::string entry(22, '\0');
    // At most 14 bytes of a name are copied, so the last 8 bytes of an entry stay zero.
    std::memcpy(entry.data(), name.data(), std::min<std::size_t>(name.size(), 14));
    bytes += entry;
  }
  return bytes;
}

// Walks the pointer list up to its null end and copies the texts, so a result stays valid when the
// next List call refills the buffer.
std::vector<std::string> Names(char** list) {
  std::vector<std::string> names;
  for (char** p = list; *p != nullptr; ++p) names.push_back(*p);
  return names;
}

class FileListTest : public testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    SystemMessageTable[311] = "*.ZWD";
    SystemMessageTable[312] = "*.YVS";
    SystemMessageTable[313] = "\x10.";
    SystemMessageTable[314] = "\x10..";
    SystemMessageTable[315] = "Type:";
    SystemMessageTable[316] = "NumFiles:";
    SystemMessageTable[317] = "File:";
    root_ = MakeTestFolder("filelist");
    WriteTextFile(root_ + "/Sub/x.txt", "x");
    // The empty name and the one starting with a dot are counted among the five members, but the
    // listing is expected to leave them out.
    WriteTextFile(root_ + "/castle.zwd",
                  Container({"CASTLE.WLD", "", ".HIDDEN", "CASTLE.PAL", "SOUNDS.SND"}, 5));
    WriteTextFile(root_ + "/tower.wld", "w");
    WriteTextFile(root_ + "/locked.wld", "w");
    chmod((root_ + "/locked.wld").c_str(), 0444);
    WriteTextFile(root_ + "/.secret.wld", "w");
    WriteTextFile(root_ + "/averyverylongname.wld", "w");
    WriteTextFile(root_ + "/t.yvs",
                  "; text world\nType: .ZWD\nsomething NumFiles: 3\n"
                  "File: ONE.WLD\nFile: TWO.PAL\nFile: THREE.WLD\nType: WRLD End_File\n");
    SetDriveRoot('L', root_.c_str());
    // One bit per drive letter, A in bit 0; with all bits set no drive is masked, whatever an
    // earlier test left behind.
    ListDriveMask = 0xFFFFFFFFu;
  }
  void TearDown() override {
    SetDriveRoot('L', nullptr);
    RestoreBuiltInSystemMessages();
  }
  std::vector<std::string> List(const char* pattern, std::int32_t size = 4096) {
    // The buffer has exactly the size that ListFiles is told, so a write past the stated size
    // leaves the vector's elements.
    buffer_.assign(static_cast<std::size_t>(size), 0);
    return Names(ListFiles(pattern, buffer_.data(), size));
  }
  std::string root_;
  std::vector<char> buffer_;
};

// The first character is a mark and also decides the order: 0x10 for folders, 0x1F for worlds, and
// a space, 0x20, for ordinary matches. Ascending byte order therefore gives the three groups in
// turn.
TEST_F(FileListTest, FolderListingSortsFoldersWorldsThenFiles) {
  // A drive's root has no "." entry; read-only, hidden and long names are
  // left out.
  const std::vector<std::string> expected = {"\x10SUB", "\x1F" "CASTLE.ZWD", "\x1FT.YVS",
                                             " TOWER.WLD"};
  EXPECT_EQ(List("L:\\*.WLD"), expected);
  // A pattern naming worlds lists no extra world entries.
  const std::vector<std::string> worlds = {"\x10SUB", " CASTLE.ZWD"};
  EXPECT_EQ(List("L:\\*.ZWD"), worlds);
  // Below the root the folder's own "." entry matches "*.*".
  const std::vector<std::string> sub = {"\x10.", " X.TXT"};
  EXPECT_EQ(List("L:\\SUB\\*.*"), sub);
}

// Members come out sorted by name rather than in stored order: CASTLE.WLD is stored first but
// follows CASTLE.PAL. Both dot entries are present here, unlike in a drive's root.
TEST_F(FileListTest, ContainerMembersAreListed) {
  const std::vector<std::string> all = {"\x10.", "\x10..", " CASTLE.PAL", " CASTLE.WLD",
                                        " SOUNDS.SND"};
  EXPECT_EQ(List("L:\\CASTLE.ZWD\\*.*"), all);
  const std::vector<std::string> worlds = {"\x10.", "\x10..", " CASTLE.WLD"};
  EXPECT_EQ(List("l:\\castle.zwd\\*.wld"), worlds);
}

TEST_F(FileListTest, BrokenContainersListOnlyWhatIsWhole) {
  // Claims 40 members but holds two and a half entries.
  std::string broken = Container({"A.WLD", "B.WLD", "C.WLD"}, 40);
  // An entry is 22 bytes, so cutting 11 leaves half of C.WLD, which must not be listed.
  broken.erase(broken.end() - 11, broken.end());
  WriteTextFile(root_ + "/broken.zwd", broken);
  const std::vector<std::string> expected = {"\x10.", "\x10..", " A.WLD", " B.WLD"};
  EXPECT_EQ(List("L:\\BROKEN.ZWD\\*.*"), expected);
  WriteTextFile(root_ + "/notpart.zwd", "just text");
  const std::vector<std::string> fixed = {"\x10.", "\x10.."};
  EXPECT_EQ(List("L:\\NOTPART.ZWD\\*.*"), fixed);
}

TEST_F(FileListTest, TextFormWorldMembersAreListed) {
  // Unlike a binary container, a text-form world gives no dot entries, and TWO.PAL falls to the
  // pattern.
  const std::vector<std::string> expected = {" ONE.WLD", " THREE.WLD"};
  EXPECT_EQ(List("L:\\T.YVS\\*.WLD"), expected);
  // The type here is WRLD and not .ZWD, so nothing is listed although a count and a file name
  // follow.
  WriteTextFile(root_ + "/bad.yvs", "Type: WRLD NumFiles: 1 File: X.WLD");
  EXPECT_TRUE(List("L:\\BAD.YVS\\*.*").empty());
  // The list is read as the member look-up reads it: anywhere in the file,
  // with the count as a number token ("$2").
  WriteTextFile(root_ + "/long.yvs", "type: .zwd\n; " + std::string(70000, 'c') +
                                         "\nNumFiles: $2 File: FAR.WLD File: NEAR.WLD File: NOT.WLD\n");
  // The count token stands for 2, so the third name, NOT.WLD, is not reached even though it
  // matches the pattern.
  const std::vector<std::string> far = {" FAR.WLD", " NEAR.WLD"};
  EXPECT_EQ(List("L:\\LONG.YVS\\*.WLD"), far);
}

TEST_F(FileListTest, MaskedDrivesAndSmallBuffers) {
  // L is the twelfth letter, so this clears bit 11.
  ListDriveMask &= ~(1u << ('L' - 'A'));
  EXPECT_TRUE(List("L:\\*.*").empty());
  ListDriveMask = 0;
  ResetFileListMask();
  EXPECT_EQ(ListDriveMask, 0xFFFFFFFFu);
  // 30 bytes: "\x10SUB" (5 bytes) leaves 25, "\x1FCASTLE.ZWD" (12) leaves
  // 13, and no entry is started with 16 bytes or fewer left.
  const std::vector<std::string> two = {"\x10SUB", "\x1F" "CASTLE.ZWD"};
  EXPECT_EQ(List("L:\\*.*", 30), two);
  EXPECT_TRUE(List("L:\\*.*", 0).empty());
}

TEST_F(FileListTest, AtMost199Entries) {
  // Numbers from 1000 to 1229 keep the same width, so text order equals numeric order. The
  // 100000-byte buffer is far larger than 230 short names need, which leaves the entry limit as
  // the thing that stops the list.
  for (int i = 0; i < 230; ++i) WriteTextFile(root_ + "/many/F" + std::to_string(1000 + i) + ".BIN", "");
  auto names = List("L:\\MANY\\*.BIN", 100000);
  ASSERT_EQ(names.size(), 199u);
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
}

}  // namespace
