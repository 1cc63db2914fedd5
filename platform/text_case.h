// Letter case of names and keys. The system's names are ASCII 8.3 names and
// profile keys, compared without regard to letter case and independent of the
// C library's locale.
#pragma once

#include <cstring>

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the first `n` characters of a and b are equal ignoring case.
inline bool EqualIgnoringCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True when the texts are equal ignoring case and end at the same place.
inline bool EqualIgnoringCase(const char* a, const char* b) {
  std::size_t n = std::strlen(a);
  return n == std::strlen(b) && EqualIgnoringCase(a, b, n);
}
