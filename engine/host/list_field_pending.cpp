// Stand-in until the number and text services land.
#include <cstring>

#include "engine/number_text.h"

// Copies field n, counted from 0, of a backslash-separated list: field 1 of "ab\cd" is "cd".
std::int16_t GetListField(std::int16_t n, char* destination, std::int16_t maximum, const char* list) {
  if (destination == nullptr || maximum < 0) return -1;
  // Failures past this point leave an empty text.
  destination[0] = '\0';
  if (list == nullptr) return -1;
  const char* p = list;
  for (int i = 0; i < n; ++i) {
    p = std::strchr(p, '\\');
    if (p == nullptr) return -1;
    ++p;
  }
  std::size_t length = std::strcspn(p, "\\");
  // maximum does not count the terminator, so destination needs maximum + 1 bytes.
  if (length > static_cast<std::size_t>(maximum)) length = static_cast<std::size_t>(maximum);
  std::memcpy(destination, p, length);
  destination[length] = '\0';
  return 0;
}
