// The bytes of one loaded part as the in-place editors see them.
//
// The part banks own each bank's buffer, capacity and used size; the shape
// store, the sprite bank and the palette bank change them through the three
// addresses below, so a bank that grows or moves is seen the same way by its
// owner and by its editor.
#pragma once

#include <cstdint>

#include "engine/base/system_messages.h"

struct BankFields {
  std::uint8_t** buffer;     // the block from AllocateMemory, null when empty
  std::uint32_t* capacity;   // bytes allocated
  std::uint32_t* used;       // bytes of the part held (what a save writes)
};

// Set when a bank could not grow, cleared at the start of every growth;
// callers test it after each edit. Defined with the part banks.
extern std::uint8_t OutOfMemoryFlag;
// The modified-bits word: one bit per part kind. Defined with the part banks.
extern std::uint16_t PartModifiedFlags;

// The out-of-memory text of the system message part, shown when a bank that
// must grow cannot.
void ShowOutOfMemoryAlert();

// How a bank grows when an edit does not fit.
enum BankGrowthRule : int {
  BANK_GROWTH_HALF_AGAIN = 0,   // capacity x 3 / 2
  BANK_GROWTH_EDIT_PLUS_64K = 1,  // used + the edit's growth + 65536
};

// The capacity `rule` reaches from `capacity`, applied as often as needed,
// for a bank that must hold `needed` bytes; 0 when no capacity below 2 GiB
// does.
std::uint32_t GrownBankCapacity(std::uint32_t capacity, std::uint64_t needed, BankGrowthRule rule);

// Called after a move of the bank's block with the distance it moved and the
// block's old start, so the editor can move the pointers it keeps.
using BankMoveHook = void (*)(std::intptr_t delta, const std::uint8_t* oldStart,
                              std::uint32_t oldCapacity, void* context);

struct BankEdit {
  bool done;             // false: nothing was replaced
  bool outOfMemory;      // the bank could not grow (the edit was not done)
  std::intptr_t moved;   // how far the block moved in all
};

// Replaces `oldLength` bytes at offset `at` of the bank by `newLength` bytes
// from `source` (null leaves the new bytes as the move left them). When the
// edit does not fit, the bank grows to the capacity `rule` reaches, in one
// reallocation, so that a growth that fails leaves the block, and every
// pointer into it, as it was. A source inside the bank follows the bank's
// move and the edit's own shift. The used size follows the edit. An edit
// outside the used bytes is refused without changing anything; a failed
// growth sets nothing but the result (the callers own the flag and the
// message).
BankEdit ReplaceBankBytes(const BankFields& bank, std::uint32_t at, std::int32_t newLength,
                          std::int32_t oldLength, const std::uint8_t* source, BankGrowthRule rule,
                          BankMoveHook hook, void* context);

// ReplaceBankBytes at a position given as a pointer into the bank (which must
// lie within the used bytes; *at gets its offset). After an edit that was done
// the header's NameList and second-section offsets that lie at or behind the
// edit follow its change of length.
BankEdit EditBankAt(const BankFields& bank, std::uint8_t* position, std::int32_t newLength,
                    std::int32_t oldLength, const std::uint8_t* source, BankGrowthRule rule,
                    BankMoveHook hook, void* context, std::uint32_t* at);

// Moves `p` by `delta` when it lay in [oldStart, oldStart + oldCapacity).
template <typename T>
inline void FollowBankMove(T*& p, std::intptr_t delta, const std::uint8_t* oldStart,
                           std::uint32_t oldCapacity) {
  // Compared as numbers: the old block is already given back.
  const auto b = reinterpret_cast<std::uintptr_t>(p);
  const auto start = reinterpret_cast<std::uintptr_t>(oldStart);
  if (p != nullptr && b >= start && b - start < oldCapacity) {
    p = reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + delta);
  }
}
