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
  Sha256();
  void Add(const void* data, std::size_t size);
  void Finish(std::uint8_t out[SHA256_SIZE]);

 private:
  void Block(const std::uint8_t* block);
  std::uint32_t state_[8];
  std::uint8_t pending_[64];
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
};

// A running HMAC-SHA-256 under `key`: Add the message in pieces, then Finish.
class HmacSha256 {
 public:
  HmacSha256(const void* key, std::size_t keySize);
  void Add(const void* data, std::size_t size) { inner_.Add(data, size); }
  void Finish(std::uint8_t out[SHA256_SIZE]);

 private:
  Sha256 inner_;
  std::uint8_t outerPad_[64];
};

// The HMAC-SHA-256 of one message.
void ComputeHmacSha256(const void* key, std::size_t keySize, const void* data, std::size_t size,
                       std::uint8_t out[SHA256_SIZE]);

// Whether the `size` bytes at `a` and `b` are equal, without stopping at the
// first difference (so the time taken tells nothing of where it lies).
bool SameBytes(const void* a, const void* b, std::size_t size);

// Fills `out` with bytes from the system's random source; false when it
// cannot (nothing secret may then be made).
bool FillSecretRandom(void* out, std::size_t size);
