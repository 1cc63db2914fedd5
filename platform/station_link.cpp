#include "platform/station_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "little_endian.h"
#include "platform/message_auth.h"
#include "platform/profile.h"
#include "platform/tick.h"

namespace {

constexpr char kMagic[4] = {'Y', 'L', 'N', 'K'};
constexpr std::uint8_t kDatagram = 'D';
constexpr std::uint8_t kCall = 'C';
constexpr std::uint8_t kHello = 'H';
constexpr std::uint8_t kWelcome = 'W';
// magic, type, a zero byte, the name it goes to, the name it comes from, the
// sender's run and the datagram's number in it.
constexpr int kToAt = 6;
constexpr int kFromAt = 6 + STATION_NAME_SIZE;
constexpr int kRunAt = 6 + 2 * STATION_NAME_SIZE;
constexpr int kRunSize = 8;
constexpr int kCounterAt = kRunAt + kRunSize;
constexpr int kHeadSize = kCounterAt + 4;
// Every datagram and every session message ends in the first half of an
// HMAC-SHA-256.
constexpr int kTagSize = 16;
constexpr int kNumberSize = 16;  // the fresh numbers of a call and its answer
constexpr int kCallSize = kHeadSize + 2 + kNumberSize + kTagSize;
// Hello (the answer): the call's number and the answerer's; welcome (the
// caller's proof): the answerer's number and the call's.
constexpr int kHelloSize = kHeadSize + 2 * kNumberSize + kTagSize;
constexpr int kWelcomeSize = kHelloSize;
constexpr int kFrameLimit = LINK_MESSAGE_LIMIT + kTagSize;
constexpr std::uint16_t kDefaultPort = 7460;
constexpr std::size_t kSenderLimit = 64;
constexpr int kSessionLimit = 32;
constexpr std::uint32_t kCallRepeatMs = 250;
constexpr std::uint32_t kConnectWaitMs = 2000;

struct Session {
  int fd = -1;
  std::vector<std::uint8_t> inbox;  // bytes received and not yet taken
  std::uint8_t key[SHA256_SIZE]{};  // the session's own key
  bool caller = false;              // this station called
  std::uint64_t sent = 0;           // messages sent, and received, so far
  std::uint64_t received = 0;
};

struct PendingCall {
  bool present = false;
  sockaddr_in from{};
  std::uint16_t port = 0;
  std::uint8_t number[kNumberSize]{};
  char caller[STATION_NAME_SIZE]{};
};

// The last datagram number taken from each sender's run: one that comes
// again, or an older one, is dropped.
struct Sender {
  char name[STATION_NAME_SIZE];
  std::uint8_t run[kRunSize];
  std::uint32_t counter;
};

bool g_named = false;
char g_name[STATION_NAME_SIZE];
std::string g_key;
std::uint8_t g_run[kRunSize];
std::uint32_t g_counter = 0;
std::vector<Sender> g_senders;
int g_datagram_socket = -1;
int g_accept_socket = -1;
sockaddr_in g_broadcast{};
bool g_loopback_only = false;
Session g_sessions[kSessionLimit + 1];
PendingCall g_call;
bool g_listening = false;
char g_listen_caller[STATION_NAME_SIZE];
std::vector<std::uint8_t> g_datagram(kHeadSize + 2 + LINK_MESSAGE_LIMIT + kTagSize);

bool SameName(const std::uint8_t* a, const char* b) { return std::memcmp(a, b, STATION_NAME_SIZE) == 0; }

void CloseSocket(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

std::uint32_t Remaining(std::uint32_t start, std::uint32_t waitMs) {
  const std::uint32_t elapsed = TickCount() - start;
  return elapsed >= waitMs ? 0 : waitMs - elapsed;
}

bool WaitFor(int fd, short events, std::uint32_t ms) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, static_cast<int>(std::min<std::uint32_t>(ms, 60000))) > 0;
}

