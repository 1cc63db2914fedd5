// Little-endian fields in byte images (part files, records, display lists).
//
// Every on-disk and in-bank field is read and written through these, never by
// casting a record pointer, so a field at an odd offset and a buffer of any
// alignment are both fine.
#pragma once

#include <cstdint>

inline std::uint16_t ReadU16LE(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t ReadU32LE(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

inline std::int16_t ReadI16LE(const void* p) { return static_cast<std::int16_t>(ReadU16LE(p)); }
inline std::int32_t ReadI32LE(const void* p) { return static_cast<std::int32_t>(ReadU32LE(p)); }

inline void WriteU16LE(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteU32LE(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
  b[2] = static_cast<std::uint8_t>(v >> 16);
  b[3] = static_cast<std::uint8_t>(v >> 24);
}
