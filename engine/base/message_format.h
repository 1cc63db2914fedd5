// Formatting texts whose format comes from outside the program.
//
// Some system messages are printf-style formats (the header description, the
// file-error alert, the overwrite question), and a world brings its own system
// message part. A format is therefore used only when its conversions match
// exactly the arguments the caller passes, in number and in type; a format
// that asks for anything else (%n, a string where a number is passed, one
// conversion too many or too few, '*' widths, positional arguments, unknown
// length modifiers) is never handed to the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "engine/base/system_messages.h"

struct MessageArgument {
  enum Kind : std::uint8_t { INTEGER, TEXT, REAL };
  Kind kind;
  std::int32_t integer;
  const char* text;
  double real;
};

inline MessageArgument IntegerArgument(std::int32_t v) {
  return {MessageArgument::INTEGER, v, nullptr, 0.0};
}
inline MessageArgument TextArgument(const char* v) { return {MessageArgument::TEXT, 0, v, 0.0}; }
inline MessageArgument RealArgument(double v) { return {MessageArgument::REAL, 0, nullptr, v}; }

// True when `format` may be used with exactly these arguments. Accepted
// conversions: d i c (integer), u o x X (integer, written unsigned), s (text),
// f F e E g G (real), and %%; flags "-+ #0"; a width and a precision of at most
// three digits; the length modifiers h and l on integers and l on reals
// (ignored: integers are 32-bit).
bool MessageFormatFits(const char* format, std::span<const MessageArgument> args);

// Formats into `out` (always terminated, cut to size - 1 characters) and
// returns true, or writes the empty text and returns false when the format
// does not fit the arguments. A null text argument is written as "".
bool FormatMessageText(char* out, std::size_t size, const char* format,
                       std::span<const MessageArgument> args);

// Formats system message `number`. When its current text does not fit the
// arguments, the built-in text of that number is used; when there is no
// fitting built-in text either, the current text is copied as it stands, with
// nothing substituted. Returns `out`.
char* FormatSystemMessage(char* out, std::size_t size, MessageNumber number,
                          std::initializer_list<MessageArgument> args);
