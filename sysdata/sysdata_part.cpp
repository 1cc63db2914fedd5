/*
 * Builds a part image in one growing byte vector. The constructor lays down the header, and the
 * Add methods append behind it in call order; SetNameListOffset goes back to write into the
 * header. The free Put functions do the little-endian appending, both for the image and for record
 * bodies that callers prepare. AddRecord does not end the record list, so a caller appends the
 * closing word itself.
 */
#include "sysdata/sysdata_part.h"

#include <cerrno>
#include <cstring>

#include "platform/file_replace.h"

PartImage::PartImage(const char* tag, const std::string& description)
    : bytes_(PART_HEADER_SIZE, 0) {
  PartHeader& h = *AsPartHeader(bytes_.data());
  std::memcpy(h.signature, PartSignature, sizeof(PartSignature));
  // Line feed, line feed, carriage return, the sentence, line feed, carriage
  // return and the end-of-file byte: typing the file shows just the sentence.
  std::string text = "\n\n\r" + description + "\n\r\x1A";
  // One byte is held back so that a description cut to fit still ends in a zero byte.
  std::size_t room = PART_HEADER_DESCRIPTION_END - PART_HEADER_DESCRIPTION - 1;
  if (text.size() > room) text.resize(room);
  std::memcpy(h.description, text.data(), text.size());
  for (int i = 0; i < 4 && tag[i] != '\0'; ++i) h.tag[i] = tag[i];
  SetPartVersion(h, PART_VERSION_CURRENT >> 8, PART_VERSION_CURRENT & 0xFF);
}

bool PartImage::AddRecord(std::uint16_t kind, const std::vector<std::uint8_t>& body) {
  // The length counts the kind and length words too, so a body holds at most 65531 bytes. Testing
  // before the first append leaves the image unchanged on failure.
  std::size_t length = body.size() + 4;
  if (length > 0xFFFF) return false;
  AddU16(kind);
  AddU16(static_cast<std::uint16_t>(length));
  bytes_.insert(bytes_.end(), body.begin(), body.end());
  return true;
}

void PartImage::AddU16(std::uint16_t v) { PutU16(bytes_, v); }

void PartImage::AddBytes(const void* bytes, std::size_t count) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), b, b + count);
}

void PartImage::SetNameListOffset(std::uint32_t offset) {
  // The header is located anew because appends may have moved the vector's storage.
  SetPartNameListOffset(*AsPartHeader(bytes_.data()), offset);
}

void PutU8(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

bool PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t field) {
  // The NUL must fit too: a field of 80 takes at most 79 characters.
  if (field != 0 && text.size() + 1 > field) return false;
  out.insert(out.end(), text.begin(), text.end());
  std::size_t pad = field == 0 ? 1 : field - text.size();
  out.insert(out.end(), pad, 0);
  return true;
}

bool WriteBytesToFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
  // Never in place: a build stopped half way leaves the old file whole.
  if (ReplaceFileContents(path.c_str(), nullptr, bytes.data(), bytes.size()) == 0) return true;
  *error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}
