// Datagrams on the station link's port under libFuzzer: what anyone on the
// network may send a station. Most inputs become datagrams of a station of
// the session (the head filled in and the proof made with the session's key,
// which the target knows), so that what lies behind the proof is reached;
// the others go in as they are and must be dropped. The first input byte
// chooses: its low bit clear goes in raw; else bits 1-2 give the kind (a
// datagram, a call, a hello or another), the next 12 bytes the sender's run
// and number, the rest the body.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_auth.h"
#include "platform/station_link.h"

namespace {

constexpr char kKey[] = "the fuzz session's key";
constexpr char kOwnName[STATION_NAME_SIZE] = "FUZZ";
constexpr int kHeadSize = 4 + 2 + 2 * STATION_NAME_SIZE + 12;
constexpr int kTagSize = 16;

bool Named() {
  char folder[] = "/tmp/orvane-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  const std::string settings = std::string(folder) + "/Orvane.INI";
  std::FILE* file = std::fopen(settings.c_str(), "w");
  if (file == nullptr) return false;
  std::fprintf(file, "[network]\nport=%d\nbroadcast=127.255.255.255\nkey=%s\n", 20000 + (getpid() % 40000), kKey);
  std::fclose(file);
  setenv("ORVANE_WINDOWS_DIR", folder, 1);
  // The settings are read once, here: the folder goes at once.
  const bool named = AddStationName(kOwnName) == LINK_OK;
  std::remove(settings.c_str());
  rmdir(folder);
  return named;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool named = Named();
  if (!named || size < 1 || size > LINK_MESSAGE_LIMIT) return 0;
  std::vector<std::uint8_t> datagram;
  if ((data[0] & 1) == 0) {
    datagram.assign(data + 1, data + size);
  } else {
    static constexpr std::uint8_t kKinds[4] = {'D', 'C', 'H', 'X'};
    datagram.assign(kHeadSize, 0);
    std::memcpy(datagram.data(), "YLNK", 4);
    datagram[4] = kKinds[(data[0] >> 1) & 3];
    std::memcpy(datagram.data() + 6, kOwnName, STATION_NAME_SIZE);
    std::memcpy(datagram.data() + 6 + STATION_NAME_SIZE, "PEER", 4);
    const std::size_t run = size - 1 < 12 ? size - 1 : 12;
    std::memcpy(datagram.data() + 6 + 2 * STATION_NAME_SIZE, data + 1, run);
    datagram.insert(datagram.end(), data + 1 + run, data + size);
    std::uint8_t tag[SHA256_SIZE];
    ComputeHmacSha256(kKey, sizeof kKey - 1, datagram.data(), datagram.size(), tag);
    datagram.insert(datagram.end(), tag, tag + kTagSize);
  }
  const int taken = OfferStationDatagram(datagram.data(), static_cast<int>(datagram.size()));
  // What is taken is all that came but the proof.
  if (taken < 0 || (taken > 0 && static_cast<std::size_t>(taken) + kTagSize != datagram.size())) __builtin_trap();
  return 0;
}
