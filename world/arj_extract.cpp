#include "world/arj_extract.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/file_io.h"
#include "platform/new_file.h"
#include "world/opened_file.h"

namespace {

// ---------------------------------------------------------------------------
// Format constants

constexpr std::uint16_t ARJ_HEADER_ID = 60000;
constexpr std::size_t ARJ_MAX_BASIC_HEADER = 2600;
constexpr std::size_t ARJ_SCAN_LIMIT = 25000;  // a self-extractor stub in front stays below this
constexpr std::size_t ARJ_FIXED_HEADER_MIN = 30;

constexpr std::uint8_t ARJ_FLAG_GARBLED = 0x01;
constexpr std::uint8_t ARJ_FLAG_PATH_SLASH = 0x10;
constexpr std::uint8_t ARJ_HOST_MSDOS = 0;
constexpr std::uint8_t ARJ_TYPE_BINARY = 0;
constexpr std::uint8_t ARJ_TYPE_TEXT = 1;

constexpr std::size_t MAX_FOLDER = 511;
constexpr std::size_t MAX_OUTPUT_PATH = 512;

// Methods 1 to 3.
constexpr std::size_t DICTIONARY_SIZE = 26624;
constexpr int MATCH_THRESHOLD = 3;
constexpr int MAX_MATCH = 256;
constexpr int CHAR_CODES = 255 + MAX_MATCH + 2 - MATCH_THRESHOLD;  // 510
constexpr int POSITION_CODES = 17;
constexpr int LENGTH_CODES = 19;
constexpr int CHAR_COUNT_BITS = 9;
constexpr int POSITION_COUNT_BITS = 5;
constexpr int LENGTH_COUNT_BITS = 5;
constexpr int CHAR_TABLE_BITS = 12;
constexpr int SMALL_TABLE_BITS = 8;
constexpr int MAX_CODE_LENGTH = 16;

// Decoded output is gathered in one large buffer and written in big blocks;
// matches reach back at most 64 KiB (the widest distance a position code can
// express), which is what stays in the buffer after each flush.
constexpr std::size_t OUTPUT_HISTORY = 65536;
constexpr std::size_t OUTPUT_BUFFER = 1u << 21;
static_assert(OUTPUT_HISTORY >= DICTIONARY_SIZE, "the history kept covers the dictionary");
constexpr std::size_t OUTPUT_MARGIN = MAX_MATCH + 16;
constexpr std::size_t INPUT_BUFFER = 1u << 20;
constexpr std::size_t INPUT_SLACK = 16;
// Space left free on the disk after a member is written.
constexpr std::uint64_t DISK_RESERVE = std::uint64_t{16} << 20;
// What an archive's members may unpack to together: up to UNPACK_FREE
// whatever they are stored in, beyond that at most UNPACK_RATIO times the
// bytes they are stored in, and never more than UNPACK_CAP. A code of the
// decoder gives at most a 256-byte match, so real archives of real worlds
// stay far inside this; a stream whose tables give its codes in no bits at
// all unpacks without end from a few bytes, and is stopped here.
constexpr std::uint64_t UNPACK_FREE = std::uint64_t{16} << 20;
constexpr std::uint64_t UNPACK_RATIO = 1024;
constexpr std::uint64_t UNPACK_CAP = std::uint64_t{64} << 20;

// ---------------------------------------------------------------------------
// Messages and the error exit

void DefaultSink(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
}

ArchiveMessageSink g_sink = DefaultSink;

// Thrown by ArchiveError and caught only in ExtractArchive: the whole
// extraction is abandoned, and the guards below close and remove what was open.
struct ArchiveFailure {};

[[noreturn]] __attribute__((format(printf, 1, 2))) void ArchiveError(const char* format, ...) {
  char text[1200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_sink(text);
  throw ArchiveFailure{};
}

constexpr const char* MSG_UNEXPECTED_END = "Can't read file or unexpected end of file";
constexpr const char* MSG_BAD_HEADER = "Bad header";
constexpr const char* MSG_BAD_HUFFMAN = "Bad Huffman code (%d)";
constexpr const char* MSG_DISK_FULL = "Can't write file. Disk full?";

// ---------------------------------------------------------------------------
// CRC-32 (IEEE 802.3, reflected), eight bytes per step.

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    t[0][i] = r;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr CrcTables CRC_TABLES = MakeCrcTables();

std::uint32_t UpdateCrcByTables(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  while (n >= 8) {
    std::uint32_t lo = crc ^ (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                              std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24);
    std::uint32_t hi = std::uint32_t(data[4]) | std::uint32_t(data[5]) << 8 |
                       std::uint32_t(data[6]) << 16 | std::uint32_t(data[7]) << 24;
    crc = CRC_TABLES[7][lo & 0xFF] ^ CRC_TABLES[6][(lo >> 8) & 0xFF] ^
          CRC_TABLES[5][(lo >> 16) & 0xFF] ^ CRC_TABLES[4][lo >> 24] ^
          CRC_TABLES[3][hi & 0xFF] ^ CRC_TABLES[2][(hi >> 8) & 0xFF] ^
          CRC_TABLES[1][(hi >> 16) & 0xFF] ^ CRC_TABLES[0][hi >> 24];
    data += 8;
    n -= 8;
  }
  while (n-- > 0) crc = (crc >> 8) ^ CRC_TABLES[0][(crc ^ *data++) & 0xFF];
  return crc;
}

#if defined(__x86_64__)
// With carry-less multiplication the CRC of a large buffer costs a fraction
// of the table steps: the data is folded 64 bytes at a time into four 128-bit
// remainders that stay congruent to it modulo the CRC polynomial, those are
// folded into one, and its 16 bytes (whose CRC from a zero register is the
// CRC of all that was folded) go through the tables with the tail. The
// constants are x^(512+32), x^(512-32), x^(128+32) and x^(128-32) modulo the
// polynomial, bit-reflected and shifted by one as the reflected product needs.
#define ARJ_CLMUL __attribute__((target("pclmul")))

ARJ_CLMUL inline __m128i FoldCrc(__m128i x, __m128i next, __m128i k) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

ARJ_CLMUL inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `n` at least 64.
ARJ_CLMUL std::uint32_t UpdateCrcByFolding(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  const __m128i by_four = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i by_one = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  // The register's bits go onto the first four bytes.
  __m128i x0 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = Load128(data + 16);
  __m128i x2 = Load128(data + 32);
  __m128i x3 = Load128(data + 48);
  data += 64;
  n -= 64;
  for (; n >= 64; data += 64, n -= 64) {
    x0 = FoldCrc(x0, Load128(data), by_four);
    x1 = FoldCrc(x1, Load128(data + 16), by_four);
    x2 = FoldCrc(x2, Load128(data + 32), by_four);
    x3 = FoldCrc(x3, Load128(data + 48), by_four);
  }
  x0 = FoldCrc(FoldCrc(FoldCrc(x0, x1, by_one), x2, by_one), x3, by_one);
  for (; n >= 16; data += 16, n -= 16) x0 = FoldCrc(x0, Load128(data), by_one);
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
  return UpdateCrcByTables(UpdateCrcByTables(0, rest, sizeof rest), data, n);
}

bool HaveCarrylessMultiply() {
  static const bool have = __builtin_cpu_supports("pclmul");
  return have;
}
#endif

std::uint32_t UpdateCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
#if defined(__x86_64__)
  if (n >= 64 && HaveCarrylessMultiply()) return UpdateCrcByFolding(crc, data, n);
#endif
  return UpdateCrcByTables(crc, data, n);
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
  return ~UpdateCrc(0xFFFFFFFFu, data, n);
}

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// ---------------------------------------------------------------------------
// Owned resources

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

Buffer AllocateBuffer(std::size_t n) {
  Buffer b(static_cast<std::uint8_t*>(std::malloc(n)));
  if (!b) ArchiveError("Out of memory");
  return b;
}

// ---------------------------------------------------------------------------
// The archive stream: a large read buffer over the file.

class ArchiveInput {
 public:
  explicit ArchiveInput(FileHandle file)
      : file_(file), buffer_(AllocateBuffer(INPUT_BUFFER + INPUT_SLACK)) {}

