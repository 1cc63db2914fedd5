// Extraction of ARJ archives made by the arj program itself and of small
// archives built here, byte for byte against the originals; damaged and
// hostile archives must fail cleanly and never write outside their folder.
#include "world/arj_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "world/tests/test_files.h"

namespace {

using testfiles::Bytes;
using testfiles::ReadBytes;
using testfiles::TempFolder;
using testfiles::WriteBytes;

std::vector<std::string> g_messages;
void Capture(const char* message) { g_messages.push_back(message); }

class ArjExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    SetArchiveMessageSink(Capture);
  }
  void TearDown() override { SetArchiveMessageSink(nullptr); }
};

bool HaveArj() { return std::system("command -v arj >/dev/null 2>&1") == 0; }

// Runs arj in `folder` with the given arguments; true on success.
bool RunArj(const TempFolder& folder, const std::string& args) {
  std::string command = "cd '" + folder.path().string() + "' && arj " + args + " -y >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Data that exercises every decoder path: text, runs, near repeats, noise.
Bytes MixedData(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  const char* words[] = {"castle ", "object ", "shape ", "viewpoint ", "palette ", "\r\n", "light "};
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 40; ++i) {
          for (const char* w = words[rng() % 7]; *w; ++w) out.push_back(std::uint8_t(*w));
        }
        break;
      case 1:
        out.insert(out.end(), 1 + rng() % 600, std::uint8_t(rng()));
        break;
      case 2:
        if (out.size() > 100) {
          std::size_t from = out.size() - 1 - rng() % std::min<std::size_t>(out.size() - 1, 20000);
          std::size_t n = 3 + rng() % 300;
          for (std::size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
        }
        break;
      default:
        for (int i = 0; i < 500; ++i) out.push_back(std::uint8_t(rng()));
    }
  }
  out.resize(size);
  return out;
}