void ReadSettings() {
  char key[256];
  GetProfileString("network", "key", "", key, sizeof key, "Orvane.INI");
  g_key = key;
  const auto port = static_cast<std::uint16_t>(GetProfileInt("network", "port", kDefaultPort, "Orvane.INI"));
  char address[64];
  GetProfileString("network", "broadcast", "255.255.255.255", address, sizeof address, "Orvane.INI");
  g_broadcast = sockaddr_in{};
  g_broadcast.sin_family = AF_INET;
  g_broadcast.sin_port = htons(port != 0 ? port : kDefaultPort);
  if (inet_pton(AF_INET, address, &g_broadcast.sin_addr) != 1) g_broadcast.sin_addr.s_addr = INADDR_BROADCAST;
  g_loopback_only = false;
}

void WriteHead(std::uint8_t* out, std::uint8_t type, const char* to) {
  std::memcpy(out, kMagic, 4);
  out[4] = type;
  out[5] = 0;
  std::memcpy(out + kToAt, to, STATION_NAME_SIZE);
  std::memcpy(out + kFromAt, g_name, STATION_NAME_SIZE);
  std::memcpy(out + kRunAt, g_run, kRunSize);
  WriteU32LE(out + kCounterAt, ++g_counter);
}

// The tag of `size` bytes under the session's key (`key` null) or a
// session's own key.
void Tag(const std::uint8_t* key, const std::uint8_t* data, std::size_t size, std::uint8_t out[kTagSize]) {
  std::uint8_t mac[SHA256_SIZE];
  if (key != nullptr) {
    ComputeHmacSha256(key, SHA256_SIZE, data, size, mac);
  } else {
    ComputeHmacSha256(g_key.data(), g_key.size(), data, size, mac);
  }
  std::memcpy(out, mac, kTagSize);
}

// Ends `size` bytes (their last kTagSize the tag's room) with their tag
// under the session's key.
void Seal(std::uint8_t* data, std::size_t size) { Tag(nullptr, data, size - kTagSize, data + size - kTagSize); }

// Whether `size` bytes end in their tag under the session's key.
bool Sealed(const std::uint8_t* data, std::size_t size) {
  if (size < static_cast<std::size_t>(kHeadSize + kTagSize)) return false;
  std::uint8_t tag[kTagSize];
  Tag(nullptr, data, size - kTagSize, tag);
  return SameBytes(tag, data + size - kTagSize, kTagSize);
}

// A datagram from a sender's run is taken once, and only after those before it.
bool FreshFromSender(const std::uint8_t* datagram) {
  const std::uint32_t counter = ReadU32LE(datagram + kCounterAt);
  for (Sender& sender : g_senders) {
    if (std::memcmp(sender.name, datagram + kFromAt, STATION_NAME_SIZE) != 0) continue;
    if (std::memcmp(sender.run, datagram + kRunAt, kRunSize) == 0 && counter <= sender.counter) return false;
    std::memcpy(sender.run, datagram + kRunAt, kRunSize);
    sender.counter = counter;
    return true;
  }
  if (g_senders.size() >= kSenderLimit) g_senders.erase(g_senders.begin());
  Sender sender{};
  std::memcpy(sender.name, datagram + kFromAt, STATION_NAME_SIZE);
  std::memcpy(sender.run, datagram + kRunAt, kRunSize);
  sender.counter = counter;
  g_senders.push_back(sender);
  return true;
}

// The session's own key, from the call's number and the answer's.
void SessionKey(const std::uint8_t* callNumber, const std::uint8_t* answerNumber, std::uint8_t out[SHA256_SIZE]) {
  HmacSha256 mac(g_key.data(), g_key.size());
  static constexpr char kLabel[] = "station session";
  mac.Add(kLabel, sizeof kLabel);
  mac.Add(callNumber, kNumberSize);
  mac.Add(answerNumber, kNumberSize);
  mac.Finish(out);
}

