// Parts saved and loaded as loose files and container members: round trips,
// backups, the 32-member limit, failures that must leave files untouched, and
// the search for bare part names.
#include "world/part_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "include/part_header.h"
#include "world/file_names.h"
#include "world/part_format.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/test_files.h"

namespace {

using testfiles::Bytes;
using testfiles::ReadBytes;
using testfiles::TempFolder;
using testfiles::WriteBytes;

// A part image of `tag` with `body_size` bytes of numbered body.
Bytes Part(const char* tag, std::size_t body_size, std::uint8_t seed = 1) {
  Bytes b(PART_HEADER_SIZE + body_size, 0);
  std::memcpy(b.data(), PartSignature, PART_SIGNATURE_SIZE);
  if (tag != nullptr) std::memcpy(b.data() + PART_HEADER_TAG, tag, std::strlen(tag));
  b[254] = 4;
  for (std::size_t i = 0; i < body_size; ++i) b[PART_HEADER_SIZE + i] = std::uint8_t(i * 7 + seed);
  return b;
}

struct Entry {
  std::string name;
  std::uint32_t offset;
  std::uint32_t size;
};

std::vector<Entry> DirectoryOf(const Bytes& c) {
  std::vector<Entry> out;
  int count = c[256] | c[257] << 8;
  for (int i = 0; i < count && i < 32; ++i) {
    const std::uint8_t* e = c.data() + 258 + 22 * i;
    out.push_back({std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 14)),
                   ReadU32LE(e + 14), ReadU32LE(e + 18)});
  }
  return out;
}

class PartStore : public testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    VersionQuestionMode = 2;
    QuietPartErrors = 0;
    PartSearchEnabled = 1;
    PartSizeProbe = 0;
    ConfigurationBankFolder = nullptr;
    ResetExitText();
  }
  void TearDown() override { ConfigurationBankFolder = nullptr; }

  std::string Member(const std::string& container, const char* member) {
    return container + "\\" + member;
  }

  TempFolder folder_;
};

TEST_F(PartStore, ContainerRoundTripMemberByMember) {
  const std::string zwd = folder_ / "CASTLE.ZWD";
  struct M {
    const char* name;
    const char* tag;
    Bytes data;
  } members[] = {
      {"CASTLE.CFG", "CNFG", Part("CNFG", 300, 1)},
      {"CASTLE.WLD", "WRLD", Part("WRLD", 70000, 2)},  // more than one copy piece
      {"CASTLE.PAL", "PALT", Part("PALT", 768, 3)},
      {"LIB.REX", nullptr, Bytes{1, 2, 3}},            // stored as it is, no header
  };
  for (M& m : members) {
    ASSERT_EQ(SavePart(Member(zwd, m.name).c_str(), m.data.data(), std::int32_t(m.data.size()), m.tag, 0),
              std::int32_t(m.data.size()))
        << m.name << " " << ExitMessagePointer;
  }
  const Bytes container = ReadBytes(zwd);
  std::vector<Entry> dir = DirectoryOf(container);
  ASSERT_EQ(dir.size(), 4u);
  std::uint32_t at = 258 + 22 * 4;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    EXPECT_EQ(dir[i].name, members[i].name);
    EXPECT_EQ(dir[i].offset, at);  // back to back in directory order
    at += dir[i].size;
  }
  EXPECT_EQ(container.size(), at);
  EXPECT_TRUE(TagMatches(container.data() + PART_HEADER_TAG, ".ZWD"));
  EXPECT_EQ(ReadU32LE(container.data() + PART_HEADER_SAVE_COUNTER), 3u);  // created, then 3 saves

  for (M& m : members) {
    std::string path = Member(zwd, m.name);
    EXPECT_EQ(GetPartSize(path.c_str(), m.tag, 0), std::int32_t(m.data.size())) << m.name;
    Bytes back(m.data.size() + 10);
    ASSERT_EQ(LoadPart(path.c_str(), back.data(), std::int32_t(back.size()), m.tag, 0),
              std::int32_t(m.data.size()));
    back.resize(m.data.size());
    EXPECT_EQ(back, m.data) << m.name;  // the save updated the caller's header in place
  }
  // Backups of the container: two generations.
  EXPECT_TRUE(testfiles::Exists(folder_ / "CASTLE.ZW1"));
  EXPECT_TRUE(testfiles::Exists(folder_ / "CASTLE.ZW2"));
  EXPECT_FALSE(testfiles::Exists(folder_ / "___ZWD__.ZWD"));
}