Bytes TextData(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += "; line " + std::to_string(i) + " of the world text\nType: WRLD " + std::to_string(i * 7) + "\n";
  }
  return Bytes(text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// A small archive writer for cases the arj program cannot make: odd names,
// unknown methods and types. Members are stored (method 0) unless told.

std::uint32_t ReferenceCrc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct Member {
  std::string name;
  Bytes data;
  std::uint8_t method = 0;
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint8_t host = 0;
  std::uint32_t claimed = 0;  // the original size the header gives; 0: the data's
  Bytes unpacked;  // for compressed data: what it unpacks to (its size and CRC go in the header)
};

void PutHeader(Bytes& out, const std::string& name, std::uint8_t type, const Member* m) {
  Bytes basic = {30, 11, 1, std::uint8_t(m ? m->host : 0), std::uint8_t(m ? m->flags : 0),
                 std::uint8_t(m ? m->method : 0), type, 0};
  Put32(basic, 0x5A8C1E22);
  Put32(basic, m ? std::uint32_t(m->data.size()) : 0);
  const Bytes* original = m == nullptr ? nullptr : m->unpacked.empty() ? &m->data : &m->unpacked;
  Put32(basic, m ? (m->claimed != 0 ? m->claimed : std::uint32_t(original->size())) : 0);
  Put32(basic, m ? ReferenceCrc(original->data(), original->size()) : 0);
  Put16(basic, 0);
  Put16(basic, 0x20);
  Put16(basic, 0);
  basic.insert(basic.end(), name.begin(), name.end());
  basic.push_back(0);
  basic.push_back(0);  // comment
  Put16(out, 60000);
  Put16(out, unsigned(basic.size()));
  out.insert(out.end(), basic.begin(), basic.end());
  Put32(out, ReferenceCrc(basic.data(), basic.size()));
  Put16(out, 0);  // no extended headers
}

Bytes BuildArchive(const std::vector<Member>& members) {
  Bytes out;
  PutHeader(out, "BUILT.ARJ", 2, nullptr);
  for (const Member& m : members) {
    PutHeader(out, m.name, m.type, &m);
    out.insert(out.end(), m.data.begin(), m.data.end());
  }
  Put16(out, 60000);
  Put16(out, 0);
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Compressed data written bit by bit, most significant bit first.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= std::uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
  std::size_t used_ = 0;
};

// One block of the sliding-window Huffman method holding only literals 0 to
// 16, whose codes take every length from 1 to 16: byte k < 15 is k ones and a
// zero, bytes 15 and 16 are fifteen ones and a zero or sixteen ones.
Bytes DeepCodeBlock(const Bytes& literals) {
  BitWriter w;
  w.Put(std::uint32_t(literals.size()), 16);
  // The code-length code: lengths 1 to 16 are its symbols 3 to 18, four bits
  // each (symbol s is s - 3), symbols 0 to 2 unused.
  w.Put(19, 5);
  for (int s = 0; s < 19; ++s) {
    w.Put(s < 3 ? 0 : 4, 3);
    if (s == 2) w.Put(0, 2);  // no run of zero lengths after the third
  }
  // The character code: seventeen lengths through the code-length code.
  w.Put(17, 9);
  for (int k = 0; k < 17; ++k) w.Put(std::uint32_t((k < 15 ? k + 1 : 16) + 2 - 3), 4);
  // The position code: one symbol and no bits (there are no matches).
  w.Put(0, 5);
  w.Put(0, 5);
  for (std::uint8_t k : literals) {
    if (k < 15) {
      w.Put((1u << (k + 1)) - 2, k + 1);
    } else {
      w.Put(k == 15 ? 0xFFFEu : 0xFFFFu, 16);
    }
  }
  return w.bytes();
}

// The fast method with literals (a zero bit and the byte) and, after the
// first two bytes, a match of three bytes from two back now and then.
Bytes FastStream(const Bytes& unpacked) {
  BitWriter w;
  for (std::size_t i = 0; i < unpacked.size();) {
    if (i >= 2 && i + 3 <= unpacked.size() && unpacked[i] == unpacked[i - 2] &&
        unpacked[i + 1] == unpacked[i - 1] && unpacked[i + 2] == unpacked[i]) {
      w.Put(0b10, 2);     // a length code of one bit
      w.Put(0, 1);        // length 3
      w.Put(0, 1);        // the narrowest distance code
      w.Put(1, 9);        // two bytes back
      i += 3;
    } else {
      w.Put(unpacked[i++], 9);
    }
  }
  return w.bytes();
}

// ---------------------------------------------------------------------------

class ArjMethod : public ArjExtract, public ::testing::WithParamInterface<int> {};

TEST_P(ArjMethod, ExtractsEveryMemberByteForByte) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder source, target;
  struct File {
    std::string name;
    Bytes data;
  } files[] = {
      {"WORLD.ZWD", MixedData(4600000, 1)},  // more than two output buffers: each is used again
      {"SMALL.BIN", MixedData(3000, 2)},
      {"EMPTY.DAT", {}},
      {"RUNS.BIN", Bytes(70000, 0x41)},
      {"LAST.TXT", TextData(500)},
  };
  std::string names;
  for (const File& f : files) {
    WriteBytes(source / f.name, f.data);
    names += " " + f.name;
  }
  std::string method = std::to_string(GetParam());
  ASSERT_TRUE(RunArj(source, "a -m" + method + " PACK.ARJ" + names));
  std::filesystem::copy_file(source / "PACK.ARJ", target / "PACK.ZWC");

  const char* last = ExtractArchive((target / "PACK.ZWC").c_str());
  ASSERT_NE(last, nullptr) << (g_messages.empty() ? "" : g_messages.back());
  EXPECT_EQ(std::string(last), target / "LAST.TXT");
  for (const File& f : files) {
    EXPECT_EQ(ReadBytes(target / f.name), f.data) << f.name;
  }
  EXPECT_TRUE(g_messages.empty());
  // Only the members and the archive itself: no temporary file is left.
  EXPECT_EQ(testfiles::FolderNames(target.path()).size(), std::size(files) + 1);
}

