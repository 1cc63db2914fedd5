/*
 * Checks that a message text is formatted when its conversions match the arguments in number and
 * type, and refused otherwise. The first tests drive the formatter directly. The fixture tests go
 * through the system message table, where a text that fails the check gives way to the built-in
 * text or, without one, is copied with its percent signs untouched. They write to a shared table,
 * so the fixture restores it around each test.
 */
#include "engine/base/message_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/system_messages.h"

namespace {

// The buffer is not initialised, so returning it as a string relies on FormatMessageText ending
// the text even when it refuses the format; the refusal test expects an empty string then.
std::string Format(const char* format, std::vector<MessageArgument> args, bool* ok = nullptr) {
  char out[128];
  bool fits = FormatMessageText(out, sizeof out, format, args);
  if (ok != nullptr) *ok = fits;
  return out;
}

TEST(MessageFormatTest, FittingFormatsAreFormatted) {
  struct Case {
    const char* format;
    std::vector<MessageArgument> args;
    const char* expected;
  };
  // Integers behave as 32-bit values, so -1 under %u prints 4294967295. %% uses up no argument,
  // and a null text prints as nothing.
  const Case cases[] = {
      {"plain text", {}, "plain text"},
      {"100%% sure", {}, "100% sure"},
      {"%s file %s", {TextArgument("World"), TextArgument("A.WLD")}, "World file A.WLD"},
      {"%d.%02d", {IntegerArgument(4), IntegerArgument(0)}, "4.00"},
      {"[%5d|%-4d|%+d]", {IntegerArgument(42), IntegerArgument(7), IntegerArgument(3)},
       "[   42|7   |+3]"},
      {"%ld %hd", {IntegerArgument(-5), IntegerArgument(6)}, "-5 6"},
      {"%x %X %o %u", {IntegerArgument(255), IntegerArgument(255), IntegerArgument(8),
                       IntegerArgument(-1)},
       "ff FF 10 4294967295"},
      {"%c%c", {IntegerArgument('o'), IntegerArgument('k')}, "ok"},
      {"%.3s|%6.2f", {TextArgument("abcdef"), RealArgument(3.14159)}, "abc|  3.14"},
      {"%s", {TextArgument(nullptr)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    bool ok = false;
    EXPECT_EQ(Format(c.format, c.args, &ok), c.expected);
    EXPECT_TRUE(ok);
  }
}

TEST(MessageFormatTest, HostileFormatsAreRefused) {
  struct Case {
    const char* format;
    std::vector<MessageArgument> args;
  };
  const Case cases[] = {
      {"%n", {IntegerArgument(0)}},
      {"%s%n", {TextArgument("a")}},
      {"%s", {IntegerArgument(1)}},               // string where an int is passed
      {"%d", {TextArgument("x")}},                // int where a string is passed
      {"%f", {IntegerArgument(1)}},
      {"%s %s", {TextArgument("a")}},             // one conversion too many
      {"%s", {TextArgument("a"), TextArgument("b")}},  // one too few
      {"%*d", {IntegerArgument(5), IntegerArgument(1)}},
      {"%.*s", {IntegerArgument(5), TextArgument("a")}},
      {"%1$s", {TextArgument("a")}},
      {"%p", {IntegerArgument(1)}},
      {"%lld", {IntegerArgument(1)}},
      {"%hhd", {IntegerArgument(1)}},
      {"%ls", {TextArgument("a")}},
      {"%lc", {IntegerArgument('a')}},
      {"%hs", {TextArgument("a")}},
      {"%Lf", {RealArgument(1.0)}},
      {"%9999d", {IntegerArgument(1)}},           // width beyond three digits
      {"%.1000f", {RealArgument(1.0)}},
      {"%", {}},
      {"abc%", {}},
      {"%-%", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format != nullptr ? c.format : "(null)");
    // Starts at true so that a refusal has to be reported. MessageFormatFits must reach the same
    // verdict without producing output.
    bool ok = true;
    EXPECT_EQ(Format(c.format, c.args, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(MessageFormatFits(c.format, c.args));
  }
}

TEST(MessageFormatTest, OutputIsCutToTheBuffer) {
  char out[8];
  std::vector<MessageArgument> args = {TextArgument("abcdefghijkl"), IntegerArgument(123456)};
  EXPECT_TRUE(FormatMessageText(out, sizeof out, "%s%d", args));
  EXPECT_STREQ(out, "abcdefg");
  char wide[16];
  // The full result would be 998 spaces and a 1. The buffer takes 15 characters and the
  // terminator, so just spaces remain; cutting still counts as success.
  EXPECT_TRUE(FormatMessageText(wide, sizeof wide, "%999d", {std::vector{IntegerArgument(1)}}));
  EXPECT_EQ(std::string(wide), std::string(15, ' '));
}

// Restoring before and after each test keeps texts written by one test from reaching the next,
// whatever the order.
class SystemMessageFormatTest : public testing::Test {
 protected:
  void SetUp() override { RestoreBuiltInSystemMessages(); }
  void TearDown() override { RestoreBuiltInSystemMessages(); }
};

TEST_F(SystemMessageFormatTest, WorldTextIsUsedWhenItFits) {
  SystemMessageTable[2546] = "Replace %s?";
  char out[64];
  FormatSystemMessage(out, sizeof out, 2546, {TextArgument("A.WLD")});
  EXPECT_STREQ(out, "Replace A.WLD?");
}

TEST_F(SystemMessageFormatTest, MismatchFallsBackToTheBuiltInText) {
  // 123 has a built-in text without conversions: a world text that asks for
  // an argument nobody passes is replaced by it.
  SystemMessageTable[123] = "Bye %s";
  char out[64];
  FormatSystemMessage(out, sizeof out, 123, {});
  EXPECT_STREQ(out, "Program terminated normally");
}

TEST_F(SystemMessageFormatTest, MismatchWithoutBuiltInIsCopiedAsText) {
  // %n is refused, and message 2546 has no built-in text to fall back on, so the text comes out
  // literally and the argument goes unused.
  SystemMessageTable[2546] = "Replace %n%s?";
  char out[64];
  FormatSystemMessage(out, sizeof out, 2546, {TextArgument("A.WLD")});
  EXPECT_STREQ(out, "Replace %n%s?");
  SystemMessageTable[2546] = nullptr;
  FormatSystemMessage(out, sizeof out, 2546, {TextArgument("A.WLD")});
  EXPECT_STREQ(out, "");
}

TEST_F(SystemMessageFormatTest, BuiltInTextsSurviveLoadingAndComeBack) {
  EXPECT_STREQ(SystemMessage(108), "\\");
  EXPECT_STREQ(SystemMessage(112), "___ZWD__.ZWD");
  EXPECT_STREQ(SystemMessage(121), "ERROR: No system message data specifed (check environment variable)");
  // SystemMessage turns a message without text, or a number outside the table, into an empty
  // string, whereas BuiltInSystemMessage returns null for 2545.
  EXPECT_STREQ(SystemMessage(2545), "");
  EXPECT_STREQ(SystemMessage(-1), "");
  EXPECT_STREQ(SystemMessage(3100), "");
  // Overwriting an entry changes what SystemMessage returns but leaves the built-in text intact,
  // which is what lets the restore bring it back.
  SystemMessageTable[108] = "/";
  EXPECT_STREQ(SystemMessage(108), "/");
  EXPECT_STREQ(BuiltInSystemMessage(108), "\\");
  EXPECT_EQ(BuiltInSystemMessage(2545), nullptr);
  RestoreBuiltInSystemMessages();
  EXPECT_STREQ(SystemMessage(108), "\\");
}

}  // namespace