  const std::uint8_t* Cursor() const { return buffer_.get() + pos_; }
  std::size_t Available() const { return length_ - pos_; }
  void Advance(std::size_t n) { pos_ += n; }
  std::int64_t Position() const { return base_ + std::int64_t(pos_); }

  // Reads more of the file behind what is left; false when nothing came.
  bool Refill() {
    std::size_t left = Available();
    std::memmove(buffer_.get(), buffer_.get() + pos_, left);
    base_ += std::int64_t(pos_);
    pos_ = 0;
    length_ = left;
    std::int32_t got = ReadFile(file_, buffer_.get() + left, std::int32_t(INPUT_BUFFER - left));
    if (got < 0) ArchiveError(MSG_UNEXPECTED_END);
    length_ += std::size_t(got);
    return got > 0;
  }

  void ReadExact(void* out, std::size_t n) {
    auto* dst = static_cast<std::uint8_t*>(out);
    while (n > 0) {
      if (Available() == 0 && !Refill()) ArchiveError(MSG_UNEXPECTED_END);
      std::size_t take = n < Available() ? n : Available();
      std::memcpy(dst, Cursor(), take);
      Advance(take);
      dst += take;
      n -= take;
    }
  }

  void SeekTo(std::int64_t position) {
    if (position >= base_ && position <= base_ + std::int64_t(length_)) {
      pos_ = std::size_t(position - base_);
      return;
    }
    Restart(position);
  }

  // Drops the buffer and reads on from `position` (after the file was used
  // directly).
  void Restart(std::int64_t position) {
    if (SeekFile(file_, position, FILE_SEEK_SET) != position) ArchiveError(MSG_UNEXPECTED_END);
    base_ = position;
    pos_ = length_ = 0;
  }

 private:
  FileHandle file_;
  Buffer buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  std::int64_t base_ = 0;
};

// The decoding loops' small helpers are always inlined, so that the bit state
// they share stays in registers.
#define ARJ_INLINE inline __attribute__((always_inline))

#if defined(__x86_64__)
// The decoding loops shift by amounts loaded from tables at every step: with
// the shifts that take their count from any register (where the processor
// has them) no step moves its count into CL first. The loops are built both
// ways and chosen once.
#define ARJ_VARIABLE_SHIFTS __attribute__((target("bmi2")))

bool HaveVariableShifts() {
  static const bool have = __builtin_cpu_supports("bmi2");
  return have;
}
#endif

// ---------------------------------------------------------------------------
// Bits of one member's compressed data, most significant first.
//
// `Bits` is the part the decoding loops keep in registers: it is passed by
// value to the slow path so that the compiler never has to assume that an
// output byte store changes it. At least 56 bits are held after a refill.

struct Bits {
  // The next bit in the top position. Bits below `count` are either 0 or the
  // stream's own following bits, never anything else, so refills may OR the
  // same bytes in again.
  std::uint64_t word = 0;
  int count = 0;           // valid bits in `word`
  const std::uint8_t* p = nullptr;
  const std::uint8_t* end = nullptr;  // end of this member's bytes in the stream buffer

  ARJ_INLINE std::uint32_t Peek(int n) const { return std::uint32_t(word >> (64 - n)); }
  ARJ_INLINE void Consume(int n) {
    word <<= n;
    count -= n;
  }
  ARJ_INLINE std::uint32_t Take(int n) {
    if (n == 0) return 0;
    std::uint32_t v = Peek(n);
    Consume(n);
    return v;
  }
  ARJ_INLINE bool FastRefill() {
    if (end - p < 8) return false;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    word |= __builtin_bswap64(v) >> count;
    unsigned k = unsigned(63 - count) >> 3;
    p += k;
    count += int(k) * 8;
    word &= ~std::uint64_t(0) << (64 - count);
    return true;
  }
  // The same without the check, for the decoding loops, which make sure
  // beforehand (InputSteps) that 8 bytes can be read at `p`. Afterwards all
  // 64 bits of `word` are the stream's, so a step that took fewer than 52 of
  // them leaves the next root table index ready before its own refill: the
  // refill's load stays off the chain from one code to the next.
  ARJ_INLINE void RefillUnchecked() {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    word |= __builtin_bswap64(v) >> count;
    p += unsigned(63 - count) >> 3;
    count |= 56;  // the whole bytes just added: 56 to 63 bits
  }
  // How many steps of at most `most_bits` bits each may run on
  // RefillUnchecked (one before the first step and one in each) without
  // reading within 8 bytes of `end`.
  ARJ_INLINE std::uint64_t InputSteps(unsigned most_bits) const {
    const std::ptrdiff_t avail = end - p;
    return avail < 16 ? 0 : (std::uint64_t(avail) * 8 - 128) / most_bits;
  }
};

// The member's compressed bytes behind `Bits`: the stream buffer is refilled
// as it runs dry. Past the compressed size zero bits are fed for look-ahead,
// but a decoder that actually consumes them has run off the end of its data.
class BitSource {
 public:
  BitSource(ArchiveInput& in, std::uint64_t compressed_size) : in_(&in), rest_(compressed_size) {
    state = Window(Bits{});
  }

