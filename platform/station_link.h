// Station names, datagrams and sessions between viewers on a local network.
//
// A station registers one 16-byte name. Datagrams go to a name: they are
// broadcast on the link's port, and every station keeps only those addressed
// to its own name, so no station needs to know where another one runs. A
// session is a TCP connection between two names: the caller broadcasts a
// call naming the station it wants, the port it waits on and a fresh number,
// and that station, while it listens for this caller, connects back. On a
// session, one send arrives as one message.
//
// The stations of one session share a key that their users set; it never
// travels. Every datagram and call carries an HMAC-SHA-256 under the key,
// and is dropped without it. Nor is one taken twice, or from a run of its
// sender that has ended, or after its receiver started again: a station
// gives each run of a sender a fresh random ticket of its own, which the
// sender's datagrams and calls must carry back (station_tickets.h). A sender
// without the ticket of the station it sends to asks for it first and holds
// the datagram meanwhile (it goes out while the sender reads its datagrams,
// listens or calls); every datagram brings its receiver the sender's ticket
// in turn, so an answer goes at once. Connecting back, each side proves the
// key over the other's fresh number, and both derive the session's own key
// from the two numbers; every message of the session carries an HMAC under
// that key and its place in the session, so a message that is not the
// other station's, or comes again, is dropped. Without a key the link does
// not open.
//
// Settings (Orvane.INI, section "network"): "key", the session's key, at
// least LINK_KEY_MINIMUM characters; "port", the UDP port of the names and
// datagrams (default 7460); "broadcast", the address datagrams are sent to
// (default 255.255.255.255; where that address cannot be reached the
// loopback's broadcast is used, so stations on one machine still meet).
//
// Results are the return codes of the classic network control blocks, so the
// driver reads them as it always has. Nothing here blocks beyond the wait it
// is given. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>

constexpr int STATION_NAME_SIZE = 16;

// Return codes.
constexpr std::uint8_t LINK_OK = 0x00;
constexpr std::uint8_t LINK_BAD_LENGTH = 0x01;       // a message too long for the link
constexpr std::uint8_t LINK_TIMED_OUT = 0x05;
constexpr std::uint8_t LINK_INCOMPLETE = 0x06;       // the message was cut to the buffer
constexpr std::uint8_t LINK_BAD_SESSION = 0x08;      // no such session
constexpr std::uint8_t LINK_SESSION_CLOSED = 0x0A;   // the other side hung up
constexpr std::uint8_t LINK_NO_NAME = 0x0F;          // no name is registered
constexpr std::uint8_t LINK_NO_KEY = 0x34;           // no key of the session is set
constexpr std::uint8_t LINK_NO_ANSWER = 0x14;        // the name called did not answer
constexpr std::uint8_t LINK_NAME_IN_USE = 0x16;      // this station already has a name
constexpr std::uint8_t LINK_SESSION_FAILED = 0x18;   // the connection broke or talked nonsense
constexpr std::uint8_t LINK_NOT_AVAILABLE = 0x40;    // the system refused the sockets
constexpr std::uint8_t LINK_PENDING = 0xFF;          // nothing yet; ask again

// The largest message of a datagram or a session.
constexpr int LINK_MESSAGE_LIMIT = 8192;

// The most connections a calling station holds at once that have not yet
// proved the key; each is held at most a couple of seconds.
constexpr int LINK_UNPROVEN_LIMIT = 8;

// The shortest key the link takes.
constexpr int LINK_KEY_MINIMUM = 8;