// The tag of a session message: its sender's side and its place in the
// session go in with it.
void SessionTag(const Session& s, bool fromCaller, std::uint64_t place, const std::uint8_t* data, std::size_t size,
                std::uint8_t out[kTagSize]) {
  HmacSha256 mac(s.key, sizeof s.key);
  std::uint8_t head[9];
  head[0] = fromCaller ? 'C' : 'A';
  for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<std::uint8_t>(place >> (8 * i));
  mac.Add(head, sizeof head);
  mac.Add(data, size);
  std::uint8_t digest[SHA256_SIZE];
  mac.Finish(digest);
  std::memcpy(out, digest, kTagSize);
}

std::uint8_t Broadcast(const std::uint8_t* data, std::size_t length) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    sockaddr_in to = g_broadcast;
    if (g_loopback_only) to.sin_addr.s_addr = htonl(0x7FFFFFFF);
    if (sendto(g_datagram_socket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(length)) {
      return LINK_OK;
    }
    // No route to the network's broadcast: the stations can only be on this
    // machine.
    if (g_loopback_only || (errno != ENETUNREACH && errno != EHOSTUNREACH && errno != EACCES &&
                            errno != EADDRNOTAVAIL && errno != ENETDOWN)) {
      break;
    }
    g_loopback_only = true;
  }
  return LINK_NOT_AVAILABLE;
}

// Takes `session`'s place in the table; the connection is closed when the
// table is full.
LinkSession StoreSession(Session&& session) {
  for (int s = 1; s <= kSessionLimit; ++s) {
    if (g_sessions[s].fd < 0) {
      g_sessions[s] = std::move(session);
      session.fd = -1;
      return s;
    }
  }
  CloseSocket(&session.fd);
  return 0;
}

Session* Find(LinkSession session) {
  if (session < 1 || session > kSessionLimit || g_sessions[session].fd < 0) return nullptr;
  return &g_sessions[session];
}

// Sends all of `data` within the time; false when the connection broke or
// would not take it in time (the message may then be cut, so the caller
// gives the session up).
bool SendAll(int fd, const std::uint8_t* data, std::size_t length, std::uint32_t waitMs) {
  const std::uint32_t start = TickCount();
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t n = send(fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const std::uint32_t left = Remaining(start, waitMs);
    if (left == 0 || !WaitFor(fd, POLLOUT, left)) return false;
  }
  return true;
}

std::uint8_t SendMessage(int fd, const void* data, int length, std::uint32_t waitMs) {
  std::vector<std::uint8_t> framed(2 + static_cast<std::size_t>(length));
  WriteU16LE(framed.data(), static_cast<std::uint16_t>(length));
  if (length > 0) std::memcpy(framed.data() + 2, data, static_cast<std::size_t>(length));
  return SendAll(fd, framed.data(), framed.size(), waitMs) ? LINK_OK : LINK_SESSION_FAILED;
}

// Reads what has come on `s` into its inbox, waiting up to `waitMs` for a
// whole message. LINK_OK when one is there.
std::uint8_t FillInbox(Session& s, std::uint32_t waitMs) {
  const std::uint32_t start = TickCount();
  for (;;) {
    if (s.inbox.size() >= 2) {
      const std::size_t length = ReadU16LE(s.inbox.data());
      if (length > kFrameLimit) return LINK_SESSION_FAILED;
      if (s.inbox.size() >= 2 + length) return LINK_OK;
    }
    std::uint8_t chunk[4096];
    const ssize_t n = recv(s.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      s.inbox.insert(s.inbox.end(), chunk, chunk + n);
      continue;
    }
    if (n == 0) return LINK_SESSION_CLOSED;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return LINK_SESSION_FAILED;
    const std::uint32_t left = Remaining(start, waitMs);
    if (left == 0) return waitMs == 0 ? LINK_PENDING : LINK_TIMED_OUT;
    WaitFor(s.fd, POLLIN, left);
  }
}

