// Building part images for the system's own data files: a 256-byte header and
// a record list, written with the same header layout every loader checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "part_header.h"

// A part under construction. The header is complete from the start (signature,
// description, tag, version 4.00, save counter 0); the body grows behind it.
class PartImage {
 public:
  // `tag` is four characters (or fewer, NUL-padded); `description` is the
  // sentence naming the part, stored the way the built-in parts store theirs.
  PartImage(const char* tag, const std::string& description);

  // Appends {kind, length, body}. False when the record would not fit its
  // 16-bit length.
  bool AddRecord(std::uint16_t kind, const std::vector<std::uint8_t>& body);
  void AddU16(std::uint16_t v);
  void AddBytes(const void* bytes, std::size_t count);
  void SetNameListOffset(std::uint32_t offset);

  std::size_t size() const { return bytes_.size(); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Little-endian appends to a byte vector.
void PutU8(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v);
// A NUL-terminated text in a field of `field` bytes (0: just the text and its
// NUL). False when the text does not fit.
bool PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t field = 0);

// Replaces the file `path` (a Linux path) by `bytes`, through a new file
// beside it (platform/file_replace.h). False with `error` set on failure, the
// old file then as it was.
bool WriteBytesToFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error);