TEST_F(PartStore, ThirtyThirdMemberIsRefusedAndTheContainerKept) {
  const std::string zwd = folder_ / "FULL.ZWD";
  Bytes part = Part("SHAP", 10);
  for (int i = 0; i < 32; ++i) {
    std::string name = "M" + std::to_string(i) + ".SHP";
    ASSERT_EQ(SavePart(Member(zwd, name.c_str()).c_str(), part.data(), std::int32_t(part.size()), "SHAP", 0),
              std::int32_t(part.size()));
  }
  const Bytes before = ReadBytes(zwd);
  EXPECT_EQ(SavePart(Member(zwd, "M32.SHP").c_str(), part.data(), std::int32_t(part.size()), "SHAP", 0), -1);
  EXPECT_NE(std::string(ExitMessagePointer).find(" - ZWD directory full."), std::string::npos)
      << ExitMessagePointer;
  EXPECT_EQ(ReadBytes(zwd), before);
}

TEST_F(PartStore, ReplacingAMemberAsksEvenWithoutReporting) {
  const std::string zwd = folder_ / "ASK.ZWD";
  Bytes first = Part("WRLD", 50, 1), second = Part("WRLD", 80, 2);
  ASSERT_GT(SavePart(Member(zwd, "A.WLD").c_str(), first.data(), std::int32_t(first.size()), "WRLD", 0), 0);
  EXPECT_TRUE(RecordedAlerts().empty());

  ResetAlerts(DIALOGUE_RESULT_CANCEL);
  const Bytes before = ReadBytes(zwd);
  EXPECT_EQ(SavePart(Member(zwd, "a.wld").c_str(), second.data(), std::int32_t(second.size()), "WRLD", 0), -1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].style, 3);
  EXPECT_EQ(ReadBytes(zwd), before);

  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(SavePart(Member(zwd, "a.wld").c_str(), second.data(), std::int32_t(second.size()), "WRLD", 0),
            std::int32_t(second.size()));
  std::vector<Entry> dir = DirectoryOf(ReadBytes(zwd));
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_EQ(dir[0].name, "A.WLD");
  EXPECT_EQ(dir[0].size, second.size());
}

TEST_F(PartStore, LooseFileKeepsTwoBackupGenerations) {
  const std::string wld = folder_ / "CASTLE.WLD";
  std::vector<Bytes> saves = {Part("WRLD", 10, 1), Part("WRLD", 20, 2), Part("WRLD", 30, 3)};
  for (Bytes& b : saves) {
    ASSERT_EQ(SavePart(wld.c_str(), b.data(), std::int32_t(b.size()), "WRLD", 1), std::int32_t(b.size()));
  }
  EXPECT_EQ(ReadBytes(wld), saves[2]);
  EXPECT_EQ(ReadBytes(folder_ / "CASTLE.WL1"), saves[1]);
  EXPECT_EQ(ReadBytes(folder_ / "CASTLE.WL2"), saves[0]);
  EXPECT_EQ(RecordedAlerts().size(), 2u);  // the overwrite question, twice
  EXPECT_EQ(testfiles::FolderNames(folder_.path()).size(), 3u);
}

// Paths as long as Linux allows: a container deep in folders spelt in mixed
// case takes a member, keeps its backup and gives the member back; an error
// names the whole path as it was written; a path longer than Linux allows is
// refused and writes nothing, rather than reaching a file under a cut name.
TEST_F(PartStore, PathsAsLongAsLinuxAllows) {
  std::filesystem::path deep = folder_.path();
  while (deep.string().size() < 3000) deep /= "Worlds Of " + std::string(40, 'q');
  std::filesystem::create_directories(deep);
  const std::string zwd = (deep / "Castle.zwd").string();
  const std::string member = Member(zwd, "castle.wld");
  Bytes first = Part("WRLD", 10, 1), second = Part("WRLD", 20, 2);
  ASSERT_EQ(SavePart(member.c_str(), first.data(), std::int32_t(first.size()), "WRLD", 1), std::int32_t(first.size()));
  ASSERT_EQ(SavePart(member.c_str(), second.data(), std::int32_t(second.size()), "WRLD", 1), std::int32_t(second.size()));
  EXPECT_TRUE(std::filesystem::exists(deep / "Castle.zw1"));
  EXPECT_EQ(DirectoryOf(ReadBytes(zwd))[0].name, "CASTLE.WLD");
  Bytes back(1000);
  EXPECT_EQ(LoadPart(member.c_str(), back.data(), 1000, "WRLD", 0), std::int32_t(second.size()));
  back.resize(second.size());
  EXPECT_EQ(back, second);

  PartSearchEnabled = 1;
  EXPECT_EQ(GetPartSize(Member(zwd, "NONE.WLD").c_str(), "WRLD", 0), -1);
  // Shown in one form of path: the member after a "/" like the folders.
  EXPECT_EQ(std::string(ExitMessagePointer), "ERROR: World file " + zwd + "/NONE.WLD not found.");

  std::string tooLong = deep.string();
  while (tooLong.size() <= MAX_PATH_TEXT) tooLong += "/" + std::string(200, 'z');
  const std::string names[] = {tooLong + "/CASTLE.WLD", Member(tooLong + ".ZWD", "CASTLE.WLD")};
  const auto before = testfiles::FolderNames(deep);
  for (const std::string& path : names) {
    EXPECT_EQ(SavePart(path.c_str(), first.data(), std::int32_t(first.size()), "WRLD", 0), -1);
    EXPECT_NE(std::string(ExitMessagePointer).find("could not be read or written"), std::string::npos);
    EXPECT_EQ(GetPartSize(path.c_str(), "WRLD", 0), -1);
  }
  EXPECT_EQ(testfiles::FolderNames(deep), before);
}

