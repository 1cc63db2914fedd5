// A world's file-information record as it is stored: only a whole record
// whose checksum holds is taken, and its texts always end inside their fields.
#include "world/file_information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "little_endian.h"

namespace {

// The record comes by value, so the caller's own copy keeps its old checksum. The sum is worked
// out first and then stored in the copy, whose raw bytes are returned.
std::vector<std::uint8_t> Sealed(FileInformation record) {
  WriteU32LE(record.checksum, FileInformationChecksum(record));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  return {bytes, bytes + sizeof record};
}

TEST(FileInformationRecord, OnlyAWholeRecordWithItsChecksumIsTaken) {
  FileInformation record{};
  record.date[0] = 5;
  std::strcpy(record.authors, "Someone");
  WriteU32LE(record.showAfterLoad, 1);
  const std::vector<std::uint8_t> good = Sealed(record);
  // One flipped bit in the first byte is enough to make the stored sum and the computed one
  // disagree.
  std::vector<std::uint8_t> wrongSum = good;
  wrongSum[0] ^= 1;
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool taken;
  } cases[] = {{"whole", good, true},
               {"checksum wrong", wrongSum, false},
               {"one byte short", {good.begin(), good.end() - 1}, false},
               {"one byte more", longer, false},
               {"empty", {}, false}};
  for (const Case& c : cases) {
    FileInformation out;
    // The output starts as non-zero rubbish, so the last two expectations in the loop also show
    // that a refused read does not leave old contents standing as a wanted, filled record.
    std::memset(&out, 0x55, sizeof out);
    EXPECT_EQ(ReadFileInformation(c.bytes.data(), c.bytes.size(), &out), c.taken) << c.what;
    EXPECT_EQ(FileInformationWanted(out), c.taken) << c.what;
    EXPECT_EQ(FileInformationFilled(out), c.taken) << c.what;
  }
}

TEST(FileInformationRecord, TextsThatFillTheirFieldsAreCutInsideThem) {
  FileInformation record{};
  // Each text is filled to its last byte, without a terminating zero, so strlen on the stored form
  // would run into the next field.
  std::memset(record.authors, 'a', sizeof record.authors);
  std::memset(record.company, 'c', sizeof record.company);
  std::memset(record.copyright, 'r', sizeof record.copyright);
  std::memset(record.comments, 'm', sizeof record.comments);
  record.date[0] = -3;  // a negative first number: not filled
  const std::vector<std::uint8_t> bytes = Sealed(record);
  FileInformation out;
  ASSERT_TRUE(ReadFileInformation(bytes.data(), bytes.size(), &out));
  // The expected lengths, 31 and 511, leave one byte of each field for the terminating zero that
  // the read supplies.
  EXPECT_EQ(std::strlen(out.authors), 31u);
  EXPECT_EQ(std::strlen(out.company), 31u);
  EXPECT_EQ(std::strlen(out.copyright), 31u);
  EXPECT_EQ(std::strlen(out.comments), 511u);
  EXPECT_FALSE(FileInformationFilled(out));
}

}  // namespace
