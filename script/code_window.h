// Where byte code may be fetched from. A script's byte code is handed over as
// a start address only; jumps, case links, inline lengths and the words that
// `resume` brings back come from the code itself, so a broken or hostile
// script could send the machine anywhere. Code is fetched only from a code
// extent (the world's records, or the running script's own code block, see
// script_memory.h): every instruction must lie wholly inside the extent it
// starts in, and every jump target inside the extent of the instruction that
// names it; otherwise the run ends with SCRIPT_INVALID_OPERATION.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_machine.h"
#include "script/script_memory.h"
#include "world/instantiate.h"

// The most bytes an instruction without a block behind it reads from its
// first byte (a `resume` head is the longest: 7).
constexpr std::size_t SCRIPT_LONGEST_FETCH = 8;

// Nothing is remembered between runs; kept for the loop's start.
inline void ForgetCodeWindow() {}

// The slow paths.
bool IsCodeSpanWithin(std::uintptr_t a, std::uintptr_t b);
bool InstructionFitsSlow(const std::uint8_t* pc);

inline bool InWorldRecords(std::uintptr_t a, std::size_t length) {
  const RecordBytes& w = InstantiatedWorld;
  std::uintptr_t offset = a - reinterpret_cast<std::uintptr_t>(w.records);
  return w.records != nullptr && offset < w.length && length <= w.length - offset;
}

// True when the bytes from `here` to `there` (inclusive, either order) lie in
// one code extent; sets SCRIPT_INVALID_OPERATION otherwise.
inline bool IsCodeSpan(const std::uint8_t* here, const std::uint8_t* there) {
  auto a = reinterpret_cast<std::uintptr_t>(here);
  auto b = reinterpret_cast<std::uintptr_t>(there);
  if (b < a) {
    std::uintptr_t t = a;
    a = b;
    b = t;
  }
  if (InWorldRecords(a, b - a + 1)) return true;
  return IsCodeSpanWithin(a, b);
}

// True when the instruction at `pc` lies wholly in a code extent (checked
// before it is fetched); sets SCRIPT_INVALID_OPERATION otherwise.
inline bool InstructionFits(const std::uint8_t* pc) {
  auto a = reinterpret_cast<std::uintptr_t>(pc);
  if (InWorldRecords(a, SCRIPT_LONGEST_FETCH)) return true;
  const ScriptExtent& own = ScriptCodeBlock;
  std::uintptr_t offset = a - reinterpret_cast<std::uintptr_t>(own.start);
  if (own.start != nullptr && offset < own.size && SCRIPT_LONGEST_FETCH <= own.size - offset) return true;
  return InstructionFitsSlow(pc);
}

// True when `p` lies in a code extent (a saved place or a return address that
// `resume` brings back). No status is set.
bool IsCodeAddress(const void* p);
