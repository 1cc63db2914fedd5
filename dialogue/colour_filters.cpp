// Colour numbers and character filter texts.
#include "dialogue/colour_filters.h"

#include <cstring>

#include "engine/config_records.h"

const char DEFAULT_FILTER_SPEC[] = "A\\x01-\\b\\x0b\\x0c\\x0e-\\xff";

namespace {

// Where the system colours start in the interface record's body.
constexpr std::size_t SYSTEM_COLOUR_TABLE_AT = 34;

// The system colours 256 to 296 while no interface record has been applied:
// grey panels with white and dark grey bevels on the default palette.
constexpr std::uint8_t kDefaultSystemColours[] = {7, 15, 8, 8, 15, 15, 8, 1, 1, 8, 2, 15, 11, 7,
                                                  7, 7,  7, 7, 7,  7,  7, 7, 7, 7, 7, 7,  7,  7,
                                                  7, 7,  7, 7, 7,  7,  7, 8, 7, 7, 7, 7,  7};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Order(std::uint8_t& a, std::uint8_t& b) {
  if (a > b) {
    std::uint8_t t = a;
    a = b;
    b = t;
  }
}

void AllowRange(std::uint8_t map[256], std::uint8_t low, std::uint8_t high) {
  Order(low, high);
  for (int c = low; c <= high; ++c) map[c] = static_cast<std::uint8_t>(c);
}

// One pair of an M section: a single source takes the target's first
// character; a source range is spread over the target range, and each of its
// characters is mapped only onto a character the map already accepts.
void MapRange(std::uint8_t map[256], int sourceKind, std::uint8_t s1, std::uint8_t s2, std::uint8_t t1,
              std::uint8_t t2) {
  if (sourceKind == 1) {
    map[s1] = t1;
    return;
  }
  Order(s1, s2);
  Order(t1, t2);
  for (int c = s1; c <= s2; ++c) {
    int t = t1;
    if (s2 != s1) t = ((((c - s1) * (t2 - t1) / (s2 - s1)) & 255) + t1) & 255;
    if (map[t] != 0) map[c] = static_cast<std::uint8_t>(t);
  }
}

}  // namespace

std::uint16_t MapColourIndex(std::int32_t colour) {
  if (colour < FIRST_SYSTEM_COLOUR) return static_cast<std::uint16_t>(colour);
  std::size_t entry = static_cast<std::size_t>(colour) & 255;
  const ConfigRecord& r = DialogueAppearanceRecord;
  if (r.body != nullptr) {
    // An interface record shorter than the table has no colour there.
    return SYSTEM_COLOUR_TABLE_AT + entry < r.bodyLength ? r.body[SYSTEM_COLOUR_TABLE_AT + entry] : 0;
  }
  return entry < sizeof kDefaultSystemColours ? kDefaultSystemColours[entry] : 0;
}

std::uint8_t ReadSpecChar(const char* spec, std::size_t* position) {
  std::size_t& p = *position;
  char c = spec[p];
  if (c == 0) return 0;
  if (c == '\'') {
    ++p;
    char quoted = spec[p];
    if (quoted == 0) return 0;
    ++p;
    if (spec[p] == '\'') ++p;
    return static_cast<std::uint8_t>(quoted);
  }
  if (c != '\\') {
    ++p;
    return static_cast<std::uint8_t>(c);
  }
  ++p;
  char e = spec[p];
  if (e == 0) return 0;
  ++p;
  switch (e) {
    case '0':
      return 0;
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'x': {
      unsigned value = 0;
      for (int d = HexDigit(spec[p]); d >= 0; d = HexDigit(spec[p])) {
        value = ((value << 4) | static_cast<unsigned>(d)) & 255;
        ++p;
      }
      return static_cast<std::uint8_t>(value);
    }
    default:
      return static_cast<std::uint8_t>(e);
  }
}

int ReadSpecRange(const char* spec, std::size_t* position, std::uint8_t* low, std::uint8_t* high) {
  std::size_t& p = *position;
  if (spec[p] == 0) return -1;
  if (spec[p] == ';') {
    ++p;
    return -1;
  }
  *low = ReadSpecChar(spec, position);
  *high = *low;
  if (spec[p] != '-') return 1;
  ++p;
  *high = ReadSpecChar(spec, position);
  return 2;
}

void BuildCharacterMap(const char* spec, std::uint8_t map[256]) {
  if (spec == nullptr || spec[0] == 0) {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<std::uint8_t>(c);
    return;
  }
  std::memset(map, 0, 256);
  std::size_t p = 0;
  while (spec[p] != 0) {
    char section = spec[p++];
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    if (section == 'A') {
      while (ReadSpecRange(spec, &p, &a, &b) != -1) AllowRange(map, a, b);
    } else if (section == 'M') {
      for (;;) {
        int source = ReadSpecRange(spec, &p, &a, &b);
        if (source == -1 || ReadSpecRange(spec, &p, &c, &d) == -1) break;
        MapRange(map, source, a, b, c, d);
      }
    } else {
      BuildCharacterMap(DEFAULT_FILTER_SPEC, map);
      return;
    }
  }
}
