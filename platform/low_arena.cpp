/*
 * Hands out blocks from one reserved address range, reusing the smallest free block that fits
 * before taking unused space at the top. `blocks` maps the start of every block below the top, and
 * `free` indexes the free ones by size; the two must change together. Public calls take the
 * arena's lock and then use the helpers, which expect it to be held already. Freed blocks merge
 * with their neighbours at once, and one that touches the top lowers the top instead of staying in
 * the lists.
 */
#include "platform/low_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/address_space.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Must stay a power of two, as the mask in AlignUp relies on it.
constexpr std::size_t kAlign = 16;
constexpr std::size_t kDefaultMiB = 768;
// The smallest remainder worth splitting off as a free block of its own.
constexpr std::size_t kMinSplit = 64;

struct Block {
  std::size_t size;
  bool free;
};

// Between calls the blocks lie end to end from base + 16 up to `top`, no two free blocks touch,
// and the last block is live. LowArenaCheck tests these rules.
struct Arena {
  std::mutex lock;
  std::uintptr_t base = 0;
  std::uintptr_t limit = 0;
  std::uintptr_t top = 0;                                // first never-used byte
  std::map<std::uintptr_t, Block> blocks;                // every block below top
  std::set<std::pair<std::size_t, std::uintptr_t>> free; // free blocks by size
  std::size_t liveBytes = 0;
  std::size_t badFrees = 0;
  LowArenaFaultHook hook = nullptr;
};

Arena& TheArena() {
  static Arena* arena = new Arena;  // never destroyed: used until the very end
  return *arena;
}

// Rounds up to a multiple of 16: 1 gives 16, 17 gives 32.
std::size_t AlignUp(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Values from 1 to 3071 are taken as MiB; text that is no number, 0, negative values and anything
// larger fall back to 768.
std::size_t ArenaBytes() {
  const char* env = std::getenv("ORVANE_ARENA_MB");
  if (env != nullptr) {
    long mib = std::strtol(env, nullptr, 10);
    if (mib > 0 && mib < 3072) return static_cast<std::size_t>(mib) << 20;
  }
  return kDefaultMiB << 20;
}

bool InitialiseLocked(Arena& a) {
  if (a.base != 0) return true;
  std::size_t bytes = ArenaBytes();
  void* p = MapLowPages(bytes);
  if (p == nullptr) return false;
  a.base = reinterpret_cast<std::uintptr_t>(p);
  // Address 0 of the arena is never handed out, so no block ever sits at a
  // 32-bit address that reads as null; start one alignment unit in.
  a.top = a.base + kAlign;
  a.limit = a.base + bytes;
  return true;
}

// Enters the block in both lists. Under the address sanitizer its bytes also become forbidden
// until they are handed out again.
void AddFree(Arena& a, std::uintptr_t at, std::size_t size) {
  a.blocks[at] = Block{size, true};
  a.free.insert({size, at});
  ARENA_POISON(reinterpret_cast<void*>(at), size);
}

// The size must be the one the block was entered with, since it is part of the key.
void RemoveFree(Arena& a, std::uintptr_t at, std::size_t size) { a.free.erase({size, at}); }

// Marks [at, at + size) as a live block carved from the free block or the top.
void* TakeLocked(Arena& a, std::size_t size) {
  // Pairs sort by size first, so this finds the smallest block that is large enough, and the
  // lowest address among equals.
  auto it = a.free.lower_bound({size, 0});
  if (it != a.free.end()) {
    auto [have, at] = *it;
    a.free.erase(it);
    a.blocks[at] = Block{size, false};
    // A request of 112 from a free block of 192 leaves 80, which becomes a free block; from one of
    // 160 only 48 would remain, so the caller gets all 160.
    if (have - size >= kMinSplit) {
      AddFree(a, at + size, have - size);
    } else {
      a.blocks[at].size = have;
      size = have;
    }
    ARENA_UNPOISON(reinterpret_cast<void*>(at), size);
    a.liveBytes += size;
    return reinterpret_cast<void*>(at);
  }
  if (size > a.limit - a.top) return nullptr;
  std::uintptr_t at = a.top;
  a.top += size;
  a.blocks[at] = Block{size, false};
  ARENA_UNPOISON(reinterpret_cast<void*>(at), size);
  a.liveBytes += size;
  return reinterpret_cast<void*>(at);
}

// Frees the block at `at` and merges it with free neighbours; a free block
// that reaches the top is given back to the top.
void ReleaseLocked(Arena& a, std::map<std::uintptr_t, Block>::iterator it) {
  std::uintptr_t at = it->first;
  std::size_t size = it->second.size;
  a.liveBytes -= size;
  // The following block is absorbed first, while `it` still names the freed block; absorbing the
  // one before then moves `at` and `it` back to its start.
  auto next = std::next(it);
  if (next != a.blocks.end() && next->second.free) {
    RemoveFree(a, next->first, next->second.size);
    size += next->second.size;
    a.blocks.erase(next);
  }
  if (it != a.blocks.begin()) {
    auto prev = std::prev(it);
    if (prev->second.free) {
      RemoveFree(a, prev->first, prev->second.size);
      at = prev->first;
      size += prev->second.size;
      a.blocks.erase(it);
      it = prev;
    }
  }
  // A merged block ending at the top leaves the lists altogether, which keeps the last listed
  // block live.
  if (at + size == a.top) {
    a.blocks.erase(it);
    a.top = at;
    ARENA_POISON(reinterpret_cast<void*>(at), size);
    // Give the pages back so a freed large bank does not stay resident.
    std::uintptr_t page = (at + 4095) & ~std::uintptr_t{4095};
    // The start is rounded up so that a page shared with the block below keeps its content:
    // 0x12010 gives 0x13000.
    if (a.limit > page) madvise(reinterpret_cast<void*>(page), a.limit - page, MADV_DONTNEED);
    return;
  }
  a.blocks.erase(it);
  AddFree(a, at, size);
}

}  // namespace

