// Fuzz target: any bytes as script source text, compiled.
//
// The compile must end with a length or a COMPILE_ code, never write outside
// the code buffer or the two records it was given, and leave both records
// closed. Code it accepts is regenerated, which must not fail on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "platform/low_arena.h"
#include "script/compiler.h"
#include "script/source_regenerator.h"
#include "world/memory_blocks.h"

namespace {

constexpr std::size_t kCode = 4096;
constexpr std::size_t kRecord = 2048;
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kCanary = 0xA5;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "script compile fuzz: %s\n", what);
  std::abort();
}

// A buffer with guard bytes on both sides.
struct Guarded {
  explicit Guarded(std::size_t size) : bytes(size + 2 * kGuard, kCanary), size(size) {}
  std::uint8_t* data() { return bytes.data() + kGuard; }
  bool Intact() const {
    for (std::size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != kCanary || bytes[bytes.size() - 1 - i] != kCanary) return false;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  std::size_t size;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Guarded code(kCode);
  Guarded comments(kRecord);
  Guarded names(kRecord);
  const CompileOutput output{code.data(), code.size, comments.data(), comments.size, names.data(), names.size};
  const std::int16_t length = CompileScriptInto(text.c_str(), output);
  Check(code.Intact() && comments.Intact() && names.Intact(), "the compiler wrote outside its buffers");
  Check(length > 0 || (length <= -19 && length >= -48), "a result that is neither a length nor a code");
  Check(ReadU16LE(comments.data()) == 3 && ReadU16LE(comments.data() + 2) <= kRecord, "the comment record is not closed");
  const std::size_t used = ReadU16LE(comments.data() + 2);
  Check(used >= 6 && ReadU16LE(comments.data() + used - 2) == 32767, "the comment record has no end marker");
  Check(ReadU16LE(names.data()) == 2 && ReadU16LE(names.data() + 2) <= kRecord, "the name record is not whole");
  if (length <= 0) return 0;
  Check(static_cast<std::size_t>(length) <= kCode && code.data()[length - 1] == 0, "the code does not end with `end`");

  std::vector<char> regenerated(1 << 16);
  RegenerateScriptSourceInto(code.data(), static_cast<std::size_t>(length), regenerated.data(), regenerated.size(),
                             comments.data(), names.data());
  return 0;
}
