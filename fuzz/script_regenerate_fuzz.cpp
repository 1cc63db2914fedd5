// Fuzz target: any bytes as byte code with a CommentRecord and a
// VariableNameRecord, regenerated through the service form, which reads no
// further than the low-arena blocks it is handed.
//
// Input: u16 code length, the code, u16 comment record length, the comment
// record, the name record (the rest). With ORVANE_FUZZ_WRITE_SEED=<folder>
// and ORVANE_FUZZ_SOURCES=<folder> the program compiles every .qtx file of
// the sources into a seed input in the seed folder and stops.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "platform/low_arena.h"
#include "script/compiler.h"
#include "script/script_machine.h"
#include "script/source_regenerator.h"
#include "world/memory_blocks.h"

namespace {

std::uint8_t* Block(const std::uint8_t* bytes, std::size_t n) {
  auto* block = static_cast<std::uint8_t*>(LowArenaAllocate(n));
  if (block == nullptr) std::abort();
  if (n > 0) std::memcpy(block, bytes, n);
  return block;
}

void AppendU16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void WriteSeeds(const char* folder, const char* sources) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sources)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> code(32767), comments(32767), names(32767);
    const CompileOutput output{code.data(), code.size(), comments.data(), comments.size(), names.data(), names.size()};
    const std::int16_t length = CompileScriptInto(text.c_str(), output);
    if (length <= 0) continue;
    std::vector<std::uint8_t> seed;
    AppendU16(seed, static_cast<std::size_t>(length));
    seed.insert(seed.end(), code.begin(), code.begin() + length);
    const std::size_t c = ReadU16LE(comments.data() + 2);
    AppendU16(seed, c);
    seed.insert(seed.end(), comments.begin(), comments.begin() + static_cast<long>(c));
    seed.insert(seed.end(), names.begin(), names.begin() + ReadU16LE(names.data() + 2));
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
  std::exit(n > 0 ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  const char* seed = std::getenv("ORVANE_FUZZ_WRITE_SEED");
  const char* sources = std::getenv("ORVANE_FUZZ_SOURCES");
  if (seed != nullptr && sources != nullptr) WriteSeeds(seed, sources);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  std::size_t at = 0;
  const auto take = [&](std::size_t wanted) {
    const std::size_t n = std::min(wanted, size - at);
    const std::uint8_t* p = data + at;
    at += n;
    return std::make_pair(p, n);
  };
  const auto length16 = [&] {
    const auto [p, n] = take(2);
    return n == 2 ? ReadU16LE(p) : std::size_t{0};
  };
  const auto [codeBytes, codeSize] = take(length16());
  const auto [commentBytes, commentSize] = take(length16());
  const auto [nameBytes, nameSize] = take(size - at);

  std::uint8_t* code = Block(codeBytes, codeSize);
  std::uint8_t* comments = commentSize > 0 ? Block(commentBytes, commentSize) : nullptr;
  std::uint8_t* names = nameSize > 0 ? Block(nameBytes, nameSize) : nullptr;
  // Now and then the machine's register points into the code.
  ScriptMachine.currentOpcodeAddress = codeSize > 0 ? code + (data[0] % codeSize) : nullptr;
  auto* text = static_cast<char*>(LowArenaAllocate(1 << 16));
  RegenerateScriptSource(code, text, text + (1 << 16), comments, names);
  text[(1 << 16) - 1] = '\0';
  LowArenaFree(text);
  LowArenaFree(code);
  LowArenaFree(comments);
  LowArenaFree(names);
  return 0;
}
