// Datagrams on the station link's port under libFuzzer: what anyone on the
// network may send a station. Most inputs become datagrams of a station of
// the session (the head filled in and the proof made with the session's key,
// which the target knows), so that what lies behind the proof is reached;
// the others go in as they are and must be dropped. Before the first input
// the target asks the station for a ticket, as a peer does, and hears the
// answer on the port, so that texts and calls can carry it back.
//
// The first input byte chooses: its low bit clear goes in raw; else bits 1-3
// give the kind (a text, a call, an ask, an answer, a refusal, a hello, a
// welcome or another), bit 4 set carries back the station's ticket (else the
// next 16 bytes are carried back), bit 5 set comes from the run the ticket
// was given to (else the next 8 bytes are the run); then 4 bytes of its
// number, 16 of the ticket it offers, the rest the body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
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
constexpr char kPeerName[STATION_NAME_SIZE] = "PEER";
constexpr std::uint8_t kPeerRun[LINK_RUN_SIZE] = {'p', 'e', 'e', 'r', 'r', 'u', 'n', 1};
constexpr std::uint8_t kAskNumber[LINK_TICKET_SIZE] = {'a', 's', 'k'};

std::uint8_t g_ticket[LINK_TICKET_SIZE];

// A datagram of the peer to the station: the head, then `body`, then the
// proof.
std::vector<std::uint8_t> Sealed(std::uint8_t kind, const std::uint8_t* run, std::uint32_t counter,
                                 const std::uint8_t* echo, const std::uint8_t* offer, const std::uint8_t* body,
                                 std::size_t size) {
  std::vector<std::uint8_t> datagram(LINK_HEAD_SIZE, 0);
  std::memcpy(datagram.data(), "YLNK", 4);
  datagram[LINK_KIND_AT] = kind;
  std::memcpy(datagram.data() + LINK_TO_AT, kOwnName, STATION_NAME_SIZE);
  std::memcpy(datagram.data() + LINK_FROM_AT, kPeerName, STATION_NAME_SIZE);
  std::memcpy(datagram.data() + LINK_RUN_AT, run, LINK_RUN_SIZE);
  for (int i = 0; i < 4; ++i) datagram[LINK_COUNTER_AT + i] = static_cast<std::uint8_t>(counter >> (8 * i));
  if (echo != nullptr) std::memcpy(datagram.data() + LINK_ECHO_AT, echo, LINK_TICKET_SIZE);
  if (offer != nullptr) std::memcpy(datagram.data() + LINK_OFFER_AT, offer, LINK_TICKET_SIZE);
  datagram.insert(datagram.end(), body, body + size);
  std::uint8_t tag[SHA256_SIZE];
  ComputeHmacSha256(kKey, sizeof kKey - 1, datagram.data(), datagram.size(), tag);
  datagram.insert(datagram.end(), tag, tag + LINK_TAG_SIZE);
  return datagram;
}

// Asks the station for the peer run's ticket and hears the answer on the
// port; false when none came.
bool TakeTicket(int port) {
  const int ear = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (ear < 0) return false;
  const int one = 1;
  setsockopt(ear, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const timeval wait{2, 0};
  setsockopt(ear, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  bool taken = false;
  if (bind(ear, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
    const std::vector<std::uint8_t> ask = Sealed(LINK_ASK, kPeerRun, 1, kAskNumber, nullptr, nullptr, 0);
    OfferStationDatagram(ask.data(), static_cast<int>(ask.size()));
    std::uint8_t heard[512];
    ssize_t n;
    while (!taken && (n = recv(ear, heard, sizeof heard, 0)) > 0) {
      if (n == LINK_HEAD_SIZE + LINK_TAG_SIZE && heard[LINK_KIND_AT] == LINK_ANSWER &&
          std::memcmp(heard + LINK_TO_AT, kPeerName, STATION_NAME_SIZE) == 0) {
        std::memcpy(g_ticket, heard + LINK_OFFER_AT, LINK_TICKET_SIZE);
        taken = true;
      }
    }
  }
  close(ear);
  return taken;
}

bool Named() {
  char folder[] = "/tmp/orvane-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  const std::string settings = std::string(folder) + "/Orvane.INI";
  std::FILE* file = std::fopen(settings.c_str(), "w");
  if (file == nullptr) return false;
  const int port = 20000 + (getpid() % 40000);
  std::fprintf(file, "[network]\nport=%d\nbroadcast=127.255.255.255\nkey=%s\n", port, kKey);
  std::fclose(file);
  setenv("ORVANE_WINDOWS_DIR", folder, 1);
  // The settings are read once, here: the folder goes at once.
  const bool named = AddStationName(kOwnName) == LINK_OK;
  std::remove(settings.c_str());
  rmdir(folder);
  return named && TakeTicket(port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool named = Named();
  if (!named || size < 1 || size > LINK_MESSAGE_LIMIT) return 0;
  std::vector<std::uint8_t> datagram;
  if ((data[0] & 1) == 0) {
    datagram.assign(data + 1, data + size);
  } else {
    static constexpr std::uint8_t kKinds[8] = {LINK_TEXT,    LINK_CALL, LINK_ASK, LINK_ANSWER,
                                               LINK_REFUSAL, 'H',       'W',      'X'};
    const std::uint8_t choice = data[0];
    std::size_t at = 1;
    // Takes the next `count` input bytes, zeros where the input has ended.
    auto next = [&](std::uint8_t* out, std::size_t count) {
      std::memset(out, 0, count);
      const std::size_t n = size - at < count ? size - at : count;
      std::memcpy(out, data + at, n);
      at += n;
    };
    std::uint8_t run[LINK_RUN_SIZE];
    std::memcpy(run, kPeerRun, sizeof run);
    if ((choice & 0x20) == 0) next(run, sizeof run);
    std::uint8_t echo[LINK_TICKET_SIZE];
    std::memcpy(echo, g_ticket, sizeof echo);
    if ((choice & 0x10) == 0) next(echo, sizeof echo);
    std::uint8_t counter[4];
    next(counter, sizeof counter);
    std::uint8_t offer[LINK_TICKET_SIZE];
    next(offer, sizeof offer);
    datagram = Sealed(kKinds[(choice >> 1) & 7], run,
                      static_cast<std::uint32_t>(counter[0] | counter[1] << 8 | counter[2] << 16 |
                                                 static_cast<std::uint32_t>(counter[3]) << 24),
                      echo, offer, data + at, size - at);
  }
  const int taken = OfferStationDatagram(datagram.data(), static_cast<int>(datagram.size()));
  // What is taken is all that came but the proof.
  if (taken < 0 || (taken > 0 && static_cast<std::size_t>(taken) + LINK_TAG_SIZE != datagram.size())) {
    __builtin_trap();
  }
  return 0;
}
