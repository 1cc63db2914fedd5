// Part images for the bank tests: built byte by byte, installed as a bank
// (in a block from AllocateMemory, as the part banks hold them) and read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "world/bank_fields.h"
#include "world/memory_blocks.h"

// Bytes appended little-endian.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Bytes& u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    return u16(static_cast<std::uint16_t>(v >> 16));
  }
  Bytes& text(const std::string& s, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
  Bytes& fill(std::size_t n, std::uint8_t v) {
    b.insert(b.end(), n, v);
    return *this;
  }
  Bytes& add(const std::vector<std::uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  std::size_t size() const { return b.size(); }
};

// A 256-byte header of the given kind tag, version 4.00.
inline Bytes PartHead(const char* tag) {
  Bytes h;
  h.b.assign(PART_HEADER_SIZE, 0);
  std::memcpy(h.b.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(h.b.data() + PART_HEADER_TAG, tag, 4);
  h.b[254] = 4;
  return h;
}

inline void SetNameListOffset(Bytes& part, std::uint32_t offset) {
  WriteU32LE(part.b.data() + PART_HEADER_NAME_LIST, offset);
}

// Installs `bytes` into `fields` with `spare` bytes of room and frees the
// bank again at the end of the test.
class InstalledBank {
 public:
  InstalledBank(const BankFields& fields, const std::vector<std::uint8_t>& bytes, std::uint32_t spare = 64)
      : fields_(fields) {
    const auto capacity = static_cast<std::uint32_t>(bytes.size()) + spare;
    *fields_.buffer = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(capacity)));
    std::memcpy(*fields_.buffer, bytes.data(), bytes.size());
    *fields_.capacity = capacity;
    *fields_.used = static_cast<std::uint32_t>(bytes.size());
  }
  ~InstalledBank() {
    FreeMemory(*fields_.buffer);
    *fields_.buffer = nullptr;
    *fields_.capacity = 0;
    *fields_.used = 0;
  }
  InstalledBank(const InstalledBank&) = delete;
  InstalledBank& operator=(const InstalledBank&) = delete;

  std::uint8_t* data() const { return *fields_.buffer; }
  std::uint32_t used() const { return *fields_.used; }
  std::vector<std::uint8_t> bytes() const { return {data(), data() + used()}; }

 private:
  BankFields fields_;
};
