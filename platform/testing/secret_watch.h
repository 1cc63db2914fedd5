// What a watcher of the display could learn of a run's secret: whether the
// bytes of a message or a text hold either 32-bit half of it, in either byte
// order, anywhere. The whole secret holds both halves, so a message that
// gave it away in any form is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window_message.h"

inline bool BytesHoldSecret(const std::uint8_t* bytes, std::size_t size, LinkSecret secret) {
  for (int half = 0; half < 2; ++half) {
    const auto value = static_cast<std::uint32_t>(secret >> (32 * half));
    for (int bigEndian = 0; bigEndian < 2; ++bigEndian) {
      std::uint8_t pattern[4];
      for (int i = 0; i < 4; ++i) pattern[i] = static_cast<std::uint8_t>(value >> (8 * (bigEndian ? 3 - i : i)));
      for (std::size_t at = 0; at + 4 <= size; ++at) {
        if (bytes[at] == pattern[0] && bytes[at + 1] == pattern[1] && bytes[at + 2] == pattern[2] &&
            bytes[at + 3] == pattern[3]) {
          return true;
        }
      }
    }
  }
  return false;
}

inline bool WordsHoldSecret(const std::uint32_t words[5], LinkSecret secret) {
  std::uint8_t bytes[20];
  for (int w = 0; w < 5; ++w) {
    for (int i = 0; i < 4; ++i) bytes[4 * w + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
  }
  return BytesHoldSecret(bytes, sizeof bytes, secret);
}

// A text holds the secret as bytes or as the digits it travels in on the
// pipe.
inline bool TextHoldsSecret(const std::string& text, LinkSecret secret) {
  return BytesHoldSecret(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), secret) ||
         text.find(LinkSecretText(secret)) != std::string::npos;
}
