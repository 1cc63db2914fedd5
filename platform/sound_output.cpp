/*
 * Plays caller-owned buffers on an ALSA stream through one writer thread per stream.
 * QueueSoundOutput adds a buffer under the mutex and wakes WriterLoop, which writes the front one
 * to the device, removes it and calls the done callback. CloseSoundOutput waits for the queue to
 * empty, stops and joins the thread, and only then closes the device. The reason for a failed open
 * is kept in one buffer shared by all streams.
 */
#include "platform/sound_output.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned kLatencyMicroseconds = 100000;
// Counts the buffer being written, so one plays while one stands ready behind it.
constexpr int kQueueLimit = 2;
constexpr int kWaitMilliseconds = 100;
constexpr auto kDrainLimit = std::chrono::seconds(3);

// The library's own complaints (a missing card, an unknown name) would go to
// standard error; an open that fails already says all the driver needs.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Why the last open failed (empty when it succeeded); the device's name is
// the user's, so it is cut to fit.
char g_failure[192];

void SetFailure(const char* what, int error) {
  std::snprintf(g_failure, sizeof g_failure, "device \"%.60s\" %s (%s)", SoundOutputDevice(), what,
                snd_strerror(error));
}

struct Pending {
  int id;
  const std::uint8_t* data;
  std::uint32_t bytes;
};

}  // namespace

// The mutex guards queue, stopping and dropping. The stream, frame size, callback and context are
// set before the writer starts and not changed after, so it reads them without the lock.
struct SoundOutput {
  snd_pcm_t* pcm = nullptr;
  std::uint32_t frameBytes = 1;
  SoundBufferDone done = nullptr;
  void* context = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Pending> queue;  // the front is being written
  bool stopping = false;
  bool dropping = false;
  std::thread writer;
};

namespace {

// Writes one buffer, a piece at a time as the device takes it; false when
// the stream is being dropped or the device failed.
bool WriteAll(SoundOutput* out, const Pending& p) {
  // Whole frames only: 4096 bytes of 16-bit stereo, 4 bytes a frame, make 1024 frames.
  std::uint32_t frames = p.bytes / out->frameBytes;
  const std::uint8_t* at = p.data;
  while (frames > 0) {
    {
      std::lock_guard<std::mutex> lock(out->mutex);
      if (out->dropping) return false;
    }
    snd_pcm_sframes_t n = snd_pcm_writei(out->pcm, at, frames);
    if (n == -EAGAIN) {
      // The wait is cut into short pieces so that the loop comes round to look at `dropping`
      // again.
      snd_pcm_wait(out->pcm, kWaitMilliseconds);
      continue;
    }
    if (n < 0) {
      // An underrun (the mixer fell behind) or a suspend: restart the stream.
      if (snd_pcm_recover(out->pcm, static_cast<int>(n), 1) < 0) return false;
      continue;
    }
    // The device may take only part: 600 of 1024 frames moves `at` on by 2400 bytes and leaves
    // 424.
    frames -= static_cast<std::uint32_t>(n);
    at += static_cast<std::size_t>(n) * out->frameBytes;
  }
  return true;
}

void WriterLoop(SoundOutput* out) {
  for (;;) {
    Pending p{};
    {
      std::unique_lock<std::mutex> lock(out->mutex);
      out->changed.wait(lock, [out] { return !out->queue.empty() || out->stopping; });
      if (out->queue.empty() || out->dropping) return;
      // Copied but left in the queue while it is written, so that CloseSoundOutput does not find
      // the queue empty too early.
      p = out->queue.front();
    }
    // The result is not used: a buffer whose write failed is removed and reported done like one
    // that played.
    WriteAll(out, p);
    {
      std::lock_guard<std::mutex> lock(out->mutex);
      out->queue.pop_front();
    }
    out->changed.notify_all();
    // Called after the removal and without the lock, so the callback may queue the next buffer
    // itself. It must not close the stream, as the close joins this very thread.
    if (out->done != nullptr) out->done(out->context, p.id);
  }
}

}  // namespace

const char* SoundOutputDevice() {
  const char* device = std::getenv("ORVANE_SOUND_DEVICE");
  return device != nullptr && device[0] != 0 ? device : "default";
}

SoundOutput* OpenSoundOutput(const SoundOutputFormat& format, SoundBufferDone done, void* context) {
  g_failure[0] = '\0';
  if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16)) {
    SetFailure("was asked for other than 8- or 16-bit mono or stereo", -EINVAL);
    return nullptr;
  }
  snd_lib_error_set_handler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  // Non-blocking mode makes a busy device fail at once and a full one answer -EAGAIN, which
  // WriteAll handles.
  if (const int error = snd_pcm_open(&pcm, SoundOutputDevice(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
      error < 0) {
    SetFailure("did not open", error);
    return nullptr;
  }
  const snd_pcm_format_t sample = format.bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
  if (const int error = snd_pcm_set_params(pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                                           format.rate, 1, kLatencyMicroseconds);
      error < 0) {
    char what[96];
    std::snprintf(what, sizeof what, "plays no %u-bit %s sound at %u frames a second", format.bits,
                  format.channels == 2 ? "stereo" : "mono", format.rate);
    SetFailure(what, error);
    snd_pcm_close(pcm);
    return nullptr;
  }
  auto* out = new SoundOutput;
  out->pcm = pcm;
  out->frameBytes = static_cast<std::uint32_t>(format.channels) * (format.bits / 8u);
  out->done = done;
  out->context = context;
  try {
    // Started last, because WriterLoop uses the fields at once. A thread that cannot be made
    // throws; that becomes an ordinary failed open.
    out->writer = std::thread(WriterLoop, out);
  } catch (...) {
    SetFailure("could not be fed: no thread to write with", -EAGAIN);
    snd_pcm_close(pcm);
    delete out;
    return nullptr;
  }
  return out;
}

const char* SoundOutputFailure() { return g_failure; }

bool QueueSoundOutput(SoundOutput* out, int id, const void* data, std::uint32_t bytes) {
  if (out == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(out->mutex);
    if (out->stopping || static_cast<int>(out->queue.size()) >= kQueueLimit) return false;
    // Only the pointer is kept, not a copy of the sound.
    out->queue.push_back(Pending{id, static_cast<const std::uint8_t*>(data), bytes});
  }
  out->changed.notify_all();
  return true;
}

bool CloseSoundOutput(SoundOutput* out, bool wait) {
  if (out == nullptr) return true;
  bool played = true;
  {
    std::unique_lock<std::mutex> lock(out->mutex);
    // Leaves before anything is changed, so the stream plays on and can be closed later.
    if (!out->queue.empty() && !wait) return false;
    played = out->changed.wait_for(lock, kDrainLimit, [out] { return out->queue.empty(); });
    // Set under the same lock that saw the queue, so no buffer can slip in between; from here
    // QueueSoundOutput refuses.
    out->stopping = true;
    out->dropping = !played;
  }
  out->changed.notify_all();
  // The writer uses the stream and `out`, so it must have ended before either is released.
  out->writer.join();
  if (played) {
    // A non-blocking drain would return at once and the close would cut off the sound still in the
    // device's buffer.
    snd_pcm_nonblock(out->pcm, 0);
    snd_pcm_drain(out->pcm);
  } else {
    snd_pcm_drop(out->pcm);
  }
  snd_pcm_close(out->pcm);
  delete out;
  return true;
}
