// The sound driver "Sound" (class 6): mixes up to 16 voices of the world's
// sound part into one of two output buffers at 11025 frames per second and
// queues the filled buffers to the sound output (platform/sound_output.h).
//
// Mixing runs from the viewer's main loop (slot 7 each pass) and from a
// 100 ms request of the timer driver, so on two threads: a busy flag makes an
// overlapping call return at once, and the voices are changed under a lock.
#pragma once

#include <cstdint>

#include "driver_records.h"

void FillSoundDriverTable(DriverTable* table);

DriverWord SoundOpen(DriverWord);              // 0: descriptor, status 0 or 0xFFFF
DriverWord SoundSetBank(DriverWord bank);      // 1: the sound part (head included) or 0
DriverWord SoundClose(DriverWord);             // 2
DriverWord SoundPlay(DriverWord message);      // 3: SoundVoice* started, or 0; 0 mixes now
DriverWord SoundStopAll(DriverWord);           // 4
DriverWord SoundOpenFailure(DriverWord);       // 5: why the last open failed (text), or 0
DriverWord SoundControlVoice(DriverWord req);  // 6: VoiceControlRequest -> u32* answer, or 0
DriverWord SoundMix(DriverWord);               // 7: queue what is filled, mix the next buffer

// The two steps of SoundMix, each under its own busy flag.
void MixVoices();
void QueueSoundBuffers();

constexpr int SOUND_VOICES = 16;
constexpr std::uint32_t SOUND_RATE = 11025;

#pragma pack(push, 1)
// What SoundPlay answers: the voice as it started. Its first word is the
// voice handle that scripts hand back in a VoiceControlRequest.
struct SoundVoice {
  std::int32_t index;
  std::int32_t active;
  std::uint32_t playback;      // the entry's word at byte 8
  std::uint32_t sourceFormat;  // 1: 16-bit samples, otherwise 8-bit signed
  std::int32_t sampleShift;    // -3 for 16-bit, -2 for 8-bit sources
  std::int16_t baseNote;
  std::uint32_t entry;         // the sound's entry in the bank
  std::uint32_t sampleBytes;   // entry length - 13
  std::uint32_t start;         // entry + 12
  std::uint32_t current;
  std::uint32_t last;          // the last sample byte
  std::uint32_t step;          // source bytes per frame, 16.16, per channel pair
  std::int32_t leftVolume;
  std::int32_t rightVolume;
  std::int32_t endBuffer;      // output buffer in which the voice ended, -1 none
};
static_assert(sizeof(SoundVoice) == 58);

// Slot 6's request. Flags: 0x8000 asks how much is left to play, 0x0003 sets
// the volume, 0x0002 the pan, 0x0001 retunes to a note.
struct VoiceControlRequest {
  std::int32_t voice;
  std::uint16_t flags;
  std::int32_t value;
};
static_assert(sizeof(VoiceControlRequest) == 10);
#pragma pack(pop)

constexpr std::uint16_t VOICE_CONTROL_PITCH = 0x0001;
constexpr std::uint16_t VOICE_CONTROL_PAN = 0x0002;
constexpr std::uint16_t VOICE_CONTROL_VOLUME = 0x0003;
constexpr std::uint16_t VOICE_CONTROL_QUERY = 0x8000;
// The query's answer for a voice that ended in a buffer still being played.
constexpr std::uint32_t VOICE_STILL_SOUNDING = 0x8000;

// The pitch step of `note` for a sound whose base note is `base` (16.16).
std::uint32_t SoundPitchStep(int note, int base);

// Output format chosen at the last open: bits per sample (8 or 16) and
// channels (1 or 2); 0 while closed.
int SoundOutputBits();
int SoundOutputChannels();
