// Sound parts for tests, built from a table of records.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "little_endian.h"
#include "part_header.h"
#include "sound_part.h"

namespace soundtest {

struct SoundRecord {
  std::uint16_t format;  // SOUND_FORMAT_16_BIT or 0
  std::uint8_t baseNote;
  std::vector<std::uint8_t> samples;
  // Added to the true length in the entry's head: a head that lies.
  std::int32_t lengthError = 0;
};

// 16-bit samples as the entry's bytes.
inline std::vector<std::uint8_t> Samples16(const std::vector<std::int16_t>& values) {
  std::vector<std::uint8_t> out(values.size() * 2);
  for (std::size_t i = 0; i < values.size(); ++i) WriteU16LE(out.data() + 2 * i, static_cast<std::uint16_t>(values[i]));
  return out;
}

// 8-bit signed samples as the entry's bytes.
inline std::vector<std::uint8_t> Samples8(const std::vector<std::int8_t>& values) {
  std::vector<std::uint8_t> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = static_cast<std::uint8_t>(values[i]);
  return out;
}

// The header with tag "SOUN" and version 4.00, the entries, the end mark.
inline std::vector<std::uint8_t> SoundPartImage(const std::vector<SoundRecord>& records) {
  std::vector<std::uint8_t> out(PART_HEADER_SIZE, 0);
  std::memcpy(out.data(), PartSignature, sizeof PartSignature);
  std::memcpy(out.data() + PART_HEADER_TAG, "SOUN", 4);
  out[PART_HEADER_VERSION] = 4;
  for (const SoundRecord& r : records) {
    std::uint8_t head[SOUND_ENTRY_HEAD] = {};
    WriteU16LE(head + SOUND_ENTRY_FORMAT, r.format);
    const auto length = static_cast<std::uint32_t>(SOUND_ENTRY_HEAD + r.samples.size());
    WriteU32LE(head + SOUND_ENTRY_LENGTH, static_cast<std::uint32_t>(static_cast<std::int64_t>(length) + r.lengthError));
    head[SOUND_ENTRY_BASE_NOTE] = r.baseNote;
    WriteU32LE(head + SOUND_ENTRY_PLAYBACK, 3);
    out.insert(out.end(), head, head + SOUND_ENTRY_HEAD);
    out.insert(out.end(), r.samples.begin(), r.samples.end());
  }
  out.push_back(0xFF);
  out.push_back(0xFF);
  return out;
}

}  // namespace soundtest
