// The low address space.
//
// Records, part banks, byte code, display lists and the script stack hold
// addresses in 32-bit fields. On a 64-bit machine that only works when every
// such address lies below 4 GiB, so the viewer (and every test program that
// loads libraries) reserves all free address space above 4 GiB before anything
// else is mapped. From then on the kernel can only place libraries, thread
// stacks and large allocations below 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

// Reserves every unmapped range above 4 GiB (no access, no backing store).
// Call first thing in main. Returns false when the reservation could not be
// made; the caller may carry on, but Address32 will then catch any address
// that does not fit. Calling it again reserves what was freed since.
bool ReserveHighAddressSpace();

// True when [p, p + length) lies wholly below 4 GiB.
bool IsLowAddress(const void* p, std::size_t length = 1);

// Maps `bytes` of zeroed, writable pages wholly below 4 GiB (backed only when
// touched), or null when no low range of that size is free. Free them with
// munmap. Any free low range serves, not only the 1 GiB window the kernel's
// own 32-bit mapping flag is limited to, which the libraries, the sanitizers
// and the arena soon fill.
void* MapLowPages(std::size_t bytes);

// Puts a pointer into a 32-bit field. A null pointer gives 0. An address at or
// above 4 GiB is never truncated: TryAddress32 returns false, Address32 reports
// the fault on standard error and ends the program, since a record holding a
// wrong address would corrupt whatever it is later used on.
// Both run for every address written into a record, so the test is inline.
inline bool TryAddress32(const void* p, std::uint32_t* out) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  if (a > 0xFFFFFFFFu) return false;
  *out = static_cast<std::uint32_t>(a);
  return true;
}
[[noreturn]] void ReportAddressBeyond32Bits(const void* p);
inline std::uint32_t Address32(const void* p) {
  std::uint32_t value = 0;
  if (!TryAddress32(p, &value)) ReportAddressBeyond32Bits(p);
  return value;
}

// The pointer a 32-bit field holds (0 gives null).
inline void* PointerFrom32(std::uint32_t address) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

// True when [p, p + length) lies in the program's own writable static data
// (its variables), which scripts may reference as well as arena blocks.
bool IsProgramDataAddress(const void* p, std::size_t length);
