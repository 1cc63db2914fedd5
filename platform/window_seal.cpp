/*
 * Makes and opens sealed messages of five 32-bit words. Both directions compute the same tag over
 * the same fields, so the two ends must agree on every byte fed to the HMAC. Sealing draws the
 * next number from the link's atomic counter; opening rebuilds the full number from its low bits,
 * checks it against the record of taken numbers, compares tags and only then updates that record.
 * StartSealedLink comes first, since a link with secret 0 neither seals nor opens.
 */
#include "platform/window_seal.h"

#include "platform/message_auth.h"

namespace {

constexpr std::uint64_t kShortSpan = std::uint64_t{1} << 15;

// Lowest byte first whatever the host's byte order, so both ends hash the same bytes; `bytes` is
// at most 8.
void PutWord(std::uint8_t* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 8-byte tag of a message: the secret is the key; the words ahead of the
// text have fixed sizes, so no two messages give the same bytes.
void Tag(const HmacKey& key, std::uint32_t destination, std::uint32_t message, std::uint32_t wparam,
         std::uint32_t lparam, LinkEnd end, std::uint64_t number, const std::string& text, std::uint8_t out[8]) {
  std::uint8_t head[4 + 4 * 4 + 1 + 8] = {'s', 'e', 'a', 'l'};
  PutWord(head + 4, destination, 4);
  PutWord(head + 8, message, 4);
  PutWord(head + 12, wparam, 4);
  PutWord(head + 16, lparam, 4);
  head[20] = static_cast<std::uint8_t>(end);
  PutWord(head + 21, number, 8);
  HmacSha256 mac(key);
  mac.Add(head, sizeof head);
  mac.Add(text.data(), text.size());
  std::uint8_t digest[SHA256_SIZE];
  mac.Finish(digest);
  for (int i = 0; i < 8; ++i) out[i] = digest[i];
}

// The full number nearest `highest` whose low 15 bits are `low`.
std::uint64_t FullNumber(std::uint64_t highest, std::uint64_t low) {
  // Starts in the block of 32768 that holds `highest`, then moves one block if that is nearer:
  // with highest 32760 and low 5, 5 becomes 32773; with highest 32770 and low 32767, 65535 becomes
  // 32767.
  std::uint64_t number = (highest & ~(kShortSpan - 1)) | low;
  if (number + kShortSpan / 2 <= highest) {
    number += kShortSpan;
  } else if (number > highest + kShortSpan / 2 && number >= kShortSpan) {
    number -= kShortSpan;
  }
  return number;
}

bool Seen(const TakenSeals& taken, std::uint64_t number) {
  const std::uint64_t slot = number % SEAL_WINDOW;
  return (taken.seen[slot / 64] >> (slot % 64)) & 1;
}

void Mark(TakenSeals& taken, std::uint64_t number, bool on) {
  const std::uint64_t slot = number % SEAL_WINDOW;
  const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  taken.seen[slot / 64] = on ? taken.seen[slot / 64] | bit : taken.seen[slot / 64] & ~bit;
}

// Whether `number` may not be taken: taken already, or too far back to tell.
bool Refused(const TakenSeals& taken, std::uint64_t number) {
  if (number == 0) return true;
  if (number > taken.highest) return false;
  // With highest 2000, number 977 is still looked up, while 976 is refused because its slot now
  // stands for 2000.
  return taken.highest - number >= SEAL_WINDOW || Seen(taken, number);
}

void Take(TakenSeals& taken, std::uint64_t number) {
  if (number > taken.highest) {
    // The slots passed over now stand for newer numbers, not yet taken.
    if (number - taken.highest >= SEAL_WINDOW) {
      for (std::uint64_t& word : taken.seen) word = 0;
    } else {
      // Going from 10 to 13 clears 11 and 12, whose slots may still hold the bits of numbers 1024
      // lower; left set, they would refuse late arrivals.
      for (std::uint64_t n = taken.highest + 1; n < number; ++n) Mark(taken, n, false);
    }
    taken.highest = number;
  }
  Mark(taken, number, true);
}

}  // namespace

// The key and secret are plain fields, so no other thread may use the link meanwhile.
void StartSealedLink(SealedLink* link, LinkSecret secret, LinkEnd end) {
  link->secret = secret;
  std::uint8_t key[8];
  PutWord(key, secret, 8);
  link->key = HmacKey(key, sizeof key);
  link->end = end;
  link->made.store(0);
  for (TakenSeals& taken : link->taken) taken = TakenSeals{};
}

bool MakeSeal(SealedLink& link, std::uint32_t destination, std::uint32_t message, std::uint32_t wparam,
              std::uint32_t lparam, const std::string& text, std::uint32_t words[5]) {
  if (link.secret == 0 || message > 0xFFFF) return false;
  // The atomic step gives concurrent callers distinct numbers, starting at 1; 0 is refused by the
  // receiver.
  const std::uint64_t number = link.made.fetch_add(1) + 1;
  // Number 5 from the viewer gives (5 << 1) | 1 = 11.
  const auto shortNumber =
      static_cast<std::uint32_t>(((number % kShortSpan) << 1) | static_cast<std::uint64_t>(link.end));
  std::uint8_t tag[8];
  Tag(link.key, destination, message, wparam, lparam, link.end, number, text, tag);
  words[0] = message | (shortNumber << 16);
  words[1] = wparam;
  words[2] = lparam;
  for (int w = 0; w < 2; ++w) {
    words[3 + w] = static_cast<std::uint32_t>(tag[4 * w]) | (static_cast<std::uint32_t>(tag[4 * w + 1]) << 8) |
                   (static_cast<std::uint32_t>(tag[4 * w + 2]) << 16) |
                   (static_cast<std::uint32_t>(tag[4 * w + 3]) << 24);
  }
  return true;
}

bool OpenSeal(SealedLink& link, std::uint32_t destination, const std::uint32_t words[5], const std::string& text,
              SealedMessage* out) {
  if (link.secret == 0) return false;
  const std::uint32_t shortNumber = words[0] >> 16;
  const LinkEnd from = (shortNumber & 1) != 0 ? LinkEnd::VIEWER : LinkEnd::PLUGIN;
  TakenSeals& taken = link.taken[shortNumber & 1];
  const std::uint64_t number = FullNumber(taken.highest, shortNumber >> 1);
  if (Refused(taken, number)) return false;
  std::uint8_t expected[8];
  Tag(link.key, destination, SealedKind(words), words[1], words[2], from, number, text, expected);
  std::uint8_t carried[8];
  PutWord(carried, words[3], 4);
  PutWord(carried + 4, words[4], 4);
  if (!SameBytes(expected, carried, sizeof expected)) return false;
  // Taken only after the tag matched, so a forged message can neither use up a number nor move
  // `highest`.
  Take(taken, number);
  *out = SealedMessage{SealedKind(words), words[1], words[2], from, number};
  return true;
}