  ARJ_INLINE void Refill(Bits& b) {
    if (!b.FastRefill()) b = SlowRefill(b);
  }
  // For table reading, where speed does not matter.
  ARJ_INLINE std::uint32_t Get(Bits& b, int n) {
    Refill(b);
    return b.Take(n);
  }
  // Hands the unread bytes back to the stream.
  void Finish(const Bits& b) { in_->Advance(std::size_t(b.p - in_->Cursor())); }

  Bits state;  // where decoding starts and, between blocks, goes on

 private:
  Bits Window(Bits b) {
    std::uint64_t remaining = std::uint64_t(b.end - b.p) + rest_;
    std::size_t avail = in_->Available();
    b.p = in_->Cursor();
    std::size_t take = remaining < avail ? std::size_t(remaining) : avail;
    b.end = b.p + take;
    rest_ = remaining - take;
    return b;
  }

  __attribute__((noinline)) Bits SlowRefill(Bits b) {
    if (rest_ > 0) {
      in_->Advance(std::size_t(b.p - in_->Cursor()));
      in_->Refill();
      b = Window(b);
      if (b.FastRefill()) return b;
    }
    while (b.count < 56) {
      if (b.p < b.end) {
        b.word |= std::uint64_t(*b.p++) << (56 - b.count);
      } else {
        if (rest_ > 0) ArchiveError(MSG_UNEXPECTED_END);
        // Bits consumed beyond the end: the data is not what its header says.
        if (padding_ * 8 > std::uint64_t(b.count)) ArchiveError(MSG_UNEXPECTED_END);
        ++padding_;
      }
      b.count += 8;
    }
    return b;
  }

  ArchiveInput* in_;
  std::uint64_t rest_;  // compressed bytes beyond `end`
  std::uint64_t padding_ = 0;
};

// ---------------------------------------------------------------------------
// Canonical Huffman lookup: a root table indexed by the first `root` bits and,
// for longer codes, sub-tables indexed by the remaining bits up to 16. An
// entry holds the code length in its low bits, so that the bit buffer is
// shifted by the loaded entry itself with nothing in between, and the symbol
// in bits 8 to 23; a root entry with bit 7 set holds its sub-table's offset
// there instead. Slots that no code reaches hold symbol 0xFFFF, which every
// user rejects.

constexpr std::uint32_t ENTRY_SUBTABLE = 0x80;
constexpr int ENTRY_SYMBOL_SHIFT = 8;
constexpr std::uint32_t ENTRY_LENGTH_MASK = 63;  // what a 64-bit shift uses of its count anyway
constexpr std::uint32_t ENTRY_INVALID = 0xFFFFu << ENTRY_SYMBOL_SHIFT;

constexpr std::uint32_t MakeEntry(std::uint32_t symbol, std::uint32_t length) {
  return symbol << ENTRY_SYMBOL_SHIFT | length;
}

template <int ROOT>
ARJ_INLINE std::uint32_t RootEntry(const std::uint32_t* entries, const Bits& b) {
  return entries[b.word >> (64 - ROOT)];
}

// The entry of the code at the top of `b`, given its root entry; `b` must
// hold 16 bits of the stream.
template <int ROOT>
ARJ_INLINE std::uint32_t FullEntry(const std::uint32_t* entries, std::uint32_t e, const Bits& b) {
  if (e & ENTRY_SUBTABLE) {
    constexpr std::uint32_t sub_mask = (1u << (16 - ROOT)) - 1;
    e = entries[(e >> ENTRY_SYMBOL_SHIFT) + (std::uint32_t(b.word >> (64 - 16)) & sub_mask)];
  }
  return e;
}

// Consumes the entry's code and gives its symbol.
ARJ_INLINE std::uint32_t TakeEntry(std::uint32_t e, Bits& b) {
  b.word <<= (e & ENTRY_LENGTH_MASK);
  b.count -= int(e & ENTRY_LENGTH_MASK);
  return e >> ENTRY_SYMBOL_SHIFT;
}

template <int ROOT>
ARJ_INLINE std::uint32_t DecodeSymbol(const std::uint32_t* entries, Bits& b) {
  return TakeEntry(FullEntry<ROOT>(entries, RootEntry<ROOT>(entries, b), b), b);
}

struct HuffmanTable {
  int root_bits;
  std::uint32_t* entries;
};

constexpr std::size_t TableCapacity(int root_bits, int symbols) {
  return (std::size_t(1) << root_bits) +
         std::size_t(symbols) * (std::size_t(1) << (MAX_CODE_LENGTH - root_bits));
}

// Builds `table` from code lengths (0 = unused). The lengths must fill the
// 16-bit code space exactly; a set with no codes at all gives a table that
// rejects everything.
void BuildTable(const std::uint8_t* lengths, int symbols, HuffmanTable& table) {
  int count[MAX_CODE_LENGTH + 1] = {};
  for (int i = 0; i < symbols; ++i) {
    if (lengths[i] > MAX_CODE_LENGTH) ArchiveError(MSG_BAD_HUFFMAN, symbols);
    ++count[lengths[i]];
  }
  std::uint32_t space = 0;
  for (int len = 1; len <= MAX_CODE_LENGTH; ++len) space += std::uint32_t(count[len]) << (16 - len);
  const int root = table.root_bits;
  const std::size_t root_size = std::size_t(1) << root;
  for (std::size_t i = 0; i < root_size; ++i) table.entries[i] = ENTRY_INVALID;
  if (space == 0) return;
  if (space != 0x10000) ArchiveError(MSG_BAD_HUFFMAN, symbols);

  std::uint32_t next[MAX_CODE_LENGTH + 2] = {};
  for (int len = 1; len <= MAX_CODE_LENGTH; ++len) next[len + 1] = (next[len] + count[len]) << 1;

  const int sub_bits = MAX_CODE_LENGTH - root;
  const std::size_t sub_size = std::size_t(1) << sub_bits;
  std::size_t next_sub = root_size;
  for (int sym = 0; sym < symbols; ++sym) {
    int len = lengths[sym];
    if (len == 0) continue;
    std::uint32_t code = next[len]++;
    const std::uint32_t entry = MakeEntry(std::uint32_t(sym), std::uint32_t(len));
    if (len <= root) {
      std::size_t first = std::size_t(code) << (root - len);
      std::size_t n = std::size_t(1) << (root - len);
      for (std::size_t i = 0; i < n; ++i) table.entries[first + i] = entry;
    } else {
      std::size_t prefix = code >> (len - root);
      std::uint32_t& head = table.entries[prefix];
      if (!(head & ENTRY_SUBTABLE)) {
        head = ENTRY_SUBTABLE | std::uint32_t(next_sub) << ENTRY_SYMBOL_SHIFT;
        for (std::size_t i = 0; i < sub_size; ++i) table.entries[next_sub + i] = ENTRY_INVALID;
        next_sub += sub_size;
      }
      std::size_t base = head >> ENTRY_SYMBOL_SHIFT;
      std::size_t first = (std::size_t(code) << (MAX_CODE_LENGTH - len)) & (sub_size - 1);
      std::size_t n = std::size_t(1) << (MAX_CODE_LENGTH - len);
      for (std::size_t i = 0; i < n; ++i) table.entries[base + first + i] = entry;
    }
  }
}

// Every code of the table decodes to `symbol` without using any bits.
void FillSingle(HuffmanTable& table, int symbol) {
  const std::size_t root_size = std::size_t(1) << table.root_bits;
  for (std::size_t i = 0; i < root_size; ++i) table.entries[i] = MakeEntry(std::uint32_t(symbol), 0);
}

// ---------------------------------------------------------------------------
// Output of one member: CRC over the decoded bytes, text members written with
// the top bit cleared.

class MemberOutput {
 public:
  MemberOutput(FileHandle file, bool text)
      : file_(file), text_(text), scratch_(text ? AllocateBuffer(SCRATCH) : nullptr) {}

