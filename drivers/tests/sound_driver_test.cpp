/*
 * Plays small sounds through the sound driver's slot table and compares the mixed 16-bit stereo
 * frames with values worked out by hand. The fixture names a file device in the environment before
 * an open, hands the driver a bank image and sends it short messages that start voices. Mixing
 * runs until the voices have gone silent; closing the driver then completes the file, which is
 * decoded into frames. The order matters: the bank is set after the open, and the file is read
 * after the close. Other tests query voices directly or check which requests are refused.
 */
#include "drivers/sound/sound_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "drivers/registry/driver_registry.h"
#include "drivers/testing/sound_part_image.h"
#include "world/tests/test_files.h"

namespace {

using soundtest::Samples16;
using soundtest::Samples8;
using soundtest::SoundPartImage;
using soundtest::SoundRecord;
using Bytes = std::vector<std::uint8_t>;

constexpr int kSoundDriver = 8;  // the library's ninth driver

template <typename T>
T Val(T value) {  // packed fields cannot bind to the macros' references
  return value;
}

struct Frame {
  std::int16_t left;
  std::int16_t right;
  bool operator==(const Frame&) const = default;
};

// Lets gtest print the frames of a failed comparison as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << "{" << f.left << ", " << f.right << "}";
}

// The driver through the table the library registers, writing to a raw file
// through ALSA's file device; the test reads the file back after the close.
class SoundDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDriverTables(nullptr);
    table_ = YisDriverTable(kSoundDriver);
    output_ = folder_ / "out.raw";
    // The raw format writes samples without a header, so Output can decode the file from its first
    // byte.
    device_ = "file:'" + output_ + "',raw";
    setenv("ORVANE_SOUND_DEVICE", device_.c_str(), 1);
  }
  void TearDown() override {
    // The close comes first, while folder_ still exists. After Output it is a second close in a
    // row, which the driver has to accept.
    Slot(DRIVER_SLOT_CLOSE, 0);
    unsetenv("ORVANE_SOUND_DEVICE");
  }

  DriverWord Slot(int slot, DriverWord argument) { return table_->slot[slot](argument); }
  // A slot's one argument is a number or an address; this overload does the cast. A literal 0
  // still picks the number version, since no T can be deduced from it.
  template <typename T>
  DriverWord Slot(int slot, const T* argument) {
    return Slot(slot, reinterpret_cast<DriverWord>(argument));
  }

  const DriverDescriptor* Open() {
    DriverInitRecord init{};
    return reinterpret_cast<const DriverDescriptor*>(Slot(DRIVER_SLOT_OPEN, &init));
  }

  // A failed ASSERT here leaves only this helper, not the calling test. The 16-bit stereo checks
  // guard the four bytes a frame that Output and the expected values count on.
  void OpenWith(const std::vector<SoundRecord>& sounds) {
    // The driver receives only the address of the image, so a member holds it for as long as
    // voices may read from it.
    bank_ = SoundPartImage(sounds);
    const DriverDescriptor* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->status, DRIVER_STATUS_OK);
    ASSERT_EQ(SoundOutputBits(), 16);
    ASSERT_EQ(SoundOutputChannels(), 2);
    Slot(SOUND_SLOT_SET_BANK, bank_.data());
  }

  // Null means that no voice started. Callers pass temporaries, so the message bytes last only
  // until the call's full expression ends.
  const SoundVoice* Play(const Bytes& message) {
    return reinterpret_cast<const SoundVoice*>(Slot(SOUND_SLOT_PLAY, message.data()));
  }

  // Mixes until no voice plays and every buffer has gone to the device.
  void MixToTheEnd() {
    for (int i = 0; i < 200; ++i) {
      Slot(SOUND_SLOT_MIX, 0);
      bool sounding = false;
      for (int v = 0; v < SOUND_VOICES; ++v) {
        VoiceControlRequest q{v, VOICE_CONTROL_QUERY, 0};
        // A voice that has run out of samples still answers nonzero while its last buffer waits to
        // be played, so the loop goes on past the final sample.
        sounding = sounding || Slot(SOUND_SLOT_CONTROL_VOICE, &q) != 0;
      }
      if (!sounding) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached after 200 rounds with 2 ms sleeps, at least 400 ms, so a stuck voice fails the test
    // instead of hanging it.
    FAIL() << "the voices never ended";
  }

  // Closes the driver (which flushes the file) and reads the frames back.
  std::vector<Frame> Output() {
    Slot(DRIVER_SLOT_CLOSE, 0);
    Bytes raw = testfiles::ReadBytes(output_);
    // Two 16-bit samples make a frame: 16 bytes give 4 frames, and an incomplete one at the end is
    // dropped.
    std::vector<Frame> frames(raw.size() / 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i] = Frame{ReadI16LE(raw.data() + 4 * i), ReadI16LE(raw.data() + 4 * i + 2)};
    }
    return frames;
  }

  static Bytes Plain(int sound, int note, int volume) {
    // The first byte counts the bytes after it, here 5: two that choose the sound, then three with
    // 0x90, note and volume. Sounds are numbered from 1.
    return {5, 0xC0, static_cast<std::uint8_t>(sound), 0x90, static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(volume)};
  }
  static Bytes Placed(int sound, int note, int volume, int pan) {
    // Three bytes for the pan come before those of Plain, so the count is 8.
    return {8, 0xB0, 0x37, static_cast<std::uint8_t>(pan), 0xC0, static_cast<std::uint8_t>(sound),
            0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(volume)};
  }

  testfiles::TempFolder folder_;
  std::string output_;
  std::string device_;
  DriverTable* table_ = nullptr;
  Bytes bank_;
};

