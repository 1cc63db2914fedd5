#include "engine/system_message_part.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/system_messages.h"
#include "world/part_format.h"

namespace {

// A message part: header, then records {kind, length, body} as given (the
// body bytes exactly, so a test can leave out the NUL), then `tail`.
std::vector<std::uint8_t> MessagePart(
    const std::vector<std::pair<std::uint16_t, std::string>>& records,
    std::vector<std::uint8_t> tail = {0xFF, 0xFF}) {
  std::vector<std::uint8_t> part(PART_HEADER_SIZE, 0);
  std::memcpy(part.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(part.data() + PART_HEADER_TAG, "MESS", 4);
  for (const auto& [kind, body] : records) {
    std::uint8_t head[4];
    WriteU16LE(head, kind);
    WriteU16LE(head + 2, static_cast<std::uint16_t>(body.size() + 4));
    part.insert(part.end(), head, head + 4);
    part.insert(part.end(), body.begin(), body.end());
  }
  part.insert(part.end(), tail.begin(), tail.end());
  return part;
}

class SystemMessagePart : public testing::Test {
 protected:
  void TearDown() override { RestoreBuiltInSystemMessages(); }
};

TEST_F(SystemMessagePart, RecordsSupplyTheirNumbersAndKindsBeyondTheTableAreSkipped) {
  RestoreBuiltInSystemMessages();
  auto part = MessagePart({{5, std::string("five\0", 5)},
                           {3099, std::string("last\0", 5)},
                           {3100, std::string("beyond\0", 7)},
                           {123, std::string("Bye\0", 4)}});
  EXPECT_EQ(ApplySystemMessagePart(part.data(), part.size()), 3);
  EXPECT_STREQ(SystemMessage(5), "five");
  EXPECT_STREQ(SystemMessage(3099), "last");
  EXPECT_STREQ(SystemMessage(123), "Bye") << "a record replaces a built-in text";
  EXPECT_STREQ(SystemMessage(84), "ERROR: ") << "entries without a record keep their text";
  EXPECT_STREQ(SystemMessage(2545), "") << "and entries without any text stay empty";
}

TEST_F(SystemMessagePart, BodiesWithoutTheirNulAreNotTaken) {
  RestoreBuiltInSystemMessages();
  auto part = MessagePart({{2545, "%s: %s"}, {7, ""}, {2546, std::string("ok\0", 3)}});
  EXPECT_EQ(ApplySystemMessagePart(part.data(), part.size()), 1);
  EXPECT_STREQ(SystemMessage(2545), "");
  EXPECT_STREQ(SystemMessage(7), "SPRT");
  EXPECT_STREQ(SystemMessage(2546), "ok");
}

TEST_F(SystemMessagePart, ABrokenListKeepsWhatCameBeforeTheBreak) {
  RestoreBuiltInSystemMessages();
  // The second record claims more bytes than the part has.
  auto part = MessagePart({{300, std::string("kept\0", 5)}}, {0x2D, 0x01, 0x40, 0x00, 'x', 0});
  EXPECT_EQ(ApplySystemMessagePart(part.data(), part.size()), -1);
  EXPECT_STREQ(SystemMessage(300), "kept");
  EXPECT_STREQ(SystemMessage(301), "");
  // No end word at all.
  auto noEnd = MessagePart({{302, std::string("x\0", 2)}}, {});
  EXPECT_EQ(ApplySystemMessagePart(noEnd.data(), noEnd.size()), -1);
  EXPECT_EQ(ApplySystemMessagePart(nullptr, 0), -1);
}

// A world's part words the world's texts but none of the system's own: the
// save dialogue's pattern and extension, the questions before a save or a
// replace, the viewer's file names. The installation's part, read for the
// viewer's own texts only, gives exactly those.
TEST_F(SystemMessagePart, AWorldsPartWordsOnlyWhatIsNotTheSystemsOwn) {
  const std::vector<std::pair<std::uint16_t, std::string>> records = {
      {311, std::string("*.INI\0", 6)},  {116, std::string(".INI\0", 5)},     {2703, std::string("Go on\0", 6)},
      {2546, std::string("%s ok\0", 6)}, {148, std::string("X.DLL\0", 6)},    {2706, std::string("T.TXT\0", 6)},
      {2707, std::string("W %d %d\0", 8)}, {291, std::string("n%ld\0", 5)}, {410, std::string("Taste\0", 6)}};
  auto part = MessagePart(records);
  auto builtIn = [](int n) -> std::string {
    const char* text = BuiltInSystemMessage(n);
    return text != nullptr ? text : "";
  };
  RestoreBuiltInSystemMessages();
  EXPECT_EQ(ApplySystemMessagePart(part.data(), part.size(), SystemMessageSource::WORLD), 3);
  for (int kept : {311, 116, 2703, 2546, 148, 2706}) EXPECT_EQ(SystemMessage(kept), builtIn(kept)) << kept;
  EXPECT_STREQ(SystemMessage(2707), "W %d %d");
  EXPECT_STREQ(SystemMessage(291), "n%ld");
  EXPECT_STREQ(SystemMessage(410), "Taste");
  RestoreBuiltInSystemMessages();
  EXPECT_EQ(ApplySystemMessagePart(part.data(), part.size(), SystemMessageSource::VIEWER_OWNED), 6);
  EXPECT_STREQ(SystemMessage(311), "*.INI");
  EXPECT_EQ(SystemMessage(2707), builtIn(2707));
}

}  // namespace