// Takes the message at the front of the inbox (FillInbox said it is whole).
std::uint8_t TakeMessage(Session& s, void* data, int capacity, int* length) {
  const std::size_t size = ReadU16LE(s.inbox.data());
  const std::size_t copied = std::min<std::size_t>(size, static_cast<std::size_t>(std::max(capacity, 0)));
  if (copied > 0) std::memcpy(data, s.inbox.data() + 2, copied);
  s.inbox.erase(s.inbox.begin(), s.inbox.begin() + static_cast<std::ptrdiff_t>(2 + size));
  if (length != nullptr) *length = static_cast<int>(copied);
  return copied < size ? LINK_INCOMPLETE : LINK_OK;
}

// What the `n` bytes in `g_datagram` that came from `from` are for this
// station: 'D' for it (its length returned), or a call for it kept in
// g_call (0); 0 too for one it does not take.
int TakeDatagram(int n, const sockaddr_in& from) {
  if (n < kHeadSize + kTagSize || std::memcmp(g_datagram.data(), kMagic, 4) != 0) return 0;
  if (!SameName(g_datagram.data() + kToAt, g_name)) return 0;
  // Only what a station of the session sent, once.
  if (!Sealed(g_datagram.data(), static_cast<std::size_t>(n)) || !FreshFromSender(g_datagram.data())) return 0;
  if (g_datagram[4] == kCall && n == kCallSize) {
    g_call.present = true;
    g_call.from = from;
    g_call.port = ReadU16LE(g_datagram.data() + kHeadSize);
    std::memcpy(g_call.number, g_datagram.data() + kHeadSize + 2, kNumberSize);
    std::memcpy(g_call.caller, g_datagram.data() + kFromAt, STATION_NAME_SIZE);
    return 0;
  }
  if (g_datagram[4] != kDatagram || n < kHeadSize + 2 + kTagSize) return 0;
  const int length = ReadU16LE(g_datagram.data() + kHeadSize);
  if (length != n - kHeadSize - 2 - kTagSize) return 0;  // its count lies: not taken
  return kHeadSize + 2 + length;
}

// Reads one datagram of the link's port (TakeDatagram); -1 when none has
// come.
int ReadDatagram(sockaddr_in* from) {
  socklen_t fromLength = sizeof *from;
  const ssize_t n = recvfrom(g_datagram_socket, g_datagram.data(), g_datagram.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(from), &fromLength);
  if (n < 0) return -1;
  return TakeDatagram(static_cast<int>(n), *from);
}

// Fresh numbers of a call and of its answer.
bool NewNumber(std::uint8_t out[kNumberSize]) { return FillSecretRandom(out, kNumberSize); }

// The hello or welcome of a session's start: proof of the key over both
// numbers, the other station's first.
void WriteProof(std::uint8_t* out, std::uint8_t type, const char* to, const std::uint8_t* theirs,
                const std::uint8_t* ours) {
  WriteHead(out, type, to);
  std::memcpy(out + kHeadSize, theirs, kNumberSize);
  std::memcpy(out + kHeadSize + kNumberSize, ours, kNumberSize);
  Seal(out, kHelloSize);
}

// Whether `message` is the proof of `type` that station `from` owes this one
// for the two numbers (this station's first).
bool ValidProof(const std::uint8_t* message, int length, std::uint8_t type, const char* from,
                const std::uint8_t* ours, const std::uint8_t* theirs) {
  return length == kHelloSize && std::memcmp(message, kMagic, 4) == 0 && message[4] == type &&
         SameName(message + kToAt, g_name) && SameName(message + kFromAt, from) &&
         Sealed(message, kHelloSize) && SameBytes(message + kHeadSize, ours, kNumberSize) &&
         (theirs == nullptr || SameBytes(message + kHeadSize + kNumberSize, theirs, kNumberSize));
}