// A rename that cannot happen (a folder holds the backup's name): the save
// fails, and the file, its backup and the folder are as they were.
TEST_F(PartStore, FailedReplaceLeavesFileAndBackups) {
  for (const char* target : {"CASTLE.WLD", "CASTLE.ZWD\\CASTLE.WLD"}) {
    TempFolder f;
    std::string path = f / target;
    Bytes old = Part("WRLD", 40, 1), next = Part("WRLD", 60, 2);
    ASSERT_GT(SavePart(path.c_str(), old.data(), std::int32_t(old.size()), "WRLD", 0), 0);
    std::string file = std::string(target).find(".ZWD") != std::string::npos ? f / "CASTLE.ZWD" : path;
    char one[PATH_BUFFER_SIZE];
    ASSERT_TRUE(BackupName(file.c_str(), '1', one));
    std::filesystem::create_directories(std::string(one) + "/blocker");
    const Bytes before = ReadBytes(file);
    const auto names = testfiles::FolderNames(f.path());

    ResetAlerts(DIALOGUE_RESULT_OK);
    EXPECT_EQ(SavePart(path.c_str(), next.data(), std::int32_t(next.size()), "WRLD", 1), -1) << target;
    EXPECT_EQ(ReadBytes(file), before) << target;
    EXPECT_EQ(testfiles::FolderNames(f.path()), names) << target;
  }
}