// A 16-bit sound at its base note: every source pair is held for two frames,
// its first sample on the left, its second on the right, each scaled by the
// volume over 512; the buffer ends where the sound does.
TEST_F(SoundDriverTest, AWorldSoundComesOutWithItsSamplesAndVolume) {
  OpenWith({{SOUND_FORMAT_16_BIT, 64, Samples16({1000, -2000, 3000, -4000})}});
  const SoundVoice* voice = Play(Plain(1, 64, 64));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(Val(voice->index), 0);
  EXPECT_EQ(Val(voice->step), 0x10000u);
  MixToTheEnd();
  const std::vector<Frame> expected = {{125, -250}, {125, -250}, {375, -500}, {375, -500}};
  EXPECT_EQ(Output(), expected);
}

TEST_F(SoundDriverTest, TwoVoicesAddUp) {
  OpenWith({{SOUND_FORMAT_16_BIT, 64, Samples16({512, 512, 512, 512, 512, 512, 512, 512})},
            {0, 64, Samples8({10, -20, 30, -40})}});
  ASSERT_NE(Play(Plain(1, 64, 100)), nullptr);
  const SoundVoice* second = Play(Plain(2, 64, 8));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Val(second->index), 1);
  MixToTheEnd();
  // 16-bit: 100 x 512 / 512 = 100. 8-bit into 16-bit output: volume x sample / 2,
  // one byte a frame, pairs held for two frames.
  const std::vector<Frame> expected = {{140, 20}, {140, 20}, {220, -60}, {220, -60},
                                       {100, 100}, {100, 100}, {100, 100}, {100, 100}};
  EXPECT_EQ(Output(), expected);
}

TEST_F(SoundDriverTest, APlacedSoundIsPannedBetweenTheSides) {
  struct Case {
    int pan;
    Frame frame;
  };
  // Unpanned, 1024 x 100 / 512 = 200. Pan 32 silences the left and 96 the right, while 0 and 64
  // leave both full. The fall is not linear: 16, halfway to 32, gives 58 and not 100.
  const Case cases[] = {{0, {200, 200}}, {32, {0, 200}}, {96, {200, 0}}, {64, {200, 200}}, {16, {58, 200}}};
  for (const Case& c : cases) {
    // Each case opens the driver anew after Output closed it, and the exact comparison below
    // requires that no frames of the previous case remain in the file.
    OpenWith({{SOUND_FORMAT_16_BIT, 64, Samples16({1024, 1024})}});
    ASSERT_NE(Play(Placed(1, 64, 100, c.pan)), nullptr) << c.pan;
    MixToTheEnd();
    const std::vector<Frame> expected = {c.frame, c.frame};
    EXPECT_EQ(Output(), expected) << "pan " << c.pan;
  }
}

