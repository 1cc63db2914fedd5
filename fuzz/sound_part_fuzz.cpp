// Fuzz target: any bytes as a sound part and the play requests that follow.
//
// The bytes up to the first "PLAY" mark are the part; a part that the world
// loader would refuse is not handed to the driver. Each later piece is a
// play message or a voice request; every few, the driver mixes. Whatever the
// bytes, the driver must read only inside the part and its messages, and end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/sound/sound_driver.h"
#include "platform/address_space.h"
#include "sound_part.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ReserveHighAddressSpace();
  setenv("ORVANE_SOUND_DEVICE", "null", 1);
  DriverInitRecord init{};
  SoundOpen(reinterpret_cast<DriverWord>(&init));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kMark[4] = {'P', 'L', 'A', 'Y'};
  std::size_t split = size;
  for (std::size_t i = 0; i + 4 <= size; ++i) {
    if (std::memcmp(data + i, kMark, 4) == 0) {
      split = i;
      break;
    }
  }
  std::vector<std::uint8_t> part(data, data + split);
  if (!SoundPartIsWhole(part.data(), static_cast<std::uint32_t>(part.size()))) return 0;
  SoundSetBank(reinterpret_cast<DriverWord>(part.data()));
  std::size_t at = split + 4;
  int requests = 0;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(1 + data[at] % 12, size - at);
    std::vector<std::uint8_t> piece(data + at, data + at + length);
    at += length;
    if (piece.size() >= sizeof(VoiceControlRequest) && (piece[0] & 0x80) != 0) {
      VoiceControlRequest request{};
      std::memcpy(&request, piece.data(), sizeof request);
      SoundControlVoice(reinterpret_cast<DriverWord>(&request));
    } else {
      // A message never promises more bytes than it has.
      piece[0] = static_cast<std::uint8_t>(std::min<std::size_t>(piece[0] & 0x0F, piece.size() - 1));
      SoundPlay(reinterpret_cast<DriverWord>(piece.data()));
    }
    if (++requests % 4 == 0) {
      MixVoices();
      QueueSoundBuffers();
    }
  }
  MixVoices();
  SoundStopAll(0);
  SoundSetBank(0);
  return 0;
}
