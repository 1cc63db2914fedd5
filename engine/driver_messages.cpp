/*
 * Builds message text from a format and its arguments, and cuts single fields out of backslash
 * lists. Both functions work in one pass, write into the caller's buffer, cut what does not fit
 * and end it with a zero.
 */
#include "engine/driver_messages.h"

#include <cstdio>
#include <cstring>

void FormatDriverMessage(char* out, std::size_t size, const char* format,
                         std::initializer_list<MessageArgument> arguments) {
  if (out == nullptr || size == 0) return;
  std::size_t used = 0;
  auto put = [&](const char* text, std::size_t n) {
    while (n-- > 0 && used + 1 < size) out[used++] = *text++;
  };
  const MessageArgument* next = arguments.begin();
  for (const char* p = format == nullptr ? "" : format; *p != '\0'; ++p) {
    if (p[0] != '%' || p[1] == '\0') {
      put(p, 1);
      continue;
    }
    char conversion = p[1];
    if (conversion == '%') {
      put("%", 1);
      ++p;
      continue;
    }
    bool known = conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 's';
    // With no argument left, the percent sign is copied and the next pass copies its letter, so
    // the text shows "%d" itself.
    if (!known || next == arguments.end()) {
      put(p, 1);
      continue;
    }
    if (next->isText) {
      put(next->text, std::strlen(next->text));
    } else {
      char number[24];
      int n = std::snprintf(number, sizeof number, "%ld", next->number);
      put(number, static_cast<std::size_t>(n));
    }
    ++next;
    ++p;
  }
  out[used] = '\0';
}

void DriverListField(int n, const char* list, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (list == nullptr || n < 0) return;
  const char* p = list;
  // With the list A\B\C and n = 1, one backslash is skipped and B is copied.
  for (int field = 0; field < n; ++field) {
    p = std::strchr(p, '\\');
    if (p == nullptr) return;
    ++p;
  }
  std::size_t used = 0;
  while (p[used] != '\0' && p[used] != '\\' && used + 1 < size) {
    out[used] = p[used];
    ++used;
  }
  out[used] = '\0';
}
