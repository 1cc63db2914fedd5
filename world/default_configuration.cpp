#include "world/default_configuration.h"

#include <array>

namespace {

using Records = std::array<std::uint8_t, DEFAULT_CONFIGURATION_RECORDS_SIZE>;

constexpr void Put(Records& r, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) r[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t PutName(Records& r, std::size_t at, std::uint16_t kind, const char* name) {
  Put(r, at, kind, 2);
  Put(r, at + 2, 84, 2);
  for (std::size_t i = 0; name[i] != '\0'; ++i) r[at + 4 + i] = static_cast<std::uint8_t>(name[i]);
  return at + 84;
}

constexpr Records Build() {
  Records r{};
  // General settings: a 55-byte body; every field not named here is 0.
  Put(r, 0, 0, 2);
  Put(r, 2, 4 + 55, 2);
  constexpr std::size_t b = 4;
  Put(r, b + 8, 0x80, 1);  // world setting
  Put(r, b + 9, 4, 2);     // keyboard words
  Put(r, b + 11, 1, 2);
  Put(r, b + 17, 150000, 4);  // display-list limit
  Put(r, b + 21, 1, 1);       // background colour
  Put(r, b + 23, 0x8, 4);     // view flags
  Put(r, b + 27, 1000, 2);    // movement step
  Put(r, b + 29, 910, 2);     // rotation step
  Put(r, b + 33, 100000, 4);  // work buffer
  Put(r, b + 37, 0xFFFF, 2);  // kept word
  std::size_t at = 4 + 55;
  at = PutName(r, at, 8, "NOTNAMED.WLD");
  at = PutName(r, at, 7, "NOTNAMED.SHP");
  at = PutName(r, at, 1, "NOTNAMED.PAL");
  Put(r, at, 0xFFFF, 2);
  return r;
}

constexpr Records kRecords = Build();
static_assert(4 + 55 + 3 * 84 + 2 == DEFAULT_CONFIGURATION_RECORDS_SIZE);

}  // namespace

const std::uint8_t* const DefaultConfigurationRecords = kRecords.data();