TEST_F(SoundDriverTest, ARequestChangesVolumePanAndPitchOfAPlayingVoice) {
  std::vector<std::int16_t> ramp;
  // The samples rise from 512 to 8192 in steps of 512, so each output value shows which sample it
  // came from.
  for (int i = 0; i < 16; ++i) ramp.push_back(static_cast<std::int16_t>(512 * (i + 1)));
  OpenWith({{SOUND_FORMAT_16_BIT, 64, Samples16(ramp)}});
  const SoundVoice* voice = Play(Plain(1, 64, 100));
  ASSERT_NE(voice, nullptr);
  auto control = [&](std::uint16_t flags, std::int32_t value) {
    VoiceControlRequest r{voice->index, flags, value};
    const auto* answer = reinterpret_cast<const std::uint32_t*>(Slot(SOUND_SLOT_CONTROL_VOICE, &r));
    return answer != nullptr ? *answer : 0u;
  };
  EXPECT_EQ(control(VOICE_CONTROL_VOLUME, 50), 1u);
  EXPECT_EQ(control(VOICE_CONTROL_PAN, 32), 1u);
  // An octave up reads a new pair every frame.
  EXPECT_EQ(control(VOICE_CONTROL_PITCH, 76), 1u);
  EXPECT_EQ(control(VOICE_CONTROL_QUERY, 0), 31u);
  MixToTheEnd();
  std::vector<Frame> expected;
  // Pan 32 mutes the left. The right sample of pair k is 512 x (2k + 2), which at volume 50 gives
  // 100 for the first pair and 800 for the eighth.
  for (int k = 0; k < 8; ++k) expected.push_back(Frame{0, static_cast<std::int16_t>(50 * (2 * k + 2))});
  EXPECT_EQ(Output(), expected);
}

TEST_F(SoundDriverTest, PitchStepsFollowTheSemitoneTable) {
  EXPECT_EQ(SoundPitchStep(64, 64), 0x10000u);
  EXPECT_EQ(SoundPitchStep(76, 64), 0x20000u);
  // Steps are 16.16 fixed point: one semitone up is 2^(1/12), about 1.0595, times 65536.
  EXPECT_EQ(SoundPitchStep(65, 64), 0x10F39u);
  // One note below plays 2^(-2/12).
  EXPECT_EQ(SoundPitchStep(63, 64), 0x1C824u >> 1);
  EXPECT_EQ(SoundPitchStep(52, 64), 0x1E343u >> 2);
  // Far above the base the step saturates instead of wrapping.
  EXPECT_EQ(SoundPitchStep(127, -128), 0xFFFFFFFFu);
}

TEST_F(SoundDriverTest, SixteenVoicesAtMostAndAQuietVoiceStopsAtTheNextMix) {
  OpenWith({{0, 64, Bytes(20000, 1)}});
  for (int i = 0; i < SOUND_VOICES; ++i) ASSERT_NE(Play(Plain(1, 64, 100)), nullptr) << i;
  EXPECT_EQ(Play(Plain(1, 64, 100)), nullptr);
  VoiceControlRequest quiet{3, VOICE_CONTROL_VOLUME, 5};
  Slot(SOUND_SLOT_CONTROL_VOICE, &quiet);
  MixVoices();
  VoiceControlRequest ask{3, VOICE_CONTROL_QUERY, 0};
  // A voice stopped for its low volume answers 0 straight after the mix, unlike one that ran out
  // of samples, and its place can be taken again.
  EXPECT_EQ(Slot(SOUND_SLOT_CONTROL_VOICE, &ask), 0u);
  EXPECT_NE(Play(Plain(1, 64, 100)), nullptr);
  Slot(SOUND_SLOT_STOP_ALL, 0);
  ask.voice = 0;
  // Stopping all voices takes effect without another mix.
  EXPECT_EQ(Slot(SOUND_SLOT_CONTROL_VOICE, &ask), 0u);
}