// Many small members: their compressed data ends at every distance from a
// read of eight bytes, and from the point where the fast loops hand over to
// the checked steps. One member's byte counts follow the Fibonacci numbers,
// so that its codes run to the longest length and through the sub-tables.
TEST_P(ArjMethod, MembersEndingAtEveryByteOfARefill) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder source, target;
  std::vector<std::pair<std::string, Bytes>> files;
  for (std::size_t size = 1; size <= 48; ++size) {
    files.push_back({"S" + std::to_string(size) + ".BIN", MixedData(size, unsigned(size))});
    files.push_back({"L" + std::to_string(size) + ".BIN", MixedData(2000 + 37 * size, unsigned(100 + size))});
  }
  Bytes skewed;
  std::uint32_t a = 1, b = 1;
  for (int symbol = 0; symbol < 24; ++symbol) {
    skewed.insert(skewed.end(), a, std::uint8_t(symbol * 11));
    std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(skewed.begin(), skewed.end(), std::mt19937(77));
  files.push_back({"SKEWED.BIN", skewed});
  std::string names;
  for (const auto& [name, data] : files) {
    WriteBytes(source / name, data);
    names += " " + name;
  }
  ASSERT_TRUE(RunArj(source, "a -m" + std::to_string(GetParam()) + " PACK.ARJ" + names));
  std::filesystem::copy_file(source / "PACK.ARJ", target / "PACK.ARJ");

  ASSERT_NE(ExtractArchive((target / "PACK.ARJ").c_str()), nullptr) << (g_messages.empty() ? "" : g_messages.back());
  for (const auto& [name, data] : files) EXPECT_EQ(ReadBytes(target / name), data) << name;
  EXPECT_TRUE(g_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, ArjMethod, ::testing::Values(0, 1, 2, 3, 4));

// Hand-made members of both methods whose data ends at every bit and byte
// position of a refill, one with codes of every length up to 16 bits.
TEST_F(ArjExtract, HandMadeMembersEndingAtEveryPositionOfARefill) {
  TempFolder folder;
  std::vector<Member> members;
  std::mt19937 rng(41);
  for (std::size_t count = 1; count <= 90; ++count) {
    Bytes deep(count);
    for (auto& k : deep) k = std::uint8_t(rng() % 17);
    deep[count - 1] = std::uint8_t(15 + count % 2);  // the longest codes at the very end
    members.push_back({"D" + std::to_string(count) + ".BIN", DeepCodeBlock(deep), 1});
    members.back().unpacked = deep;

    Bytes fast(count);
    for (auto& byte : fast) byte = std::uint8_t("ab"[rng() % 2]);
    members.push_back({"F" + std::to_string(count) + ".BIN", FastStream(fast), 4});
    members.back().unpacked = fast;
  }
  WriteBytes(folder / "HAND.ARJ", BuildArchive(members));

  ASSERT_NE(ExtractArchive((folder / "HAND.ARJ").c_str()), nullptr) << (g_messages.empty() ? "" : g_messages.back());
  EXPECT_TRUE(g_messages.empty()) << g_messages.front();
  for (const Member& m : members) EXPECT_EQ(ReadBytes(folder / m.name), m.unpacked) << m.name;
}

// The window's buffers serve one member after another: a match of a later
// member that reaches back before its own first byte is bad data, refused
// with its message, while the member before it stays.
TEST_F(ArjExtract, AMatchBeforeTheMembersFirstByteIsRefused) {
  TempFolder folder;
  const Bytes first = Text("abcabcabcabc");
  BitWriter reaching;
  reaching.Put(0b10, 2);  // a match of three bytes
  reaching.Put(0, 1);
  reaching.Put(0, 1);
  reaching.Put(2, 9);  // from three bytes back, with none written yet
  std::vector<Member> members{{"FIRST.BIN", FastStream(first), 4}, {"SECOND.BIN", reaching.bytes(), 4}};
  members[0].unpacked = first;
  members[1].unpacked = Text("abc");
  WriteBytes(folder / "REACH.ARJ", BuildArchive(members));

  EXPECT_EQ(ExtractArchive((folder / "REACH.ARJ").c_str()), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Bad Huffman code (2)");
  EXPECT_EQ(ReadBytes(folder / "FIRST.BIN"), first);
  EXPECT_FALSE(testfiles::Exists(folder / "SECOND.BIN"));
}

// The CRC of every member length around the steps it is computed in (single
// bytes, 16 and 64 at a time) and of large members, from any alignment: a
// wrong CRC would reject a good member.
TEST_F(ArjExtract, ChecksMembersOfEveryLengthAroundTheCrcSteps) {
  TempFolder folder;
  std::vector<Member> members;
  std::mt19937 rng(31);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 150; ++size) sizes.push_back(size);
  for (std::size_t size : {255u, 256u, 257u, 1023u, 1024u, 1025u, 65535u, 65536u, 65537u, 1000003u}) sizes.push_back(size);
  for (std::size_t size : sizes) {
    Bytes data(size);
    for (auto& byte : data) byte = std::uint8_t(rng());
    members.push_back({"M" + std::to_string(size) + ".BIN", data});
  }
  WriteBytes(folder / "CRC.ARJ", BuildArchive(members));

  ASSERT_NE(ExtractArchive((folder / "CRC.ARJ").c_str()), nullptr) << (g_messages.empty() ? "" : g_messages.back());
  EXPECT_TRUE(g_messages.empty()) << g_messages.front();
  for (const Member& m : members) EXPECT_EQ(ReadBytes(folder / m.name), m.data) << m.name;
}

// A full disk met while a large member's buffers are being written: the
// extraction ends with its message and leaves no partly written file.
TEST_P(ArjMethod, AFullDiskEndsTheExtractionAndLeavesNoFile) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder source, target;
  WriteBytes(source / "WORLD.ZWD", MixedData(4600000, 6));
  ASSERT_TRUE(RunArj(source, "a -m" + std::to_string(GetParam()) + " PACK.ARJ WORLD.ZWD"));
  std::filesystem::copy_file(source / "PACK.ARJ", target / "PACK.ZWC");
  ClearFileFaults();
  FailFileCalls("write", nullptr, ENOSPC);
  EXPECT_EQ(ExtractArchive((target / "PACK.ZWC").c_str()), nullptr);
  ClearFileFaults();
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages.back(), "Can't write file. Disk full?");
  EXPECT_EQ(testfiles::FolderNames(target.path()).size(), 1u);  // the archive alone
}

