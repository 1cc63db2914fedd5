// Proof that a message comes from someone who holds a secret: SHA-256 and
// HMAC-SHA-256, secret random numbers, and a comparison that takes the same
// time wherever two values differ.
//
// The station link and the messages between the plug-in and its viewer use
// them; neither ever sends the secret itself, only what these make of it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_SIZE = 32;

// A running SHA-256 digest: Add pieces, then Finish once.
class Sha256 {
 public:
  constexpr Sha256()
      : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
        pending_{} {}
  void Add(const void* data, std::size_t size);
  void Finish(std::uint8_t out[SHA256_SIZE]);

 private:
  void Block(const std::uint8_t* block);
  std::uint32_t state_[8];
  std::uint8_t pending_[64];
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
};

// An HMAC-SHA-256 key made ready once: the digests of its two pads, from
// which every message under the key starts (a message then costs only its
// own blocks and the outer digest's one). One made by the default
// constructor holds no key yet: it is for a place that is given one before
// its first message.
class HmacKey {
 public:
  constexpr HmacKey() = default;
  HmacKey(const void* key, std::size_t keySize);

 private:
  friend class HmacSha256;
  Sha256 inner_;
  Sha256 outer_;
};

// A running HMAC-SHA-256 under a key: Add the message in pieces, then Finish.
class HmacSha256 {
 public:
  HmacSha256(const void* key, std::size_t keySize) : HmacSha256(HmacKey(key, keySize)) {}
  explicit HmacSha256(const HmacKey& key) : inner_(key.inner_), outer_(key.outer_) {}
  void Add(const void* data, std::size_t size) { inner_.Add(data, size); }
  void Finish(std::uint8_t out[SHA256_SIZE]);

 private:
  Sha256 inner_;
  Sha256 outer_;
};

// The HMAC-SHA-256 of one message.
void ComputeHmacSha256(const HmacKey& key, const void* data, std::size_t size, std::uint8_t out[SHA256_SIZE]);
void ComputeHmacSha256(const void* key, std::size_t keySize, const void* data, std::size_t size,
                       std::uint8_t out[SHA256_SIZE]);

// Whether the `size` bytes at `a` and `b` are equal, without stopping at the
// first difference (so the time taken tells nothing of where it lies).
bool SameBytes(const void* a, const void* b, std::size_t size);

// Fills `out` with bytes from the system's random source; false when it
// cannot (nothing secret may then be made).
bool FillSecretRandom(void* out, std::size_t size);
