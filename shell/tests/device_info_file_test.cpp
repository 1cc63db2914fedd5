/*
 * Checks the reading of device information files on texts held in memory. One test tries single
 * numbers; the others pass whole texts through Read and compare either the DeviceInfo it fills or
 * the fault it returns. The texts go line by line: driver name, resource name or an empty line,
 * class, kind, a count, then that many values.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/device_info_file.h"

namespace {

// The answer -1 also stands for failure, so "", "$" and "12abc" give it. A blank, a line end or a
// semicolon may follow the digits, a letter may not, and each minus turns the sign: "--5" is 5.
TEST(DeviceInfoFile, Numbers) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"26", 26},      {"$1A", 26},        {"0x1a", 26},        {"0X1F ; a comment", 31},
      {"  12", 12},    {"-5", -5},         {"--5", 5},          {"12abc", -1},
      {"12;", 12},     {"7\r\n", 7},       {"7\t", 7},          {"", -1},
      {"$", -1},       {"0x", -1},         {"abc", -1},         {"0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInfNumber(c.text), c.value) << '"' << c.text << '"';
}

DeviceInfoFault Read(const std::string& text, DeviceInfo* info) {
  return ReadDeviceInfo(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), " \t\r\n;", info);
}

TEST(DeviceInfoFile, AFileGivesItsEntry) {
  DeviceInfo info;
  ASSERT_EQ(Read("JOYSTICK.DEV ; the driver\nJOY.RSC\n5\n$0C\n4\n1 0x10 -1\n300\n", &info), DeviceInfoFault::None);
  EXPECT_STREQ(info.driverName, "JOYSTICK.DEV");
  EXPECT_STREQ(info.resourceName, "JOY.RSC");
  EXPECT_EQ(info.driverClass, 5);
  EXPECT_EQ(info.kind, 12);
  // The count comes first, then the low byte of each value: -1 becomes 255 and 300 becomes 44. The
  // 300 stands on a line of its own, so values may run over several lines.
  const std::uint8_t data[] = {4, 1, 0x10, 255, 300 & 0xFF};
  EXPECT_EQ(std::string(info.data, info.data + 5), std::string(data, data + 5));
}

TEST(DeviceInfoFile, CountsLinesAndEnds) {
  DeviceInfo info;
  // A count above 44 stores 44 values; the rest of the file is not read.
  std::string many = "A.DEV\n\n5\n12\n50\n";
  for (int i = 0; i < 50; ++i) many += std::to_string(i) + " ";
  ASSERT_EQ(Read(many, &info), DeviceInfoFault::None);
  // The stored count is the reduced one. Value i lies at data[i + 1], so the last one kept, 43, is
  // at data[44].
  EXPECT_EQ(info.data[0], 44);
  EXPECT_EQ(info.data[44], 43);
  EXPECT_STREQ(info.resourceName, "");  // an empty line 2: no resource file
  // A line 2 that starts with a space names no resource file either.
  ASSERT_EQ(Read("A.DEV\n B.RSC\n5\n12\n0\n", &info), DeviceInfoFault::None);
  EXPECT_STREQ(info.resourceName, "");
  EXPECT_EQ(info.data[0], 0);
  // Names are cut to 12 characters; a line longer than 79 goes on as the
  // next line.
  ASSERT_EQ(Read("VERYLONGDRIVERNAME.DEV\n\n5\n12\n0\n", &info), DeviceInfoFault::None);
  EXPECT_STREQ(info.driverName, "VERYLONGDRIV");
  ASSERT_EQ(Read(std::string(79, 'D') + "X.RSC\n5\n12\n0\n", &info), DeviceInfoFault::None);
  EXPECT_STREQ(info.resourceName, "X.RSC");
  EXPECT_EQ(info.driverClass, 5);
}

TEST(DeviceInfoFile, BrokenOrLyingFilesAreRefused) {
  // An empty class line fails just as "12abc" does, and 70000 is more than 16 bits hold. In "1 2"
  // without a line end, the 2 touches the end of the text and is not counted as a value.
  const struct {
    const char* name;
    std::string text;
    DeviceInfoFault fault;
  } cases[] = {
      {"empty", "", DeviceInfoFault::NoDriverName},
      {"no driver", "\nB.RSC\n5\n12\n0\n", DeviceInfoFault::NoDriverName},
      {"path as driver", "../../bin/sh\n\n5\n12\n0\n", DeviceInfoFault::NotAPlainName},
      {"folder in resource", "A.DEV\nSUB\\B.RSC\n5\n12\n0\n", DeviceInfoFault::NotAPlainName},
      {"class 12abc", "A.DEV\n\n12abc\n12\n0\n", DeviceInfoFault::ClassNotANumber},
      {"no class", "A.DEV\n\n\n12\n0\n", DeviceInfoFault::ClassNotANumber},
      {"kind too big", "A.DEV\n\n5\n70000\n0\n", DeviceInfoFault::KindNotANumber},
      {"no count", "A.DEV\n\n5\n12\n", DeviceInfoFault::NoCount},
      {"count no number", "A.DEV\n\n5\n12\nmany 1 2\n", DeviceInfoFault::NoCount},
      {"fewer values", "A.DEV\n\n5\n12\n3\n1 2\n", DeviceInfoFault::FewerValues},
      {"last value without line end", "A.DEV\n\n5\n12\n2\n1 2", DeviceInfoFault::FewerValues},
      {"NUL ends the values", std::string("A.DEV\n\n5\n12\n2\n1 \0 2\n", 18), DeviceInfoFault::FewerValues},
  };
  for (const auto& c : cases) {
    // A new DeviceInfo for every text keeps one case from seeing what another left behind.
    DeviceInfo info;
    EXPECT_EQ(Read(c.text, &info), c.fault) << c.name;
  }
}

}  // namespace