TEST_F(PartStore, ReadOnlyTargetsAreNotWritten) {
  const std::string wld = folder_ / "RO.WLD";
  Bytes b = Part("WRLD", 10);
  ASSERT_GT(SavePart(wld.c_str(), b.data(), std::int32_t(b.size()), "WRLD", 0), 0);
  std::filesystem::permissions(wld, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const Bytes before = ReadBytes(wld);
  Bytes other = Part("WRLD", 99);
  EXPECT_EQ(SavePart(wld.c_str(), other.data(), std::int32_t(other.size()), "WRLD", 1), -1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);  // the read-only alert, no question
  EXPECT_EQ(RecordedAlerts()[0].style, 1);
  EXPECT_EQ(ReadBytes(wld), before);
  // The refusal of a loose file is shown even to a caller that silences part
  // errors: it is the answer to the user's own save.
  ResetAlerts(DIALOGUE_RESULT_OK);
  QuietPartErrors = 1;
  EXPECT_EQ(SavePart(wld.c_str(), other.data(), std::int32_t(other.size()), "WRLD", 1), -1);
  QuietPartErrors = 0;
  EXPECT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(ReadBytes(wld), before);
}

TEST_F(PartStore, MemberFaultsNameTheFileAndKindAsked) {
  const std::string zwd = folder_ / "C.ZWD";
  Bytes w = Part("WRLD", 10);
  ASSERT_GT(SavePart(Member(zwd, "A.WLD").c_str(), w.data(), std::int32_t(w.size()), "WRLD", 0), 0);
  struct Case {
    std::string path;
    const char* tag;
    std::string text;
  } cases[] = {
      // A member its container lacks: the whole path asked for, spelt as
      // the caller spelt it (the folder here is in small letters).
      {Member(zwd, "NONE.WLD"), "WRLD", "ERROR: World file " + zwd + "/NONE.WLD not found."},
      // A container that is not there: its path, with the kind the caller wanted.
      {Member(folder_ / "GONE.ZWD", "A.WLD"), "WRLD",
       "ERROR: World file " + std::string(folder_ / "GONE.ZWD") + " not found."},
  };
  for (const Case& c : cases) {
    PartSearchEnabled = 1;
    EXPECT_EQ(GetPartSize(c.path.c_str(), c.tag, 0), -1) << c.path;
    EXPECT_EQ(std::string(ExitMessagePointer), c.text);
    Bytes back(100);
    EXPECT_EQ(LoadPart(c.path.c_str(), back.data(), 100, c.tag, 0), -1) << c.path;
    EXPECT_EQ(std::string(ExitMessagePointer), c.text);
  }
  // Copying a member out knows no kind: the container is named as binary.
  const char* out = nullptr;
  const std::string gone = folder_ / "GONE.ZWD";
  PartSearchEnabled = 1;
  EXPECT_EQ(ExtractMemberToTemp(Member(gone, "YIS.REX").c_str(), &out, 0), -1);
  EXPECT_EQ(std::string(ExitMessagePointer), "ERROR: Binary file " + gone + " not found.");
}

TEST_F(PartStore, RefusedSavesWriteNothing) {
  Bytes b = Part("WRLD", 10);
  struct Case {
    std::string path;
    std::int32_t size;
    const char* text;
  } cases[] = {
      {"C:\\W\\CASTLE.YVS\\CASTLE.WLD", 10, "ERROR: World file C:\\W\\CASTLE.YVS\\CASTLE.WLD can't save to .YVS script file."},
      {"A.YAS", 10, "ERROR: World file A.YAS can't save to .YAS script file."},
      {"EMPTY.WLD", 0, "ERROR: World file EMPTY.WLD - no data to save."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SavePart(c.path.c_str(), b.data(), c.size, "WRLD", 0), -1) << c.path;
    EXPECT_STREQ(ExitMessagePointer, c.text);
  }
  EXPECT_EQ(SavePart((folder_ / "A.YAS").c_str(), b.data(), 10, "WRLD", 0), -1);
  EXPECT_TRUE(testfiles::FolderNames(folder_.path()).empty());
}

TEST_F(PartStore, SizeProbeOfLooseFiles) {
  Bytes small = Part("WRLD", 0);
  small.resize(200);  // starts with the signature, but is no whole header
  WriteBytes(folder_ / "SMALL.WLD", small);
  EXPECT_EQ(GetPartSize((folder_ / "SMALL.WLD").c_str(), "WRLD", 0), -1);
  // Without a tag no header is needed: a small binary block measures fine.
  EXPECT_EQ(GetPartSize((folder_ / "SMALL.WLD").c_str(), nullptr, 0), 200);
  EXPECT_EQ(GetPartSize((folder_ / "NONE.WLD").c_str(), "WRLD", 0), -1);
  Bytes world = Part("WRLD", 500);
  WriteBytes(folder_ / "W.WLD", world);
  EXPECT_EQ(GetPartSize((folder_ / "W.WLD").c_str(), "WRLD", 0), std::int32_t(world.size()));
  EXPECT_EQ(GetPartSize((folder_ / "W.WLD").c_str(), "SHAP", 0), -1);
  Bytes back(100);
  EXPECT_EQ(LoadPart((folder_ / "W.WLD").c_str(), back.data(), 100, "WRLD", 0), -1);  // too large
}

// A container built by hand: a stored count of 40 and names without NULs.
TEST_F(PartStore, HostileDirectoriesAreBounded) {
  Bytes c = Part(".ZWD", 0);
  c.push_back(40);
  c.push_back(0);
  const std::uint32_t data = 258 + 22 * 40;
  Bytes member = Part("SHAP", 4);
  for (int i = 0; i < 40; ++i) {
    char name[14];
    std::memset(name, 'A' + (i % 26), 14);  // fourteen letters, no NUL
    name[0] = char('0' + i / 26);
    c.insert(c.end(), name, name + 14);
    Bytes field(8);
    WriteU32LE(field.data(), data + std::uint32_t(member.size()) * std::uint32_t(i));
    WriteU32LE(field.data() + 4, std::uint32_t(member.size()));
    c.insert(c.end(), field.begin(), field.end());
  }
  for (int i = 0; i < 40; ++i) c.insert(c.end(), member.begin(), member.end());
  WriteBytes(folder_ / "H.ZWD", c);

  // Entry 31 is read (its name cut to 13 characters); entry 32 is beyond the limit.
  std::string name31 = "1" + std::string(12, char('A' + 31 % 26));
  std::string name32 = "1" + std::string(12, char('A' + 32 % 26));
  EXPECT_EQ(GetPartSize(Member(folder_ / "H.ZWD", name31.c_str()).c_str(), "SHAP", 0),
            std::int32_t(member.size()));
  EXPECT_EQ(GetPartSize(Member(folder_ / "H.ZWD", name32.c_str()).c_str(), "SHAP", 0), -1);
}

// A directory entry that says its member runs past the container's end is
// refused when the member is measured, before anyone sets memory aside for
// it; one that ends exactly at the end is whole.
TEST_F(PartStore, AMemberPastTheContainersEndIsRefused) {
  const std::string zwd = folder_ / "P.ZWD";
  Bytes a = Part("WRLD", 300, 1);
  ASSERT_GT(SavePart(Member(zwd, "A.WLD").c_str(), a.data(), std::int32_t(a.size()), "WRLD", 0), 0);
  Bytes c = ReadBytes(zwd);
  constexpr std::size_t kFirstSize = 256 + 2 + 14 + 4;  // header, count, name, offset
  const std::uint32_t offset = ReadU32LE(&c[kFirstSize - 4]);
  ASSERT_EQ(offset + a.size(), c.size());
  QuietPartErrors = 1;
  for (const auto& [size, expected] : {std::pair<std::uint32_t, std::int32_t>{std::uint32_t(a.size()), std::int32_t(a.size())},
                                       {std::uint32_t(a.size()) + 1, -1},
                                       {0x40000172u, -1}}) {
    WriteU32LE(c.data() + kFirstSize, size);
    WriteBytes(zwd, c);
    EXPECT_EQ(GetPartSize(Member(zwd, "A.WLD").c_str(), "WRLD", 0), expected) << size;
  }
}

TEST_F(PartStore, ResolvesBareNamesThroughTheLoadedWorld) {
  const std::string zwd = folder_ / "CASTLE.ZWD";
  Bytes palette = Part("PALT", 768), world = Part("WRLD", 10), config = Part("CNFG", 10);
  ASSERT_GT(SavePart(Member(zwd, "CASTLE.CFG").c_str(), config.data(), std::int32_t(config.size()), "CNFG", 0), 0);
  ASSERT_GT(SavePart(Member(zwd, "CASTLE.WLD").c_str(), world.data(), std::int32_t(world.size()), "WRLD", 0), 0);
  std::string loaded_from = zwd + "\\";
  ConfigurationBankFolder = loaded_from.c_str();
  // Folders keep their spelling; part names are in capitals.
  const std::string folder_text = folder_.path().string() + "/";

  // Not in the container, not in its folder: the program folder, which is
  // the running program's own folder unless Orvane.INI names another.
  TempFolder windows;
  setenv("ORVANE_WINDOWS_DIR", windows.path().c_str(), 1);
  setenv("ORVANE_PROGRAM_FOLDER", "/opt/orvane", 1);
  PartSearchEnabled = 1;  // as a load sets it; saves clear it
  EXPECT_STREQ(ResolvePartPath("palette.pal", "PALT"), "C:\\opt\\orvane\\PALETTE.PAL");
  testfiles::WriteText(windows / "Orvane.INI", "[preferences]\npath=D:\\INSTALLED\\\n");
  PartSearchEnabled = 1;
  EXPECT_STREQ(ResolvePartPath("palette.pal", "PALT"), "D:\\INSTALLED\\PALETTE.PAL");
  unsetenv("ORVANE_PROGRAM_FOLDER");
  unsetenv("ORVANE_WINDOWS_DIR");
  // In the container's folder.
  WriteBytes(folder_ / "PALETTE.PAL", palette);
  PartSearchEnabled = 1;
  EXPECT_EQ(std::string(ResolvePartPath("PALETTE.PAL", "PALT")), folder_text + "PALETTE.PAL");
  // In the container itself.
  ASSERT_GT(SavePart(Member(zwd, "PALETTE.PAL").c_str(), palette.data(), std::int32_t(palette.size()), "PALT", 0), 0);
  PartSearchEnabled = 1;
  EXPECT_EQ(std::string(ResolvePartPath("PALETTE.PAL", "PALT")), zwd + "\\PALETTE.PAL");
  // The configuration is never searched.
  EXPECT_STREQ(ResolvePartPath("X.CFG", "CNFG"), "X.CFG");
  // A container given whole resolves to its first member of the kind.
  EXPECT_EQ(std::string(ResolvePartPath(zwd.c_str(), "WRLD")), zwd + "\\CASTLE.WLD");
  EXPECT_EQ(std::string(ResolvePartPath(zwd.c_str(), "SHAP")), zwd);
  // And loads from there.
  Bytes back(1000);
  EXPECT_EQ(LoadPart(zwd.c_str(), back.data(), 1000, "WRLD", 0), std::int32_t(world.size()));
}

TEST_F(PartStore, MemberToTemporaryFile) {
  const std::string zwd = folder_ / "LIBS.ZWD";
  Bytes library = testfiles::Bytes(100000, 0x5A);
  ASSERT_GT(SavePart(Member(zwd, "YIS.REX").c_str(), library.data(), std::int32_t(library.size()), nullptr, 0), 0);
  const char* out = nullptr;
  ASSERT_EQ(ExtractMemberToTemp(Member(zwd, "yis.rex").c_str(), &out, 0), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ReadBytes(out), library);
  std::filesystem::remove(out);

  const std::string plain = folder_ / "PLAIN.DLL";
  ASSERT_EQ(ExtractMemberToTemp(plain.c_str(), &out, 0), 0);
  EXPECT_EQ(out, plain.c_str());
  EXPECT_EQ(ExtractMemberToTemp(Member(zwd, "NONE.REX").c_str(), &out, 0), -1);
}

TEST_F(PartStore, TextFormMembersAreMeasuredButNotLoaded) {
  testfiles::WriteText(folder_ / "T.YVS", "Type: .ZWD NumFiles: 1 File: T.WLD Type: WRLD x End_File");
  std::string member = Member(folder_ / "T.YVS", "T.WLD");
  EXPECT_EQ(GetPartSize(member.c_str(), "WRLD", 0), 21);  // "Type: WRLD x End_File"
  Bytes back(100);
  EXPECT_EQ(LoadPart(member.c_str(), back.data(), 100, "WRLD", 0), -1);
  EXPECT_EQ(GetPartSize(Member(folder_ / "T.YVS", "U.WLD").c_str(), "WRLD", 0), -1);
}

}  // namespace