// Connects to the caller of the kept call, proves the key over the call's
// number and a fresh one of its own, and takes the session only when the
// caller proves the key in turn: a call sent again by a stranger gets no
// session.
LinkSession AnswerCall() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  NonBlocking(fd);
  sockaddr_in to = g_call.from;
  to.sin_port = htons(g_call.port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    close(fd);
    return 0;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (!WaitFor(fd, POLLOUT, kConnectWaitMs) || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0) {
    close(fd);
    return 0;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Session s;
  s.fd = fd;
  std::uint8_t ours[kNumberSize];
  std::uint8_t hello[kHelloSize];
  if (!NewNumber(ours)) {
    CloseSocket(&s.fd);
    return 0;
  }
  WriteProof(hello, kHello, g_call.caller, g_call.number, ours);
  if (SendMessage(fd, hello, kHelloSize, kConnectWaitMs) != LINK_OK || FillInbox(s, kConnectWaitMs) != LINK_OK) {
    CloseSocket(&s.fd);
    return 0;
  }
  std::uint8_t welcome[kWelcomeSize];
  int length = 0;
  if (TakeMessage(s, welcome, kWelcomeSize, &length) != LINK_OK ||
      !ValidProof(welcome, length, kWelcome, g_call.caller, ours, g_call.number)) {
    CloseSocket(&s.fd);
    return 0;
  }
  SessionKey(g_call.number, ours, s.key);
  s.caller = false;
  return StoreSession(std::move(s));
}

}  // namespace

