// The seal on the window messages between the viewer and the plug-in that
// started it.
//
// Any program on the display can send any window any message, and any
// program can watch every message go by (the display's RECORD extension
// shows each request). So each message between the two carries a seal made
// with a secret of the run that only the two hold, and the secret itself
// never travels: the seal is the first 64 bits of an HMAC-SHA-256 under the
// secret over the window the message is for, its kind, both parameters, the
// text it carries (if any), the end of the link that made it and a number
// that end raises with every seal it makes. The receiver takes each number of
// each end once. So a watcher can neither replay a message (its number was
// taken), nor change a parameter, the kind or the text, nor send it to
// another window (the tag no longer fits), nor learn anything that makes a
// seal of its own.
//
// A sealed message's five 32-bit words:
//   0     the kind (low 16 bits) and the seal's short number (high 16 bits:
//         bit 16 the end that made it, bits 17-31 the low 15 bits of its
//         number)
//   1     the first parameter
//   2     the second parameter
//   3, 4  the tag: its 8 bytes as two little-endian words
// A full number does not fit beside two parameters and a 64-bit tag. The
// receiver reads the short number as the full one nearest the highest it has
// taken from that end; since the tag covers the full number, a message read
// as any number other than the one its maker gave it fails. So an end never
// seals 16,384 messages in a row that the other does not take: each end
// seals for one window of the other's, bar the viewer's quit to its own
// frame on the desktop, where it seals nothing else. Each end's numbers are
// counted apart, so the two ends never take each other's.
//
// The receiver remembers which of the last SEAL_WINDOW numbers of each end it
// has taken, so messages that arrive out of order (the plug-in picks the
// viewer's hello out ahead of the status texts before it) are still taken
// once each; a number further back is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/message_auth.h"

// A run's secret; 0 is none.
using LinkSecret = std::uint64_t;

// The two ends of a link: the plug-in (or whoever started the viewer with a
// secret) and the viewer.
enum class LinkEnd : std::uint8_t { PLUGIN = 0, VIEWER = 1 };

constexpr std::uint64_t SEAL_WINDOW = 1024;

// The numbers one end's seals were taken with.
struct TakenSeals {
  std::uint64_t highest = 0;  // 0: none yet
  std::uint64_t seen[SEAL_WINDOW / 64] = {};  // number n at bit n % SEAL_WINDOW
};

// One end's record of a link: the secret, the end it seals as, the number of
// its last seal, and the seals taken from each end. The number may be raised
// from any thread; the seals are taken on the one thread that receives.
struct SealedLink {
  LinkSecret secret = 0;
  HmacKey key;  // the secret, made ready for the seals
  LinkEnd end = LinkEnd::VIEWER;
  std::atomic<std::uint64_t> made{0};
  TakenSeals taken[2];
};

// Sets `link` up afresh for a run with `secret`, sealing as `end`: no seal
// made or taken yet.
void StartSealedLink(SealedLink* link, LinkSecret secret, LinkEnd end);

// Seals a message for window `destination` with `link`'s next number into
// `words`; false (and no number used) when the link has no secret or the kind
// does not fit 16 bits.
bool MakeSeal(SealedLink& link, std::uint32_t destination, std::uint32_t message, std::uint32_t wparam,
              std::uint32_t lparam, const std::string& text, std::uint32_t words[5]);

// The kind of a sealed message, read before its seal is opened (to find its
// text).
constexpr std::uint32_t SealedKind(const std::uint32_t words[5]) { return words[0] & 0xFFFF; }

// What an opened seal says.
struct SealedMessage {
  std::uint32_t message;
  std::uint32_t wparam;
  std::uint32_t lparam;
  LinkEnd from;
  std::uint64_t number;
};

// Opens the seal of `words`, a message that arrived at window `destination`
// with `text`: true, with what it says in `out`, when the seal was made with
// the link's secret for exactly that window, kind, parameters and text, and
// its number had not been taken from its end; the number is then taken.
bool OpenSeal(SealedLink& link, std::uint32_t destination, const std::uint32_t words[5], const std::string& text,
              SealedMessage* out);
