/*
 * Computes SHA-256, builds HMAC-SHA-256 on it, and adds a full-length comparison and a reader of
 * the kernel's random bytes. Input flows through Sha256::Add, which hands whole 64-byte blocks to
 * Block and keeps the remainder in pending_; Finish sends its padding the same way and then writes
 * out state_. An HMAC is two such digests, each already fed one block of key pad; a message works
 * on copies of both, so one HmacKey serves many messages. Finish alters the running state, so each
 * object yields one result.
 */
#include "platform/message_auth.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must lie in 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t RotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

constexpr std::size_t kBlockSize = 64;

}  // namespace

// Folds one 64-byte block into state_ and touches neither pending_ nor total_, so Add can pass it
// the caller's memory or pending_ alike.
void Sha256::Block(const std::uint8_t* block) {
  std::uint32_t w[64];
  // Words are read most significant byte first, whatever the host's byte order or the block's
  // alignment: bytes 61 62 63 64 (hex) give 0x61626364.
  for (int i = 0; i < 16; ++i) {
    w[i] = (static_cast<std::uint32_t>(block[4 * i]) << 24) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The shift runs from h down to a so that each variable takes its neighbour's old value; t1
    // and t2 were worked out beforehand because they need the old ones too.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// On an empty digest, 100 bytes run one block directly and leave 36 pending; 30 more then fill the
// missing 28, run that block and leave 2.
void Sha256::Add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  total_ += size;
  while (size > 0) {
    // Blocks are taken straight from the input only while nothing is pending, otherwise they would
    // overtake earlier bytes.
    if (pendingSize_ == 0 && size >= kBlockSize) {
      Block(bytes);
      bytes += kBlockSize;
      size -= kBlockSize;
      continue;
    }
    const std::size_t take = size < kBlockSize - pendingSize_ ? size : kBlockSize - pendingSize_;
    std::memcpy(pending_ + pendingSize_, bytes, take);
    pendingSize_ += take;
    bytes += take;
    size -= take;
    if (pendingSize_ == kBlockSize) {
      Block(pending_);
      pendingSize_ = 0;
    }
  }
}

void Sha256::Finish(std::uint8_t out[SHA256_SIZE]) {
  // Taken before the padding, because Add counts padding bytes into total_ as well.
  const std::uint64_t bits = total_ * 8;
  const std::uint8_t one = 0x80;
  Add(&one, 1);
  // Zeros run up to byte 56 of a block, leaving 8 for the length. A 3-byte message gets 52 zeros;
  // a 60-byte one gets 3 to fill its block and 56 more in the next.
  const std::uint8_t zero = 0;
  while (pendingSize_ != kBlockSize - 8) Add(&zero, 1);
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  // These 8 bytes complete the block, so Add runs it and state_ is final when it is read below.
  Add(length, sizeof length);
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
  }
}

HmacKey::HmacKey(const void* key, std::size_t keySize) {
  // A key longer than a block is used as its digest.
  std::uint8_t block[kBlockSize] = {};
  // A key of exactly 64 bytes is still copied as it is. Shorter keys, and the 32-byte digest,
  // leave the rest of the block zero.
  if (keySize > kBlockSize) {
    Sha256 digest;
    digest.Add(key, keySize);
    digest.Finish(block);
  } else if (keySize > 0) {
    std::memcpy(block, key, keySize);
  }
  std::uint8_t innerPad[kBlockSize];
  std::uint8_t outerPad[kBlockSize];
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    innerPad[i] = static_cast<std::uint8_t>(block[i] ^ 0x36);
    outerPad[i] = static_cast<std::uint8_t>(block[i] ^ 0x5c);
  }
  // Each pad is one whole block, so it is compressed here and nothing stays pending in the copies
  // that messages start from.
  inner_.Add(innerPad, sizeof innerPad);
  outer_.Add(outerPad, sizeof outerPad);
}

void HmacSha256::Finish(std::uint8_t out[SHA256_SIZE]) {
  std::uint8_t innerDigest[SHA256_SIZE];
  inner_.Finish(innerDigest);
  outer_.Add(innerDigest, sizeof innerDigest);
  outer_.Finish(out);
}

void ComputeHmacSha256(const HmacKey& key, const void* data, std::size_t size, std::uint8_t out[SHA256_SIZE]) {
  HmacSha256 mac(key);
  mac.Add(data, size);
  mac.Finish(out);
}

void ComputeHmacSha256(const void* key, std::size_t keySize, const void* data, std::size_t size,
                       std::uint8_t out[SHA256_SIZE]) {
  ComputeHmacSha256(HmacKey(key, keySize), data, size, out);
}

bool SameBytes(const void* a, const void* b, std::size_t size) {
  // The volatile reads keep the compiler from leaving the loop early once a difference is known.
  const auto* x = static_cast<const volatile std::uint8_t*>(a);
  const auto* y = static_cast<const volatile std::uint8_t*>(b);
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < size; ++i) difference = static_cast<std::uint8_t>(difference | (x[i] ^ y[i]));
  return difference == 0;
}

// getrandom may deliver fewer bytes than asked, so the loop goes on behind what has arrived. After
// a false return, `out` may be partly filled.
bool FillSecretRandom(void* out, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}