std::size_t LowArenaCapacity() { return ArenaBytes(); }

bool LowArenaInitialise() {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  return InitialiseLocked(a);
}

void* LowArenaAllocate(std::size_t size) {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  if (!InitialiseLocked(a)) return nullptr;
  // Tested before rounding, because a size close to the largest number would wrap to a tiny one in
  // AlignUp.
  if (size > a.limit - a.base) return nullptr;
  // The hook runs with the lock held, so it must not call back into the arena.
  if (a.hook != nullptr && a.hook(size)) return nullptr;
  return TakeLocked(a, AlignUp(size == 0 ? 1 : size));
}

void* LowArenaReallocate(void* block, std::size_t size) {
  // Handed on before the lock is taken: the mutex is not recursive and LowArenaAllocate locks it
  // itself.
  if (block == nullptr) return LowArenaAllocate(size);
  Arena& a = TheArena();
  std::unique_lock<std::mutex> guard(a.lock);
  auto at = reinterpret_cast<std::uintptr_t>(block);
  auto it = a.blocks.find(at);
  if (it == a.blocks.end() || it->second.free) return nullptr;
  if (size > a.limit - a.base) return nullptr;
  std::size_t want = AlignUp(size == 0 ? 1 : size);
  std::size_t have = it->second.size;
  if (want <= have) {
    // A tail under 64 bytes stays with the block.
    if (have - want >= kMinSplit) {
      it->second.size = want;
      a.liveBytes -= have - want;
      // The cut-off tail is entered as a live block for a moment, so that ReleaseLocked can merge
      // it with a free neighbour or the top and keep the byte count right.
      a.blocks[at + want] = Block{have - want, false};
      a.liveBytes += have - want;
      ReleaseLocked(a, a.blocks.find(at + want));
    }
    return block;
  }
  if (a.hook != nullptr && a.hook(size)) return nullptr;
  std::size_t extra = want - have;
  auto next = std::next(it);
  // Growing into a free neighbour keeps the address. From 64 to 128 bytes with 96 free behind it,
  // 64 are needed and the remaining 32 are too few to split off, so the block ends at 160.
  if (next != a.blocks.end() && next->second.free && next->second.size >= extra) {
    std::uintptr_t nextAt = next->first;
    std::size_t nextSize = next->second.size;
    RemoveFree(a, nextAt, nextSize);
    a.blocks.erase(next);
    std::size_t rest = nextSize - extra;
    if (rest >= kMinSplit) {
      AddFree(a, nextAt + extra, rest);
    } else {
      extra = nextSize;
    }
    ARENA_UNPOISON(reinterpret_cast<void*>(nextAt), extra);
    it->second.size = have + extra;
    a.liveBytes += extra;
    return block;
  }
  // The last block can grow straight into the unused space above it.
  if (next == a.blocks.end() && at + have == a.top && extra <= a.limit - a.top) {
    ARENA_UNPOISON(reinterpret_cast<void*>(a.top), extra);
    a.top += extra;
    it->second.size = want;
    a.liveBytes += extra;
    return block;
  }
  // The new block is taken before the old one is released, so a failure leaves the old block and
  // its content as they were.
  void* moved = TakeLocked(a, want);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, have);
  ReleaseLocked(a, a.blocks.find(at));
  return moved;
}