namespace {

// Damaged containers: every read answers a size, the bytes or -1, and a save
// into one either works or leaves it exactly as it was.
TEST_F(PartStore, DamagedContainersNeverCrashOrSpread) {
  const std::string zwd = folder_ / "D.ZWD";
  Bytes a = Part("WRLD", 300, 1), b = Part("SHAP", 200, 2);
  ASSERT_GT(SavePart(Member(zwd, "A.WLD").c_str(), a.data(), std::int32_t(a.size()), "WRLD", 0), 0);
  ASSERT_GT(SavePart(Member(zwd, "B.SHP").c_str(), b.data(), std::int32_t(b.size()), "SHAP", 0), 0);
  const Bytes good = ReadBytes(zwd);
  std::mt19937 rng(99);
  Bytes buffer(4096);
  QuietPartErrors = 1;
  for (int round = 0; round < 400; ++round) {
    Bytes bad = good;
    // Damage the header, count and directory most of the time.
    std::size_t span = round % 3 == 0 ? bad.size() : 258 + 44;
    for (int k = 0; k < 4; ++k) bad[rng() % span] = std::uint8_t(rng());
    if (round % 5 == 0) bad.resize(rng() % bad.size());
    WriteBytes(zwd, bad);
    for (const char* m : {"A.WLD", "B.SHP"}) {
      std::string path = Member(zwd, m);
      std::int32_t size = GetPartSize(path.c_str(), nullptr, 0);
      std::int32_t got = LoadPart(path.c_str(), buffer.data(), std::int32_t(buffer.size()), nullptr, 0);
      EXPECT_TRUE(got == -1 || (got >= 0 && got <= std::int32_t(buffer.size()))) << got;
      EXPECT_GE(size, -1);
    }
    Bytes c = Part("PALT", 10);
    std::int32_t saved = SavePart(Member(zwd, "C.PAL").c_str(), c.data(), std::int32_t(c.size()), "PALT", 0);
    if (saved < 0) {
      EXPECT_EQ(ReadBytes(zwd), bad);
    }
    std::filesystem::remove(folder_ / "D.ZW1");
    std::filesystem::remove(folder_ / "D.ZW2");
  }
  EXPECT_FALSE(testfiles::Exists(folder_ / "___ZWD__.ZWD"));
}

}  // namespace
