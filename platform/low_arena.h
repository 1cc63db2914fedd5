// The low arena: the heap behind AllocateMemory, ReallocateMemory and
// FreeMemory.
//
// Every block it hands out lies below 4 GiB, so a block's address fits the
// 32-bit fields of records, banks and byte code. Block bookkeeping is kept
// apart from the blocks themselves: a part bank that a broken world overruns
// cannot corrupt the allocator, and the arena can answer exactly whether an
// address lies inside a live block (the script machine's reference check).
#pragma once

#include <cstddef>
#include <cstdint>

// Reserves the arena (a no-op when it exists). The size is the environment
// variable ORVANE_ARENA_MB in MiB when set, else 768 MiB; the pages are only
// backed when touched. Returns false when no low range of that size is free.
bool LowArenaInitialise();

// The bytes the arena reserves (whether it exists yet or not): nothing larger
// in all can ever be loaded into it.
std::size_t LowArenaCapacity();

// A block of at least `size` bytes (16-byte aligned), or null when the arena
// is full or a fault hook refuses it. Size 0 gives a valid 16-byte block.
void* LowArenaAllocate(std::size_t size);

// Resizes a block, keeping its content up to the smaller size. It grows in
// place when the following space is free, else it moves. On failure null is
// returned and the old block stays valid. A null block allocates.
void* LowArenaReallocate(void* block, std::size_t size);

// Frees a block. Null is ignored; a pointer that is not the start of a live
// block is ignored too (and counted, see LowArenaStats).
void LowArenaFree(void* block);

// The usable size of a live block, or 0 when `block` is not the start of one.
std::size_t LowArenaBlockSize(const void* block);

// True when [p, p + length) lies inside one live block.
bool LowArenaContains(const void* p, std::size_t length);

// The live block that holds p: its start and usable size. False when p lies
// in no live block.
bool LowArenaBlockAround(const void* p, void** start, std::size_t* size);

// Walks the bookkeeping and checks that blocks tile the used space without
// overlap and that no two free blocks are neighbours. True when consistent.
bool LowArenaCheck();

struct LowArenaStats {
  std::size_t liveBlocks;
  std::size_t liveBytes;
  std::size_t freeBlocks;
  std::size_t freeBytes;   // in free blocks below the top
  std::size_t topBytes;    // never used yet, above the top
  std::size_t badFrees;    // frees of pointers that were not live blocks
};
LowArenaStats GetLowArenaStats();

// A hook asked before every allocation and every growing reallocation; when
// it returns true the request fails as if the arena were full. Tests use it to
// inject failed growths. Null removes the hook.
using LowArenaFaultHook = bool (*)(std::size_t size);
void SetLowArenaFaultHook(LowArenaFaultHook hook);