std::uint8_t AddStationName(const char name[STATION_NAME_SIZE]) {
  if (g_named) return LINK_NAME_IN_USE;
  ReadSettings();
  // Without the session's key nothing could prove itself, so nothing opens.
  if (g_key.size() < static_cast<std::size_t>(LINK_KEY_MINIMUM)) return LINK_NO_KEY;
  if (!FillSecretRandom(g_run, sizeof g_run)) return LINK_NOT_AVAILABLE;
  g_counter = 0;
  g_senders.clear();
  g_datagram_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_datagram_socket < 0) return LINK_NOT_AVAILABLE;
  const int one = 1;
  // Every station on this machine listens on the one port and gets its own
  // copy of each broadcast.
  setsockopt(g_datagram_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(g_datagram_socket, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = g_broadcast.sin_port;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(g_datagram_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    CloseSocket(&g_datagram_socket);
    return LINK_NOT_AVAILABLE;
  }
  std::memcpy(g_name, name, STATION_NAME_SIZE);
  g_named = true;
  g_call = PendingCall{};
  g_listening = false;
  return LINK_OK;
}

void DeleteStationName() {
  for (int s = 1; s <= kSessionLimit; ++s) HangUpSession(s);
  CloseSocket(&g_datagram_socket);
  CloseSocket(&g_accept_socket);
  g_named = false;
  g_listening = false;
  g_call = PendingCall{};
}

std::uint8_t SendStationDatagram(const char to[STATION_NAME_SIZE], const void* data, int length) {
  if (!g_named) return LINK_NO_NAME;
  if (length < 0 || length > LINK_MESSAGE_LIMIT) return LINK_BAD_LENGTH;
  std::vector<std::uint8_t> out(kHeadSize + 2 + static_cast<std::size_t>(length) + kTagSize);
  WriteHead(out.data(), kDatagram, to);
  WriteU16LE(out.data() + kHeadSize, static_cast<std::uint16_t>(length));
  if (length > 0) std::memcpy(out.data() + kHeadSize + 2, data, static_cast<std::size_t>(length));
  Seal(out.data(), out.size());
  return Broadcast(out.data(), out.size());
}

std::uint8_t ReceiveStationDatagram(void* data, int capacity, int* length, char from[STATION_NAME_SIZE]) {
  if (!g_named) return LINK_NO_NAME;
  for (;;) {
    sockaddr_in sender{};
    const int size = ReadDatagram(&sender);
    if (size < 0) return LINK_PENDING;
    if (size == 0) continue;
    const int body = size - kHeadSize - 2;
    const int copied = std::min(body, std::max(capacity, 0));
    if (copied > 0) std::memcpy(data, g_datagram.data() + kHeadSize + 2, static_cast<std::size_t>(copied));
    if (length != nullptr) *length = copied;
    if (from != nullptr) std::memcpy(from, g_datagram.data() + kFromAt, STATION_NAME_SIZE);
    return copied < body ? LINK_INCOMPLETE : LINK_OK;
  }
}

std::uint8_t CallStation(const char to[STATION_NAME_SIZE], std::uint32_t waitMs, LinkSession* session) {
  if (!g_named) return LINK_NO_NAME;
  if (g_accept_socket < 0) {
    g_accept_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (g_accept_socket < 0 || bind(g_accept_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        listen(g_accept_socket, kSessionLimit) != 0) {
      CloseSocket(&g_accept_socket);
      return LINK_NOT_AVAILABLE;
    }
    NonBlocking(g_accept_socket);
  }
  sockaddr_in bound{};
  socklen_t boundSize = sizeof bound;
  getsockname(g_accept_socket, reinterpret_cast<sockaddr*>(&bound), &boundSize);
  std::uint8_t number[kNumberSize];
  if (!NewNumber(number)) return LINK_NOT_AVAILABLE;
  std::uint8_t call[kCallSize];
  WriteHead(call, kCall, to);
  WriteU16LE(call + kHeadSize, ntohs(bound.sin_port));
  std::memcpy(call + kHeadSize + 2, number, kNumberSize);
  Seal(call, kCallSize);

  // Connections that came in and have not yet shown who they are.
  std::vector<Session> candidates;
  const std::uint32_t start = TickCount();
  std::uint32_t lastCall = start - kCallRepeatMs;
  std::uint8_t result = LINK_TIMED_OUT;
  while (result == LINK_TIMED_OUT) {
    // A lost call is sent again while the wait lasts.
    if (TickCount() - lastCall >= kCallRepeatMs) {
      // Each repeat is a datagram of its own, with its own number in the run.
      WriteU32LE(call + kCounterAt, ++g_counter);
      Seal(call, kCallSize);
      if (Broadcast(call, sizeof call) != LINK_OK) {
        result = LINK_NOT_AVAILABLE;
        break;
      }
      lastCall = TickCount();
    }
    for (;;) {
      const int fd = accept4(g_accept_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      Session candidate;
      candidate.fd = fd;
      candidates.push_back(std::move(candidate));
    }
    for (std::size_t k = 0; k < candidates.size();) {
      Session& c = candidates[k];
      const std::uint8_t got = FillInbox(c, 0);
      if (got == LINK_PENDING && c.inbox.size() < 2 + kHelloSize) {
        ++k;
        continue;
      }
      // The station called proves the key over the call's number; the
      // caller answers with its own proof over the station's number.
      std::uint8_t hello[kHelloSize];
      int length = 0;
      const bool valid = got == LINK_OK && TakeMessage(c, hello, kHelloSize, &length) == LINK_OK &&
                         ValidProof(hello, length, kHello, to, number, nullptr);
      std::uint8_t welcome[kWelcomeSize];
      if (valid) WriteProof(welcome, kWelcome, to, hello + kHeadSize + kNumberSize, number);
      if (valid && SendMessage(c.fd, welcome, kWelcomeSize, kConnectWaitMs) == LINK_OK) {
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SessionKey(number, hello + kHeadSize + kNumberSize, c.key);
        c.caller = true;
        *session = StoreSession(std::move(c));
        result = *session != 0 ? LINK_OK : LINK_NOT_AVAILABLE;
        break;
      }
      CloseSocket(&c.fd);
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (result != LINK_TIMED_OUT) break;
    const std::uint32_t left = Remaining(start, waitMs);
    if (left == 0) break;
    std::vector<pollfd> waits{{g_accept_socket, POLLIN, 0}};
    for (const Session& c : candidates) waits.push_back({c.fd, POLLIN, 0});
    poll(waits.data(), waits.size(), static_cast<int>(std::min({left, kCallRepeatMs, 60000u})));
  }
  for (Session& c : candidates) CloseSocket(&c.fd);
  return result;
}

std::uint8_t ListenForStation(const char caller[STATION_NAME_SIZE]) {
  if (!g_named) return LINK_NO_NAME;
  std::memcpy(g_listen_caller, caller, STATION_NAME_SIZE);
  g_listening = true;
  return LINK_OK;
}

std::uint8_t PollListen(LinkSession* session) {
  if (!g_named) return LINK_NO_NAME;
  if (!g_listening) return LINK_BAD_SESSION;
  for (;;) {
    if (g_call.present) {
      g_call.present = false;
      if (SameName(reinterpret_cast<const std::uint8_t*>(g_call.caller), g_listen_caller)) {
        *session = AnswerCall();
        if (*session != 0) {
          g_listening = false;
          return LINK_OK;
        }
      }
    }
    sockaddr_in sender{};
    // Datagrams that come meanwhile are not for a station that listens.
    if (ReadDatagram(&sender) < 0 && !g_call.present) return LINK_PENDING;
  }
}

void CancelListen() { g_listening = false; }

int OfferStationDatagram(const void* data, int size) {
  if (!g_named || data == nullptr || size < 0 || static_cast<std::size_t>(size) > g_datagram.size()) return 0;
  std::memcpy(g_datagram.data(), data, static_cast<std::size_t>(size));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return TakeDatagram(size, from);
}

std::uint8_t SendOnSession(LinkSession session, const void* data, int length, std::uint32_t timeoutMs) {
  Session* s = Find(session);
  if (s == nullptr) return LINK_BAD_SESSION;
  if (length < 0 || length > LINK_MESSAGE_LIMIT) return LINK_BAD_LENGTH;
  std::vector<std::uint8_t> sealed(static_cast<std::size_t>(length) + kTagSize);
  if (length > 0) std::memcpy(sealed.data(), data, static_cast<std::size_t>(length));
  SessionTag(*s, s->caller, s->sent, sealed.data(), static_cast<std::size_t>(length),
             sealed.data() + length);
  const std::uint8_t code = SendMessage(s->fd, sealed.data(), static_cast<int>(sealed.size()), timeoutMs);
  if (code == LINK_OK) ++s->sent;
  return code;
}

std::uint8_t ReceiveOnSession(LinkSession session, void* data, int capacity, int* length, std::uint32_t timeoutMs) {
  Session* s = Find(session);
  if (s == nullptr) return LINK_BAD_SESSION;
  const std::uint32_t start = TickCount();
  std::vector<std::uint8_t> message(kFrameLimit);
  for (;;) {
    const std::uint8_t got = FillInbox(*s, Remaining(start, timeoutMs));
    if (got != LINK_OK) return got == LINK_PENDING && timeoutMs > 0 ? LINK_TIMED_OUT : got;
    int size = 0;
    TakeMessage(*s, message.data(), kFrameLimit, &size);
    // Only the other station's next message is taken; anything else that
    // found its way into the connection is dropped.
    if (size >= kTagSize) {
      const int body = size - kTagSize;
      std::uint8_t tag[kTagSize];
      SessionTag(*s, !s->caller, s->received, message.data(), static_cast<std::size_t>(body), tag);
      if (SameBytes(tag, message.data() + body, kTagSize)) {
        ++s->received;
        const int copied = std::min(body, std::max(capacity, 0));
        if (copied > 0) std::memcpy(data, message.data(), static_cast<std::size_t>(copied));
        if (length != nullptr) *length = copied;
        return copied < body ? LINK_INCOMPLETE : LINK_OK;
      }
    }
    if (timeoutMs > 0 && Remaining(start, timeoutMs) == 0) return LINK_TIMED_OUT;
  }
}

void HangUpSession(LinkSession session) {
  Session* s = Find(session);
  if (s == nullptr) return;
  CloseSocket(&s->fd);
  *s = Session{};
}