TEST_F(ArjExtract, TextMembersAndCommentsFromArj) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder folder;
  Bytes text = TextData(3000);
  Bytes binary = MixedData(50000, 3);
  WriteBytes(folder / "NOTES.TXT", text);
  WriteBytes(folder / "DATA.BIN", binary);
  testfiles::WriteText(folder / "ARC.CMT", "An archive comment\nof two lines\n");
  testfiles::WriteText(folder / "FILE.CMT", "A member comment\n");
  ASSERT_TRUE(RunArj(folder, "a -m4 -t1 KEEP.ARJ NOTES.TXT -zARC.CMT"));
  ASSERT_TRUE(RunArj(folder, "a -m1 -t0 KEEP.ARJ DATA.BIN"));
  ASSERT_TRUE(RunArj(folder, "c KEEP.ARJ NOTES.TXT -jzFILE.CMT"));
  std::filesystem::remove(folder / "NOTES.TXT");
  std::filesystem::remove(folder / "DATA.BIN");

  const char* last = ExtractArchive((folder / "KEEP.ARJ").c_str());
  ASSERT_NE(last, nullptr) << (g_messages.empty() ? "" : g_messages.back());
  EXPECT_EQ(std::string(last), folder / "DATA.BIN");
  EXPECT_EQ(ReadBytes(folder / "NOTES.TXT"), text);
  EXPECT_EQ(ReadBytes(folder / "DATA.BIN"), binary);
}

TEST_F(ArjExtract, TextMemberHasTheTopBitCleared) {
  TempFolder folder;
  Member m{"HIGH.TXT", {'a', 0xE9, 'b', 0x80, '\n'}, 0, 1};
  WriteBytes(folder / "HIGH.ARJ", BuildArchive({m}));
  ASSERT_NE(ExtractArchive((folder / "HIGH.ARJ").c_str()), nullptr);
  EXPECT_EQ(ReadBytes(folder / "HIGH.TXT"), (Bytes{'a', 0x69, 'b', 0x00, '\n'}));
}

TEST_F(ArjExtract, ArchivePathForms) {
  TempFolder folder;
  Bytes archive = BuildArchive({{"OUT.ZWD", Text("world")}});
  struct Case {
    const char* file_on_disk;
    const char* path_given;
  } cases[] = {
      {"WORLD.ARJ", "WORLD"},
      {"WORLD", "WORLD."},
      {"WORLD.ZWC", "WORLD.ZWC"},
  };
  for (const Case& c : cases) {
    WriteBytes(folder / c.file_on_disk, archive);
    const char* last = ExtractArchive((folder / c.path_given).c_str());
    ASSERT_NE(last, nullptr) << c.path_given;
    EXPECT_EQ(std::string(last), folder / "OUT.ZWD");
    std::filesystem::remove(folder / c.file_on_disk);
  }
}

