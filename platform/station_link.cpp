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
#include "platform/station_tickets.h"
#include "platform/tick.h"

namespace {

constexpr char kMagic[4] = {'Y', 'L', 'N', 'K'};
// The proofs of a session's start, which go on its connection.
constexpr std::uint8_t kHello = 'H';
constexpr std::uint8_t kWelcome = 'W';
// Every datagram and every session message ends in the first half of an
// HMAC-SHA-256, LINK_TAG_SIZE bytes.
constexpr int kNumberSize = 16;  // the fresh numbers of a call and its answer
constexpr int kCallSize = LINK_HEAD_SIZE + 2 + kNumberSize + LINK_TAG_SIZE;
// Asks, tickets and refusals are all head.
constexpr int kBareSize = LINK_HEAD_SIZE + LINK_TAG_SIZE;
// Hello (the answer): the call's number and the answerer's; welcome (the
// caller's proof): the answerer's number and the call's.
constexpr int kHelloSize = LINK_HEAD_SIZE + 2 * kNumberSize + LINK_TAG_SIZE;
constexpr int kWelcomeSize = kHelloSize;
constexpr int kFrameLimit = LINK_MESSAGE_LIMIT + LINK_TAG_SIZE;
constexpr std::uint16_t kDefaultPort = 7460;
constexpr int kSessionLimit = 32;
constexpr std::uint32_t kCallRepeatMs = 250;
constexpr std::uint32_t kAskRepeatMs = 100;
constexpr std::size_t kWaitingLimit = 4;
constexpr int kReadsPerPass = 64;
constexpr std::uint32_t kConnectWaitMs = 2000;

struct Session {
  int fd = -1;
  std::vector<std::uint8_t> inbox;  // bytes received and not yet taken
  HmacKey key;                      // the session's own key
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

bool g_named = false;
char g_name[STATION_NAME_SIZE];
std::string g_key;
HmacKey g_mac(nullptr, 0);  // g_key, made ready for the tags
std::uint8_t g_run[LINK_RUN_SIZE];
std::uint32_t g_counter = 0;
int g_datagram_socket = -1;
int g_accept_socket = -1;
sockaddr_in g_broadcast{};
bool g_loopback_only = false;
Session g_sessions[kSessionLimit + 1];
PendingCall g_call;
bool g_listening = false;
char g_listen_caller[STATION_NAME_SIZE];
std::vector<std::uint8_t> g_datagram(LINK_HEAD_SIZE + 2 + LINK_MESSAGE_LIMIT + LINK_TAG_SIZE);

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
  g_mac = HmacKey(g_key.data(), g_key.size());
  const auto port = static_cast<std::uint16_t>(GetProfileInt("network", "port", kDefaultPort, "Orvane.INI"));
  char address[64];
  GetProfileString("network", "broadcast", "255.255.255.255", address, sizeof address, "Orvane.INI");
  g_broadcast = sockaddr_in{};
  g_broadcast.sin_family = AF_INET;
  g_broadcast.sin_port = htons(port != 0 ? port : kDefaultPort);
  if (inet_pton(AF_INET, address, &g_broadcast.sin_addr) != 1) g_broadcast.sin_addr.s_addr = INADDR_BROADCAST;
  g_loopback_only = false;
}

// `echo` and `offer` may be null (zeros).
void WriteHead(std::uint8_t* out, std::uint8_t type, const char* to, const std::uint8_t* echo = nullptr,
               const std::uint8_t* offer = nullptr) {
  std::memcpy(out, kMagic, 4);
  out[4] = type;
  out[5] = 0;
  std::memcpy(out + LINK_TO_AT, to, STATION_NAME_SIZE);
  std::memcpy(out + LINK_FROM_AT, g_name, STATION_NAME_SIZE);
  std::memcpy(out + LINK_RUN_AT, g_run, LINK_RUN_SIZE);
  WriteU32LE(out + LINK_COUNTER_AT, ++g_counter);
  std::memset(out + LINK_ECHO_AT, 0, 2 * LINK_TICKET_SIZE);
  if (echo != nullptr) std::memcpy(out + LINK_ECHO_AT, echo, LINK_TICKET_SIZE);
  if (offer != nullptr) std::memcpy(out + LINK_OFFER_AT, offer, LINK_TICKET_SIZE);
}

// The tag of `size` bytes under the session's key.
void Tag(const std::uint8_t* data, std::size_t size, std::uint8_t out[LINK_TAG_SIZE]) {
  std::uint8_t mac[SHA256_SIZE];
  ComputeHmacSha256(g_mac, data, size, mac);
  std::memcpy(out, mac, LINK_TAG_SIZE);
}

// Ends `size` bytes (their last LINK_TAG_SIZE the tag's room) with their tag
// under the session's key.
void Seal(std::uint8_t* data, std::size_t size) { Tag(data, size - LINK_TAG_SIZE, data + size - LINK_TAG_SIZE); }

// Whether `size` bytes end in their tag under the session's key.
bool Sealed(const std::uint8_t* data, std::size_t size) {
  if (size < static_cast<std::size_t>(LINK_HEAD_SIZE + LINK_TAG_SIZE)) return false;
  std::uint8_t tag[LINK_TAG_SIZE];
  Tag(data, size - LINK_TAG_SIZE, tag);
  return SameBytes(tag, data + size - LINK_TAG_SIZE, LINK_TAG_SIZE);
}

// The session's own key, from the call's number and the answer's.
void SessionKey(const std::uint8_t* callNumber, const std::uint8_t* answerNumber, HmacKey* out) {
  HmacSha256 mac(g_mac);
  static constexpr char kLabel[] = "station session";
  mac.Add(kLabel, sizeof kLabel);
  mac.Add(callNumber, kNumberSize);
  mac.Add(answerNumber, kNumberSize);
  std::uint8_t key[SHA256_SIZE];
  mac.Finish(key);
  *out = HmacKey(key, sizeof key);
}

// The tag of a session message: its sender's side and its place in the
// session go in with it.
void SessionTag(const Session& s, bool fromCaller, std::uint64_t place, const std::uint8_t* data, std::size_t size,
                std::uint8_t out[LINK_TAG_SIZE]) {
  HmacSha256 mac(s.key);
  std::uint8_t head[9];
  head[0] = fromCaller ? 'C' : 'A';
  for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<std::uint8_t>(place >> (8 * i));
  mac.Add(head, sizeof head);
  mac.Add(data, size);
  std::uint8_t digest[SHA256_SIZE];
  mac.Finish(digest);
  std::memcpy(out, digest, LINK_TAG_SIZE);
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

// Seals and sends a datagram of `type` to `to` with the numbers of its head
// and `size` bytes of body.
std::uint8_t SendKind(std::uint8_t type, const char* to, const std::uint8_t* echo, const std::uint8_t* offer,
                      const std::uint8_t* body, std::size_t size) {
  std::vector<std::uint8_t> out(LINK_HEAD_SIZE + size + LINK_TAG_SIZE);
  WriteHead(out.data(), type, to, echo, offer);
  if (size > 0) std::memcpy(out.data() + LINK_HEAD_SIZE, body, size);
  Seal(out.data(), out.size());
  return Broadcast(out.data(), out.size());
}

// This station's ticket for the run of `peer` last heard, for `peer` to
// carry back when it answers (zeros when no run of it has been heard).
void OfferFor(const PeerStation& peer, std::uint8_t out[LINK_TICKET_SIZE]) {
  std::memset(out, 0, LINK_TICKET_SIZE);
  if (!peer.runKnown) return;
  if (const HeardRun* heard = HearRun(peer.name, peer.run)) std::memcpy(out, heard->ticket, LINK_TICKET_SIZE);
}

// Asks `peer` for a ticket, with a fresh number its answer must carry back;
// an ask already made goes again at most every kAskRepeatMs, with the same
// number, so that a late answer still counts.
std::uint8_t Ask(PeerStation& peer) {
  const std::uint32_t now = TickCount();
  if (!peer.asking) {
    if (!FillSecretRandom(peer.ask, sizeof peer.ask)) return LINK_NOT_AVAILABLE;
    peer.asking = true;
    peer.askedAt = now - kAskRepeatMs;
  }
  if (now - peer.askedAt < kAskRepeatMs) return LINK_OK;
  peer.askedAt = now;
  return SendKind(LINK_ASK, peer.name, peer.ask, nullptr, nullptr, 0);
}

// Sends a text to `peer` with its ticket.
std::uint8_t SendText(PeerStation& peer, const WaitingText& text) {
  std::uint8_t offer[LINK_TICKET_SIZE];
  OfferFor(peer, offer);
  std::vector<std::uint8_t> body(2 + text.bytes.size());
  WriteU16LE(body.data(), static_cast<std::uint16_t>(text.bytes.size()));
  if (!text.bytes.empty()) std::memcpy(body.data() + 2, text.bytes.data(), text.bytes.size());
  const std::uint8_t code = SendKind(LINK_TEXT, peer.name, peer.ticket, offer, body.data(), body.size());
  peer.lastCounter = g_counter;
  peer.last = text;
  return code;
}

// `peer`'s ticket has come: what waited for it goes.
void TakeTicket(PeerStation& peer, const std::uint8_t* ticket) {
  if (!peer.hasTicket || !SameBytes(peer.ticket, ticket, LINK_TICKET_SIZE)) peer.ticketSince = g_counter;
  std::memcpy(peer.ticket, ticket, LINK_TICKET_SIZE);
  peer.hasTicket = true;
  peer.asking = false;
  std::vector<WaitingText> waiting;
  waiting.swap(peer.waiting);
  for (const WaitingText& text : waiting) SendText(peer, text);
}

bool Zero(const std::uint8_t* bytes, int size) {
  return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// An ask: the ticket of the asker's run goes back with the ask's number.
// Anyone with the key may ask again with a recorded ask; the answer is the
// same ticket, which is no use to anyone but the run it was made for.
void AnswerAsk(const std::uint8_t* ask) {
  const char* asker = reinterpret_cast<const char*>(ask + LINK_FROM_AT);
  if (const HeardRun* heard = HearRun(asker, ask + LINK_RUN_AT)) {
    SendKind(LINK_ANSWER, asker, ask + LINK_ECHO_AT, heard->ticket, nullptr, 0);
  }
}

// An answer: taken only when it carries back the number of this station's
// ask, so an answer recorded earlier is no ticket.
void TakeAnswer(const std::uint8_t* answer) {
  PeerStation* peer = FindPeerStation(reinterpret_cast<const char*>(answer + LINK_FROM_AT));
  if (peer == nullptr || !peer->asking || !SameBytes(peer->ask, answer + LINK_ECHO_AT, LINK_TICKET_SIZE)) return;
  std::memcpy(peer->run, answer + LINK_RUN_AT, LINK_RUN_SIZE);
  peer->runKnown = true;
  TakeTicket(*peer, answer + LINK_OFFER_AT);
}

// A refusal of one of this run's datagrams: the other station no longer
// knows the ticket (it started again); ask for a new one, and send the
// refused text once more when the ticket comes. A refusal of a datagram
// sent before the ticket last changed is old news; one sent again by
// someone else costs at most one ask, and sends no text twice.
void TakeRefusal(const std::uint8_t* refusal) {
  if (std::memcmp(refusal + LINK_ECHO_AT, g_run, LINK_RUN_SIZE) != 0) return;
  PeerStation* peer = FindPeerStation(reinterpret_cast<const char*>(refusal + LINK_FROM_AT));
  const std::uint32_t refused = ReadU32LE(refusal + LINK_ECHO_AT + LINK_RUN_SIZE);
  if (peer == nullptr || (peer->hasTicket && refused <= peer->ticketSince)) return;
  if (refused == peer->lastCounter && refused != 0 && !peer->last.again && peer->waiting.size() < kWaitingLimit) {
    peer->last.again = true;
    peer->waiting.push_back(peer->last);
  }
  Ask(*peer);
}

// A datagram or call is taken only with the ticket this station gave its
// sender's run, once, and after those before it (see station_tickets.h).
// One with a ticket this station never gave is refused aloud, so that a live
// sender asks again; a repeated one is dropped without a word.
bool FreshFromSender(const std::uint8_t* datagram) {
  const char* sender = reinterpret_cast<const char*>(datagram + LINK_FROM_AT);
  const RunVerdict verdict =
      TakeFromRun(sender, datagram + LINK_RUN_AT, datagram + LINK_ECHO_AT, ReadU32LE(datagram + LINK_COUNTER_AT));
  if (verdict == RunVerdict::NOT_TICKET) {
    std::uint8_t refused[LINK_TICKET_SIZE]{};
    std::memcpy(refused, datagram + LINK_RUN_AT, LINK_RUN_SIZE + 4);
    SendKind(LINK_REFUSAL, sender, refused, nullptr, nullptr, 0);
  }
  if (verdict != RunVerdict::TAKEN) return false;
  // It came with this station's ticket, so its own ticket for this station
  // is fresh too: answers need not ask.
  PeerStation& peer = PeerStationNamed(sender);
  std::memcpy(peer.run, datagram + LINK_RUN_AT, LINK_RUN_SIZE);
  peer.runKnown = true;
  if (!Zero(datagram + LINK_OFFER_AT, LINK_TICKET_SIZE)) TakeTicket(peer, datagram + LINK_OFFER_AT);
  return true;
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
// g_call (0); 0 too for the link's own (asks, tickets, refusals) and for one
// it does not take.
int TakeDatagram(int n, const sockaddr_in& from) {
  const std::uint8_t* d = g_datagram.data();
  if (n < kBareSize || std::memcmp(d, kMagic, 4) != 0) return 0;
  if (!SameName(d + LINK_TO_AT, g_name)) return 0;
  // Only what a station of the session sent.
  if (!Sealed(d, static_cast<std::size_t>(n))) return 0;
  const std::uint8_t type = d[4];
  if (type == LINK_ASK || type == LINK_ANSWER || type == LINK_REFUSAL) {
    if (n != kBareSize) return 0;
    if (type == LINK_ASK) AnswerAsk(d);
    if (type == LINK_ANSWER) TakeAnswer(d);
    if (type == LINK_REFUSAL) TakeRefusal(d);
    return 0;
  }
  int length = 0;
  if (type == LINK_TEXT) {
    if (n < LINK_HEAD_SIZE + 2 + LINK_TAG_SIZE) return 0;
    length = ReadU16LE(d + LINK_HEAD_SIZE);
    if (length != n - LINK_HEAD_SIZE - 2 - LINK_TAG_SIZE) return 0;  // its count lies: not taken
  } else if (type != LINK_CALL || n != kCallSize) {
    return 0;
  }
  // Once, and from a live run of its sender.
  if (!FreshFromSender(d)) return 0;
  if (type == LINK_CALL) {
    g_call.present = true;
    g_call.from = from;
    g_call.port = ReadU16LE(d + LINK_HEAD_SIZE);
    std::memcpy(g_call.number, d + LINK_HEAD_SIZE + 2, kNumberSize);
    std::memcpy(g_call.caller, d + LINK_FROM_AT, STATION_NAME_SIZE);
    return 0;
  }
  return LINK_HEAD_SIZE + 2 + length;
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
  std::memcpy(out + LINK_HEAD_SIZE, theirs, kNumberSize);
  std::memcpy(out + LINK_HEAD_SIZE + kNumberSize, ours, kNumberSize);
  Seal(out, kHelloSize);
}

// Whether `message` is the proof of `type` that station `from` owes this one
// for the two numbers (this station's first).
bool ValidProof(const std::uint8_t* message, int length, std::uint8_t type, const char* from,
                const std::uint8_t* ours, const std::uint8_t* theirs) {
  return length == kHelloSize && std::memcmp(message, kMagic, 4) == 0 && message[4] == type &&
         SameName(message + LINK_TO_AT, g_name) && SameName(message + LINK_FROM_AT, from) &&
         Sealed(message, kHelloSize) && SameBytes(message + LINK_HEAD_SIZE, ours, kNumberSize) &&
         (theirs == nullptr || SameBytes(message + LINK_HEAD_SIZE + kNumberSize, theirs, kNumberSize));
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
  SessionKey(g_call.number, ours, &s.key);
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
  ForgetStations();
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
  ForgetStations();
}

std::uint8_t SendStationDatagram(const char to[STATION_NAME_SIZE], const void* data, int length) {
  if (!g_named) return LINK_NO_NAME;
  if (length < 0 || length > LINK_MESSAGE_LIMIT) return LINK_BAD_LENGTH;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  WaitingText text{std::vector<std::uint8_t>(bytes, bytes + length)};
  PeerStation& peer = PeerStationNamed(to);
  if (peer.hasTicket && !peer.asking) return SendText(peer, text);
  // It waits for the ticket; when too much waits, the oldest is lost, as a
  // datagram may be.
  if (peer.waiting.size() >= kWaitingLimit) peer.waiting.erase(peer.waiting.begin());
  peer.waiting.push_back(std::move(text));
  return Ask(peer);
}

std::uint8_t ReceiveStationDatagram(void* data, int capacity, int* length, char from[STATION_NAME_SIZE]) {
  if (!g_named) return LINK_NO_NAME;
  // A flood of datagrams that are not taken ends the look for now: the
  // caller's loop goes on and asks again.
  for (int n = 0; n < kReadsPerPass; ++n) {
    sockaddr_in sender{};
    const int size = ReadDatagram(&sender);
    if (size < 0) return LINK_PENDING;
    if (size == 0) continue;
    const int body = size - LINK_HEAD_SIZE - 2;
    const int copied = std::min(body, std::max(capacity, 0));
    if (copied > 0) std::memcpy(data, g_datagram.data() + LINK_HEAD_SIZE + 2, static_cast<std::size_t>(copied));
    if (length != nullptr) *length = copied;
    if (from != nullptr) std::memcpy(from, g_datagram.data() + LINK_FROM_AT, STATION_NAME_SIZE);
    return copied < body ? LINK_INCOMPLETE : LINK_OK;
  }
  return LINK_PENDING;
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
  std::uint8_t body[2 + kNumberSize];
  WriteU16LE(body, ntohs(bound.sin_port));
  std::memcpy(body + 2, number, kNumberSize);

  // Connections that came in and have not yet shown who they are, with when
  // each came.
  struct Candidate {
    Session session;
    std::uint32_t since = 0;
  };
  std::vector<Candidate> candidates;
  const std::uint32_t start = TickCount();
  std::uint32_t lastCall = start - kCallRepeatMs;
  bool ticketed = false;  // a call has gone with the station's ticket
  std::uint8_t result = LINK_TIMED_OUT;
  while (result == LINK_TIMED_OUT) {
    // The station's ticket (and its refusal of an old one) come as
    // datagrams; other datagrams are not for a station that calls. A flood
    // of them does not keep the call from going on.
    sockaddr_in sender{};
    for (int n = 0; n < kReadsPerPass && ReadDatagram(&sender) >= 0; ++n) {
    }
    PeerStation& peer = PeerStationNamed(to);
    const bool ready = peer.hasTicket && !peer.asking;
    // A lost call is sent again while the wait lasts; each repeat is a
    // datagram of its own, with its own number in the run. Without the
    // station's ticket, the ticket is asked for instead.
    if (TickCount() - lastCall >= kCallRepeatMs || (ready && !ticketed)) {
      std::uint8_t offer[LINK_TICKET_SIZE];
      OfferFor(peer, offer);
      const std::uint8_t code = ready ? SendKind(LINK_CALL, to, peer.ticket, offer, body, sizeof body) : Ask(peer);
      if (code != LINK_OK) {
        result = LINK_NOT_AVAILABLE;
        break;
      }
      ticketed = ready;
      lastCall = TickCount();
    }
    // Anyone may connect to the port the call names and then say nothing:
    // such a connection is held only a short while, and only a few at once,
    // the oldest going first, so that the station called still gets in.
    for (int n = 0; n < LINK_UNPROVEN_LIMIT; ++n) {
      const int fd = accept4(g_accept_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      if (candidates.size() >= static_cast<std::size_t>(LINK_UNPROVEN_LIMIT)) {
        CloseSocket(&candidates.front().session.fd);
        candidates.erase(candidates.begin());
      }
      Candidate candidate;
      candidate.session.fd = fd;
      candidate.since = TickCount();
      candidates.push_back(std::move(candidate));
    }
    for (std::size_t k = 0; k < candidates.size();) {
      Session& c = candidates[k].session;
      const std::uint8_t got = FillInbox(c, 0);
      if (got == LINK_PENDING && c.inbox.size() < 2 + kHelloSize &&
          TickCount() - candidates[k].since < kConnectWaitMs) {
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
      if (valid) WriteProof(welcome, kWelcome, to, hello + LINK_HEAD_SIZE + kNumberSize, number);
      if (valid && SendMessage(c.fd, welcome, kWelcomeSize, kConnectWaitMs) == LINK_OK) {
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SessionKey(number, hello + LINK_HEAD_SIZE + kNumberSize, &c.key);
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
    std::vector<pollfd> waits{{g_accept_socket, POLLIN, 0}, {g_datagram_socket, POLLIN, 0}};
    for (const Candidate& c : candidates) waits.push_back({c.session.fd, POLLIN, 0});
    poll(waits.data(), waits.size(), static_cast<int>(std::min({left, kCallRepeatMs, 60000u})));
  }
  for (Candidate& c : candidates) CloseSocket(&c.session.fd);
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
  for (int n = 0; n < kReadsPerPass; ++n) {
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
  return LINK_PENDING;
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
  std::vector<std::uint8_t> sealed(static_cast<std::size_t>(length) + LINK_TAG_SIZE);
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
    if (size >= LINK_TAG_SIZE) {
      const int body = size - LINK_TAG_SIZE;
      std::uint8_t tag[LINK_TAG_SIZE];
      SessionTag(*s, !s->caller, s->received, message.data(), static_cast<std::size_t>(body), tag);
      if (SameBytes(tag, message.data() + body, LINK_TAG_SIZE)) {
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
