// Checks the fuzz targets that change the loaded world make after every
// input: each bank inside its block, each indexed object inside the world
// part. A failed check aborts, so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <stdlib.h>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "world/object_index.h"
#include "world/part_banks.h"

inline void FuzzCheck(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void CheckBank(const PartBank& bank) {
  if (bank.buffer == nullptr) return;
  FuzzCheck(bank.used <= bank.capacity, "a bank holds more than its capacity");
  FuzzCheck(LowArenaContains(bank.buffer, bank.capacity), "a bank lies outside its block");
}

// Every object the index holds: its slot words inside the slot store, each
// of its records inside the world part.
inline void CheckObjectIndex() {
  const std::uint8_t* begin = WorldBank.buffer + PART_HEADER_SIZE;
  const std::uint8_t* end = WorldBank.buffer + WorldBank.used;
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    if (!ObjectExists(n)) continue;
    const auto* slots = static_cast<const std::uint32_t*>(PointerFrom32(ObjectIndex.slots[n]));
    const int highest = ObjectHighestKind(n);
    FuzzCheck(slots >= SlotStore && slots + highest + 1 <= SlotStore + SlotStoreCapacity,
              "an object's slots lie outside the slot store");
    for (int k = 0; k <= highest; ++k) {
      const std::uint8_t* r = ObjectSlotRecord(n, k);
      if (r == nullptr) continue;
      FuzzCheck(r >= begin && r + 4 <= end && r + ReadU16LE(r + 2) <= end,
                "an indexed record lies outside the world part");
    }
  }
}

// A private folder for the target's files, made on first use and removed when
// the fuzzer ends.
inline const char* FuzzFolder() {
  static char folder[] = "/tmp/orvane_fuzz_XXXXXX";
  static const bool made = [] {
    if (mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)made;
  return folder;
}