TEST_F(ArjExtract, MissingAndForeignFiles) {
  TempFolder folder;
  EXPECT_EQ(ExtractArchive((folder / "NONE.ZWC").c_str()), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Can't open " + (folder / "NONE.ZWC"));

  g_messages.clear();
  testfiles::WriteText(folder / "PLAIN.ZWC", "no archive here \x60\xEA\x10");
  EXPECT_EQ(ExtractArchive((folder / "PLAIN.ZWC").c_str()), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], folder / "PLAIN.ZWC" + " is not an ARJ archive");
}

TEST_F(ArjExtract, FindsTheArchiveBehindAStubBelowTheScanLimit) {
  TempFolder folder;
  Bytes archive = BuildArchive({{"A.BIN", MixedData(1000, 4)}});
  for (std::size_t stub : {100u, 24000u, 26000u}) {
    Bytes file = MixedData(stub, 5);
    file.insert(file.end(), archive.begin(), archive.end());
    WriteBytes(folder / "SFX.ZWC", file);
    const char* last = ExtractArchive((folder / "SFX.ZWC").c_str());
    if (stub < 25000) {
      EXPECT_NE(last, nullptr) << stub;
    } else {
      EXPECT_EQ(last, nullptr);
      EXPECT_EQ(g_messages.back(), folder / "SFX.ZWC" + " is not an ARJ archive");
    }
  }
}

TEST_F(ArjExtract, TwoMembersReturnTheSecond) {
  TempFolder folder;
  WriteBytes(folder / "TWO.ARJ", BuildArchive({{"FIRST.CFG", Text("1")}, {"SECOND.WLD", Text("22")}}));
  const char* last = ExtractArchive((folder / "TWO.ARJ").c_str());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::string(last), folder / "SECOND.WLD");
  EXPECT_EQ(ReadBytes(folder / "FIRST.CFG"), Text("1"));
}

TEST_F(ArjExtract, StoredNamesNeverLeaveTheFolder) {
  TempFolder outer;
  std::filesystem::create_directories(outer.path() / "inner");
  const std::string inner = outer / "inner";
  struct Case {
    const char* stored;
    std::uint8_t flags;
    const char* lands_as;  // null: skipped
  } cases[] = {
      {"../ESCAPE.TXT", 0x10, "ESCAPE.TXT"},
      {"..\\..\\UP.TXT", 0, "UP.TXT"},
      {"/tmp/ABSOLUTE.TXT", 0x10, "ABSOLUTE.TXT"},
      {"C:\\WINDOWS\\DRIVE.TXT", 0, "DRIVE.TXT"},
      {"D:NODIR.TXT", 0, "NODIR.TXT"},
      {"SUB/DIR/DEEP.TXT", 0x10, "DEEP.TXT"},
      {"..", 0, nullptr},
      {"", 0, nullptr},
      {"SUB/", 0x10, nullptr},
  };
  std::vector<Member> members;
  for (const Case& c : cases) {
    Member m{c.stored, Text(std::string("content of ") + c.stored)};
    m.flags = c.flags;
    members.push_back(m);
  }
  members.push_back({"END.TXT", Text("end")});
  WriteBytes(inner + "/NAMES.ARJ", BuildArchive(members));

  const char* last = ExtractArchive((inner + "/NAMES.ARJ").c_str());
  ASSERT_NE(last, nullptr) << (g_messages.empty() ? "" : g_messages.back());
  EXPECT_EQ(std::string(last), inner + "/END.TXT");
  for (const Case& c : cases) {
    if (c.lands_as) {
      EXPECT_EQ(ReadBytes(inner + "/" + c.lands_as), Text(std::string("content of ") + c.stored));
    }
  }
  EXPECT_EQ(testfiles::FolderNames(outer.path()), std::vector<std::string>{"inner"});
  EXPECT_EQ(testfiles::FolderNames(inner).size(), 8u);  // six landed, END.TXT, the archive
}