TEST_F(SoundDriverTest, AVoiceThatEndedInABufferNotYetPlayedStillSounds) {
  OpenWith({{0, 64, Samples8({1, 2, 3, 4})}});
  const SoundVoice* voice = Play(Plain(1, 64, 100));
  ASSERT_NE(voice, nullptr);
  MixVoices();  // filled, not yet queued
  VoiceControlRequest ask{voice->index, VOICE_CONTROL_QUERY, 0};
  const auto* answer = reinterpret_cast<const std::uint32_t*>(Slot(SOUND_SLOT_CONTROL_VOICE, &ask));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(*answer, VOICE_STILL_SOUNDING);
  MixToTheEnd();
  EXPECT_EQ(Slot(SOUND_SLOT_CONTROL_VOICE, &ask), 0u);
}

TEST_F(SoundDriverTest, RequestsThatNameNoSoundStartNothing) {
  // The -4 makes the second entry the broken one. It also cuts off the intact third entry, while
  // the first stays playable.
  OpenWith({{0, 64, Samples8({1, 2, 3})}, {0, 64, Samples8({4}), -4}, {0, 64, Samples8({5})}});
  struct Case {
    const char* what;
    Bytes message;
  };
  const Case cases[] = {
      {"sound 0", Plain(0, 64, 100)},
      {"beyond the last sound", Plain(9, 64, 100)},
      {"a head shorter than one sample", Plain(2, 64, 100)},
      {"behind the broken entry", Plain(3, 64, 100)},
      {"a pan alone", {3, 0xB0, 0x37, 20}},
      {"an empty message", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.message), nullptr) << c.what;
  EXPECT_NE(Play(Plain(1, 64, 100)), nullptr);
  // 16 and -1 lie just outside the voice indices at either end; both must answer 0.
  VoiceControlRequest outside{16, VOICE_CONTROL_QUERY, 0};
  EXPECT_EQ(Slot(SOUND_SLOT_CONTROL_VOICE, &outside), 0u);
  outside.voice = -1;
  EXPECT_EQ(Slot(SOUND_SLOT_CONTROL_VOICE, &outside), 0u);
}

// The failed open says why, naming the device as the user gave it; an open
// that succeeded has nothing to say.
TEST_F(SoundDriverTest, WithoutADeviceTheOpenFailsSaysWhyAndNothingPlays) {
  // The variable is read at every open, so changing it here is enough to make this open fail and
  // the later one succeed.
  setenv("ORVANE_SOUND_DEVICE", "no-such-device", 1);
  const DriverDescriptor* d = Open();
  // Even a failed open returns a descriptor; the status tells the failure, not a null pointer.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->status, DRIVER_STATUS_FAILED);
  EXPECT_STREQ(d->name, "Sound");
  bank_ = SoundPartImage({{0, 64, Samples8({1, 2})}});
  Slot(SOUND_SLOT_SET_BANK, bank_.data());
  EXPECT_EQ(Play(Plain(1, 64, 100)), nullptr);
  const auto* why = reinterpret_cast<const char*>(Slot(SOUND_SLOT_OPEN_FAILURE, 0));
  ASSERT_NE(why, nullptr);
  // rfind from position 0 tests for a prefix only, so the reason inside the parentheses may vary.
  EXPECT_EQ(std::string(why).rfind("device \"no-such-device\" did not open (", 0), 0u) << why;

  setenv("ORVANE_SOUND_DEVICE", device_.c_str(), 1);
  d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->status, DRIVER_STATUS_OK);
  EXPECT_EQ(Slot(SOUND_SLOT_OPEN_FAILURE, 0), 0u);
}

}  // namespace
