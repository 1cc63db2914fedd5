// Sound files that are not parts: RIFF WAVE files and "GOLD SAMPLE" files,
// each converted into a sound part of one sound.
//
// A WAVE file is read from its 44-byte canonical head ("RIFF" at 0,
// "WAVEfmt " at 8, u16 block align at 32, u16 bits per sample at 34) and its
// chunks from offset 12 ({4-character id, u32 size, data}) up to the "data"
// chunk. 8-bit samples keep the first byte of every frame, made signed;
// 16-bit samples the first 16-bit value of every frame (the left channel);
// other widths become silence of the data's size. A "GOLD SAMPLE" file is a
// 44-byte head and 8-bit signed samples to the end of the file.
//
// Files come from anywhere: a file whose chunks or data claim more bytes
// than it holds, or whose frames have no size, is refused, and nothing is
// read past its end.
#pragma once

#include <cstdint>

// A file as the conversion reads it: its length, and a read of up to n
// bytes at a position (the bytes read, or -1).
struct SoundFileReader {
  std::int64_t size;
  std::int32_t (*read)(void* context, std::int64_t at, void* buffer, std::int32_t n);
  void* context;
};

enum SoundFileStatus : int {
  SOUND_FILE_CONVERTED = 0,
  SOUND_FILE_OTHER = 1,      // neither kind: perhaps a sound part
  SOUND_FILE_BROKEN = 2,     // a WAVE or sample file that cannot be read
  SOUND_FILE_NO_MEMORY = 3,
};

struct SoundFileResult {
  SoundFileStatus status;
  std::uint8_t* part;  // converted: a sound part from AllocateMemory
  std::uint32_t used;  // its length
};

// The 44-byte head both kinds begin with.
constexpr std::int32_t SOUND_FILE_HEAD = 44;
// The base note and playback word of a converted sound.
constexpr std::uint8_t IMPORTED_BASE_NOTE = 64;
constexpr std::uint32_t IMPORTED_PLAYBACK = 3;

SoundFileResult ConvertSoundFile(const SoundFileReader& file);