TEST_F(ArjExtract, ReplacesAnExistingFileButNotWhatALinkPointsTo) {
  TempFolder outer;
  std::filesystem::create_directories(outer.path() / "w");
  const std::string folder = outer / "w";
  testfiles::WriteText(outer / "OUTSIDE.TXT", "keep me");
  std::filesystem::create_symlink(outer / "OUTSIDE.TXT", folder + "/LINKED.TXT");
  testfiles::WriteText(folder + "/OLD.TXT", "old old old");
  WriteBytes(folder + "/R.ARJ", BuildArchive({{"LINKED.TXT", Text("new")}, {"OLD.TXT", Text("n2")}}));

  ASSERT_NE(ExtractArchive((folder + "/R.ARJ").c_str()), nullptr);
  EXPECT_EQ(ReadBytes(outer / "OUTSIDE.TXT"), Text("keep me"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder + "/LINKED.TXT"));
  EXPECT_EQ(ReadBytes(folder + "/LINKED.TXT"), Text("new"));
  EXPECT_EQ(ReadBytes(folder + "/OLD.TXT"), Text("n2"));
}

TEST_F(ArjExtract, SkipsMembersItCannotUnpack) {
  TempFolder folder;
  Member garbled{"GARBLED.BIN", Text("xx")};
  garbled.flags = 0x01;
  Member method5{"M5.BIN", Text("yy")};
  method5.method = 5;
  Member directory{"ADIR", {}};
  directory.type = 3;
  WriteBytes(folder / "S.ARJ", BuildArchive({garbled, {"KEPT.BIN", Text("kept")}, method5, directory}));
  const char* last = ExtractArchive((folder / "S.ARJ").c_str());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::string(last), folder / "KEPT.BIN");
  EXPECT_EQ(testfiles::FolderNames(folder.path()), (std::vector<std::string>{"KEPT.BIN", "S.ARJ"}));
  EXPECT_TRUE(g_messages.empty());
}

// What the headers say the members unpack to is weighed before each member is
// written: a header that claims gigabytes (an archive bomb) or members that
// together pass the limit stop the extraction with nothing of the member made.
TEST_F(ArjExtract, MembersPastTheLimitAreRefusedBeforeTheyAreWritten) {
  Member bomb{"BOMB.WLD", Text("tiny")};
  bomb.claimed = 0xFFFFFFF0u;
  struct Case {
    std::vector<Member> members;
    std::uint64_t limit;
    std::vector<std::string> left;
  } cases[] = {
      {{{"A.BIN", Text("sixsix")}, {"B.BIN", Text("sixsix")}}, 10, {"A.BIN", "M.ARJ"}},
      {{{"A.BIN", Text("sixsix")}, {"B.BIN", Text("sixsix")}}, 12, {"A.BIN", "B.BIN", "M.ARJ"}},
      {{{"A.BIN", Text("sixsix")}, bomb}, std::uint64_t{768} << 20, {"A.BIN", "M.ARJ"}},
  };
  for (const Case& c : cases) {
    g_messages.clear();
    TempFolder folder;
    WriteBytes(folder / "M.ARJ", BuildArchive(c.members));
    const std::string into = folder.path().string() + "/";
    const char* last = ExtractArchiveInto((folder / "M.ARJ").c_str(), into.c_str(), c.limit);
    EXPECT_EQ(testfiles::FolderNames(folder.path()), c.left) << c.limit;
    if (c.left.size() == c.members.size() + 1) {
      EXPECT_NE(last, nullptr);
      EXPECT_TRUE(g_messages.empty());
    } else {
      EXPECT_EQ(last, nullptr);
      ASSERT_EQ(g_messages.size(), 1u);
      EXPECT_EQ(g_messages[0], "Bad header");
    }
  }
}

