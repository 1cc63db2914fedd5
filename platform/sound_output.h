// Sound output: the stand-in for the waveOut service.
//
// One PCM stream on an ALSA device, fed whole buffers in order. A writer
// thread hands each queued buffer to the device and then reports it done
// through the stream's callback, on that thread, as the waveOut callback
// reports a played buffer. The device is a setting: $ORVANE_SOUND_DEVICE
// (any ALSA PCM name, such as "null" or "file:'/tmp/out.raw',raw"), else
// "default".
#pragma once

#include <cstdint>

struct SoundOutput;

struct SoundOutputFormat {
  std::uint32_t rate;      // frames per second
  std::uint16_t channels;  // 1 or 2
  std::uint16_t bits;      // 8 (unsigned) or 16 (signed, little-endian)
};

// Called on the writer thread once buffer `id` has gone to the device.
using SoundBufferDone = void (*)(void* context, int id);

// The configured device name.
const char* SoundOutputDevice();

// Opens the configured device with `format`; null when the device is missing
// or refuses the format.
SoundOutput* OpenSoundOutput(const SoundOutputFormat& format, SoundBufferDone done, void* context);

// Why the last OpenSoundOutput failed, for the user: the device by its name
// and the system's reason ("device \"x\" did not open (No such file or
// directory)"); empty after an open that succeeded.
const char* SoundOutputFailure();

// Queues `bytes` bytes of `data` (whole frames) as buffer `id`; the data must
// stay untouched until the buffer is reported done. False when two buffers
// are already waiting.
bool QueueSoundOutput(SoundOutput* output, int id, const void* data, std::uint32_t bytes);

// Closes the stream. Without `wait`, a stream that still has buffers queued is
// left open and the answer is false ("still playing"); with it, the queued
// buffers are played out (for at most a few seconds, then dropped) and the
// stream always closes. Null is ignored and answers true.
bool CloseSoundOutput(SoundOutput* output, bool wait);