// A datagram on the link's port, as anyone who listens there sees it: "YLNK",
// its kind, a zero byte, the name it goes to, the name it comes from, the
// sender's run, its number in the run (u32), the number it carries back and
// the sender's ticket for the receiver's run (zeros for none); then its body
// and the first LINK_TAG_SIZE bytes of its HMAC. A text's body is its u16
// length and the text.
constexpr int LINK_RUN_SIZE = 8;
constexpr int LINK_TICKET_SIZE = 16;
constexpr int LINK_KIND_AT = 4;
constexpr int LINK_TO_AT = 6;
constexpr int LINK_FROM_AT = LINK_TO_AT + STATION_NAME_SIZE;
constexpr int LINK_RUN_AT = LINK_FROM_AT + STATION_NAME_SIZE;
constexpr int LINK_COUNTER_AT = LINK_RUN_AT + LINK_RUN_SIZE;
// The receiver's ticket for the sender's run; an ask's own number, or the
// one its answer carries back; a refusal: the refused datagram's run and
// number.
constexpr int LINK_ECHO_AT = LINK_COUNTER_AT + 4;
constexpr int LINK_OFFER_AT = LINK_ECHO_AT + LINK_TICKET_SIZE;
constexpr int LINK_HEAD_SIZE = LINK_OFFER_AT + LINK_TICKET_SIZE;
constexpr int LINK_TAG_SIZE = 16;
static_assert(LINK_HEAD_SIZE == 82);
// The kinds.
constexpr std::uint8_t LINK_TEXT = 'D';
constexpr std::uint8_t LINK_CALL = 'C';     // u16 port, 16-byte number
constexpr std::uint8_t LINK_ASK = 'Q';      // asks the station named for a ticket
constexpr std::uint8_t LINK_ANSWER = 'N';   // a ticket for the asker's run
constexpr std::uint8_t LINK_REFUSAL = 'R';  // "that ticket is not one of mine"

using LinkSession = int;  // 1 and up; 0 is no session

// Registers this station's name (16 bytes, compared whole) and opens the
// link's sockets. One name per station. LINK_NO_KEY, with nothing opened,
// when the session's key is not set.
std::uint8_t AddStationName(const char name[STATION_NAME_SIZE]);
// Hangs up every session and closes the sockets.
void DeleteStationName();

// Sends `length` bytes to the station called `to`. Whether it arrives is not
// known: a datagram may be lost or come twice. Until `to` has given this
// station's run its ticket, the last few wait, and go once its answer is read
// (by ReceiveStationDatagram, PollListen or CallStation).
std::uint8_t SendStationDatagram(const char to[STATION_NAME_SIZE], const void* data, int length);
// Takes the next datagram addressed to this station, without waiting:
// LINK_PENDING when none has come. A longer one is cut to `capacity`
// (LINK_INCOMPLETE). `from` (may be null) receives the sender's name.
std::uint8_t ReceiveStationDatagram(void* data, int capacity, int* length, char from[STATION_NAME_SIZE]);

// Calls the station `to` and waits up to `waitMs` for it to connect:
// LINK_TIMED_OUT when it did not. Datagrams that come for this station
// meanwhile are not kept, as while it listens.
std::uint8_t CallStation(const char to[STATION_NAME_SIZE], std::uint32_t waitMs, LinkSession* session);
// Starts listening for a call from `caller`; PollListen then answers
// LINK_PENDING until the call has come and the session is up.
std::uint8_t ListenForStation(const char caller[STATION_NAME_SIZE]);
std::uint8_t PollListen(LinkSession* session);
void CancelListen();

// Takes `size` bytes as a datagram that came on the link's port, exactly as
// the link takes every one: the length of what it holds for this station
// (its head and text), or 0 when it was dropped or kept as a call. The fuzz
// target's way in; nothing else needs it.
int OfferStationDatagram(const void* data, int size);

// Sends one message within `timeoutMs`.
std::uint8_t SendOnSession(LinkSession session, const void* data, int length, std::uint32_t timeoutMs);
// Receives one message within `timeoutMs` (0: only what has come already,
// else LINK_PENDING). A longer message is cut to `capacity` (LINK_INCOMPLETE).
std::uint8_t ReceiveOnSession(LinkSession session, void* data, int capacity, int* length, std::uint32_t timeoutMs);
void HangUpSession(LinkSession session);