  // False when the file could not take the bytes. Never throws, so that it
  // can run beside the decoder.
  bool Put(const std::uint8_t* data, std::size_t n) {
    crc_ = UpdateCrc(crc_, data, n);
    if (!text_) return Write(data, n);
    while (n > 0) {
      std::size_t take = n < SCRATCH ? n : SCRATCH;
      for (std::size_t i = 0; i < take; ++i) scratch_[i] = data[i] & 0x7F;
      if (!Write(scratch_.get(), take)) return false;
      data += take;
      n -= take;
    }
    return true;
  }

  std::uint32_t Crc() const { return ~crc_; }

 private:
  bool Write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      std::int32_t take = std::int32_t(n < SCRATCH * 16 ? n : SCRATCH * 16);
      if (WriteFile(file_, data, take) != take) return false;
      data += take;
      n -= std::size_t(take);
    }
    return true;
  }

  static constexpr std::size_t SCRATCH = 65536;
  FileHandle file_;
  bool text_;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  Buffer scratch_;
};

// The window's two buffers, kept from one member of an archive to the next:
// fresh memory costs a page fault per page on first use.
struct WindowBuffers {
  Buffer data;
  Buffer spare;
};

// The sliding window as two large linear buffers used in turn: decoded bytes
// go in at `pos`; when the buffer is nearly full, its last OUTPUT_HISTORY
// bytes are copied to the front of the other one, decoding goes on there, and
// the full one is checked and written by a thread of its own meanwhile, so
// that writing a large member costs little more than decoding it.
class Window {
 public:
  Window(MemberOutput& out, WindowBuffers& buffers) : out_(out), data_(buffers.data), spare_(buffers.spare) {
    if (!data_) data_ = AllocateBuffer(OUTPUT_BUFFER + OUTPUT_MARGIN);
  }
  ~Window() { Wait(); }

  std::uint8_t* data() { return data_.get(); }

  // The buffer to go on decoding into (it changes when this one was full).
  std::uint8_t* FlushIfFull(std::size_t& pos) {
    if (pos < OUTPUT_BUFFER - OUTPUT_MARGIN) return data_.get();
    if (!Wait()) ArchiveError(MSG_DISK_FULL);
    if (!spare_) spare_ = AllocateBuffer(OUTPUT_BUFFER + OUTPUT_MARGIN);
    std::memcpy(spare_.get(), data_.get() + pos - OUTPUT_HISTORY, OUTPUT_HISTORY);
    data_.swap(spare_);
    const std::uint8_t* full = spare_.get() + flushed_;
    const std::size_t n = pos - flushed_;
    pos = flushed_ = OUTPUT_HISTORY;
    try {
      writer_ = std::thread([this, full, n] { written_ = out_.Put(full, n); });
    } catch (const std::system_error&) {
      // No thread to be had: written here instead.
      if (!out_.Put(full, n)) ArchiveError(MSG_DISK_FULL);
    }
    return data_.get();
  }

  void Flush(std::size_t pos) {
    if (!Wait() || !out_.Put(data_.get() + flushed_, pos - flushed_)) ArchiveError(MSG_DISK_FULL);
    flushed_ = pos;
  }

 private:
  // Waits for the writing thread; false when what it wrote did not fit.
  bool Wait() {
    if (writer_.joinable()) writer_.join();
    return written_;
  }

  MemberOutput& out_;
  Buffer& data_;
  Buffer& spare_;
  std::size_t flushed_ = 0;
  std::thread writer_;
  bool written_ = true;
};

