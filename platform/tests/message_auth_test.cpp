// SHA-256 and HMAC-SHA-256 against their published test vectors, fed whole
// and in uneven pieces, and the comparison and random source they go with.
#include "platform/message_auth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives two lowercase digits for each byte, high half first, so 0x0b becomes "0b" and results
// compare directly with the expected strings.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Hashes the message in pieces of the given size. The piece must not be 0, or the loop would never
// advance on a message with content. An empty message makes no Add call at all, so Finish is tried
// on an untouched digest.
std::string Sha(const std::string& message, std::size_t piece) {
  Sha256 digest;
  for (std::size_t at = 0; at < message.size(); at += piece) {
    // The last piece may be shorter: 100 bytes in pieces of 63 go in as 63 and 37.
    digest.Add(message.data() + at, std::min(piece, message.size() - at));
  }
  std::uint8_t out[SHA256_SIZE];
  digest.Finish(out);
  return Hex(out, sizeof out);
}

TEST(MessageAuth, Sha256MatchesThePublishedDigests) {
  // The third message is 56 bytes long. With the marker byte and the 8-byte length it needs 65
  // bytes, so the padding spills into a second 64-byte block.
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Whole, byte by byte, and in pieces that straddle the 64-byte blocks.
    for (std::size_t piece : {c.message.size() + 1, std::size_t{1}, std::size_t{63}, std::size_t{65}}) {
      // A million single-byte calls would only cost time, as the short messages already cover that
      // path.
      if (piece == 1 && c.message.size() > 1000) continue;
      EXPECT_EQ(Sha(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}

std::vector<std::uint8_t> Repeated(std::uint8_t byte, std::size_t count) { return std::vector<std::uint8_t>(count, byte); }
// The terminating zero is not part of the data.
std::vector<std::uint8_t> Text(const char* text) { return std::vector<std::uint8_t>(text, text + std::strlen(text)); }

TEST(MessageAuth, HmacSha256MatchesThePublishedCases) {
  std::vector<std::uint8_t> counting;
  for (int i = 1; i <= 25; ++i) counting.push_back(static_cast<std::uint8_t>(i));
  // Keys of 131 bytes are longer than the 64-byte block and are hashed before use, while the
  // shorter ones are used as they are. Both paths need their own cases.
  const struct {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    const char* mac;
  } cases[] = {
      {Repeated(0x0b, 20), Text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Repeated(0xaa, 20), Repeated(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting, Repeated(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {Repeated(0xaa, 131), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {Repeated(0xaa, 131),
       Text("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
            "be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    std::uint8_t out[SHA256_SIZE];
    ComputeHmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out);
    EXPECT_EQ(Hex(out, sizeof out), c.mac);
    // The same in two pieces.
    HmacSha256 mac(c.key.data(), c.key.size());
    // The split after 3 bytes needs data at least that long. The shortest here, "Hi There", goes
    // in as 3 and 5 bytes.
    mac.Add(c.data.data(), 3);
    mac.Add(c.data.data() + 3, c.data.size() - 3);
    mac.Finish(out);
    EXPECT_EQ(Hex(out, sizeof out), c.mac);
    // A key made ready once serves every message after it alike.
    const HmacKey ready(c.key.data(), c.key.size());
    // The second round would give a different code if the first had changed the prepared key.
    for (int again = 0; again < 2; ++again) {
      ComputeHmacSha256(ready, c.data.data(), c.data.size(), out);
      EXPECT_EQ(Hex(out, sizeof out), c.mac);
    }
  }
  // The truncated case: its first 128 bits.
  const auto key = Repeated(0x0c, 20);
  const auto data = Text("Test With Truncation");
  std::uint8_t out[SHA256_SIZE];
  ComputeHmacSha256(key.data(), key.size(), data.data(), data.size(), out);
  // 16 bytes are 128 bits, or 32 hexadecimal digits. The function itself always writes the full
  // digest.
  EXPECT_EQ(Hex(out, 16), "a3b6167473100ee06e0c796c2955552b");
}

TEST(MessageAuth, SameBytesFindsADifferenceAnywhere) {
  std::uint8_t a[32] = {}, b[32] = {};
  EXPECT_TRUE(SameBytes(a, b, sizeof a));
  // The first, a middle and the last byte are tried, so a comparison that stops short or skips the
  // start is caught. Each change is undone, leaving one difference at a time.
  for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{31}}) {
    b[at] = 1;
    EXPECT_FALSE(SameBytes(a, b, sizeof a)) << at;
    b[at] = 0;
  }
  // Nothing compared means nothing differs, so a length of 0 gives true.
  EXPECT_TRUE(SameBytes(a, b, 0));
}

TEST(MessageAuth, TheRandomSourceGivesDifferentSecrets) {
  // Both buffers start as zeros. A source that reported success without writing would leave them
  // equal and fail the test. Two honest draws of 128 bits match by chance so rarely that it can be
  // ignored.
  std::uint8_t first[16] = {}, second[16] = {};
  ASSERT_TRUE(FillSecretRandom(first, sizeof first));
  ASSERT_TRUE(FillSecretRandom(second, sizeof second));
  EXPECT_FALSE(SameBytes(first, second, sizeof first));
}

}  // namespace
