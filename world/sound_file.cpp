/*
 * Recognises a sound file by its first 44 bytes and turns it into a newly allocated sound part
 * holding one sound. ConvertSoundFile picks ConvertWave or ConvertSample, both of which size and
 * allocate the part through NewSoundPart and then fill its samples piece by piece through
 * ReadExactly. The part passes to the caller only with SOUND_FILE_CONVERTED; on a failed read it
 * is freed here and the result carries a null part.
 */
#include "world/sound_file.h"

#include <cstring>
#include <memory>

#include "little_endian.h"
#include "part_header.h"
#include "sound_part.h"
#include "world/memory_blocks.h"

namespace {

// Below 2^31, so the part size checked against it in NewSoundPart fits the signed 32-bit length
// AllocateMemory is given.
constexpr std::int64_t kLargestPart = 0x7FFFFE00;
constexpr std::int32_t kPiece = 65000;
constexpr std::uint32_t kChunksStart = 12;
constexpr std::uint32_t kBlockAlign = 32;
constexpr std::uint32_t kBitsPerSample = 34;
// Room around the samples: the header, the entry's head, the end word and
// one spare byte.
constexpr std::int64_t kAround = PART_HEADER_SIZE + SOUND_ENTRY_HEAD + 2 + 1;

// Loops because the reader may return fewer bytes than asked for. The range test subtracts instead
// of adding, so a large position cannot overflow it.
bool ReadExactly(const SoundFileReader& file, std::int64_t at, void* buffer, std::int32_t n) {
  if (at < 0 || n < 0 || at > file.size || n > file.size - at) return false;
  std::int32_t done = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < n) {
    const std::int32_t got = file.read(file.context, at + done, out + done, n - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// A new one-sound part with room for `samples` bytes; the entry's head
// written, the samples zero.
std::uint8_t* NewSoundPart(std::int64_t samples, std::uint16_t format, std::uint32_t* used) {
  if (samples < 1 || samples + kAround > kLargestPart) return nullptr;
  const std::int32_t size = static_cast<std::int32_t>(samples + kAround);
  auto* part = static_cast<std::uint8_t*>(AllocateMemory(size));
  if (part == nullptr) return nullptr;
  std::memset(part, 0, static_cast<std::size_t>(size));
  std::uint8_t* entry = part + PART_HEADER_SIZE;
  WriteU16LE(entry + SOUND_ENTRY_FORMAT, format);
  // The stored length counts the entry's head as well as its samples, but not the end word written
  // behind them.
  WriteU32LE(entry + SOUND_ENTRY_LENGTH, static_cast<std::uint32_t>(samples + SOUND_ENTRY_HEAD));
  entry[SOUND_ENTRY_BASE_NOTE] = IMPORTED_BASE_NOTE;
  WriteU32LE(entry + SOUND_ENTRY_PLAYBACK, IMPORTED_PLAYBACK);
  WriteU16LE(entry + SOUND_ENTRY_HEAD + samples, SOUND_PART_END);
  *used = static_cast<std::uint32_t>(PART_HEADER_SIZE + SOUND_ENTRY_HEAD + samples + 2);
  return part;
}

SoundFileResult Broken() { return {SOUND_FILE_BROKEN, nullptr, 0}; }
SoundFileResult NoMemory() { return {SOUND_FILE_NO_MEMORY, nullptr, 0}; }

SoundFileResult ConvertWave(const SoundFileReader& file, const std::uint8_t* head) {
  const std::uint32_t align = ReadU16LE(head + kBlockAlign);
  const std::uint32_t bits = ReadU16LE(head + kBitsPerSample);
  // The chunks, up to "data"; every size must stay inside the file.
  std::int64_t at = kChunksStart;
  std::int64_t dataSize = -1;
  for (;;) {
    std::uint8_t chunk[8];
    if (!ReadExactly(file, at, chunk, 8)) return Broken();
    const std::uint32_t size = ReadU32LE(chunk + 4);
    // The eight header bytes were just read, so the right side cannot be negative here.
    if (size > file.size - at - 8) return Broken();
    if (std::memcmp(chunk, "data", 4) == 0) {
      dataSize = size;
      at += 8;
      break;
    }
    at += 8 + std::int64_t{size};
  }
  const std::int64_t s = dataSize;
  std::int64_t n = s;
  if (bits == 8) {
    if (align == 0) return Broken();
    n = s / align;
  } else if (bits == 16) {
    if (align < 2) return Broken();
    // Here n counts output bytes, two for each frame: 400 data bytes with a block align of 4 give
    // n = 200, which is 100 frames.
    n = s * 2 / align;
  }
  // A sound of no samples is no sound (the drivers take entries of one
  // sample and more).
  if (n < 1) return Broken();
  std::uint32_t used = 0;
  std::uint8_t* part = NewSoundPart(n, bits == 16 ? SOUND_FORMAT_16_BIT : 0, &used);
  if (part == nullptr) return NoMemory();
  std::uint8_t* samples = part + PART_HEADER_SIZE + SOUND_ENTRY_HEAD;
  if (bits == 8 || bits == 16) {
    const std::int64_t frames = bits == 8 ? n : n / 2;
    // Pieces hold whole frames so that none is split between two reads: a block align of 4 gives
    // 16250 frames. A frame of 65000 bytes or more is read alone.
    const std::int32_t perPiece = align >= static_cast<std::uint32_t>(kPiece) ? 1 : kPiece / static_cast<std::int32_t>(align);
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[static_cast<std::size_t>(perPiece) * align]);
    std::int64_t frame = 0;
    while (frame < frames) {
      const std::int64_t take = frames - frame < perPiece ? frames - frame : perPiece;
      const std::int32_t bytes = static_cast<std::int32_t>(take * align);
      if (!ReadExactly(file, at + frame * align, piece.get(), bytes)) {
        FreeMemory(part);
        return Broken();
      }
      for (std::int64_t f = 0; f < take; ++f) {
        const std::uint8_t* in = piece.get() + f * align;
        if (bits == 8) {
          // Flipping the top bit turns unsigned samples into signed ones: the midpoint 0x80
          // becomes 0 and 0xFF becomes 127.
          samples[frame + f] = static_cast<std::uint8_t>(in[0] ^ 0x80);
        } else {
          samples[2 * (frame + f)] = in[0];
          samples[2 * (frame + f) + 1] = in[1];
        }
      }
      frame += take;
    }
  }
  return {SOUND_FILE_CONVERTED, part, used};
}

SoundFileResult ConvertSample(const SoundFileReader& file) {
  // The length is taken from the file size alone, so a file of exactly 44 bytes has no samples and
  // is refused.
  const std::int64_t samples = file.size - SOUND_FILE_HEAD;
  if (samples < 1) return Broken();
  std::uint32_t used = 0;
  std::uint8_t* part = NewSoundPart(samples, 0, &used);
  if (part == nullptr) return NoMemory();
  std::uint8_t* out = part + PART_HEADER_SIZE + SOUND_ENTRY_HEAD;
  for (std::int64_t done = 0; done < samples;) {
    const std::int32_t take = samples - done < kPiece ? static_cast<std::int32_t>(samples - done) : kPiece;
    if (!ReadExactly(file, SOUND_FILE_HEAD + done, out + done, take)) {
      FreeMemory(part);
      return Broken();
    }
    done += take;
  }
  return {SOUND_FILE_CONVERTED, part, used};
}

}  // namespace

SoundFileResult ConvertSoundFile(const SoundFileReader& file) {
  std::uint8_t head[SOUND_FILE_HEAD];
  // A file too short for the head counts as another kind, not as broken, which leaves the caller
  // free to try it as a sound part.
  if (file.read == nullptr || file.size < SOUND_FILE_HEAD || !ReadExactly(file, 0, head, SOUND_FILE_HEAD)) {
    return {SOUND_FILE_OTHER, nullptr, 0};
  }
  if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVEfmt ", 8) == 0) {
    return ConvertWave(file, head);
  }
  if (std::memcmp(head, "GOLD SAMPLE", 11) == 0) return ConvertSample(file);
  return {SOUND_FILE_OTHER, nullptr, 0};
}
