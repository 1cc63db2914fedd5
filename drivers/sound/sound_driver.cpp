#include "drivers/sound/sound_driver.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <cstring>
#include <mutex>

#include "drivers/timer/timer_driver.h"
#include "platform/address_space.h"
#include "platform/dialog_message_box.h"
#include "platform/sound_output.h"
#include "sound_part.h"

namespace {

constexpr int kBufferBytes = 32768;
constexpr int kStereoFrames = 4096;
constexpr int kMonoFrames = 8192;
// A voice this quiet on both sides has faded out: the mixer stops it.
constexpr std::int32_t kSilentVolume = 5;
// Pan units a full turn: 32 is a quarter turn to the right.
constexpr int kPanTurn = 128;

// Buffer states in the low half of a header's user word.
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kFilled = 1;
constexpr std::uint32_t kQueued = 2;
constexpr std::uint32_t kPlayed = 3;

const std::uint32_t kSemitones[12] = {0x10000, 0x10F39, 0x11F5A, 0x13070, 0x1428A, 0x155B8,
                                      0x16A0A, 0x17F91, 0x19660, 0x1AE8A, 0x1C824, 0x1E343};

// One output buffer's header. The user word carries the state (low half) and
// the buffer's number (high half); the output thread changes only the state.
struct WaveHeader {
  std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint32_t loops = 0;
  std::atomic<std::uint32_t> user{0};
};

std::uint32_t StateOf(const WaveHeader& h) { return h.user.load(std::memory_order_acquire) & 0xFFFF; }
void SetState(WaveHeader& h, std::uint32_t state) {
  std::uint32_t user = h.user.load(std::memory_order_relaxed);
  h.user.store((user & 0xFFFF0000u) | state, std::memory_order_release);
}

// The live state of one voice; the SoundVoice record is what SoundPlay hands
// out. Offsets count from the first sample.
struct Voice {
  bool active = false;
  bool wide = false;  // 16-bit samples
  const std::uint8_t* samples = nullptr;
  std::uint32_t lastOffset = 0;  // of the last sample byte
  std::uint32_t current = 0;
  std::uint32_t step = 0x10000;
  int baseNote = 64;
  std::int32_t volume = 0;
  int pan = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t endBuffer = -1;
};

DriverDescriptor g_descriptor{DRIVER_STATUS_OK, 3, "Sound", "WinSoundDial"};
SoundOutput* g_output = nullptr;
bool g_open = false;
int g_bits = 0;
int g_channels = 0;
const std::uint8_t* g_bank = nullptr;
bool g_timerRegistered = false;

alignas(4) std::uint8_t g_buffers[2][kBufferBytes];
WaveHeader g_headers[2];
std::atomic<int> g_mixIndex{0};
std::atomic<int> g_queueIndex{0};
std::atomic<int> g_doneIndex{0};
std::atomic<bool> g_soundMixBusy{false};
std::atomic<bool> g_mixBusy{false};
std::atomic<bool> g_queueBusy{false};

// Voices are filled on the user-interface thread and mixed on either thread.
std::mutex g_voiceLock;
Voice g_voices[SOUND_VOICES];
SoundVoice g_voiceRecords[SOUND_VOICES];
std::uint32_t g_answer = 0;

class BusyFlag {
 public:
  explicit BusyFlag(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true)) {}
  ~BusyFlag() {
    if (taken_) flag_.store(false);
  }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

std::uint32_t Address(const void* p);

void MixOnTimer() { SoundMix(0); }

TimerRequest g_mixRequest{100, 0, 0, 0};

void RegisterMixRequest() {
  if (g_timerRegistered) return;
  g_mixRequest.callback = Address(reinterpret_cast<const void*>(&MixOnTimer));
  TimerAdd(reinterpret_cast<DriverWord>(&g_mixRequest));
  g_timerRegistered = true;
}

void RemoveMixRequest() {
  if (!g_timerRegistered) return;
  TimerRemove(reinterpret_cast<DriverWord>(&g_mixRequest));
  g_timerRegistered = false;
}

int FramesPerBuffer() { return g_channels == 2 ? kStereoFrames : kMonoFrames; }
int FrameBytes() { return g_channels * g_bits / 8; }

// The output thread's report of a buffer handed to the device.
void WaveOutDone(void*, int) {
  const int i = g_doneIndex.load(std::memory_order_relaxed);
  SetState(g_headers[i], kPlayed);
  g_doneIndex.store(i ^ 1, std::memory_order_relaxed);
}

void ResetBuffers() {
  for (int i = 0; i < 2; ++i) {
    g_headers[i].data = g_buffers[i];
    g_headers[i].length = 0;
    g_headers[i].user.store(static_cast<std::uint32_t>(i) << 16 | kFree, std::memory_order_release);
  }
  g_mixIndex = 0;
  g_queueIndex = 0;
  g_doneIndex = 0;
}

// A pan turns the sound around the listener: a quarter turn (32) puts it on
// the right alone, three quarters (96) on the left; ahead and behind it
// sounds on both sides at full volume.
void Balance(Voice& v) {
  const double side = std::sin(2.0 * std::numbers::pi * (v.pan & (kPanTurn - 1)) / kPanTurn);
  const double left = side > 0 ? 1.0 - side : 1.0;
  const double right = side < 0 ? 1.0 + side : 1.0;
  v.left = static_cast<std::int32_t>(std::lround(v.volume * left));
  v.right = static_cast<std::int32_t>(std::lround(v.volume * right));
}

// The sound with number `number` (from 1), or null. The walk stops at an
// entry too short to hold a sample, so a broken bank gives no sound.
const std::uint8_t* FindSound(int number) {
  if (g_bank == nullptr || number < 1) return nullptr;
  const std::uint8_t* at = g_bank + PART_HEADER_SIZE;
  for (int n = 1;; ++n) {
    if (ReadU16LE(at) == SOUND_PART_END) return nullptr;
    const std::uint32_t length = SoundEntryLength(at);
    if (length < SOUND_ENTRY_MIN_LENGTH) return nullptr;
    if (n == number) return at;
    at += length;
  }
}

// The 32-bit field of an address for the voice record; 0 above 4 GiB.
std::uint32_t Address(const void* p) {
  std::uint32_t value = 0;
  return TryAddress32(p, &value) ? value : 0;
}

void StopVoicesLocked() {
  for (Voice& v : g_voices) v.active = false;
}

// Mixes voice v into the buffer from frame 0; answers the frames it filled.
template <typename Out>
int MixVoice(Voice& v, Out* out, int frames, int channels, int mixIndex) {
  const std::uint32_t need = v.wide ? 4 : 2;
  for (int n = 0; n < frames; ++n) {
    const std::uint64_t p = std::uint64_t{v.step} * static_cast<std::uint32_t>(n);
    const std::uint64_t offset = v.wide ? (p >> 15) & ~std::uint64_t{3} : (p >> 16) & ~std::uint64_t{1};
    // The frame reads `need` bytes: it must lie wholly within the samples.
    if (std::uint64_t{v.current} + offset + need - 1 > v.lastOffset) {
      v.active = false;
      v.endBuffer = mixIndex;
      return n;
    }
    const std::uint8_t* s = v.samples + v.current + offset;
    std::int64_t l;
    std::int64_t r;
    if (sizeof(Out) == 2) {
      if (v.wide) {
        l = (std::int64_t{v.left} * ReadI16LE(s)) >> 9;
        r = (std::int64_t{v.right} * ReadI16LE(s + 2)) >> 9;
      } else {
        l = (std::int64_t{v.left} * static_cast<std::int8_t>(s[0])) >> 1;
        r = (std::int64_t{v.right} * static_cast<std::int8_t>(s[1])) >> 1;
      }
    } else {
      const int hi = v.wide ? 1 : 0;
      l = (std::int64_t{v.left} * static_cast<std::int8_t>(s[hi])) >> 9;
      r = (std::int64_t{v.right} * static_cast<std::int8_t>(s[v.wide ? 3 : 1])) >> 9;
    }
    // Cut to the output's width and added with wrap-around: no clipping.
    Out* frame = out + static_cast<std::size_t>(n) * channels;
    frame[0] = static_cast<Out>(frame[0] + static_cast<Out>(l));
    if (channels == 2) frame[1] = static_cast<Out>(frame[1] + static_cast<Out>(r));
  }
  const std::uint64_t p = std::uint64_t{v.step} * static_cast<std::uint32_t>(frames);
  const std::uint64_t advance = v.wide ? (p >> 15) & ~std::uint64_t{3} : (p >> 16) & ~std::uint64_t{1};
  const std::uint64_t next = std::uint64_t{v.current} + advance;
  v.current = next > v.lastOffset ? v.lastOffset + 1 : static_cast<std::uint32_t>(next);
  return frames;
}

}  // namespace

