// The token reader and the member look-ups of text-form worlds, on small
// files written by each test.
#include "world/text_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/tests/test_files.h"

namespace {

using testfiles::TempFolder;
using testfiles::WriteText;

// Collects tokens until the empty one that marks the end. If the file can't be opened, the
// expectation fails but the loop still ends at once, because ReadToken gives the empty token when
// no stream is open.
std::vector<std::string> Tokens(const std::string& path) {
  std::vector<std::string> out;
  EXPECT_TRUE(OpenTokenStream(path.c_str()));
  for (const char* t = ReadToken(); *t; t = ReadToken()) out.push_back(t);
  CloseTokenStream();
  return out;
}

// A semicolon opens a comment only where a token would start; inside or at the end of a token it
// is an ordinary character. A token keeps at most 79 characters, and the other 21 of the 100 are
// dropped rather than returned as a second token.
TEST(TokenReader, SplitsOnBlanksAndSkipsComments) {
  TempFolder folder;
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a bc\tdef\r\nghi", {"a", "bc", "def", "ghi"}},
      {"; a whole comment line\nx ; trailing comment\ny", {"x", "y"}},
      {"x\n; comment on the last line without a line end", {"x"}},
      {"semi;colon inside;", {"semi;colon", "inside;"}},
      {"   \r\n\t ", {}},
      {"", {}},
      {std::string(100, 'L') + " next", {std::string(79, 'L'), "next"}},
  };
  for (const Case& c : cases) {
    WriteText(folder / "T.YVS", c.text);
    EXPECT_EQ(Tokens(folder / "T.YVS"), c.tokens) << c.text;
  }
}

// A dollar sign marks hex in either case, so $1F gives 31. A token that isn't wholly a number
// gives -1, as 12x does, yet 12 with a semicolon attached still reads as 12, and the 42 after it
// is not lost to a comment.
TEST(TokenReader, NumbersInDecimalAndHex) {
  TempFolder folder;
  WriteText(folder / "N.YVS", "$1F 12x 12; 42 -7 $ff abc");
  ASSERT_TRUE(OpenTokenStream((folder / "N.YVS").c_str()));
  std::int32_t expected[] = {31, -1, 12, 42, -7, 255, -1};
  for (std::int32_t e : expected) EXPECT_EQ(ReadNumberToken(), e);
  CloseTokenStream();
}

// Offsets count from the start of the file: the token ab;c fills 2 to 5, the carriage return is at
// 6, and the end is 7 because that one delimiter is consumed. The line feed at 7 is skipped as a
// blank, so the next token starts at 8.
TEST(TokenReader, PositionsOfATokenAndItsDelimiter) {
  TempFolder folder;
  WriteText(folder / "P.YVS", "  ab;c\r\nlast");
  ASSERT_TRUE(OpenTokenStream((folder / "P.YVS").c_str()));
  ReadToken();
  EXPECT_EQ(TokenStart(), 2);
  EXPECT_EQ(TokenEnd(), 7);  // after the carriage return
  EXPECT_STREQ(ReadToken(), "last");
  EXPECT_EQ(TokenStart(), 8);
  EXPECT_EQ(TokenEnd(), 12);  // the end of the file ended it
  CloseTokenStream();
}

// The result is 1 for equal and 0 for different, the reverse of strcmp's zero for a match.
TEST(TokenReader, CompareNoCase) {
  EXPECT_EQ(CompareNoCase("Type:", "TYPE:"), 1);
  EXPECT_EQ(CompareNoCase("type:", "Type:"), 1);
  EXPECT_EQ(CompareNoCase("Type", "Type:"), 0);
  EXPECT_EQ(CompareNoCase("", ""), 1);
}

// Closing first makes sure no earlier stream is open. A failed open leaves the reader in the same
// state, so loops that stop on the empty token still finish.
TEST(TokenReader, NoStreamGivesTheEmptyToken) {
  CloseTokenStream();
  EXPECT_STREQ(ReadToken(), "");
  EXPECT_FALSE(OpenTokenStream("/no/such/folder/X.YVS"));
  EXPECT_STREQ(ReadToken(), "");
}

