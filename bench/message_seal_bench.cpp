// What proving a message costs: a window message sealed and its seal opened
// (one HMAC each, under the run's secret made ready once), and the tag of a
// 512-byte station datagram under a key made ready once beside the same
// under the key's bytes, whose two pads are hashed again for every message.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_auth.h"
#include "platform/window_seal.h"

namespace {

void SealedWindowMessages(benchmark::State& state) {
  SealedLink sender, receiver;
  StartSealedLink(&sender, 0x1234567890ABCDEFull, LinkEnd::PLUGIN);
  StartSealedLink(&receiver, 0x1234567890ABCDEFull, LinkEnd::VIEWER);
  const std::string text = "a short text";
  std::uint32_t words[5];
  SealedMessage opened{};
  for (auto _ : state) {
    if (!MakeSeal(sender, 7, 0x401, 1, 2, text, words) || !OpenSeal(receiver, 7, words, text, &opened)) {
      state.SkipWithError("the seal did not open");
      break;
    }
    benchmark::DoNotOptimize(opened);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SealedWindowMessages);

constexpr char kKey[] = "a station key of some length";

void DatagramTags(benchmark::State& state, bool ready) {
  const std::vector<std::uint8_t> datagram(512, 0x5A);
  const HmacKey key(kKey, sizeof kKey - 1);
  std::uint8_t tag[SHA256_SIZE];
  for (auto _ : state) {
    if (ready) {
      ComputeHmacSha256(key, datagram.data(), datagram.size(), tag);
    } else {
      ComputeHmacSha256(kKey, sizeof kKey - 1, datagram.data(), datagram.size(), tag);
    }
    benchmark::DoNotOptimize(tag);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(datagram.size()));
}

void DatagramTagsUnderAReadyKey(benchmark::State& state) { DatagramTags(state, true); }
void DatagramTagsUnderKeyBytes(benchmark::State& state) { DatagramTags(state, false); }
BENCHMARK(DatagramTagsUnderAReadyKey);
BENCHMARK(DatagramTagsUnderKeyBytes);

}  // namespace