std::uint32_t SoundPitchStep(int note, int base) {
  const int d = note - base;
  const int o = (d < 0 ? -d : d) / 12;
  const int s = (d < 0 ? -d : d) % 12;
  std::uint64_t step;
  if (d >= 0) {
    step = o >= 32 ? UINT64_MAX : std::uint64_t{kSemitones[s]} << o;
  } else {
    // One semitone lower than the equal-tempered ratio, as the sounds were
    // always tuned.
    step = o + 1 >= 32 ? 0 : kSemitones[11 - s] >> (o + 1);
  }
  return step > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(step);
}

int SoundOutputBits() { return g_open ? g_bits : 0; }
int SoundOutputChannels() { return g_open ? g_channels : 0; }

DriverWord SoundOpen(DriverWord initRecord) {
  // Without an open record the call only describes the driver.
  if (initRecord == 0) return reinterpret_cast<DriverWord>(&g_descriptor);
  {
    std::lock_guard<std::mutex> lock(g_voiceLock);
    for (int i = 0; i < SOUND_VOICES; ++i) g_voices[i] = Voice{};
  }
  if (!g_open) {
    const SoundOutputFormat formats[] = {{SOUND_RATE, 2, 16}, {SOUND_RATE, 2, 8}, {SOUND_RATE, 1, 8}};
    g_output = nullptr;
    for (const SoundOutputFormat& f : formats) {
      g_output = OpenSoundOutput(f, WaveOutDone, nullptr);
      if (g_output != nullptr) {
        g_bits = f.bits;
        g_channels = f.channels;
        break;
      }
    }
    if (g_output == nullptr) {
      g_descriptor.status = DRIVER_STATUS_FAILED;
      return reinterpret_cast<DriverWord>(&g_descriptor);
    }
    g_open = true;
    ResetBuffers();
  }
  // A later SoundSetBank registers the mixing request again.
  RemoveMixRequest();
  g_descriptor.status = DRIVER_STATUS_OK;
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord SoundSetBank(DriverWord bank) {
  const auto* part = reinterpret_cast<const std::uint8_t*>(bank);
  if (part != g_bank) {
    // Voices point into the bank they started from.
    std::lock_guard<std::mutex> lock(g_voiceLock);
    StopVoicesLocked();
    g_bank = part;
  }
  if (part != nullptr && g_open) {
    RegisterMixRequest();
  } else if (part == nullptr) {
    RemoveMixRequest();
  }
  return bank;
}

DriverWord SoundClose(DriverWord argument) {
  RemoveMixRequest();
  if (!g_open) return argument;
  g_open = false;
  {
    std::lock_guard<std::mutex> lock(g_voiceLock);
    StopVoicesLocked();
    g_bank = nullptr;
  }
  if (!CloseSoundOutput(g_output, false)) {
    ShowMessageBox("Please wait for sounds to finish then press OK", "Quillon Lumenor",
                   MESSAGE_BOX_ICON_INFORMATION);
    CloseSoundOutput(g_output, true);
  }
  g_output = nullptr;
  // A mix still running on the timer thread finishes before the buffers are
  // reused by a later open.
  while (g_soundMixBusy.load()) {
  }
  ResetBuffers();
  return argument;
}

DriverWord SoundPlay(DriverWord argument) {
  const auto* message = reinterpret_cast<const std::uint8_t*>(argument);
  if (message == nullptr) {
    SoundMix(0);
    return 0;
  }
  // The message's first byte counts the bytes after it; nothing past them is
  // read. Five bytes are a plain note, eight or more a note placed by a pan
  // controller first; anything else starts no sound.
  int number;
  int note;
  int volume;
  int pan = 0;
  if (message[0] == 5) {
    number = static_cast<std::int8_t>(message[2]);
    note = static_cast<std::int8_t>(message[4]);
    volume = static_cast<std::int8_t>(message[5]);
  } else if (message[0] >= 8) {
    number = static_cast<std::int8_t>(message[5]);
    note = static_cast<std::int8_t>(message[7]);
    volume = static_cast<std::int8_t>(message[8]);
    if ((message[1] & 0xF0) == 0xB0 && message[2] == 0x37) pan = message[3] & (kPanTurn - 1);
  } else {
    return 0;
  }
  if (!g_open) return 0;
  std::lock_guard<std::mutex> lock(g_voiceLock);
  const std::uint8_t* entry = FindSound(number);
  if (entry == nullptr) return 0;
  for (int i = 0; i < SOUND_VOICES; ++i) {
    Voice& v = g_voices[i];
    if (v.active) continue;
    const std::uint32_t length = SoundEntryLength(entry);
    v = Voice{};
    v.wide = (SoundEntryFormat(entry) & SOUND_FORMAT_16_BIT) != 0;
    v.samples = entry + SOUND_ENTRY_HEAD;
    v.lastOffset = length - SOUND_ENTRY_HEAD - 1;
    v.baseNote = entry[SOUND_ENTRY_BASE_NOTE];
    v.step = SoundPitchStep(note, v.baseNote);
    v.volume = volume;
    v.pan = pan;
    Balance(v);
    v.active = true;
    SoundVoice& r = g_voiceRecords[i];
    r.index = i;
    r.active = 1;
    r.playback = ReadU32LE(entry + SOUND_ENTRY_PLAYBACK);
    r.sourceFormat = v.wide ? 1 : 0;
    r.sampleShift = v.wide ? -3 : -2;
    r.baseNote = static_cast<std::int16_t>(v.baseNote);
    r.entry = Address(entry);
    r.sampleBytes = length - SOUND_ENTRY_MIN_LENGTH;
    r.start = Address(v.samples);
    r.current = r.start;
    r.last = Address(entry + length - 1);
    r.step = v.step;
    r.leftVolume = v.left;
    r.rightVolume = v.right;
    r.endBuffer = -1;
    return reinterpret_cast<DriverWord>(&r);
  }
  return 0;
}

DriverWord SoundStopAll(DriverWord argument) {
  std::lock_guard<std::mutex> lock(g_voiceLock);
  StopVoicesLocked();
  return argument;
}

DriverWord SoundOpenFailure(DriverWord) {
  if (g_descriptor.status == DRIVER_STATUS_OK) return 0;
  return reinterpret_cast<DriverWord>(SoundOutputFailure());
}

DriverWord SoundControlVoice(DriverWord argument) {
  const auto* request = reinterpret_cast<const VoiceControlRequest*>(argument);
  if (request == nullptr || request->voice < 0 || request->voice >= SOUND_VOICES) return 0;
  std::lock_guard<std::mutex> lock(g_voiceLock);
  Voice& v = g_voices[request->voice];
  const std::uint16_t flags = request->flags;
  g_answer = 0;
  if ((flags & VOICE_CONTROL_QUERY) != 0) {
    if (v.active) {
      g_answer = v.lastOffset - v.current;
    } else if (v.endBuffer >= 0) {
      const std::uint32_t state = StateOf(g_headers[v.endBuffer]);
      g_answer = state == kFilled || state == kQueued ? VOICE_STILL_SOUNDING : 0;
    }
  } else if (v.active && (flags & VOICE_CONTROL_VOLUME) == VOICE_CONTROL_VOLUME) {
    v.volume = request->value;
    Balance(v);
    g_answer = 1;
  } else if (v.active && (flags & VOICE_CONTROL_PAN) != 0) {
    // A pan request turns the voice and keeps its volume.
    v.pan = request->value & (kPanTurn - 1);
    Balance(v);
    g_answer = 1;
  } else if (v.active && (flags & VOICE_CONTROL_PITCH) != 0) {
    v.step = SoundPitchStep(request->value, v.baseNote);
    g_answer = 1;
  }
  return g_answer != 0 ? reinterpret_cast<DriverWord>(&g_answer) : 0;
}

DriverWord SoundMix(DriverWord) {
  BusyFlag busy(g_soundMixBusy);
  if (!busy.taken() || !g_open) return 0;
  QueueSoundBuffers();
  MixVoices();
  return 0;
}

void MixVoices() {
  BusyFlag busy(g_mixBusy);
  if (!busy.taken() || !g_open) return;
  const int index = g_mixIndex.load();
  WaveHeader& h = g_headers[index];
  const std::uint32_t state = StateOf(h);
  if (state == kFilled || state == kQueued) return;
  std::lock_guard<std::mutex> lock(g_voiceLock);
  bool any = false;
  for (Voice& v : g_voices) {
    if (v.active && v.left <= kSilentVolume && v.right <= kSilentVolume) v.active = false;
    any = any || v.active;
  }
  if (!any) return;
  const int frames = FramesPerBuffer();
  std::memset(h.data, g_bits == 16 ? 0 : 0x80, static_cast<std::size_t>(frames) * FrameBytes());
  int mixed = 0;
  bool playing = false;
  for (Voice& v : g_voices) {
    if (!v.active) continue;
    const int n = g_bits == 16
                      ? MixVoice(v, reinterpret_cast<std::uint16_t*>(h.data), frames, g_channels, index)
                      : MixVoice(v, h.data, frames, g_channels, index);
    if (n > mixed) mixed = n;
    playing = playing || v.active;
  }
  h.length = static_cast<std::uint32_t>(playing ? frames : mixed) * static_cast<std::uint32_t>(FrameBytes());
  h.flags = 0;
  h.loops = 0;
  SetState(h, kFilled);
  g_mixIndex.store(index ^ 1);
}

void QueueSoundBuffers() {
  BusyFlag busy(g_queueBusy);
  if (!busy.taken() || !g_open) return;
  for (;;) {
    const int index = g_queueIndex.load();
    WaveHeader& h = g_headers[index];
    if (StateOf(h) != kFilled) return;
    SetState(h, kQueued);
    if (!QueueSoundOutput(g_output, index, h.data, h.length)) {
      SetState(h, kFilled);
      return;
    }
    g_queueIndex.store(index ^ 1);
  }
}

void FillSoundDriverTable(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = SoundOpen;
  table->slot[SOUND_SLOT_SET_BANK] = SoundSetBank;
  table->slot[DRIVER_SLOT_CLOSE] = SoundClose;
  table->slot[SOUND_SLOT_PLAY] = SoundPlay;
  table->slot[SOUND_SLOT_STOP_ALL] = SoundStopAll;
  table->slot[SOUND_SLOT_OPEN_FAILURE] = SoundOpenFailure;
  table->slot[SOUND_SLOT_CONTROL_VOICE] = SoundControlVoice;
  table->slot[SOUND_SLOT_MIX] = SoundMix;
}
