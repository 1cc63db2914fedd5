/*
 * Converts 32-bit integers to and from decimal, hex and binary text, and cuts single fields out of
 * backslash-separated lists. The wrappers for each base choose a power table, or a base and
 * highest digit, and leave the work to FormatInteger and ParseInteger. Both read the digit and
 * minus characters afresh from the system messages.
 */
#include "engine/base/number_text.h"
#include "platform/text_case.h"

#include "engine/base/system_messages.h"

// Entry i is the weight of digit i, units first.
const std::uint32_t DecimalPowers[10] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
const std::uint32_t HexPowers[8] = {0x1,     0x10,     0x100,     0x1000,
                                    0x10000, 0x100000, 0x1000000, 0x10000000};
const std::uint32_t BinaryPowers[32] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31};

namespace {

struct DigitCharacters {
  char zero;
  char minus;
  char highest;
  char letterOffset;
  char highestHex;
};

// An empty message falls back to the built-in text; 0 means neither supplies a character.
char FirstCharacter(MessageNumber number) {
  const char* text = SystemMessage(number);
  if (text[0] != 0) return text[0];
  const char* builtIn = BuiltInSystemMessage(number);
  return builtIn != nullptr ? builtIn[0] : 0;
}

DigitCharacters CurrentDigits() {
  return {FirstCharacter(MESSAGE_DIGIT_ZERO), FirstCharacter(MESSAGE_DIGIT_MINUS),
          FirstCharacter(MESSAGE_DIGIT_HIGHEST), FirstCharacter(MESSAGE_DIGIT_LETTER_OFFSET),
          FirstCharacter(MESSAGE_DIGIT_HIGHEST_HEX)};
}

// Digits past the highest plain one jump to the letters: with '0', '9' and offset 7, digit 10
// gives ':' and then 'A'.
char DigitCharacter(std::uint32_t digit, const DigitCharacters& d) {
  char c = static_cast<char>(d.zero + static_cast<char>(digit));
  if (static_cast<unsigned char>(c) > static_cast<unsigned char>(d.highest)) {
    c = static_cast<char>(c + d.letterOffset);
  }
  return c;
}


}  // namespace

// Finds each digit by subtracting its power repeatedly, highest first. No terminating zero is
// written; the returned pointer is where one would go.
char* FormatInteger(std::int32_t value, char* out, std::uint16_t format,
                    const std::uint32_t* powers, std::int16_t count) {
  if (out == nullptr) return nullptr;
  if (powers == nullptr || count < 1) return out;
  const DigitCharacters d = CurrentDigits();
  const char pad = (format & NUMBER_ZERO_PAD) != 0 ? d.zero : ' ';
  int width = format & NUMBER_WIDTH_MASK;
  bool pendingMinus = false;
  auto v = static_cast<std::uint32_t>(value);
  std::uint32_t firstCarry = 0;
  if (value < 0) {
    if ((format & NUMBER_UNSIGNED) == 0) {
      v = 0u - v;
      // The minus uses one place of the width: -42 in width 5 becomes "-0042" with zero padding.
      if (width > 0) --width;
      if ((format & NUMBER_ZERO_PAD) != 0) {
        *out++ = d.minus;
      } else {
        pendingMinus = true;
      }
    } else if (powers[count - 1] != 0) {
      // Values from 2^31 up: take the top power off until the rest fits a
      // signed number, counting it into the first digit.
      while ((v & 0x80000000u) != 0) {
        // 4294967295 loses 10^9 three times, leaving 1294967295; the digit loop takes it once
        // more, giving the leading 4.
        v -= powers[count - 1];
        ++firstCarry;
      }
    }
  }
  if (width > count) {
    for (int i = 0; i < width - count; ++i) *out++ = pad;
    width = count;
  }
  bool leading = true;
  for (int i = count - 1; i >= 1; --i) {
    std::uint32_t digit = i == count - 1 ? firstCarry : 0;
    if (powers[i] != 0) {
      while (v >= powers[i]) {
        v -= powers[i];
        ++digit;
      }
    }
    bool blank = leading && digit == 0;
    if (!blank) leading = false;
    // A nonzero width also cuts: 1234 in width 2 gives "34", the higher digits being subtracted
    // but not written.
    if (width != 0 && i >= width) continue;
    if (blank) {
      if (width == 0) continue;
      *out++ = pad;
      continue;
    }
    if (pendingMinus) {
      *out++ = d.minus;
      pendingMinus = false;
    }
    *out++ = DigitCharacter(digit, d);
  }
  // Still pending when no digit above the units was written, as for -5.
  if (pendingMinus) *out++ = d.minus;
  *out++ = DigitCharacter(v, d);
  return out;
}