void LowArenaFree(void* block) {
  if (block == nullptr) return;
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  auto it = a.blocks.find(reinterpret_cast<std::uintptr_t>(block));
  if (it == a.blocks.end() || it->second.free) {
    ++a.badFrees;
    return;
  }
  ReleaseLocked(a, it);
}

// Gives the rounded size, which may exceed what was asked for.
std::size_t LowArenaBlockSize(const void* block) {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  auto it = a.blocks.find(reinterpret_cast<std::uintptr_t>(block));
  if (it == a.blocks.end() || it->second.free) return 0;
  return it->second.size;
}

bool LowArenaContains(const void* p, std::size_t length) {
  void* start = nullptr;
  std::size_t size = 0;
  if (!LowArenaBlockAround(p, &start, &size)) return false;
  std::size_t offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(start);
  // Comparing with the bytes left avoids adding to the address, which could wrap. In a block of
  // 32, offset 20 allows a length of 12 but not 13.
  return length <= size - offset;
}

bool LowArenaBlockAround(const void* p, void** start, std::size_t* size) {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  auto addr = reinterpret_cast<std::uintptr_t>(p);
  // Finds the first block that starts beyond the address; the one before it is the only block that
  // can hold it.
  auto it = a.blocks.upper_bound(addr);
  if (it == a.blocks.begin()) return false;
  --it;
  if (it->second.free || addr >= it->first + it->second.size) return false;
  *start = reinterpret_cast<void*>(it->first);
  *size = it->second.size;
  return true;
}

bool LowArenaCheck() {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  if (a.base == 0) return true;
  std::uintptr_t expect = a.base + kAlign;
  bool previousFree = false;
  std::size_t live = 0;
  std::size_t freeCount = 0;
  for (const auto& [at, b] : a.blocks) {
    if (at != expect || b.size == 0) return false;
    if (b.free && previousFree) return false;
    if (b.free) {
      ++freeCount;
      if (a.free.count({b.size, at}) == 0) return false;
    } else {
      live += b.size;
    }
    previousFree = b.free;
    expect = at + b.size;
  }
  // Equal counts show that the size index holds no stale entries, since each free block was
  // already found in it.
  return expect == a.top && !previousFree && live == a.liveBytes && freeCount == a.free.size();
}

LowArenaStats GetLowArenaStats() {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  LowArenaStats s{};
  for (const auto& [at, b] : a.blocks) {
    if (b.free) {
      ++s.freeBlocks;
      s.freeBytes += b.size;
    } else {
      ++s.liveBlocks;
    }
  }
  s.liveBytes = a.liveBytes;
  // Before the arena exists both ends are 0, so this gives 0.
  s.topBytes = a.limit - a.top;
  s.badFrees = a.badFrees;
  return s;
}

void SetLowArenaFaultHook(LowArenaFaultHook hook) {
  Arena& a = TheArena();
  std::lock_guard<std::mutex> guard(a.lock);
  a.hook = hook;
}
