/*
 * Runs tables of inputs through the number formatters, the parsers and the list-field reader, and
 * compares texts, values and returned pointers. The formatter cases go through Written, which
 * hands over a marked buffer and cuts the result at the returned end. One test edits the shared
 * SystemMessageTable and restores it as its last step, because the other cases expect the built-in
 * digits.
 */
#include "engine/base/number_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/system_messages.h"

namespace {

using Formatter = char* (*)(std::int32_t, char*, std::uint16_t);

// Writes into a field of '#' and returns what was written.
std::string Written(Formatter f, std::int32_t value, std::uint16_t format) {
  char field[64];
  std::memset(field, '#', sizeof field);
  char* end = f(value, field, format);
  // The byte at the returned end must still be the fill character. The longest expected text has
  // 32 characters, so that byte lies inside the field.
  EXPECT_EQ(field[end - field], '#') << "no terminator may be written";
  return std::string(field, end);
}

TEST(NumberTextTest, FormatsIntoFixedFields) {
  struct Case {
    Formatter f;
    std::int32_t value;
    std::uint16_t format;
    const char* expected;
  };
  // The low bits of the format give the width: 0 takes what the number needs, and a field too
  // narrow keeps the low digits, so 1234 in width 2 gives 34. Adding 0x8000 pads with zeros after
  // the sign (-7 in width 3 is -07); adding 0x4000 reads the value as unsigned.
  const Case cases[] = {
      {FormatDecimal, 42, 4, "  42"},
      {FormatDecimal, -5, 4, "  -5"},
      {FormatDecimal, 42, 0, "42"},
      {FormatDecimal, 1234, 2, "34"},
      {FormatDecimal, 0, 0, "0"},
      {FormatDecimal, 0, 3, "  0"},
      {FormatDecimal, -7, 0x8003, "-07"},
      {FormatDecimal, 1005, 0, "1005"},
      {FormatDecimal, 7, 0x8004, "0007"},
      {FormatDecimal, -2147483647 - 1, 0, "-2147483648"},
      {FormatDecimal, -1, 0x4000, "4294967295"},
      {FormatDecimal, 5, 12, "           5"},
      {FormatDecimal, -12, 0, "-12"},
      {FormatHex, -1, 0x4008, "FFFFFFFF"},
      {FormatHex, -1, 8, "      -1"},
      {FormatHex, 0x2A, 0, "2A"},
      {FormatHex, -2147483647 - 1, 0x4000, "80000000"},
      {FormatBinary, 5, 8, "     101"},
      {FormatBinary, -2147483647 - 1, 0x4000, "10000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Written(c.f, c.value, c.format), c.expected);
  }
}

TEST(NumberTextTest, NullOutputAndEmptyPowers) {
  EXPECT_EQ(FormatDecimal(1, nullptr, 0), nullptr);
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(FormatInteger(1, out, 0, DecimalPowers, 0), out);
  EXPECT_EQ(FormatInteger(1, out, 0, nullptr, 3), out);
}

TEST(NumberTextTest, ParsesDecimalHexAndBinary) {
  struct Case {
    const char* (*parse)(std::int32_t*, const char*);
    const char* text;
    std::int32_t value;
    std::size_t used;
  };
  // The last column counts the characters consumed, blanks and signs included. Two minus signs
  // cancel, and 4294967297 is 2^32 + 1, which wraps to 1.
  const Case cases[] = {
      {ParseDecimal, "  --12x", 12, 6},
      {ParseDecimal, "  -12x", -12, 5},
      {ParseDecimal, "", 0, 0},
      {ParseDecimal, "9:", 9, 1},
      {ParseDecimal, "4294967297", 1, 10},  // wraps, never overflows
      {ParseHex, "1f", 31, 2},
      {ParseHex, "1G", 1, 1},
      {ParseHex, "ff@", 255, 2},
      {ParseHex, "7FFFFFFF", 0x7FFFFFFF, 8},
      {ParseBinary, "1012", 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects -99, so a parser that leaves the value alone fails, even on the empty text.
    std::int32_t value = -99;
    const char* end = c.parse(&value, c.text);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.used);
  }
  std::int32_t value = 3;
  EXPECT_EQ(ParseDecimal(&value, nullptr), nullptr);
  EXPECT_EQ(value, 0);
}

TEST(NumberTextTest, DigitCharactersComeFromSystemMessages) {
  SystemMessageTable[MESSAGE_DIGIT_MINUS] = "~";
  EXPECT_EQ(Written(FormatDecimal, -3, 0), "~3");
  std::int32_t v = 0;
  ParseDecimal(&v, "~8");
  EXPECT_EQ(v, -8);
  SystemMessageTable[MESSAGE_DIGIT_ZERO] = "";  // an empty text keeps the built-in digit
  EXPECT_EQ(Written(FormatDecimal, 10, 0), "10");
  // The table outlives this test; without this, later tests would still see the changed minus
  // sign.
  RestoreBuiltInSystemMessages();
}

TEST(NumberTextTest, ListFields) {
  struct Case {
    std::int32_t n;
    std::int16_t size;
    const char* list;
    const char* expected;
  };
  std::string hundred(100, 'z');
  std::string longList = "a\\" + hundred + "\\c";
  // Fields count from 0. The size includes the terminator, so size 3 keeps two characters of
  // "bcdef".
  const Case cases[] = {
      {2, 80, "a\\b\\c\\d", "c"},
      {0, 80, "a\\b\\c\\d", "a"},
      {3, 80, "a\\b\\c\\d", "d"},
      {5, 80, "a\\b\\c\\d", ""},
      {4, 80, "a\\b\\c\\d", ""},
      {1, 80, "a\\\\c", ""},
      {-1, 80, "a\\b", ""},
      {1, 3, "a\\bcdef", "bc"},
      {1, 1, "a\\b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    char out[80] = "junk";
    EXPECT_EQ(GetListField(c.n, out, c.size, c.list), out);
    EXPECT_STREQ(out, c.expected);
  }
  char out[80];
  GetListField(1, out, 80, longList.c_str());
  EXPECT_EQ(std::string(out), hundred.substr(0, 79));
  // A null list, null output or zero size gives null and must not touch the buffer.
  char untouched[4] = "abc";
  EXPECT_EQ(GetListField(0, untouched, 4, nullptr), nullptr);
  EXPECT_EQ(GetListField(0, nullptr, 4, "a"), nullptr);
  EXPECT_EQ(GetListField(0, untouched, 0, "a"), nullptr);
  EXPECT_STREQ(untouched, "abc");
}

}  // namespace