char* FormatDecimal(std::int32_t value, char* out, std::uint16_t format) {
  return FormatInteger(value, out, format, DecimalPowers, 10);
}
char* FormatHex(std::int32_t value, char* out, std::uint16_t format) {
  return FormatInteger(value, out, format, HexPowers, 8);
}
char* FormatBinary(std::int32_t value, char* out, std::uint16_t format) {
  return FormatInteger(value, out, format, BinaryPowers, 32);
}

// Skips leading spaces, then reads minus signs and digits, and returns where it stopped. The value
// wraps modulo 2^32 and is 0 without digits.
const char* ParseInteger(std::int32_t* result, const char* text, std::int16_t base, char highest) {
  if (result != nullptr) *result = 0;
  if (text == nullptr) return nullptr;
  const DigitCharacters d = CurrentDigits();
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  // Each minus flips the sign, so "--5" reads as 5; the zero test stops a missing minus character
  // from matching the terminator.
  while (*p == d.minus && *p != 0) {
    negative = !negative;
    ++p;
  }
  std::uint32_t value = 0;
  for (;; ++p) {
    auto c = static_cast<unsigned char>(AsciiUpper(*p));
    if (c == 0 || c < static_cast<unsigned char>(d.zero) || c > static_cast<unsigned char>(highest) ||
        (c >= ':' && c < 'A')) {
      break;
    }
    // Undoes the shift made by DigitCharacter: with offset 7, 'F' (70) becomes 63, and less '0'
    // (48) leaves 15.
    if (c > static_cast<unsigned char>(d.highest)) c = static_cast<unsigned char>(c - d.letterOffset);
    value = static_cast<std::uint32_t>(base) * value +
            static_cast<std::uint32_t>(c - static_cast<unsigned char>(d.zero));
  }
  if (negative) value = 0u - value;
  if (result != nullptr) *result = static_cast<std::int32_t>(value);
  return p;
}

const char* ParseDecimal(std::int32_t* result, const char* text) {
  return ParseInteger(result, text, 10, CurrentDigits().highest);
}
const char* ParseHex(std::int32_t* result, const char* text) {
  return ParseInteger(result, text, 16, CurrentDigits().highestHex);
}
const char* ParseBinary(std::int32_t* result, const char* text) {
  // The highest digit is fixed at '1', so "102" stops at its last character with the value 2.
  return ParseInteger(result, text, 2, '1');
}

// Fields count from 0, so field 1 of a\b\c is b. A negative n gives the empty text; long fields
// are cut to size - 1 characters.
char* GetListField(std::int32_t n, char* out, std::int16_t size, const char* list) {
  if (list == nullptr || out == nullptr || size < 1) return nullptr;
  out[0] = 0;
  if (n < 0) return out;
  const char* p = list;
  for (std::int32_t i = 0; i < n; ++i) {
    while (*p != 0 && *p != '\\') ++p;
    if (*p == 0) return out;  // fewer fields than n + 1: the field is empty
    ++p;
  }
  std::int16_t len = 0;
  while (p[len] != 0 && p[len] != '\\' && len < size - 1) {
    out[len] = p[len];
    ++len;
  }
  out[len] = 0;
  return out;
}