// Lists three members but holds sections for only two, and mixes the case of names and keywords so
// that look-ups must ignore it.
const char* const kWorld =
    "Type: .ZWD ; a world in text form\r\n"
    "Version: 4\r\n"
    "NumFiles: 3\r\n"
    "File: CASTLE.CFG\r\n"
    "File: castle.wld\r\n"
    "File: CASTLE.PAL\r\n"
    "type: CNFG\r\n"
    "1 2 3\r\n"
    "End_File\r\n"
    "Type: WRLD\r\n"
    "object 1 ; End_File in a comment does not count\r\n"
    "END_FILE\r\n";

TEST(TextForm, MeasuresAMembersSection) {
  TempFolder folder;
  WriteText(folder / "CASTLE.YVS", kWorld);
  const std::string text(kWorld);
  std::size_t cfg = text.find("type: CNFG");
  // The 9 is the 8 letters of End_File plus the carriage return that delimits it, as with
  // TokenEnd. This section measures 12 + 7 + 9 = 28 bytes.
  std::size_t cfg_end = text.find("End_File\r\n") + 9;  // the line feed stays outside
  EXPECT_EQ(MeasureTextFormMember((folder / "CASTLE.YVS").c_str(), "CASTLE.CFG"),
            std::int32_t(cfg_end - cfg));
  std::size_t wld = text.find("Type: WRLD");
  // The search is case-sensitive, so it passes over the End_File in the comment and finds the real
  // end.
  std::size_t wld_end = text.find("END_FILE\r\n") + 9;
  EXPECT_EQ(MeasureTextFormMember((folder / "CASTLE.YVS").c_str(), "CASTLE.WLD"),
            std::int32_t(wld_end - wld));
  // Listed, but the file has only two sections.
  EXPECT_EQ(MeasureTextFormMember((folder / "CASTLE.YVS").c_str(), "castle.pal"), -1);
  // An unlisted name gets its own result, apart from the listed member without a section above.
  // Being listed is enough for TextFormListsMember, which accepts Castle.Pal.
  EXPECT_EQ(MeasureTextFormMember((folder / "CASTLE.YVS").c_str(), "CASTLE.SHP"),
            TEXT_FORM_MEMBER_ABSENT);
  EXPECT_TRUE(TextFormListsMember((folder / "CASTLE.YVS").c_str(), "Castle.Pal"));
  EXPECT_FALSE(TextFormListsMember((folder / "CASTLE.YVS").c_str(), "CASTLE.SHP"));
}

// Each text breaks the header at a different point, and in the first four A.WLD has both a File
// entry and a section, so the refusal can only come from the header.
TEST(TextForm, MalformedFilesHaveNoMembers) {
  TempFolder folder;
  const char* texts[] = {
      "Type: .ZWX NumFiles: 1 File: A.WLD Type: WRLD End_File",  // not a container
      ".ZWD Type: NumFiles: 1 File: A.WLD Type: WRLD End_File",  // keywords swapped
      "Type: .ZWD Files: 1 File: A.WLD Type: WRLD End_File",     // no count keyword
      "Type: .ZWD NumFiles: 0 File: A.WLD Type: WRLD End_File",  // count below 1
      "Type: .ZWD NumFiles: 2 File: B.WLD Name: A.WLD",          // list ends early
  };
  for (const char* text : texts) {
    WriteText(folder / "BAD.YVS", text);
    EXPECT_EQ(MeasureTextFormMember((folder / "BAD.YVS").c_str(), "A.WLD"), TEXT_FORM_MEMBER_ABSENT)
        << text;
    EXPECT_FALSE(TextFormListsMember((folder / "BAD.YVS").c_str(), "A.WLD")) << text;
  }
  // A file that doesn't exist gives the same answer as a malformed one.
  EXPECT_EQ(MeasureTextFormMember((folder / "NONE.YVS").c_str(), "A.WLD"), TEXT_FORM_MEMBER_ABSENT);
}

}  // namespace
