// The span of memory a run has already found to be code. A script's byte code
// is handed over as a start address only; jumps, case links and inline
// lengths come from the code itself, so a broken script could send the machine
// anywhere. A jump never leaves the block of code that holds it, so every such
// target is checked together with the instruction that names it: inside the
// span they are taken at once; otherwise both must lie in one live block of
// the low arena (or in the program's own data), else the run ends with
// SCRIPT_INVALID_OPERATION.
#pragma once

#include <cstdint>

struct CodeWindow {
  std::uintptr_t low;
  std::uintptr_t high;  // one past the last byte; low == high: nothing known yet
};
extern CodeWindow ScriptCodeWindow;

// Forgets the span (at the start of every run: blocks may have been freed).
inline void ForgetCodeWindow() { ScriptCodeWindow = CodeWindow{0, 0}; }

// The slow path: checks the bytes a to b (inclusive, a <= b) and widens or
// moves the span.
bool WidenCodeWindow(std::uintptr_t a, std::uintptr_t b);

// True when the bytes from `here` to `there` (inclusive, either order) are code
// of one block; sets SCRIPT_INVALID_OPERATION otherwise.
inline bool IsCodeSpan(const std::uint8_t* here, const std::uint8_t* there) {
  auto a = reinterpret_cast<std::uintptr_t>(here);
  auto b = reinterpret_cast<std::uintptr_t>(there);
  if (b < a) {
    std::uintptr_t t = a;
    a = b;
    b = t;
  }
  const CodeWindow& w = ScriptCodeWindow;
  if (a >= w.low && b < w.high) return true;
  return WidenCodeWindow(a, b);
}