// Blocks whose tables give every code in no bits: a few bytes per block
// unpack to 65535 zero bytes each, without end. Past what any world's
// archive holds for the bytes it is stored in, the member is refused before
// anything is written; the same blocks unpacking to a small size are taken.
TEST_F(ArjExtract, AMemberThatUnpacksFarBeyondItsStoredBytesIsRefused) {
  const auto zeroBitBlocks = [](std::size_t blocks) {
    BitWriter w;
    for (std::size_t b = 0; b < blocks; ++b) {
      w.Put(65535, 16);       // codes in the block
      w.Put(0, 5);            // code-length code: none, every one is...
      w.Put(0, 5);            // ...length 0
      w.Put(0, 9);            // character code: none, every one is...
      w.Put(0, 9);            // ...the literal 0
      w.Put(0, 5);            // position code: none, every one is...
      w.Put(0, 5);            // ...position 0
    }
    return w.bytes();
  };
  struct Case {
    std::size_t blocks;
    bool taken;
  } cases[] = {{2, true}, {320, false}};
  for (const Case& c : cases) {
    g_messages.clear();
    TempFolder folder;
    Member member{"BOMB.WLD", zeroBitBlocks(c.blocks)};
    member.method = 1;
    member.unpacked = Bytes(c.blocks * 65535, 0);
    WriteBytes(folder / "B.ARJ", BuildArchive({member}));
    const std::string into = folder.path().string() + "/";
    const char* last = ExtractArchiveInto((folder / "B.ARJ").c_str(), into.c_str(), std::uint64_t{768} << 20);
    if (c.taken) {
      EXPECT_NE(last, nullptr) << c.blocks;
      EXPECT_EQ(ReadBytes(folder / "BOMB.WLD"), member.unpacked);
    } else {
      EXPECT_EQ(last, nullptr) << c.blocks;
      EXPECT_EQ(g_messages, std::vector<std::string>{"Bad header"});
      EXPECT_EQ(testfiles::FolderNames(folder.path()), std::vector<std::string>{"B.ARJ"});
    }
  }
}

TEST_F(ArjExtract, GarbledMemberFromArjIsSkipped) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder folder;
  WriteBytes(folder / "SECRET.BIN", MixedData(5000, 6));
  WriteBytes(folder / "OPEN.BIN", MixedData(5000, 7));
  ASSERT_TRUE(RunArj(folder, "a -gstew G.ARJ SECRET.BIN"));
  ASSERT_TRUE(RunArj(folder, "a G.ARJ OPEN.BIN"));
  std::filesystem::remove(folder / "SECRET.BIN");
  std::filesystem::remove(folder / "OPEN.BIN");
  const char* last = ExtractArchive((folder / "G.ARJ").c_str());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(ReadBytes(folder / "OPEN.BIN"), MixedData(5000, 7));
  EXPECT_FALSE(testfiles::Exists(folder / "SECRET.BIN"));
}