// Copies a match of `length` bytes from `distance + 1` bytes back to `dst`,
// in steps as wide as the distance allows. The steps may write up to 15 bytes
// beyond the match, which the buffer's margin takes.
ARJ_INLINE void CopyBack(std::uint8_t* dst, std::size_t distance, std::size_t length) {
  const std::uint8_t* src = dst - distance - 1;
  if (distance >= 15) {
    for (std::size_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
  } else if (distance >= 7) {
    for (std::size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (distance == 0) {
    std::memset(dst, *src, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// Appends a match of `length` bytes copied from `distance + 1` bytes back,
// cut at the member's end. A match reaching back before the first byte is
// bad data (`code` goes into the message).
ARJ_INLINE void CopyMatch(std::uint8_t* base, std::size_t& pos, std::uint64_t& size, std::size_t distance,
                          std::size_t length, int code) {
  if (distance >= pos) ArchiveError(MSG_BAD_HUFFMAN, code);
  if (length > size) length = std::size_t(size);
  CopyBack(base + pos, distance, length);
  pos += length;
  size -= length;
}

// How many decoding steps can run with no check of the member's end or of the
// buffer's room: each step adds at most MAX_MATCH bytes.
ARJ_INLINE std::uint64_t UncheckedSteps(std::size_t pos, std::uint64_t size) {
  const std::uint64_t room = OUTPUT_BUFFER - OUTPUT_MARGIN - pos;
  return (room < size ? room : size) / MAX_MATCH;
}

// The number of leading one bits, counting at most `most`.
ARJ_INLINE int LeadingOnes(const Bits& b, int most) {
  return __builtin_clzll(~b.word | (std::uint64_t(1) << (63 - most)));
}

// ---------------------------------------------------------------------------
// Methods 1 to 3

class HuffmanDecoder {
 public:
  explicit HuffmanDecoder(BitSource& source)
      : source_(source),
        char_table_{CHAR_TABLE_BITS, char_entries_},
        position_table_{SMALL_TABLE_BITS, position_entries_},
        length_table_{SMALL_TABLE_BITS, length_entries_} {}

  void Decode(Window& window, std::uint64_t size) {
#if defined(__x86_64__)
    if (HaveVariableShifts()) return DecodeWithVariableShifts(window, size);
#endif
    DecodeWithPlainShifts(window, size);
  }

 private:
#if defined(__x86_64__)
  ARJ_VARIABLE_SHIFTS __attribute__((noinline)) void DecodeWithVariableShifts(Window& window, std::uint64_t size) {
    DecodeBlocks(window, size);
  }
#endif
  __attribute__((noinline)) void DecodeWithPlainShifts(Window& window, std::uint64_t size) {
    DecodeBlocks(window, size);
  }

  ARJ_INLINE void DecodeBlocks(Window& window, std::uint64_t size) {
    std::uint8_t* out = window.data();
    const std::uint32_t* const chars = char_entries_;
    const std::uint32_t* const positions = position_entries_;
    Bits b = source_.state;
    std::size_t pos = 0;
    std::uint32_t block_left = 0;
    while (size > 0) {
      if (block_left == 0) {
        block_left = source_.Get(b, 16);
        if (block_left == 0) block_left = 0x10000;  // a 16-bit count that wrapped
        b = ReadLengthCodeLengths(b, LENGTH_CODES, LENGTH_COUNT_BITS, 3);
        b = ReadCharLengths(b);
        b = ReadLengthCodeLengths(b, POSITION_CODES, POSITION_COUNT_BITS, -1);
      }
      const std::uint64_t unchecked = UncheckedSteps(pos, size);
      if (unchecked > 0) {
        const std::uint32_t steps = unchecked < block_left ? std::uint32_t(unchecked) : block_left;
        const std::size_t before = pos;
        const std::uint32_t done = UncheckedRun(b, chars, positions, out, pos, steps);
        block_left -= done;
        size -= pos - before;
        out = window.FlushIfFull(pos);
        if (done == steps) continue;
      }
      // Near the member's end, the buffer's end or the end of the read
      // buffer: one step with every check.
      --block_left;
      if (b.count < 48) source_.Refill(b);  // one step takes at most 16 + 16 + 15 bits
      std::uint32_t c = DecodeSymbol<CHAR_TABLE_BITS>(chars, b);
      if (c < 256) {
        out[pos++] = std::uint8_t(c);
        --size;
      } else if (c < std::uint32_t(CHAR_CODES)) {
        std::size_t length = c - (256 - MATCH_THRESHOLD);
        std::uint32_t p = DecodeSymbol<SMALL_TABLE_BITS>(positions, b);
        if (p >= std::uint32_t(POSITION_CODES)) ArchiveError(MSG_BAD_HUFFMAN, int(p));
        std::size_t distance = p == 0 ? 0 : (std::size_t(1) << (p - 1)) + b.Take(int(p) - 1);
        CopyMatch(out, pos, size, distance, length, int(p));
      } else {
        ArchiveError(MSG_BAD_HUFFMAN, int(c));
      }
      out = window.FlushIfFull(pos);
    }
    window.Flush(pos);
    source_.state = b;
  }

  // Decodes up to `steps` symbols that the caller has made sure cannot pass
  // the member's end or fill the buffer, with the bit state in registers.
  // Fewer are done when the read buffer has too few bytes left for a refill.
  static ARJ_INLINE std::uint32_t UncheckedRun(Bits& state, const std::uint32_t* chars,
                                               const std::uint32_t* positions, std::uint8_t* out,
                                               std::size_t& pos, std::uint32_t steps) {
    Bits b = state;
    constexpr unsigned most_bits = 16 + 16 + 15;  // a character, a position and its extra bits
    const std::uint64_t input_steps = b.InputSteps(most_bits);
    if (input_steps < steps) steps = std::uint32_t(input_steps);
    if (steps == 0) return 0;
    std::uint8_t* dst = out + pos;
    b.RefillUnchecked();
    std::uint32_t done = 0;
    for (; done < steps; ++done) {
      // The last step left at least 64 - most_bits stream bits on top: the
      // root index is ready before this step's refill.
      const std::uint32_t root = RootEntry<CHAR_TABLE_BITS>(chars, b);
      b.RefillUnchecked();
      const std::uint32_t c = TakeEntry(FullEntry<CHAR_TABLE_BITS>(chars, root, b), b);
      if (c < 256) {
        *dst++ = std::uint8_t(c);
        continue;
      }
      if (c >= std::uint32_t(CHAR_CODES)) ArchiveError(MSG_BAD_HUFFMAN, int(c));
      const std::size_t length = c - (256 - MATCH_THRESHOLD);
      const std::uint32_t p = DecodeSymbol<SMALL_TABLE_BITS>(positions, b);
      if (p >= std::uint32_t(POSITION_CODES)) ArchiveError(MSG_BAD_HUFFMAN, int(p));
      const std::size_t distance = p == 0 ? 0 : (std::size_t(1) << (p - 1)) + b.Take(int(p) - 1);
      if (distance >= std::size_t(dst - out)) ArchiveError(MSG_BAD_HUFFMAN, int(p));
      CopyBack(dst, distance, length);
      dst += length;
    }
    state = b;
    pos = std::size_t(dst - out);
    return done;
  }

  // The code-length code (19 codes) and the position code (17 codes): each
  // length in 3 bits, 7 continuing in unary; after the `special`-th length a
  // 2-bit run of zero lengths.
  Bits ReadLengthCodeLengths(Bits b, int symbols, int count_bits, int special) {
    std::uint8_t* lengths = symbols == LENGTH_CODES ? length_lengths_ : position_lengths_;
    HuffmanTable& table = symbols == LENGTH_CODES ? length_table_ : position_table_;
    int n = int(source_.Get(b, count_bits));
    if (n == 0) {
      int c = int(source_.Get(b, count_bits));
      if (c >= symbols) ArchiveError(MSG_BAD_HUFFMAN, c);
      std::memset(lengths, 0, std::size_t(symbols));
      FillSingle(table, c);
      return b;
    }
    if (n > symbols) ArchiveError(MSG_BAD_HUFFMAN, n);
    int i = 0;
    while (i < n) {
      source_.Refill(b);
      int c = int(b.Peek(3));
      b.Consume(3);
      if (c == 7) {
        int ones = LeadingOnes(b, 13);
        c += ones;
        if (c > MAX_CODE_LENGTH) ArchiveError(MSG_BAD_HUFFMAN, c);
        b.Consume(ones + 1);
      }
      lengths[i++] = std::uint8_t(c);
      if (i == special) {
        int zeros = int(source_.Get(b, 2));
        if (i + zeros > symbols) ArchiveError(MSG_BAD_HUFFMAN, i + zeros);
        while (zeros-- > 0) lengths[i++] = 0;
      }
    }
    while (i < symbols) lengths[i++] = 0;
    BuildTable(lengths, symbols, table);
    return b;
  }

  Bits ReadCharLengths(Bits b) {
    int n = int(source_.Get(b, CHAR_COUNT_BITS));
    if (n == 0) {
      int c = int(source_.Get(b, CHAR_COUNT_BITS));
      if (c >= CHAR_CODES) ArchiveError(MSG_BAD_HUFFMAN, c);
      std::memset(char_lengths_, 0, sizeof char_lengths_);
      FillSingle(char_table_, c);
      return b;
    }
    if (n > CHAR_CODES) ArchiveError(MSG_BAD_HUFFMAN, n);
    int i = 0;
    while (i < n) {
      source_.Refill(b);
      int c = int(DecodeSymbol<SMALL_TABLE_BITS>(length_entries_, b));
      if (c >= LENGTH_CODES) ArchiveError(MSG_BAD_HUFFMAN, c);
      if (c <= 2) {
        int zeros = c == 0 ? 1 : c == 1 ? int(b.Take(4)) + 3 : int(b.Take(CHAR_COUNT_BITS)) + 20;
        if (i + zeros > CHAR_CODES) ArchiveError(MSG_BAD_HUFFMAN, i + zeros);
        std::memset(char_lengths_ + i, 0, std::size_t(zeros));
        i += zeros;
      } else {
        char_lengths_[i++] = std::uint8_t(c - 2);
      }
    }
    std::memset(char_lengths_ + i, 0, std::size_t(CHAR_CODES - i));
    BuildTable(char_lengths_, CHAR_CODES, char_table_);
    return b;
  }

  BitSource& source_;
  std::uint8_t char_lengths_[CHAR_CODES];
  std::uint8_t position_lengths_[POSITION_CODES];
  std::uint8_t length_lengths_[LENGTH_CODES];
  std::uint32_t char_entries_[TableCapacity(CHAR_TABLE_BITS, CHAR_CODES)];
  std::uint32_t position_entries_[TableCapacity(SMALL_TABLE_BITS, POSITION_CODES)];
  std::uint32_t length_entries_[TableCapacity(SMALL_TABLE_BITS, LENGTH_CODES)];
  HuffmanTable char_table_;
  HuffmanTable position_table_;
  HuffmanTable length_table_;
};

// ---------------------------------------------------------------------------
// Method 4: lengths and distances as a unary prefix choosing a width, then
// that many bits.

// One step's length and distance codes; the caller has at least 31 bits in
// `b`. A literal gives distance SIZE_MAX and the byte as `length`.
struct FastStep {
  std::size_t length;
  std::size_t distance;
};

ARJ_INLINE FastStep DecodeFastStep(Bits& b) {
  if (!(b.word >> 63)) {  // a zero bit and the byte: the common case, without the unary count
    const std::size_t byte = std::size_t(b.word >> 55) & 0xFF;
    b.Consume(9);
    return FastStep{byte, SIZE_MAX};
  }
  int ones = LeadingOnes(b, 7);
  b.Consume(ones < 7 ? ones + 1 : 7);
  std::uint32_t code = ((1u << ones) - 1) + b.Take(ones);
  if (code == 0) return FastStep{b.Take(8), SIZE_MAX};
  int wider = LeadingOnes(b, 4);
  b.Consume(wider < 4 ? wider + 1 : 4);
  return FastStep{std::size_t(code) + 2, (std::size_t(512) << wider) - 512 + b.Take(9 + wider)};
}

// Up to `steps` steps that cannot pass the member's end or fill the buffer,
// with the bit state in registers; fewer when the read buffer runs short.
ARJ_INLINE std::uint64_t UncheckedFastRun(Bits& state, std::uint8_t* out, std::size_t& pos, std::uint64_t steps) {
  Bits b = state;
  const std::uint64_t input_steps = b.InputSteps(14 + 17);  // a length code and a distance code
  if (input_steps < steps) steps = input_steps;
  if (steps == 0) return 0;
  std::uint8_t* dst = out + pos;
  std::uint64_t done = 0;
  for (; done < steps; ++done) {
    b.RefillUnchecked();
    const FastStep step = DecodeFastStep(b);
    if (step.distance == SIZE_MAX) {
      *dst++ = std::uint8_t(step.length);
      continue;
    }
    if (step.distance >= std::size_t(dst - out)) ArchiveError(MSG_BAD_HUFFMAN, int(step.distance));
    CopyBack(dst, step.distance, step.length);
    dst += step.length;
  }
  state = b;
  pos = std::size_t(dst - out);
  return done;
}

ARJ_INLINE void DecodeFastSteps(BitSource& source, Window& window, std::uint64_t size) {
  std::uint8_t* out = window.data();
  Bits b = source.state;
  std::size_t pos = 0;
  while (size > 0) {
    const std::uint64_t steps = UncheckedSteps(pos, size);
    if (steps > 0) {
      const std::size_t before = pos;
      const std::uint64_t done = UncheckedFastRun(b, out, pos, steps);
      size -= pos - before;
      out = window.FlushIfFull(pos);
      if (done == steps) continue;
    }
    // Near the member's end, the buffer's end or the end of the read buffer:
    // one step with every check.
    if (b.count < 32) source.Refill(b);
    const FastStep step = DecodeFastStep(b);
    if (step.distance == SIZE_MAX) {
      out[pos++] = std::uint8_t(step.length);
      --size;
    } else {
      CopyMatch(out, pos, size, step.distance, step.length, int(step.distance));
    }
    out = window.FlushIfFull(pos);
  }
  window.Flush(pos);
  source.state = b;
}

#if defined(__x86_64__)
ARJ_VARIABLE_SHIFTS __attribute__((noinline)) void DecodeFastWithVariableShifts(BitSource& source, Window& window,
                                                                               std::uint64_t size) {
  DecodeFastSteps(source, window, size);
}
#endif

__attribute__((noinline)) void DecodeFastWithPlainShifts(BitSource& source, Window& window, std::uint64_t size) {
  DecodeFastSteps(source, window, size);
}

void DecodeFast(BitSource& source, Window& window, std::uint64_t size) {
#if defined(__x86_64__)
  if (HaveVariableShifts()) return DecodeFastWithVariableShifts(source, window, size);
#endif
  DecodeFastWithPlainShifts(source, window, size);
}

// ---------------------------------------------------------------------------
// Headers

struct ArchiveHeader {
  std::uint8_t archiver_version;
  std::uint8_t minimum_version;
  std::uint8_t host;
  std::uint8_t flags;
  std::uint8_t method;
  std::uint8_t file_type;
  std::uint32_t compressed_size;
  std::uint32_t original_size;
  std::uint32_t crc;
  char name[ARJ_MAX_BASIC_HEADER + 1];
};

struct Extraction {
  char archive_path[MAX_FOLDER + 1];
  char folder[MAX_FOLDER + 1];
  int errors = 0;
  bool wrote_any = false;
  std::uint64_t room = UINT64_MAX;  // member bytes that may still be written
  std::int64_t archive_size = 0;    // bytes of the archive file
  std::uint64_t stored = 0;         // bytes the members extracted so far are stored in
  std::uint64_t unpacked = 0;       // and unpack to
};

char g_last_output[MAX_OUTPUT_PATH + 1];

// Finds the first header below ARJ_SCAN_LIMIT whose basic header passes its
// CRC, and leaves the stream there.
void FindArchiveHeader(ArchiveInput& in, FileHandle file, const char* path) {
  constexpr std::size_t span = ARJ_SCAN_LIMIT + 4 + ARJ_MAX_BASIC_HEADER + 4;
  Buffer head = AllocateBuffer(span);
  if (SeekFile(file, 0, FILE_SEEK_SET) != 0) ArchiveError("%s is not an ARJ archive", path);
  std::int32_t got = ReadFile(file, head.get(), std::int32_t(span));
  if (got < 0) ArchiveError(MSG_UNEXPECTED_END);
  const std::size_t n = std::size_t(got);
  for (std::size_t at = 0; at < ARJ_SCAN_LIMIT && at + 4 <= n; ++at) {
    if (head[at] != 0x60 || head[at + 1] != 0xEA) continue;
    std::size_t size = Get16(&head[at + 2]);
    if (size > ARJ_MAX_BASIC_HEADER || at + 4 + size + 4 > n) continue;
    if (Crc32(&head[at + 4], size) == Get32(&head[at + 4 + size])) {
      in.Restart(std::int64_t(at));
      return;
    }
  }
  ArchiveError("%s is not an ARJ archive", path);
}

// Reads one header at the stream's position; false at the end marker.
bool ReadArchiveHeader(ArchiveInput& in, bool first, const char* path, ArchiveHeader& h) {
  std::uint8_t word[4];
  in.ReadExact(word, 4);
  if (Get16(word) != ARJ_HEADER_ID) {
    if (first) ArchiveError("%s is not an ARJ archive", path);
    ArchiveError(MSG_BAD_HEADER);
  }
  std::size_t size = Get16(word + 2);
  if (size == 0) return false;
  if (size > ARJ_MAX_BASIC_HEADER) ArchiveError(MSG_BAD_HEADER);
  std::uint8_t basic[ARJ_MAX_BASIC_HEADER + 4];
  in.ReadExact(basic, size + 4);
  if (Crc32(basic, size) != Get32(basic + size)) ArchiveError("Header CRC error!");

  std::size_t fixed = basic[0];
  if (fixed < ARJ_FIXED_HEADER_MIN || fixed >= size) ArchiveError(MSG_BAD_HEADER);
  h.archiver_version = basic[1];
  h.minimum_version = basic[2];
  h.host = basic[3];
  h.flags = basic[4];
  h.method = basic[5];
  h.file_type = basic[6];
  h.compressed_size = Get32(basic + 12);
  h.original_size = Get32(basic + 16);
  h.crc = Get32(basic + 20);
  const void* name_end = std::memchr(basic + fixed, 0, size - fixed);
  if (name_end == nullptr) ArchiveError(MSG_BAD_HEADER);
  std::size_t name_length = std::size_t(static_cast<const std::uint8_t*>(name_end) - (basic + fixed));
  std::memcpy(h.name, basic + fixed, name_length + 1);
  // The comment follows the name; it is read with the header and not used.
  if (std::memchr(basic + fixed + name_length + 1, 0, size - fixed - name_length - 1) == nullptr) {
    ArchiveError(MSG_BAD_HEADER);
  }
  for (char* c = h.name; *c; ++c) {
    if (h.host != ARJ_HOST_MSDOS) *c = char(*c & 0x7F);
    if ((h.flags & ARJ_FLAG_PATH_SLASH) && *c == '/') *c = '\\';
  }

  for (;;) {  // extended headers, skipped
    std::uint8_t ext[2];
    in.ReadExact(ext, 2);
    std::size_t ext_size = Get16(ext);
    if (ext_size == 0) break;
    in.SeekTo(in.Position() + std::int64_t(ext_size) + 4);
  }
  return true;
}

// The stored name reduced to its last component, so that no stored name
// (absolute, with a drive letter or with "..") can leave the archive's folder.
// Null for names that are no plain file name.
const char* PlainMemberName(const char* stored) {
  const char* name = stored;
  for (const char* c = stored; *c; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
  }
  if (*name == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return nullptr;
  return name;
}

// The new file a member is decoded into, beside its target; removed unless
// it was handed over.
struct PendingFile {
  OpenedFile file;
  char path[MAX_OUTPUT_PATH + 64] = {};
  bool pending = false;

  // A name that did not exist before in `folder`.
  bool Create(const char* folder) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::snprintf(path, sizeof path, "%s_ARJ%04X.TMP", folder, (serial++) & 0xFFFF);
      file.handle = CreateNewFile(path);
      if (file.handle != NO_FILE) return pending = true;
      if (errno != EEXIST) return false;
    }
    return false;
  }
  void Abandon() {
    file.Close();
    if (pending) RemoveFile(path);
    pending = false;
  }
  ~PendingFile() { Abandon(); }
};

void CopyStored(ArchiveInput& in, MemberOutput& out, std::uint64_t size) {
  while (size > 0) {
    if (in.Available() == 0 && !in.Refill()) ArchiveError(MSG_UNEXPECTED_END);
    std::size_t take = in.Available() < size ? in.Available() : std::size_t(size);
    if (!out.Put(in.Cursor(), take)) ArchiveError(MSG_DISK_FULL);
    in.Advance(take);
    size -= take;
  }
}

void ExtractArchiveMember(ArchiveInput& in, Extraction& x, const ArchiveHeader& h, WindowBuffers& buffers) {
  const std::int64_t data_start = in.Position();
  const std::int64_t data_end = data_start + std::int64_t(h.compressed_size);
  const bool skip = h.minimum_version > 3 || (h.flags & ARJ_FLAG_GARBLED) || h.method > 4 ||
                    (h.method == 4 && h.archiver_version == 1) ||
                    (h.file_type != ARJ_TYPE_BINARY && h.file_type != ARJ_TYPE_TEXT);
  const char* name = PlainMemberName(h.name);
  char target[MAX_OUTPUT_PATH + 64];
  int written = name ? std::snprintf(target, sizeof target, "%s%s", x.folder, name) : -1;
  if (skip || written <= 0 || std::size_t(written) > MAX_OUTPUT_PATH) {
    in.SeekTo(data_end);  // skipped: no file is made for it
    return;
  }
  // A header may claim up to 4 GiB per member and an archive may hold any
  // number of them: what they would unpack to is weighed before a byte is
  // written, so that no archive can fill the disk (or the memory a temporary
  // folder lives in).
  // The stored bytes must be there: a stream whose codes take no bits would
  // otherwise never notice that they are not. A member that takes the
  // archive past what its stored bytes can give (UNPACK_RATIO) or past what
  // any world holds claims what no archiver writes.
  if (data_end > x.archive_size) ArchiveError(MSG_UNEXPECTED_END);
  const std::uint64_t stored = x.stored + h.compressed_size;
  const std::uint64_t unpacked = x.unpacked + h.original_size;
  if (unpacked > std::max(UNPACK_FREE, UNPACK_RATIO * stored) || h.original_size > x.room)
    ArchiveError(MSG_BAD_HEADER);
  const std::int64_t free_bytes = FreeBytesAt(x.folder);
  if (free_bytes >= 0 && std::uint64_t(free_bytes) < std::uint64_t{h.original_size} + DISK_RESERVE) {
    ArchiveError(MSG_DISK_FULL);
  }
  x.room -= h.original_size;
  x.stored = stored;
  x.unpacked = unpacked;
  PendingFile pending;
  if (!pending.Create(x.folder)) {
    in.SeekTo(data_end);  // no file can be made for it
    return;
  }

  MemberOutput out(pending.file.handle, h.file_type == ARJ_TYPE_TEXT);
  if (h.method == 0) {
    CopyStored(in, out, h.original_size);
  } else {
    Window window(out, buffers);
    BitSource bits(in, h.compressed_size);
    if (h.method == 4) {
      DecodeFast(bits, window, h.original_size);
    } else {
      auto decoder = std::make_unique<HuffmanDecoder>(bits);
      decoder->Decode(window, h.original_size);
    }
    bits.Finish(bits.state);
  }
  in.SeekTo(data_end);

  if (!pending.file.Close()) ArchiveError(MSG_DISK_FULL);
  if (out.Crc() != h.crc) {
    // A damaged member is never put in place of a good file.
    ++x.errors;
    return;
  }
  if (RenameFile(pending.path, target) != 0) return;
  pending.pending = false;
  std::memcpy(g_last_output, target, std::size_t(written) + 1);
  x.wrote_any = true;
}

}  // namespace

void SetArchiveMessageSink(ArchiveMessageSink sink) { g_sink = sink ? sink : DefaultSink; }

const char* ExtractArchive(const char* archivePath) { return ExtractArchiveInto(archivePath, nullptr); }

const char* ExtractArchiveInto(const char* archivePath, const char* folder, std::uint64_t mostBytes) {
  static Extraction x;
  x = Extraction{};
  x.room = std::min(mostBytes, UNPACK_CAP);
  try {
    std::size_t length = std::strlen(archivePath);
    if (length > MAX_FOLDER) ArchiveError("Can't open %s", archivePath);
    std::memcpy(x.archive_path, archivePath, length + 1);

    std::size_t cut = 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (x.archive_path[i] == '\\' || x.archive_path[i] == '/') cut = i + 1;
    }
    if (folder != nullptr) {
      cut = std::strlen(folder);
      if (cut >= sizeof x.folder) ArchiveError("Can't open %s", archivePath);
      std::memcpy(x.folder, folder, cut);
    } else {
      std::memcpy(x.folder, x.archive_path, cut);
    }
    x.folder[cut] = 0;

    if (length > 0 && x.archive_path[length - 1] == '.') {
      x.archive_path[--length] = 0;
    } else {
      std::size_t name = 0;
      for (std::size_t i = 0; i < length; ++i) {
        char c = x.archive_path[i];
        if (c == '\\' || c == '/' || c == ':') name = i + 1;
      }
      if (std::strchr(x.archive_path + name, '.') == nullptr) {
        if (length + 4 > MAX_FOLDER) ArchiveError("Can't open %s", archivePath);
        std::memcpy(x.archive_path + length, ".ARJ", 5);
      }
    }

    OpenedFile file(OpenFile(x.archive_path, FILE_OPEN_READ));
    if (file.handle == NO_FILE) ArchiveError("Can't open %s", x.archive_path);
    x.archive_size = SeekFile(file.handle, 0, FILE_SEEK_END);
    if (x.archive_size < 0) ArchiveError(MSG_UNEXPECTED_END);
    ArchiveInput in(file.handle);
    FindArchiveHeader(in, file.handle, x.archive_path);

    auto header = std::make_unique<ArchiveHeader>();
    if (!ReadArchiveHeader(in, true, x.archive_path, *header)) ArchiveError("Invalid comment header");
    WindowBuffers buffers;
    while (ReadArchiveHeader(in, false, x.archive_path, *header)) {
      ExtractArchiveMember(in, x, *header, buffers);
    }
    file.Close();
    if (x.errors > 0) ArchiveError("Found %5d error(s)!", x.errors);
  } catch (const ArchiveFailure&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    g_sink("Out of memory");
    return nullptr;
  }
  return x.wrote_any ? g_last_output : nullptr;
}
