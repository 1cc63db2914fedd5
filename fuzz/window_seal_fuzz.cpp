// Sealed window messages under libFuzzer: what any program of the display may
// send the viewer's frame or the plug-in window. The input is a series of
// messages. Each begins with a byte that chooses: its low bit clear, the next
// 20 bytes are the five words as they come; set, a message is sealed by the
// sending end with a kind and parameters from the next 12 bytes, then changed
// by the XOR of the following 20 bytes (none changed when they are all 0).
// The byte's bits 1-3 give the length of a text from the input. The
// receiving end must open a sealed, unchanged message once and never again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window_seal.h"

namespace {

constexpr LinkSecret kSecret = 0x0F1E2D3C4B5A6978ull;
constexpr std::uint32_t kWindow = 0x0400001;

std::uint32_t ReadWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SealedLink sender;
  static SealedLink receiver;
  StartSealedLink(&sender, kSecret, LinkEnd::VIEWER);
  StartSealedLink(&receiver, kSecret, LinkEnd::PLUGIN);
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t choice = data[at++];
    const std::size_t textSize = static_cast<std::size_t>((choice >> 1) & 7) * 5;
    std::uint32_t words[5] = {};
    bool unchanged = false;
    if ((choice & 1) == 0) {
      if (size - at < 20) return 0;
      for (int w = 0; w < 5; ++w) words[w] = ReadWord(data + at + 4 * w);
      at += 20;
    } else {
      if (size - at < 32) return 0;
      if (!MakeSeal(sender, kWindow, ReadWord(data + at) & 0xFFFF, ReadWord(data + at + 4), ReadWord(data + at + 8),
                    std::string(), words)) {
        std::abort();
      }
      std::uint32_t changes = 0;
      for (int w = 0; w < 5; ++w) {
        const std::uint32_t change = ReadWord(data + at + 12 + 4 * w);
        words[w] ^= change;
        changes |= change;
      }
      unchanged = changes == 0 && textSize == 0;
      at += 32;
    }
    const std::size_t take = textSize < size - at ? textSize : size - at;
    const std::string text(reinterpret_cast<const char*>(data + at), take);
    at += take;
    SealedMessage out{};
    const std::uint64_t before = receiver.taken[1].highest;
    const bool opened = OpenSeal(receiver, kWindow, words, text, &out);
    // The receiver has seen the sender's numbers in order, none more than
    // half the short numbers' span apart.
    if (unchanged && sender.made.load() - before < 16384) {
      if (!opened || out.from != LinkEnd::VIEWER || out.number != sender.made.load()) std::abort();
      if (OpenSeal(receiver, kWindow, words, text, &out)) std::abort();
    }
  }
  return 0;
}