TEST_F(ArjExtract, MemberWithWrongCrcIsReportedAndNotUsed) {
  TempFolder folder;
  testfiles::WriteText(folder / "GOOD.WLD", "the good old world");
  Bytes archive = BuildArchive({{"GOOD.WLD", Text("replacement world")}, {"NEXT.BIN", Text("next")}});
  auto at = std::search(archive.begin(), archive.end(), std::begin("replacement"), std::end("replacement") - 1);
  ASSERT_NE(at, archive.end());
  *at ^= 0x20;  // the data, not the header
  WriteBytes(folder / "BAD.ARJ", archive);

  EXPECT_EQ(ExtractArchive((folder / "BAD.ARJ").c_str()), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Found     1 error(s)!");
  EXPECT_EQ(ReadBytes(folder / "GOOD.WLD"), Text("the good old world"));
  EXPECT_EQ(ReadBytes(folder / "NEXT.BIN"), Text("next"));  // later members still come out
  EXPECT_EQ(testfiles::FolderNames(folder.path()).size(), 3u);
}

// Damaged copies of an arj-made archive: each fails with its message.
TEST_F(ArjExtract, DamagedArchivesFailWithTheirMessage) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder folder;
  Bytes data = MixedData(200000, 8);
  WriteBytes(folder / "D.BIN", data);
  ASSERT_TRUE(RunArj(folder, "a -m1 GOOD.ARJ D.BIN"));
  ASSERT_TRUE(RunArj(folder, "a -m4 FAST.ARJ D.BIN"));
  std::filesystem::remove(folder / "D.BIN");

  for (const char* name : {"GOOD.ARJ", "FAST.ARJ"}) {
    const Bytes good = ReadBytes(folder / name);
    // The member header follows the main header.
    std::size_t member_header = 4 + (good[2] | good[3] << 8) + 4 + 2;
    ASSERT_EQ(good[member_header], 0x60);
    std::size_t member_data = member_header + 4 + (good[member_header + 2] | good[member_header + 3] << 8) + 4 + 2;

    struct Case {
      const char* what;
      Bytes bytes;
      std::vector<std::string> messages;  // any of these
    };
    Bytes header_flip = good;
    header_flip[member_header + 10] ^= 0x04;
    Bytes data_flip = good;
    data_flip[member_data + 5000] ^= 0x10;
    Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    Bytes no_end(good.begin(), good.end() - 4);
    Case cases[] = {
        {"header", header_flip, {"Header CRC error!"}},
        {"data", data_flip, {"Found     1 error(s)!", "Bad Huffman code"}},
        {"truncated", truncated, {"Can't read file or unexpected end of file"}},
        {"no end marker", no_end, {"Can't read file or unexpected end of file"}},
    };
    for (const Case& c : cases) {
      g_messages.clear();
      WriteBytes(folder / "X.ARJ", c.bytes);
      EXPECT_EQ(ExtractArchive((folder / "X.ARJ").c_str()), nullptr) << name << " " << c.what;
      ASSERT_EQ(g_messages.size(), 1u) << name << " " << c.what;
      bool matched = false;
      for (const std::string& m : c.messages) matched |= g_messages[0].rfind(m, 0) == 0;
      EXPECT_TRUE(matched) << name << " " << c.what << ": " << g_messages[0];
      // A damaged member never lands on disk, nor does a temporary file stay;
      // a member complete before the damage does.
      std::vector<std::string> expected{"FAST.ARJ", "GOOD.ARJ", "X.ARJ"};
      if (c.bytes == no_end) {
        EXPECT_EQ(ReadBytes(folder / "D.BIN"), data);
        expected.insert(expected.begin(), "D.BIN");
      }
      EXPECT_EQ(testfiles::FolderNames(folder.path()), expected) << name << " " << c.what;
      std::filesystem::remove(folder / "D.BIN");
    }
  }
}

// Thousands of mutated archives: every call returns (a path or null) without
// crashing, hanging or leaving files other than plain members in the folder.
TEST_F(ArjExtract, MutatedArchivesNeverCrash) {
  if (!HaveArj()) GTEST_SKIP() << "arj not installed";
  TempFolder source;
  WriteBytes(source / "A.BIN", MixedData(12000, 9));
  WriteBytes(source / "B.TXT", TextData(200));
  WriteBytes(source / "C.BIN", MixedData(3000, 10));
  ASSERT_TRUE(RunArj(source, "a -m1 M.ARJ A.BIN"));
  ASSERT_TRUE(RunArj(source, "a -m4 -t1 M.ARJ B.TXT"));
  ASSERT_TRUE(RunArj(source, "a -m0 M.ARJ C.BIN"));
  const Bytes good = ReadBytes(source / "M.ARJ");

  std::mt19937 rng(1234);
  TempFolder work;
  const std::string archive = work / "F.ARJ";
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = good;
    switch (round % 4) {
      case 0:
        bad[rng() % bad.size()] ^= std::uint8_t(1u << (rng() % 8));
        break;
      case 1:
        for (int i = 0; i < 8; ++i) bad[rng() % bad.size()] = std::uint8_t(rng());
        break;
      case 2:
        bad.resize(rng() % bad.size());
        break;
      default: {
        // Runs of bytes overwritten inside the compressed data.
        std::size_t at = 100 + rng() % (bad.size() - 200);
        for (std::size_t i = 0; i < 1 + rng() % 64; ++i) bad[at + i] = std::uint8_t(rng());
      }
    }
    WriteBytes(archive, bad);
    ExtractArchive(archive.c_str());
  }
  for (const std::string& name : testfiles::FolderNames(work.path())) {
    EXPECT_TRUE(name == "F.ARJ" || name == "A.BIN" || name == "B.TXT" || name == "C.BIN") << name;
  }
  // Failures leave nothing behind that spoils the next extraction.
  WriteBytes(archive, good);
  EXPECT_NE(ExtractArchive(archive.c_str()), nullptr);
  EXPECT_EQ(ReadBytes(work / "A.BIN"), MixedData(12000, 9));
}

}  // namespace
