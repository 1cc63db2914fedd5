#include "engine/base/message_format.h"

#include <cstdio>
#include <cstring>

#include "engine/base/system_messages.h"

namespace {

// One conversion of a format, as found by the scanner.
struct Conversion {
  const char* start;   // the '%'
  const char* end;     // one past the conversion character
  char type;           // the conversion character
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Scans the conversion at `p` (which points at '%'). False when it is not one
// we accept.
bool ScanConversion(const char* p, Conversion* c) {
  c->start = p++;
  while (*p != 0 && std::strchr("-+ #0", *p) != nullptr) ++p;
  int digits = 0;
  while (IsDigit(*p)) {
    ++p;
    if (++digits > 3) return false;
  }
  if (*p == '.') {
    ++p;
    digits = 0;
    while (IsDigit(*p)) {
      ++p;
      if (++digits > 3) return false;
    }
  }
  char modifier = 0;
  if (*p == 'h' || *p == 'l') modifier = *p++;
  if (*p == 0 || std::strchr("diucoxXsfFeEgG%", *p) == nullptr) return false;
  // h and l only where they change nothing we pass: on integers, and l on
  // reals; "%ls" and "%lc" would read wide characters.
  if (modifier != 0 && std::strchr("diuoxX", *p) == nullptr &&
      !(modifier == 'l' && std::strchr("fFeEgG", *p) != nullptr)) {
    return false;
  }
  c->type = *p;
  c->end = p + 1;
  return true;
}

MessageArgument::Kind KindOf(char type) {
  if (type == 's') return MessageArgument::TEXT;
  if (std::strchr("fFeEgG", type) != nullptr) return MessageArgument::REAL;
  return MessageArgument::INTEGER;
}

// Walks the format, calling `literal` for text and `conversion` for each
// conversion with its argument. False at the first mismatch.
template <class Literal, class Convert>
bool WalkFormat(const char* format, std::span<const MessageArgument> args, Literal literal,
                Convert conversion) {
  if (format == nullptr) return false;
  std::size_t used = 0;
  const char* p = format;
  while (*p != 0) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      literal(p, std::strlen(p));
      break;
    }
    if (percent > p) literal(p, static_cast<std::size_t>(percent - p));
    Conversion c;
    if (!ScanConversion(percent, &c)) return false;
    if (c.type == '%') {
      if (c.end - c.start != 2) return false;  // "%%" takes no flags
      literal("%", 1);
    } else {
      if (used >= args.size() || args[used].kind != KindOf(c.type)) return false;
      conversion(c, args[used]);
      ++used;
    }
    p = c.end;
  }
  return used == args.size();
}

}  // namespace

bool MessageFormatFits(const char* format, std::span<const MessageArgument> args) {
  return WalkFormat(
      format, args, [](const char*, std::size_t) {}, [](const Conversion&, const MessageArgument&) {});
}

bool FormatMessageText(char* out, std::size_t size, const char* format,
                       std::span<const MessageArgument> args) {
  if (out == nullptr || size == 0) return false;
  out[0] = 0;
  if (!MessageFormatFits(format, args)) return false;
  std::size_t pos = 0;
  auto append = [&](const char* text, std::size_t n) {
    if (pos + 1 >= size) return;
    std::size_t room = size - 1 - pos;
    if (n > room) n = room;
    std::memcpy(out + pos, text, n);
    pos += n;
    out[pos] = 0;
  };
  auto convert = [&](const Conversion& c, const MessageArgument& a) {
    // Rebuild the conversion without its length modifier: the argument's C
    // type is then exactly what the conversion character asks for.
    char single[24];
    std::size_t n = 0;
    for (const char* q = c.start; q < c.end - 1 && n < sizeof single - 2; ++q) {
      if (*q != 'h' && *q != 'l') single[n++] = *q;
    }
    single[n++] = c.type;
    single[n] = 0;
    char piece[1100];
    int written = 0;
    if (a.kind == MessageArgument::TEXT) {
      written = std::snprintf(piece, sizeof piece, single, a.text != nullptr ? a.text : "");
    } else if (a.kind == MessageArgument::REAL) {
      written = std::snprintf(piece, sizeof piece, single, a.real);
    } else if (std::strchr("uoxX", c.type) != nullptr) {
      written = std::snprintf(piece, sizeof piece, single, static_cast<unsigned>(a.integer));
    } else {
      written = std::snprintf(piece, sizeof piece, single, static_cast<int>(a.integer));
    }
    if (written < 0) return;
    std::size_t len = static_cast<std::size_t>(written);
    if (len >= sizeof piece) len = sizeof piece - 1;
    append(piece, len);
  };
  return WalkFormat(format, args, append, convert);
}

char* FormatSystemMessage(char* out, std::size_t size, MessageNumber number,
                          std::initializer_list<MessageArgument> args) {
  if (out == nullptr || size == 0) return out;
  std::span<const MessageArgument> list(args.begin(), args.size());
  const char* text = SystemMessage(number);
  if (FormatMessageText(out, size, text, list)) return out;
  const char* builtIn = BuiltInSystemMessage(number);
  if (builtIn != nullptr && FormatMessageText(out, size, builtIn, list)) return out;
  std::size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}
