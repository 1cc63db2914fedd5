#include "platform/address_space.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file_calls.h"

namespace {

constexpr std::uintptr_t kLowLimit = std::uintptr_t{1} << 32;
// The user address space of x86-64 with 4-level page tables.
constexpr std::uintptr_t kUserTop = std::uintptr_t{1} << 47;

struct Range {
  std::uintptr_t start;
  std::uintptr_t end;
};

// The mappings of this process, sorted by address, as the kernel lists them.
std::vector<Range> ReadMappings() {
  std::vector<Range> ranges;
  FILE* maps = FsOpenStream("/proc/self/maps", "r");
  if (maps == nullptr) return ranges;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (std::sscanf(line, "%llx-%llx", &start, &end) == 2) ranges.push_back({start, end});
  }
  std::fclose(maps);
  return ranges;
}

bool ReserveRange(std::uintptr_t start, std::uintptr_t end) {
  if (end <= start) return true;
  void* want = reinterpret_cast<void*>(start);
  void* got = mmap(want, end - start, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (got == MAP_FAILED) return false;
  if (got != want) {  // an old kernel that ignores MAP_FIXED_NOREPLACE
    munmap(got, end - start);
    return false;
  }
  return true;
}

}  // namespace

bool ReserveHighAddressSpace() {
  std::vector<Range> maps = ReadMappings();
  if (maps.empty()) return false;
  bool ok = true;
  std::uintptr_t cursor = kLowLimit;
  for (const Range& r : maps) {
    if (r.end <= cursor) continue;
    if (r.start > cursor && r.start <= kUserTop) {
      // A gap can shrink between reading the list and mapping it (another
      // thread mapped something); one failed gap is not fatal.
      if (!ReserveRange(cursor, r.start)) ok = false;
    }
    if (r.end > cursor) cursor = r.end;
  }
  if (cursor < kUserTop && !ReserveRange(cursor, kUserTop)) ok = false;
  return ok;
}

bool IsLowAddress(const void* p, std::size_t length) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a < kLowLimit && length <= kLowLimit - a;
}

void* MapLowPages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  // With the high space reserved any free range is a low one.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p != MAP_FAILED && IsLowAddress(p, bytes)) return p;
  if (p != MAP_FAILED) munmap(p, bytes);
  // Without the reservation, ask for low ranges one by one.
  for (std::uintptr_t hint = std::uintptr_t{1} << 28; hint + bytes <= kLowLimit; hint += std::uintptr_t{1} << 28) {
    p = mmap(reinterpret_cast<void*>(hint), bytes, PROT_READ | PROT_WRITE, flags | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != MAP_FAILED && IsLowAddress(p, bytes)) return p;
    if (p != MAP_FAILED) munmap(p, bytes);
  }
  return nullptr;
}

void ReportAddressBeyond32Bits(const void* p) {
  std::fprintf(stderr, "Orvane: address %p does not fit a 32-bit field\n", p);
  std::abort();
}

// Bounds of the program's writable data, from the linker. Weak, so that a
// run-time library linking this file still loads; there, as in any process
// whose program lacks them, no address counts as program data.
extern "C" char __data_start[] __attribute__((weak));  // NOLINT
extern "C" char _end[] __attribute__((weak));          // NOLINT

bool IsProgramDataAddress(const void* p, std::size_t length) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  auto lo = reinterpret_cast<std::uintptr_t>(__data_start);
  auto hi = reinterpret_cast<std::uintptr_t>(_end);
  if (lo == 0 || hi <= lo) return false;
  return a >= lo && a <= hi && length <= hi - a;
}
